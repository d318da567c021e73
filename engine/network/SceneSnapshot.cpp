/*
 * Keeps a per-object record of a scene's replicated state. Refresh raises the update counter,
 * walks the scene from the top down and brings each met object's entry up to date through Capture,
 * which stamps changed values with the counter. Entries the walk did not stamp are then swept
 * away, and the lists of objects with latest data are built from what is left. The order lists
 * hold pointers into the entry maps, so Refresh empties them first and they last until its next
 * call.
 */
#include "network/SceneSnapshot.h"

#include "io/VectorBuffer.h"
#include "network/ReplicationMessages.h"
#include "scene/Component.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace Kelo
{

SceneSnapshot::SceneSnapshot(Scene* scene) : scene_(scene)
{
}

const SceneSnapshot::Entry* SceneSnapshot::GetNode(unsigned id) const
{
    // Id 0 stands for the scene itself, which has its own entry outside the map.
    if (id == 0)
        return &sceneEntry_;
    auto it = nodes_.find(id);
    return it != nodes_.end() ? &it->second : nullptr;
}

const SceneSnapshot::Entry* SceneSnapshot::GetComponent(unsigned id) const
{
    auto it = components_.find(id);
    return it != components_.end() ? &it->second : nullptr;
}

void SceneSnapshot::Refresh()
{
    Scene* scene = scene_.Get();
    // Raised before the walk, since both the change stamps and the sweep compare against the new
    // number.
    ++update_;
    nodeOrder_.clear();
    componentOrder_.clear();
    latestNodeOrder_.clear();
    latestComponentOrder_.clear();
    if (!scene)
    {
        nodes_.clear();
        components_.clear();
        return;
    }
    Capture(sceneEntry_, scene, 0, false, Vector3::ZERO);
    VisitComponents(scene, 0);
    // A server's scene is mostly local at the top (floors, lights, cameras): which of its children
    // are replicated is found again only when the tree changed. A node keeps its mode for life.
    const std::vector<SharedPtr<Node>>& children = scene->GetChildren();
    if (!topLevelKnown_ || topLevelRevision_ != scene->GetStructureRevision())
    {
        topLevelKnown_ = true;
        topLevelRevision_ = scene->GetStructureRevision();
        replicatedTopLevel_.clear();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i]->IsReplicated())
                replicatedTopLevel_.push_back(static_cast<unsigned>(i));
    }
    for (unsigned index : replicatedTopLevel_)
        VisitNode(children[index], 0);

    // What was not met in the walk is gone (or became local, or moved under a local node).
    const auto sweep = [this](std::unordered_map<unsigned, Entry>& entries)
    {
        // Erasing from an unordered_map leaves the other elements in place, so the pointers
        // collected in the order lists during the walk stay valid.
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->second.seen_ == update_)
                ++it;
            else
            {
                it = entries.erase(it);
                ++removals_;
            }
        }
    };
    sweep(nodes_);
    sweep(components_);

    for (const Listed& listed : nodeOrder_)
        if (!listed.entry_->latestIndices_.empty())
            latestNodeOrder_.push_back(listed);
    for (const Listed& listed : componentOrder_)
        if (!listed.entry_->latestIndices_.empty())
            latestComponentOrder_.push_back(listed);
}

void SceneSnapshot::VisitNode(Node* node, unsigned parentID)
{
    // A local node and everything under it stay on this machine: a client could not place a
    // replicated child of a node it does not have.
    if (!node->IsReplicated())
        return;
    const unsigned id = node->GetID();
    // An unknown id gets an empty entry here, whose null raw_ makes Capture treat it as new. The
    // address may be kept because rehashing does not move the elements.
    Entry& entry = nodes_[id];
    Capture(entry, node, parentID, true, node->GetWorldPosition());
    nodeOrder_.push_back({id, &entry});
    VisitComponents(node, id);
    for (const SharedPtr<Node>& child : node->GetChildren())
        VisitNode(child, id);
}

