/*
 * Keeps one client's copy of a scene in step with the server's by comparing a SceneSnapshot with
 * records of what this connection was last sent. Update runs its passes in a fixed order:
 * removals, creations, reliable deltas, then latest data, and each pass relies on nodes_ and
 * components_ as the ones before left them. Batch packs the records of a pass into messages.
 * Latest data works on copies of the sent state, remembered by place in the snapshot's order, and
 * SendRemovals hands those copies back before it erases any record.
 */
#include "network/ReplicationSender.h"

#include "core/Prefetch.h"
#include "io/VectorBuffer.h"
#include "math/MathDefs.h"
#include "network/Connection.h"
#include "network/NetworkProtocol.h"
#include "network/ReplicationMessages.h"
#include "network/SceneSnapshot.h"
#include "scene/Component.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <unordered_set>

namespace Kelo
{

namespace
{

/// Reliable messages carry up to this much; unreliable ones stay within one datagram, so that a
/// lost fragment does not lose the rest.
constexpr unsigned RELIABLE_BATCH_BYTES = 32u * 1024u;
// Both limits are thresholds on the collected records, tested once a record is complete, so no
// record is split over two messages. A body of 1090 bytes that takes a 60 byte record goes out
// with 1150, plus the count and the time.
constexpr unsigned UNRELIABLE_BATCH_BYTES = 1100u;

/// Records of one message kind, sent as few messages as the size limit allows: a count, then the
/// records (latest data first carries the server's time).
class Batch
{
public:
    /// body and message, when given, are buffers the caller keeps from one update to the next, so
    /// that the batches of every update do not grow new ones.
    Batch(Connection* connection, unsigned msgID, bool reliable, bool inOrder, unsigned limit,
          VectorBuffer* body = nullptr, VectorBuffer* message = nullptr)
        : connection_(connection), msgID_(msgID), reliable_(reliable), inOrder_(inOrder), limit_(limit),
          body_(body ? *body : ownBody_), message_(message ? *message : ownMessage_)
    {
        body_.Clear();
    }
    // Sends what is left. When a function holds several batches, their leftovers go out in reverse
    // order of declaration, so Flush is called by hand where one kind of message has to precede
    // another.
    ~Batch() { Flush(); }

