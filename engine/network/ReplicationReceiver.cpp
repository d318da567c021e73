/*
 * Applies the server's replication messages to a local scene and moves nodes smoothly between the
 * transforms received. Process picks a handler by message id; the handlers find or create the
 * objects named and pass each record to ReadRecord, ReadDelta or ReadLatest, which check all
 * values of a record before setting one. Position and rotation from latest data go to
 * StartSmoothing instead of the node, and the scene's post-update event moves the node from there.
 * The handlers share the decode budget, the sets of server-made ids and the time stamps that tell
 * old latest data from new.
 */
#include "network/ReplicationReceiver.h"

#include "core/Context.h"
#include "core/StringUtils.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "network/Connection.h"
#include "network/NetworkProtocol.h"
#include "network/ReplicationMessages.h"
#include "scene/Component.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>

namespace Kelo
{

namespace
{

/// Sliding from one received transform to the next takes the time between them on the server,
/// within these bounds (a long pause is not replayed in slow motion).
constexpr float MIN_SMOOTHING_TIME = 1.0f / 120.0f;
constexpr float MAX_SMOOTHING_TIME = 0.5f;
// Stands in for the time between two transforms when a node gets its first one and there is no
// earlier time stamp.
constexpr float FIRST_SMOOTHING_TIME = 1.0f / 30.0f;
/// Longest a node is carried on by its velocity without news from the server.
constexpr float MAX_EXTRAPOLATION_TIME = 0.5f;

// Reliable and latest-data attributes together in registration order, which is the layout of a
// full record as ReadRecord expects it.
std::vector<unsigned> AllNetIndices(const Serializable& object)
{
    std::vector<unsigned> indices;
    if (const std::vector<AttributeInfo>* attributes = object.GetAttributes())
        for (unsigned i = 0; i < attributes->size(); ++i)
            if (NetworkProtocol::IsNetAttribute((*attributes)[i]))
                indices.push_back(i);
    return indices;
}

/// Whether `newer` comes after `older` on the server's clock (wrap-around safe).
bool IsNewer(unsigned newer, unsigned older)
{
    // The unsigned difference wraps, and its sign as an int tells the order: 5 against 0xfffffffb
    // gives 10, so 5 is newer. Equal times give 0 and count as not newer. This holds while the two
    // are less than half the 32-bit range apart.
    return static_cast<int>(newer - older) > 0;
}

} // namespace

ReplicationReceiver::ReplicationReceiver(Context* context, Connection* connection, Scene* scene)
    : Object(context), connection_(connection), scene_(scene)
{
    // Without a scene there is nothing to move, and Process then accepts messages without reading
    // them.
    if (scene)
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, &ReplicationReceiver::HandleScenePostUpdate);
}

ReplicationReceiver::~ReplicationReceiver() = default;

Scene* ReplicationReceiver::GetScene() const
{
    return scene_.Get();
}

// Gives the last position received from the server, not the one shown on the way there and not the
// one carried on by velocity. Returns false and leaves position alone when no transform has come
// for the node or the node is gone.
bool ReplicationReceiver::GetTarget(unsigned nodeID, Vector3& position) const
{
    auto it = smoothing_.find(nodeID);
    if (it == smoothing_.end() || !it->second.node_)
        return false;
    position = it->second.toPosition_;
    return true;
}

