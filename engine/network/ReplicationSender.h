#pragma once

#include "network/SceneSnapshot.h"

#include <memory>

#include <unordered_map>
#include <vector>

namespace Kelo
{

class Connection;
class VectorBuffer;

/// How the server spends a connection's bandwidth on replication.
struct ReplicationSettings
{
    /// Latest data (transforms) of nodes within this distance of the connection's observer goes
    /// out at every network update; farther ones at fullRateDistance / distance of it.
    float fullRateDistance_{8.0f};
    /// The least share of updates a far node still gets.
    float minRate_{0.1f};
    /// Bytes of creations per update for one connection, so that a large scene reaches a joining
    /// client over several updates instead of piling up behind the slow-reader limit.
    unsigned maxCreateBytesPerUpdate_{64u * 1024u};
    /// No creations go out while this much reliable data still waits for the client.
    unsigned long long maxQueuedForCreates_{512u * 1024u};
    /// Updates without a change after which the last latest data is sent once more, reliably, so
    /// that a lost unreliable packet cannot leave a client with a stale resting object.
    unsigned settleUpdates_{10};
};

/// Server side, one per client connection that carries a scene: remembers what the client was
/// sent of each replicated node and component and sends what it lacks of a snapshot.
class ReplicationSender
{
public:
    explicit ReplicationSender(Connection* connection);
    ~ReplicationSender();

    /// One network update. timeMs is the server's network time, carried by latest data so that
    /// the client can order and pace what it receives.
    void Update(const SceneSnapshot& snapshot, const ReplicationSettings& settings, unsigned timeMs);

    unsigned GetNumSentNodes() const { return static_cast<unsigned>(nodes_.size()); }
    unsigned GetNumSentComponents() const { return static_cast<unsigned>(components_.size()); }

private:
    /// What the connection was last sent of an object's latest data.
    struct LatestSent
    {
        unsigned revision_{};
        unsigned sentUpdate_{};
        float priority_{1.0f};
        bool reliable_{true};
    };

    struct Sent
    {
        unsigned serial_{};
        unsigned parentID_{};
        unsigned reliableRevision_{};
        LatestSent latest_;
    };

    /// A record of nodes_ or components_ found for an object at one place of the snapshot's
    /// latest-data order (records stay where they are until a removal pass erases any), with the
    /// record's latest-data state. The walk of every update reads and writes this copy, since the
    /// records lie scattered and this list does not; the copy goes back into the record before
    /// the place goes to another object or the list is dropped.
    struct SentRef
    {
        unsigned id_{};
        Sent* sent_{};
        LatestSent latest_;

        /// Hand the copy back to its record and let the place go.
        void GiveBack()
        {
            if (sent_)
                sent_->latest_ = latest_;
            sent_ = nullptr;
        }
    };

    /// Give every copy back to its record and forget the places.
    static void ReleaseLatestRefs(std::vector<SentRef>& refs);

    void SendRemovals(const SceneSnapshot& snapshot);
    void SendCreations(const SceneSnapshot& snapshot, const ReplicationSettings& settings);
    void SendDeltas(const SceneSnapshot& snapshot);
    void SendLatestData(const SceneSnapshot& snapshot, const ReplicationSettings& settings, unsigned timeMs);
    float Rate(const SceneSnapshot::Entry& entry, const ReplicationSettings& settings) const;

    Connection* connection_;
    bool sceneSent_{};
    /// The snapshot's removal count when this connection last looked for removals.
    unsigned checkedRemovals_{~0u};
    /// The snapshot's addition count after the last creation pass that left nothing behind.
    unsigned createdAdditions_{~0u};
    /// The update of the last pass over the reliable deltas: an object that has not changed since
    /// then has nothing this connection lacks.
    unsigned deltaUpdate_{};
    Sent scene_;
    std::unordered_map<unsigned, Sent> nodes_;
    std::unordered_map<unsigned, Sent> components_;
    /// By place in the snapshot's latest-data orders, for the latest data of every update.
    std::vector<SentRef> latestNodeRefs_;
    std::vector<SentRef> latestComponentRefs_;
    /// The latest-data batches' buffers, kept from one update to the next.
    struct LatestBuffers;
    std::unique_ptr<LatestBuffers> latestBuffers_;
};

} // namespace Kelo