    void SetTime(unsigned timeMs)
    {
        timed_ = true;
        timeMs_ = timeMs;
    }
    // Opens a record and returns the buffer to write it to. The record is counted from here on, so
    // it has to be written in full and closed with End before the next Begin.
    VectorBuffer& Begin()
    {
        ++count_;
        return body_;
    }
    void End()
    {
        if (body_.GetSize() >= limit_)
            Flush();
    }
    void Flush()
    {
        // With nothing collected no message goes out, so a destructor that runs after a manual
        // Flush adds no empty one.
        if (!count_)
            return;
        message_.Clear();
        if (timed_)
            message_.WriteUInt(timeMs_);
        message_.WriteVLE(count_);
        message_.Write(body_.GetData(), body_.GetSize());
        connection_->SendReplicationMessage(msgID_, reliable_, inOrder_, message_);
        bytes_ += message_.GetSize();
        body_.Clear();
        count_ = 0;
    }
    // Sent messages plus the records still waiting, so the sum does not fall when Flush empties
    // the body. SendCreations measures its budget with it.
    unsigned GetBytes() const { return bytes_ + body_.GetSize(); }

private:
    Connection* connection_;
    unsigned msgID_;
    bool reliable_;
    bool inOrder_;
    unsigned limit_;
    bool timed_{};
    unsigned timeMs_{};
    unsigned count_{};
    unsigned bytes_{};
    VectorBuffer ownBody_;
    VectorBuffer ownMessage_;
    VectorBuffer& body_;
    VectorBuffer& message_;
};

} // namespace

// Keeps the buffers of SendLatestData from one update to the next. Its four batches fill up
// interleaved and need a body each, while message_ can be shared because Flush clears and refills
// it in one go.
struct ReplicationSender::LatestBuffers
{
    /// One per batch; one message is put together at a time.
    VectorBuffer bodies_[4];
    VectorBuffer message_;
};

ReplicationSender::ReplicationSender(Connection* connection)
    : connection_(connection), latestBuffers_(std::make_unique<LatestBuffers>())
{
}

// Defaulted here because the unique_ptr can delete LatestBuffers only where that type is complete.
ReplicationSender::~ReplicationSender() = default;

void ReplicationSender::Update(const SceneSnapshot& snapshot, const ReplicationSettings& settings, unsigned timeMs)
{
    Scene* scene = snapshot.GetScene();
    // Leaving here touches no record, so a later update carries on from the same state.
    if (!scene || !connection_->IsConnected())
        return;
    if (!sceneSent_)
    {
        VectorBuffer message;
        NetworkProtocol::WriteNetAttributes(message, *scene);
        connection_->SendReplicationMessage(MSG_LOADSCENE, true, true, message);
        sceneSent_ = true;
        // The attributes just written stand for these revisions: SendDeltas sends the scene's
        // reliable values again only when its entry moves past them.
        scene_.reliableRevision_ = snapshot.GetSceneEntry().reliableRevision_;
        scene_.latest_.revision_ = snapshot.GetSceneEntry().latestRevision_;
    }
    SendRemovals(snapshot);
    SendCreations(snapshot, settings);
    SendDeltas(snapshot);
    SendLatestData(snapshot, settings, timeMs);
}

// Looks for objects the client was sent that the snapshot lacks or holds under the same id with
// another serial. In the second case the old object is removed here and SendCreations, which runs
// next, finds the id free for the new one.
void ReplicationSender::SendRemovals(const SceneSnapshot& snapshot)
{
    if (snapshot.GetRemovals() == checkedRemovals_)
        return;
    checkedRemovals_ = snapshot.GetRemovals();
    // What this connection forgets below may still stand in the snapshot (a child that left a
    // removed node just now goes on the client too): the next creation pass looks at everything.
    createdAdditions_ = ~0u;
    // And the records it forgets are no longer where the remembered places point.
    ReleaseLatestRefs(latestNodeRefs_);
    ReleaseLatestRefs(latestComponentRefs_);
    Batch nodeBatch(connection_, MSG_REMOVENODE, true, true, RELIABLE_BATCH_BYTES);
    std::unordered_set<unsigned> removedNodes;
    for (auto it = nodes_.begin(); it != nodes_.end();)
    {
        const SceneSnapshot::Entry* entry = snapshot.GetNode(it->first);
        if (entry && entry->serial_ == it->second.serial_)
        {
            ++it;
            continue;
        }
        removedNodes.insert(it->first);
        it = nodes_.erase(it);
    }
    // A removed node takes its children and components with it on the client as well.
    std::vector<unsigned> ordered(removedNodes.begin(), removedNodes.end());
    std::sort(ordered.begin(), ordered.end());
    for (unsigned id : ordered)
    {
        nodeBatch.Begin().WriteUInt(id);
        nodeBatch.End();
    }
    // parentID_ is the parent as last sent to the client, not the one in the snapshot. If 3 is
    // under 2, 2 is under 1 and 1 is removed, a walk that meets 3 first passes it, erases 2,
    // starts over and then erases 3.
    for (auto it = nodes_.begin(); it != nodes_.end();)
    {
        // Children of a removed node went with it.
        if (removedNodes.count(it->second.parentID_))
        {
            // Entered so that its own children and components are found too. It gets no removal
            // record, since those were written from the ids collected before this loop.
            removedNodes.insert(it->first);
            nodes_.erase(it);
            it = nodes_.begin(); // a grandchild may have been passed already
        }
        else
            ++it;
    }
    // Sent by hand so that node removals precede component removals. Left to the destructors,
    // componentBatch would go first, being declared later.
    nodeBatch.Flush();

    Batch componentBatch(connection_, MSG_REMOVECOMPONENT, true, true, RELIABLE_BATCH_BYTES);
    std::vector<unsigned> removedComponents;
    for (auto it = components_.begin(); it != components_.end();)
    {
        const SceneSnapshot::Entry* entry = snapshot.GetComponent(it->first);
        // Parent 0 is the scene, so its components do not count as lost with a node. A component
        // whose node is gone is only forgotten; one that vanished or was replaced while its node
        // stays is also reported.
        const bool nodeGone = it->second.parentID_ && removedNodes.count(it->second.parentID_);
        if (entry && entry->serial_ == it->second.serial_ && !nodeGone)
        {
            ++it;
            continue;
        }
        if (!nodeGone)
            removedComponents.push_back(it->first);
        it = components_.erase(it);
    }
    std::sort(removedComponents.begin(), removedComponents.end());
    for (unsigned id : removedComponents)
    {
        componentBatch.Begin().WriteUInt(id);
        componentBatch.End();
    }
}

void ReplicationSender::SendCreations(const SceneSnapshot& snapshot, const ReplicationSettings& settings)
{
    if (snapshot.GetAdditions() == createdAdditions_)
        return;
    // A limit of 0 turns this check off. createdAdditions_ stays as it was, so the creations held
    // back are tried again on the next update.
    if (settings.maxQueuedForCreates_ && connection_->GetOutgoingReliableBytes() > settings.maxQueuedForCreates_)
        return;
    // Whether this pass leaves nothing of the snapshot unsent.
    bool complete = true;
    const unsigned update = snapshot.GetUpdate();
    Batch nodeBatch(connection_, MSG_CREATENODE, true, true, RELIABLE_BATCH_BYTES);
    std::unordered_set<unsigned> createdNow;

    auto writeComponent = [&](VectorBuffer& dest, Component* component)
    {
        dest.WriteStringHash(component->GetType());
        dest.WriteUInt(component->GetID());
        NetworkProtocol::WriteNetAttributes(dest, *component);
    };
    // Records a component as sent in full at this update, so that SendDeltas, later in the same
    // Update, does not repeat values with a revision up to it.
    auto markComponent = [&](unsigned id, const SceneSnapshot::Entry& entry)
    {
        Sent& sent = components_[id];
        sent = Sent();
        sent.serial_ = entry.serial_;
        sent.parentID_ = entry.parentID_;
        sent.reliableRevision_ = update;
        sent.latest_.revision_ = update;
        sent.latest_.sentUpdate_ = update;
    };

    for (const SceneSnapshot::Listed& listed : snapshot.GetNodeOrder())
    {
        const unsigned id = listed.id_;
        if (nodes_.count(id))
            continue;
        // Tested before each node, so the last one may overshoot: with a budget of 10000 and 9900
        // bytes written, one more node still goes out whole.
        if (nodeBatch.GetBytes() >= settings.maxCreateBytesPerUpdate_)
        {
            complete = false;
            break; // the rest (children after parents) follows in the next updates
        }
        const SceneSnapshot::Entry* entry = listed.entry_;
        auto* node = static_cast<Node*>(entry->raw_);
        // raw_ is used only while object_ is still set. A node is also skipped when the client
        // lacks its parent, and the incomplete pass makes the next update look again. Parent 0 is
        // the scene, which Update has already sent.
        if (!entry->object_ || (entry->parentID_ && !nodes_.count(entry->parentID_)))
        {
            complete = false;
            continue;
        }
        VectorBuffer& dest = nodeBatch.Begin();
        dest.WriteUInt(id);
        dest.WriteUInt(entry->parentID_);
        NetworkProtocol::WriteNetAttributes(dest, *node);
        // Collected first because their number is written ahead of them. A component counts only
        // if the snapshot holds this very object under its id.
        std::vector<std::pair<Component*, const SceneSnapshot::Entry*>> components;
        for (const SharedPtr<Component>& component : node->GetComponents())
            if (const SceneSnapshot::Entry* c = snapshot.GetComponent(component->GetID()))
                if (c->raw_ == component.Get())
                    components.emplace_back(component.Get(), c);
        dest.WriteVLE(static_cast<unsigned>(components.size()));
        for (const auto& [component, c] : components)
        {
            writeComponent(dest, component);
            markComponent(component->GetID(), *c);
        }
        nodeBatch.End();
        Sent& sent = nodes_[id];
        sent = Sent();
        sent.serial_ = entry->serial_;
        sent.parentID_ = entry->parentID_;
        sent.reliableRevision_ = update;
        sent.latest_.revision_ = update;
        sent.latest_.sentUpdate_ = update;
        createdNow.insert(id);
    }
    // Nodes have to go out before components that may belong to them; the destructors would send
    // the two batches the other way round.
    nodeBatch.Flush();

    // Components added to nodes the client already has (the scene's own among them).
    Batch componentBatch(connection_, MSG_CREATECOMPONENT, true, true, RELIABLE_BATCH_BYTES);
    // Components written along with their node above are already in components_ and are skipped
    // here. The byte budget applies to nodes only.
    for (const SceneSnapshot::Listed& listed : snapshot.GetComponentOrder())
    {
        const unsigned id = listed.id_;
        if (components_.count(id))
            continue;
        const SceneSnapshot::Entry* entry = listed.entry_;
        if (!entry->object_ || (entry->parentID_ && !nodes_.count(entry->parentID_)))
        {
            complete = false;
            continue;
        }
        VectorBuffer& dest = componentBatch.Begin();
        dest.WriteUInt(entry->parentID_);
        writeComponent(dest, static_cast<Component*>(entry->raw_));
        componentBatch.End();
        markComponent(id, *entry);
    }
    // Remembered only when nothing was left out. Until then each update walks the orders again,
    // even if the snapshot has gained nothing.
    if (complete)
        createdAdditions_ = snapshot.GetAdditions();
}

void ReplicationSender::SendDeltas(const SceneSnapshot& snapshot)
{
    const unsigned update = snapshot.GetUpdate();
    // Marks the values changed after the given revision. With changes at revisions 3, 7 and 6 and
    // a client at 5, the result is false, true, true.
    auto changedSince = [](const SceneSnapshot::Entry& entry, unsigned revision)
    {
        std::vector<bool> changed(entry.reliable_.size());
        for (std::size_t i = 0; i < changed.size(); ++i)
            changed[i] = entry.reliableChanged_[i] > revision;
        return changed;
    };

    Batch nodeBatch(connection_, MSG_NODEDELTAUPDATE, true, true, RELIABLE_BATCH_BYTES);
    auto nodeDelta = [&](unsigned id, const SceneSnapshot::Entry& entry, Sent& sent)
    {
        if (entry.reliableRevision_ <= sent.reliableRevision_)
            return;
        // Written to a buffer of its own because its size goes ahead of it in the record.
        VectorBuffer body;
        Replication::WriteDelta(body, entry.reliable_, changedSince(entry, sent.reliableRevision_));
        VectorBuffer& dest = nodeBatch.Begin();
        dest.WriteUInt(id);
        dest.WriteUInt(entry.parentID_);
        dest.WriteVLE(body.GetSize());
        dest.Write(body.GetData(), body.GetSize());
        nodeBatch.End();
        sent.reliableRevision_ = update;
        sent.parentID_ = entry.parentID_;
    };
    nodeDelta(0, snapshot.GetSceneEntry(), scene_);
    for (const SceneSnapshot::Listed& listed : snapshot.GetNodeOrder())
    {
        const SceneSnapshot::Entry& entry = *listed.entry_;
        // A change up to deltaUpdate_ was either sent by an earlier pass or belongs to an object
        // the client did not have then, which gets its values in full on creation. This spares a
        // map lookup for each resting node.
        if (entry.reliableRevision_ <= deltaUpdate_)
            continue;
        auto it = nodes_.find(listed.id_);
        if (it != nodes_.end())
            nodeDelta(listed.id_, entry, it->second);
    }
    nodeBatch.Flush();

    Batch componentBatch(connection_, MSG_COMPONENTDELTAUPDATE, true, true, RELIABLE_BATCH_BYTES);
    for (const SceneSnapshot::Listed& listed : snapshot.GetComponentOrder())
    {
        const unsigned id = listed.id_;
        const SceneSnapshot::Entry& entry = *listed.entry_;
        if (entry.reliableRevision_ <= deltaUpdate_)
            continue;
        auto it = components_.find(id);
        if (it == components_.end())
            continue;
        if (entry.reliableRevision_ <= it->second.reliableRevision_)
            continue;
        VectorBuffer body;
        Replication::WriteDelta(body, entry.reliable_, changedSince(entry, it->second.reliableRevision_));
        VectorBuffer& dest = componentBatch.Begin();
        dest.WriteUInt(id);
        dest.WriteVLE(body.GetSize());
        dest.Write(body.GetData(), body.GetSize());
        componentBatch.End();
        it->second.reliableRevision_ = update;
    }
    deltaUpdate_ = update;
}

// Has to run before records are erased from nodes_ or components_: each place points into one of
// those maps. Insertions do no harm, as an unordered_map keeps its elements where they are when it
// grows.
void ReplicationSender::ReleaseLatestRefs(std::vector<SentRef>& refs)
{
    for (SentRef& ref : refs)
        ref.GiveBack();
    refs.clear();
}

// Share of updates in which a changed object is sent, falling with its distance from the
// connection's position. With a full rate distance of 50 and a minimum of 0.1, an object at 200
// gets 0.25 and one at 1000 gets 0.1 instead of 0.05.
float ReplicationSender::Rate(const SceneSnapshot::Entry& entry, const ReplicationSettings& settings) const
{
    // A component's entry carries its node's position.
    if (!entry.hasPosition_ || settings.fullRateDistance_ <= 0.0f)
        return 1.0f;
    const float distance = (entry.position_ - connection_->GetPosition()).Length();
    if (distance <= settings.fullRateDistance_)
        return 1.0f;
    // The inner min keeps the lower bound from passing the upper one, for which std::clamp is
    // undefined.
    return std::clamp(settings.fullRateDistance_ / distance, std::min(settings.minRate_, 1.0f), 1.0f);
}

void ReplicationSender::SendLatestData(const SceneSnapshot& snapshot, const ReplicationSettings& settings,
                                       unsigned timeMs)
{
    const unsigned update = snapshot.GetUpdate();
    LatestBuffers& buffers = *latestBuffers_;
    Batch nodeUnreliable(connection_, MSG_NODELATESTDATA, false, true, UNRELIABLE_BATCH_BYTES, &buffers.bodies_[0],
                         &buffers.message_);
    Batch nodeReliable(connection_, MSG_NODELATESTDATA, true, false, RELIABLE_BATCH_BYTES, &buffers.bodies_[1],
                       &buffers.message_);
    Batch componentUnreliable(connection_, MSG_COMPONENTLATESTDATA, false, true, UNRELIABLE_BATCH_BYTES,
                              &buffers.bodies_[2], &buffers.message_);
    Batch componentReliable(connection_, MSG_COMPONENTLATESTDATA, true, false, RELIABLE_BATCH_BYTES,
                            &buffers.bodies_[3], &buffers.message_);
    for (Batch* batch : {&nodeUnreliable, &nodeReliable, &componentUnreliable, &componentReliable})
        batch->SetTime(timeMs);

    // Whether an object's latest data goes out now: changed ones by priority, resting ones once
    // more reliably after a while.
    auto due = [&](const SceneSnapshot::Entry& entry, LatestSent& sent, float rate, bool& reliable)
    {
        if (entry.latestIndices_.empty())
            return false;
        if (entry.latestRevision_ > sent.revision_)
        {
            // The rate adds up until it reaches 1, and the remainder is kept. At 0.75, starting
            // from 0, the sums are 0.75, 1.5, 1.25 and 1.0: the first update is skipped and the
            // next three send.
            sent.priority_ = std::min(sent.priority_ + rate, 2.0f);
            if (sent.priority_ < 1.0f)
                return false;
            sent.priority_ -= 1.0f;
            reliable = false;
            return true;
        }
        // The last unreliable message may have been lost, and an object at rest would not be sent
        // again to make up for it. write then sets reliable_, so this happens once until a new
        // change goes out unreliably.
        if (!sent.reliable_ && update - sent.sentUpdate_ >= settings.settleUpdates_)
        {
            reliable = true;
            return true;
        }
        return false;
    };
    auto write = [&](Batch& batch, unsigned id, const SceneSnapshot::Entry& entry, LatestSent& sent, bool reliable)
    {
        const std::vector<unsigned char>& record = snapshot.GetLatestRecord(entry);
        VectorBuffer& dest = batch.Begin();
        dest.WriteVLE(id);
        dest.WriteVLE(static_cast<unsigned>(record.size()));
        dest.Write(record.data(), static_cast<unsigned>(record.size()));
        batch.End();
        // Taken from the entry, so the object counts as unchanged until the snapshot gives it a
        // newer revision.
        sent.revision_ = entry.latestRevision_;
        sent.sentUpdate_ = update;
        sent.reliable_ = reliable;
    };

    // refs runs parallel to order, which saves the map lookup while an object keeps its place. As
    // long as a place is held, its copy is the current state and the one in sentMap is out of
    // date. An object moving from place 5 to 3 would be read from the map too early if place 5
    // gave back only when reached.
    auto sendAll = [&](const std::vector<SceneSnapshot::Listed>& order, std::unordered_map<unsigned, Sent>& sentMap,
                       std::vector<SentRef>& refs, Batch& unreliableBatch, Batch& reliableBatch)
    {
        // Places now held by another object give their copies back first, whatever the new order
        // is, so that the object's state is where it is looked for below.
        for (std::size_t i = 0; i < refs.size(); ++i)
        {
            if (i >= order.size() || refs[i].id_ != order[i].id_)
                refs[i].GiveBack();
        }
        // Places past the new length were given back above, so cutting them off loses no state.
        refs.resize(order.size());
        // The snapshot's entries are shared by every connection, cold for the first: what the walk
        // needs a few places ahead is asked for early.
        constexpr std::size_t AHEAD = 4;
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            if (i + AHEAD < order.size())
            {
                Prefetch(&order[i + AHEAD].entry_->latestRevision_);
                Prefetch(&order[i + AHEAD].entry_->position_);
            }
            const unsigned id = order[i].id_;
            const SceneSnapshot::Entry& entry = *order[i].entry_;
            // What this connection was sent of the object, remembered by its place in the order.
            SentRef& ref = refs[i];
            // An object the client was not sent yet has no record. Its place stays empty and is
            // looked up again on the next update.
            if (!ref.sent_)
            {
                auto it = sentMap.find(id);
                if (it == sentMap.end())
                    continue;
                ref = {id, &it->second, it->second.latest_};
            }
            bool reliable = false;
            if (due(entry, ref.latest_, Rate(entry, settings), reliable))
                write(reliable ? reliableBatch : unreliableBatch, id, entry, ref.latest_, reliable);
        }
    };
    sendAll(snapshot.GetLatestNodeOrder(), nodes_, latestNodeRefs_, nodeUnreliable, nodeReliable);
    sendAll(snapshot.GetLatestComponentOrder(), components_, latestComponentRefs_, componentUnreliable,
            componentReliable);
}

} // namespace Kelo