// Returns false with a reason when the message breaks the format. Checks work record by record, so
// records applied before the bad one stay applied.
bool ReplicationReceiver::Process(unsigned msgID, const unsigned char* data, unsigned size, std::string& reason)
{
    if (!scene_)
        return true; // nothing receives replication here: not the server's fault
    MemoryBuffer source(data, size);
    // The budget is for the whole message: it is filled up here, and the containers of all its
    // records draw on it.
    budget_ = Replication::MAX_DECODED_MESSAGE_SIZE;
    bool ok = false;
    switch (msgID)
    {
    case MSG_LOADSCENE:
        ok = LoadScene(source, reason);
        break;
    case MSG_CREATENODE:
        ok = CreateNodes(source, reason);
        break;
    case MSG_CREATECOMPONENT:
        ok = CreateComponents(source, reason);
        break;
    case MSG_NODEDELTAUPDATE:
        ok = NodeDeltas(source, reason);
        break;
    case MSG_COMPONENTDELTAUPDATE:
        ok = ComponentDeltas(source, reason);
        break;
    case MSG_NODELATESTDATA:
        ok = LatestData(source, true, reason);
        break;
    case MSG_COMPONENTLATESTDATA:
        ok = LatestData(source, false, reason);
        break;
    case MSG_REMOVENODE:
        ok = Removals(source, true, reason);
        break;
    case MSG_REMOVECOMPONENT:
        ok = Removals(source, false, reason);
        break;
    default:
        reason = "not a replication message";
        return false;
    }
    // A handler that is content must also have used up the data exactly; leftover bytes mean the
    // two ends disagree about the format.
    if (ok && (source.HasFailed() || !source.IsEof()))
    {
        reason = source.HasFailed() ? "replication message cut short" : "trailing bytes after a replication message";
        return false;
    }
    // Handlers return false without a reason when the data simply runs out, so the text is filled
    // in here.
    if (!ok && reason.empty())
        reason = source.HasFailed() ? "replication message cut short" : "malformed replication message";
    return ok;
}

// Finds the node a message names as parent or owner, with 0 meaning the scene. The scene is also
// refused under its own number, so 0 is the only way to name it. Null comes with a reason. The
// scene must still exist, which Process has checked.
Node* ReplicationReceiver::ResolveNode(unsigned id, std::string& reason) const
{
    Scene* scene = scene_.Get();
    if (id == 0)
        return scene;
    if (!Replication::IsReplicatedRange(id))
    {
        reason = Kelo::ToString("node id %u is outside the replicated range", id);
        return nullptr;
    }
    Node* node = scene->GetNode(id);
    if (!node || node == scene)
        reason = Kelo::ToString("unknown node %u", id);
    return node == scene ? nullptr : node;
}

// Reads a full record: a count, then a typed value for each replicated attribute. It is used for
// the scene itself and for new nodes and components, where there are no earlier values a delta
// could build on.
bool ReplicationReceiver::ReadRecord(MemoryBuffer& source, Serializable& object, std::string& reason)
{
    const std::vector<unsigned> indices = AllNetIndices(object);
    const std::vector<AttributeInfo>& attributes = *object.GetAttributes();
    const unsigned count = source.ReadUInt();
    // A different count means that the class has other replicated attributes on the server, and
    // the values could then land in the wrong attributes.
    if (source.HasFailed() || count != indices.size())
    {
        reason = Kelo::ToString("a record of %u attributes for %s, which replicates %u", count,
                                object.GetTypeName().c_str(), static_cast<unsigned>(indices.size()));
        return false;
    }
    // Everything is read and checked before the first change.
    std::vector<Variant> values(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (!Replication::ReadValue(source, attributes[indices[i]].type_, budget_, values[i]))
        {
            reason = "bad value for " + object.GetTypeName() + " attribute \"" + attributes[indices[i]].name_ + "\"";
            return false;
        }
    for (std::size_t i = 0; i < indices.size(); ++i)
        object.SetAttribute(indices[i], values[i]);
    object.ApplyAttributes();
    return true;
}

// Reads what Replication::WriteDelta writes: the bit mask first, then a value for each set bit.
// Bits 0x09 in the first byte mean that values for the reliable attributes 0 and 3 follow.
// Attributes whose bit is clear keep their value.
bool ReplicationReceiver::ReadDelta(MemoryBuffer& source, Serializable& object, std::string& reason)
{
    const Replication::NetAttributeIndices indices = Replication::GetNetAttributeIndices(object);
    const std::vector<AttributeInfo>& attributes = *object.GetAttributes();
    const std::size_t count = indices.reliable_.size();
    std::vector<bool> changed(count);
    for (std::size_t byte = 0; byte < (count + 7) / 8; ++byte)
    {
        const unsigned char bits = source.ReadUByte();
        for (std::size_t bit = 0; bit < 8; ++bit)
        {
            const bool set = (bits >> bit) & 1u;
            // The mask is padded to whole bytes, so with 10 attributes the second byte has 6 spare
            // bits. These must be zero.
            if (byte * 8 + bit < count)
                changed[byte * 8 + bit] = set;
            else if (set)
            {
                reason = "delta names an attribute " + object.GetTypeName() + " does not have";
                return false;
            }
        }
    }
    std::vector<std::pair<unsigned, Variant>> values;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!changed[i])
            continue;
        const AttributeInfo& attr = attributes[indices.reliable_[i]];
        Variant value;
        if (!Replication::ReadValue(source, attr.type_, budget_, value))
        {
            reason = "bad value for " + object.GetTypeName() + " attribute \"" + attr.name_ + "\"";
            return false;
        }
        values.emplace_back(indices.reliable_[i], std::move(value));
    }
    // Reached only when every value was good, so a bad delta leaves the object as it was.
    for (const auto& [index, value] : values)
        object.SetAttribute(index, value);
    object.ApplyAttributes();
    return true;
}

