#pragma once

#include "core/Ptr.h"
#include "core/Variant.h"
#include "math/BoundingBox.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Kelo
{

class Node;

/// A "SpawnBox" request once its data has been checked.
struct SpawnBoxRequest
{
    Vector3 position;
    /// Normalised.
    Quaternion rotation;
};

/// Reads "Pos" (3D vector) and "Rot" (quaternion) from the event data. A request from a client is
/// outside input: wrong types, values that are not finite, a rotation of (near) zero length or a
/// position outside the allowed space are refused with the reason, and nothing is spawned.
bool ReadSpawnBox(const VariantMap& eventData, const BoundingBox& allowed, SpawnBoxRequest& out,
                  std::string* reason = nullptr);

/// What one client may spawn: a token bucket for the rate and a cap on live boxes, the oldest
/// giving way to the newest. The server's own clicks go unlimited; only remote senders are counted.
class SpawnBoxLimiter
{
public:
    struct Limits
    {
        /// Boxes per second a client may spawn over time, and how many it may spawn at once.
        float ratePerSecond{4.0f};
        float burst{8.0f};
        /// Boxes of one client alive at a time.
        unsigned maxLiveBoxes{100};
    };

    SpawnBoxLimiter() = default;
    explicit SpawnBoxLimiter(const Limits& limits) : limits_(limits) {}

    /// Whether the sender may spawn a box now (time in seconds, rising); charges one token if so.
    bool Allow(const void* sender, float now);
    /// Records a box the sender spawned. Returns the boxes beyond the cap, oldest first, which the
    /// caller removes. Boxes already gone do not count.
    std::vector<SharedPtr<Node>> Add(const void* sender, Node* box);
    /// Forgets a sender (a client that left). Its boxes stay in the scene.
    void Forget(const void* sender);
    /// Live boxes recorded for the sender.
    unsigned GetLiveBoxes(const void* sender) const;

    /// New limits apply from the next request; boxes over a lower cap go with the next one.
    void SetLimits(const Limits& limits) { limits_ = limits; }
    const Limits& GetLimits() const { return limits_; }

private:
    struct Sender
    {
        float tokens{0.0f};
        float lastTime{0.0f};
        bool started{false};
        std::deque<WeakPtr<Node>> boxes;
    };
    static void Prune(Sender& sender);

    Limits limits_;
    std::map<const void*, Sender> senders_;
};

} // namespace Kelo