void SceneSnapshot::VisitComponents(Node* node, unsigned nodeID)
{
    // Components of the scene itself (node id 0) belong to no place in the world, so they carry no
    // position.
    const bool hasPosition = nodeID != 0;
    const Vector3 position = hasPosition ? node->GetWorldPosition() : Vector3::ZERO;
    for (const SharedPtr<Component>& component : node->GetComponents())
    {
        if (!component->IsReplicated() || component->IsTemporary())
            continue;
        const unsigned id = component->GetID();
        Entry& entry = components_[id];
        entry.type_ = component->GetType();
        Capture(entry, component, nodeID, hasPosition, position);
        componentOrder_.push_back({id, &entry});
    }
}

void SceneSnapshot::Capture(Entry& entry, Serializable* object, unsigned parentID, bool hasPosition,
                            const Vector3& position)
{
    // The address alone is not enough: a new object may be allocated where a destroyed one was,
    // and then the expired weak pointer tells them apart.
    const bool fresh = entry.raw_ != object || !entry.object_;
    if (fresh)
    {
        if (entry.raw_)
            ++removals_; // the id went to another object
        ++additions_;
        // This also wipes the type that VisitComponents has just set, which is why it is read
        // again below.
        entry = Entry();
        entry.object_ = object;
        entry.raw_ = object;
        entry.serial_ = nextSerial_++;
        if (Component* component = dynamic_cast<Component*>(object))
            entry.type_ = component->GetType();
        entry.attributes_ = object->GetAttributes();
        Replication::NetAttributeIndices indices = Replication::GetNetAttributeIndices(*object);
        entry.reliableIndices_ = std::move(indices.reliable_);
        entry.latestIndices_ = std::move(indices.latest_);
        entry.reliable_.resize(entry.reliableIndices_.size());
        entry.reliableChanged_.assign(entry.reliableIndices_.size(), update_);
        entry.latest_.resize(entry.latestIndices_.size());
        entry.reliableRevision_ = update_;
        entry.latestRevision_ = update_;
        entry.parentID_ = parentID;
    }
    entry.seen_ = update_;
    entry.hasPosition_ = hasPosition;
    entry.position_ = position;
    if (entry.parentID_ != parentID)
    {
        entry.parentID_ = parentID;
        entry.reliableRevision_ = update_;
    }
    // A value that stayed the same is compared where it is, not copied.
    const std::vector<AttributeInfo>* attributes = entry.attributes_;
    // Returns whether the held value changed. An index outside the attribute list empties the
    // value, which counts as a change once and not again.
    const auto update = [&](unsigned index, Variant& held)
    {
        if (attributes && index < attributes->size())
            return (*attributes)[index].accessor_->GetIfChanged(object, held);
        if (held.IsEmpty())
            return false;
        held = Variant();
        return true;
    };
    for (std::size_t i = 0; i < entry.reliableIndices_.size(); ++i)
    {
        // The update comes before the test of fresh, so that a new entry's values are fetched too
        // and not skipped by the short circuit.
        if (update(entry.reliableIndices_[i], entry.reliable_[i]) || fresh)
        {
            // If only the second of two attributes changes at update 7, the stamps go from {3, 3}
            // to {3, 7} and the entry's revision becomes 7.
            entry.reliableChanged_[i] = update_;
            entry.reliableRevision_ = update_;
        }
    }
    for (std::size_t i = 0; i < entry.latestIndices_.size(); ++i)
        if (update(entry.latestIndices_[i], entry.latest_[i]) || fresh)
            entry.latestRevision_ = update_;
}

const std::vector<unsigned char>& SceneSnapshot::GetLatestRecord(const Entry& entry) const
{
    // The first request in an update encodes the values and later ones reuse the bytes. The
    // returned reference shows new content once the record is encoded again.
    if (entry.latestRecordUpdate_ != update_ || entry.latestRecord_.empty())
    {
        VectorBuffer buffer;
        for (const Variant& value : entry.latest_)
            buffer.WriteVariant(value);
        entry.latestRecord_ = buffer.GetBuffer();
        entry.latestRecordUpdate_ = update_;
    }
    return entry.latestRecord_;
}

} // namespace Kelo