// Reads all latest values, then sets them directly except for a node's position and rotation,
// which become the target of a slide. The scene is a node too, but its transform is set like any
// other attribute.
bool ReplicationReceiver::ReadLatest(MemoryBuffer& source, Serializable& object, unsigned timeMs, std::string& reason)
{
    const Replication::NetAttributeIndices indices = Replication::GetNetAttributeIndices(object);
    const std::vector<AttributeInfo>& attributes = *object.GetAttributes();
    std::vector<Variant> values(indices.latest_.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!Replication::ReadValue(source, attributes[indices.latest_[i]].type_, budget_, values[i]))
        {
            reason = "bad latest data for " + object.GetTypeName() + " attribute \"" +
                     attributes[indices.latest_[i]].name_ + "\"";
            return false;
        }
    Node* node = dynamic_cast<Node*>(&object);
    // The targets start from the present transform, so if only one of the two is among the
    // attributes, the other is held where it is now.
    Vector3 position = node ? node->GetPosition() : Vector3::ZERO;
    Quaternion rotation = node ? node->GetRotation() : Quaternion::IDENTITY;
    bool transform = false;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const AttributeInfo& attr = attributes[indices.latest_[i]];
        if (node && node != scene_.Get() && attr.name_ == "Position")
        {
            position = values[i].GetVector3();
            transform = true;
        }
        else if (node && node != scene_.Get() && attr.name_ == "Rotation")
        {
            // Slerp works on unit quaternions, and the value from the wire was only checked for
            // being finite.
            rotation = values[i].GetQuaternion().Normalized();
            transform = true;
        }
        else
        {
            object.SetAttribute(indices.latest_[i], values[i]);
            // A body's velocity lets the node's motion be carried on between transforms.
            if (!node && attr.name_ == "Linear Velocity" && attr.type_ == VAR_VECTOR3)
                if (auto* component = dynamic_cast<Component*>(&object); component && component->GetNode())
                {
                    auto it = smoothing_.find(component->GetNode()->GetID());
                    // The velocity is kept only for a node that already has a slide. Looking it up
                    // with find avoids adding an entry that has no node and no target.
                    if (it != smoothing_.end())
                        it->second.velocity_ = values[i].GetVector3();
                }
        }
    }
    object.ApplyAttributes();
    if (transform)
        StartSmoothing(node, position, rotation, timeMs);
    return true;
}

// Sets the scene's own attributes; its nodes and components come in messages of their own. The
// answer to the server is sent only after the record was applied.
bool ReplicationReceiver::LoadScene(MemoryBuffer& source, std::string& reason)
{
    if (!ReadRecord(source, *scene_.Get(), reason))
        return false;
    sceneLoaded_ = true;
    // The message id is the whole answer, so the payload is empty. If the connection is gone, the
    // scene still counts as loaded.
    if (Connection* connection = connection_.Get())
        connection->SendReplicationMessage(MSG_SCENELOADED, true, true, VectorBuffer());
    return true;
}

// Reads a type hash, an id and a full record, and adds the component to node. It serves
// CreateNodes as well as CreateComponents, so the two messages share this layout.
bool ReplicationReceiver::CreateComponent(MemoryBuffer& source, Node* node, std::string& reason)
{
    Scene* scene = scene_.Get();
    const StringHash type = source.ReadStringHash();
    const unsigned id = source.ReadUInt();
    if (source.HasFailed())
        return false;
    if (!Replication::IsReplicatedRange(id))
    {
        reason = Kelo::ToString("component id %u is outside the replicated range", id);
        return false;
    }
    // The type comes from the wire and has to be a registered class derived from Component before
    // anything is created from it.
    const TypeInfo* info = context_->GetTypeInfo(type);
    if (!info || !info->IsTypeOf(Component::GetTypeStatic()))
    {
        reason = "component type " + type.ToDebugString() + " is not a registered component type";
        return false;
    }
    if (Component* existing = scene->GetComponent(id))
    {
        // An id in serverComponents_ was already created by the server, so a second creation is an
        // error rather than a replacement.
        if (serverComponents_.count(id))
        {
            reason = Kelo::ToString("component %u created twice", id);
            return false;
        }
        // Made on this machine in the server's range: the server's one takes the id.
        existing->Remove();
    }
    // The SharedPtr keeps the component valid through the Remove calls below, which take it from
    // its node.
    SharedPtr<Component> component(node->CreateComponent(type, REPLICATED, id));
    // Later messages find the component by its id, so one that came out with another id is of no
    // use and is removed.
    if (!component || component->GetID() != id)
    {
        if (component)
            component->Remove();
        reason = "could not create component " + type.ToDebugString();
        return false;
    }
    if (!ReadRecord(source, *component, reason))
    {
        component->Remove();
        return false;
    }
    serverComponents_.insert(id);
    // A time left over from an earlier component with this id could make the new one's first data
    // look old.
    componentTimes_.erase(id);
    return true;
}

// For each node reads its id, its parent's id, a full record and a counted list of components. A
// parent must exist when its child is read, so within a message parents have to come before their
// children.
bool ReplicationReceiver::CreateNodes(MemoryBuffer& source, std::string& reason)
{
    Scene* scene = scene_.Get();
    const unsigned count = source.ReadVLE();
    for (unsigned n = 0; n < count && !source.HasFailed(); ++n)
    {
        const unsigned id = source.ReadUInt();
        const unsigned parentID = source.ReadUInt();
        if (source.HasFailed())
            return false;
        if (!Replication::IsReplicatedRange(id))
        {
            reason = Kelo::ToString("node id %u is outside the replicated range", id);
            return false;
        }
        Node* parent = ResolveNode(parentID, reason);
        if (!parent)
            return false;
        if (Node* existing = scene->GetNode(id))
        {
            // The server may not create a node twice or take the scene's own id. Any other node
            // found under the id was made locally and gives way below.
            if (existing == scene || serverNodes_.count(id))
            {
                reason = Kelo::ToString("node %u created twice", id);
                return false;
            }
            existing->Remove();
        }
        SharedPtr<Node> node(parent->CreateChild(std::string(), REPLICATED, id));
        if (node->GetID() != id || !ReadRecord(source, *node, reason))
        {
            node->Remove();
            // ReadRecord mostly gives its own reason; this one covers a node that did not get the
            // id asked for.
            if (reason.empty())
                reason = Kelo::ToString("could not create node %u", id);
            return false;
        }
        const unsigned numComponents = source.ReadVLE();
        // The count needs no limit of its own: CreateComponent fails as soon as the data runs out,
        // which ends the loop.
        for (unsigned c = 0; c < numComponents; ++c)
            if (!CreateComponent(source, node, reason))
            {
                // A node arrives whole or not at all.
                node->Remove();
                return false;
            }
        // Noted only once the node is complete, so a failed creation does not mark the id as
        // taken. Dropping the slide keeps an earlier node's target and time stamp away from the
        // new one.
        serverNodes_.insert(id);
        smoothing_.erase(id);
    }
    return !source.HasFailed();
}

// Adds components to nodes that exist already. Each entry is the owner's id, where 0 is the scene,
// followed by the same data CreateComponent reads within a new node.
bool ReplicationReceiver::CreateComponents(MemoryBuffer& source, std::string& reason)
{
    const unsigned count = source.ReadVLE();
    for (unsigned n = 0; n < count && !source.HasFailed(); ++n)
    {
        Node* node = ResolveNode(source.ReadUInt(), reason);
        if (!node || !CreateComponent(source, node, reason))
            return false;
    }
    return !source.HasFailed();
}

// Each entry holds the node id, its parent's id, the byte length of the delta and the delta. The
// length is there so that an entry for a node that no longer exists can be stepped over without
// knowing its attributes.
bool ReplicationReceiver::NodeDeltas(MemoryBuffer& source, std::string& reason)
{
    Scene* scene = scene_.Get();
    const unsigned count = source.ReadVLE();
    for (unsigned n = 0; n < count && !source.HasFailed(); ++n)
    {
        const unsigned id = source.ReadUInt();
        const unsigned parentID = source.ReadUInt();
        const unsigned length = source.ReadVLE();
        // Compares with the bytes left instead of adding length to the position, since that sum
        // could overflow. After this test `end` lies within the data and Seek can go there.
        if (source.HasFailed() || length > source.GetSize() - source.GetPosition())
            return false;
        if (id != 0 && !Replication::IsReplicatedRange(id))
        {
            reason = Kelo::ToString("node id %u is outside the replicated range", id);
            return false;
        }
        Node* node = id == 0 ? scene : scene->GetNode(id);
        const unsigned end = source.GetPosition() + length;
        if (!node || (id != 0 && node == scene))
        {
            source.Seek(end); // removed here meanwhile
            continue;
        }
        // The scene has no parent to change, so the parent id in its entry is read but not used.
        if (id != 0)
        {
            Node* parent = ResolveNode(parentID, reason);
            if (!parent)
                return false;
            // The parent comes with every entry, but the node is moved only when it differs.
            if (node->GetParent() != parent)
            {
                parent->AddChild(node);
                // The parent is read back to learn whether the move took place.
                if (node->GetParent() != parent)
                {
                    reason = Kelo::ToString("node %u can not move under node %u", id, parentID);
                    return false;
                }
            }
        }
        if (!ReadDelta(source, *node, reason))
            return false;
        // ReadDelta does not know the length, so the two are compared afterwards. If they
        // differed, the next entry would be read from the wrong place.
        if (source.GetPosition() != end)
        {
            reason = Kelo::ToString("delta of node %u does not match its length", id);
            return false;
        }
    }
    return !source.HasFailed();
}

// Works like NodeDeltas but without a parent id: a component is updated where it is. Entries for
// components that no longer exist are stepped over by their length.
bool ReplicationReceiver::ComponentDeltas(MemoryBuffer& source, std::string& reason)
{
    Scene* scene = scene_.Get();
    const unsigned count = source.ReadVLE();
    for (unsigned n = 0; n < count && !source.HasFailed(); ++n)
    {
        const unsigned id = source.ReadUInt();
        const unsigned length = source.ReadVLE();
        if (source.HasFailed() || length > source.GetSize() - source.GetPosition())
            return false;
        if (!Replication::IsReplicatedRange(id))
        {
            reason = Kelo::ToString("component id %u is outside the replicated range", id);
            return false;
        }
        const unsigned end = source.GetPosition() + length;
        Component* component = scene->GetComponent(id);
        if (!component)
        {
            source.Seek(end);
            continue;
        }
        if (!ReadDelta(source, *component, reason))
            return false;
        if (source.GetPosition() != end)
        {
            reason = Kelo::ToString("delta of component %u does not match its length", id);
            return false;
        }
    }
    return !source.HasFailed();
}

// Starts with the server's time for the whole message; each entry then has an id, a length and the
// values. Ids are variable-length here, unlike the fixed 32 bits in the other messages. `nodes`
// chooses between nodes and components, and only for nodes does id 0 mean the scene.
bool ReplicationReceiver::LatestData(MemoryBuffer& source, bool nodes, std::string& reason)
{
    Scene* scene = scene_.Get();
    const unsigned timeMs = source.ReadUInt();
    const unsigned count = source.ReadVLE();
    for (unsigned n = 0; n < count && !source.HasFailed(); ++n)
    {
        const unsigned id = source.ReadVLE();
        const unsigned length = source.ReadVLE();
        if (source.HasFailed() || length > source.GetSize() - source.GetPosition())
            return false;
        if (!(nodes && id == 0) && !Replication::IsReplicatedRange(id))
        {
            reason = Kelo::ToString("%s id %u is outside the replicated range", nodes ? "node" : "component", id);
            return false;
        }
        const unsigned end = source.GetPosition() + length;
        Serializable* object = nullptr;
        bool older = false;
        if (nodes)
        {
            Node* node = id == 0 ? scene : scene->GetNode(id);
            if (node && (id == 0 || node != scene))
                object = node;
            // Nodes keep their time stamp in the slide, where StartSmoothing sets it, and
            // components keep theirs in componentTimes_. A copy with the same time as the last one
            // counts as older and is skipped.
            auto it = smoothing_.find(id);
            older = it != smoothing_.end() && it->second.hasTime_ && !IsNewer(timeMs, it->second.time_);
        }
        else
        {
            object = scene->GetComponent(id);
            auto it = componentTimes_.find(id);
            older = it != componentTimes_.end() && !IsNewer(timeMs, it->second);
        }
        // Unreliable data may come before its object's creation, after its removal, or after a
        // newer copy: none of that is an offence.
        if (!object || older)
        {
            source.Seek(end);
            continue;
        }
        if (!ReadLatest(source, *object, timeMs, reason))
            return false;
        if (source.GetPosition() != end)
        {
            reason = Kelo::ToString("latest data of %s %u does not match its length", nodes ? "node" : "component", id);
            return false;
        }
        // Stored only after the values were applied. For nodes StartSmoothing has done this
        // already.
        if (!nodes)
            componentTimes_[id] = timeMs;
    }
    return !source.HasFailed();
}

// Removing something that is already gone is no error, as it may have been removed locally or
// together with its parent.
bool ReplicationReceiver::Removals(MemoryBuffer& source, bool nodes, std::string& reason)
{
    Scene* scene = scene_.Get();
    const unsigned count = source.ReadVLE();
    for (unsigned n = 0; n < count && !source.HasFailed(); ++n)
    {
        const unsigned id = source.ReadUInt();
        if (source.HasFailed())
            return false;
        if (!Replication::IsReplicatedRange(id))
        {
            reason = Kelo::ToString("%s id %u is outside the replicated range", nodes ? "node" : "component", id);
            return false;
        }
        if (nodes)
        {
            Node* node = scene->GetNode(id);
            if (node && node != scene)
                node->Remove();
            // Done even when the node was not found, so that the server can create a node with
            // this id again.
            serverNodes_.erase(id);
            smoothing_.erase(id);
        }
        else
        {
            if (Component* component = scene->GetComponent(id))
                component->Remove();
            serverComponents_.erase(id);
            componentTimes_.erase(id);
        }
    }
    return !source.HasFailed();
}

// Sets up the slide from where the node is now to the transform just received;
// HandleScenePostUpdate carries it out. The velocity of an earlier slide is kept for the same
// node, because it arrives separately with the component data.
void ReplicationReceiver::StartSmoothing(Node* node, const Vector3& position, const Quaternion& rotation,
                                         unsigned timeMs)
{
    Smoothing& s = smoothing_[node->GetID()];
    // The entry is either new or belongs to an earlier node with the same id. Starting over drops
    // that node's time stamp and velocity.
    if (s.node_.Get() != node)
    {
        s = Smoothing();
        s.node_ = node;
    }
    // Server times are in milliseconds: 1050 followed by 1100 gives 0.05 seconds. The unsigned
    // subtraction stays right when the clock wraps.
    const float sinceLast = s.hasTime_ ? static_cast<float>(timeMs - s.time_) / 1000.0f : FIRST_SMOOTHING_TIME;
    s.time_ = timeMs;
    s.hasTime_ = true;
    // Starts from the transform shown now, not from the last target, so a new transform in the
    // middle of a slide causes no jump.
    s.fromPosition_ = node->GetPosition();
    s.fromRotation_ = node->GetRotation();
    s.toPosition_ = position;
    s.toRotation_ = rotation;
    s.elapsed_ = 0.0f;
    // A gap of 2 seconds becomes a slide of 0.5 seconds, and one of 5 milliseconds is stretched to
    // 1/120 of a second.
    s.duration_ = std::clamp(sinceLast, MIN_SMOOTHING_TIME, MAX_SMOOTHING_TIME);
    // A move longer than the threshold is shown at once instead of as a fast slide. The clamp
    // above gives at least MIN_SMOOTHING_TIME, so a duration of zero always means such a jump.
    if ((position - s.fromPosition_).Length() > snapThreshold_)
        s.duration_ = 0.0f;
    if (s.duration_ == 0.0f)
        node->SetTransform(position, rotation);
}

// Moves each node towards a target that itself moves on with the velocity. Going from 0 to 10 in
// 0.1 seconds at velocity 20, after 0.05 seconds t is 0.5 and the target 11, so the node is at
// 5.5. After 0.1 seconds it is at 12, and without news it stops at 20, since the velocity counts
// for 0.5 seconds at most.
void ReplicationReceiver::HandleScenePostUpdate(StringHash, VariantMap& eventData)
{
    const float timeStep = eventData[ScenePostUpdate::P_TIMESTEP].GetFloat();
    for (auto it = smoothing_.begin(); it != smoothing_.end();)
    {
        Smoothing& s = it->second;
        Node* node = s.node_.Get();
        if (!node)
        {
            // erase returns the next entry, which is why the loop head has no increment and the
            // normal path steps on at the end.
            it = smoothing_.erase(it);
            continue;
        }
        s.elapsed_ += timeStep;
        // A duration of zero, left by a jump, goes straight to the target and avoids the division.
        const float t = s.duration_ > 0.0f ? std::min(s.elapsed_ / s.duration_, 1.0f) : 1.0f;
        // Where the server has the node by now, as far as its velocity tells.
        const Vector3 ahead = s.toPosition_ + s.velocity_ * std::min(s.elapsed_, MAX_EXTRAPOLATION_TIME);
        const Vector3 position = s.fromPosition_.Lerp(ahead, t);
        // Rotation only goes as far as the received one; there is no angular velocity to carry it
        // on.
        const Quaternion rotation = s.fromRotation_.Slerp(s.toRotation_, t);
        // Written every frame, also once arrived, so that local physics can not carry a
        // replicated node away from where the server has it; unchanged nodes are not touched.
        if (node->GetPosition() != position || node->GetRotation() != rotation)
            node->SetTransform(position, rotation);
        ++it;
    }
}

} // namespace Kelo
