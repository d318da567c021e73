/*
 * Checks a spawn request and limits how many boxes a sender may create. ReadSpawnBox turns raw
 * event data into a finite position and a unit rotation, or gives a reason for refusing. The
 * limiter keeps one record per sender address: Allow spends a token before the box is made, and
 * Add files the box afterwards and hands back those over the cap.
 */
#include "testscene/SpawnBoxGuard.h"

#include "core/ErrorReport.h"
#include "core/StringHash.h"
#include "scene/Node.h"
#include "testscene/TestSceneEvents.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
const StringHash P_POS = SpawnBox::P_POS;
const StringHash P_ROT = SpawnBox::P_ROT;
/// Below this squared length a rotation has no direction to normalise to.
constexpr float MIN_ROTATION_LENGTH_SQUARED = 1e-6f;

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x_) && std::isfinite(v.y_) && std::isfinite(v.z_);
}

bool IsFinite(const Quaternion& q)
{
    return std::isfinite(q.w_) && std::isfinite(q.x_) && std::isfinite(q.y_) && std::isfinite(q.z_);
}
} // namespace

bool ReadSpawnBox(const VariantMap& eventData, const BoundingBox& allowed, SpawnBoxRequest& out, std::string* reason)
{
    const auto pos = eventData.find(P_POS);
    const auto rot = eventData.find(P_ROT);
    if (pos == eventData.end() || pos->second.GetType() != VAR_VECTOR3)
        return Fail(reason, "Pos is not a 3D vector");
    if (rot == eventData.end() || rot->second.GetType() != VAR_QUATERNION)
        return Fail(reason, "Rot is not a quaternion");
    const Vector3& position = pos->second.GetVector3();
    const Quaternion& rotation = rot->second.GetQuaternion();
    // Must come before the length test: comparisons with NaN are false, so a NaN length would pass
    // "less than the minimum".
    if (!IsFinite(position) || !IsFinite(rotation))
        return Fail(reason, "a value is not finite");
    // Squared in double: components near the float limit must not overflow into a false length.
    const double lengthSquared =
        static_cast<double>(rotation.w_) * rotation.w_ + static_cast<double>(rotation.x_) * rotation.x_ +
        static_cast<double>(rotation.y_) * rotation.y_ + static_cast<double>(rotation.z_) * rotation.z_;
    if (lengthSquared < MIN_ROTATION_LENGTH_SQUARED)
        return Fail(reason, "the rotation has no length");
    if (allowed.IsInside(position) == OUTSIDE)
        return Fail(reason, "the position is outside the zone");
    const double length = std::sqrt(lengthSquared);
    // Written only once every check has passed, so a refused request leaves the output untouched.
    out.position = position;
    out.rotation = Quaternion(static_cast<float>(rotation.w_ / length), static_cast<float>(rotation.x_ / length),
                              static_cast<float>(rotation.y_ / length), static_cast<float>(rotation.z_ / length));
    return true;
}

bool SpawnBoxLimiter::Allow(const void* sender, float now)
{
    Sender& s = senders_[sender];
    // A new sender starts with a full bucket. With a burst of 8 and a rate of 4, it may spawn 8 at
    // once and then one more every 0.25 s.
    if (!s.started)
    {
        s.started = true;
        s.tokens = limits_.burst;
    }
    else if (now > s.lastTime)
        s.tokens = std::min(limits_.burst, s.tokens + (now - s.lastTime) * limits_.ratePerSecond);
    // The stored time does not run backwards, so an earlier reading cannot make the same interval
    // count twice.
    s.lastTime = std::max(s.lastTime, now);
    if (s.tokens < 1.0f)
        return false;
    s.tokens -= 1.0f;
    return true;
}

void SpawnBoxLimiter::Prune(Sender& sender)
{
    // A box counts as gone when it is destroyed or merely taken out of its parent.
    std::erase_if(sender.boxes, [](const WeakPtr<Node>& box) { return box.Expired() || !box->GetParent(); });
}

std::vector<SharedPtr<Node>> SpawnBoxLimiter::Add(const void* sender, Node* box)
{
    Sender& s = senders_[sender];
    // Pruned first, so that boxes already gone do not push out live ones.
    Prune(s);
    s.boxes.emplace_back(box);
    std::vector<SharedPtr<Node>> over;
    while (s.boxes.size() > limits_.maxLiveBoxes)
    {
        // Locked before the weak entry is dropped, so the caller gets a strong reference to
        // remove.
        over.emplace_back(s.boxes.front().Lock());
        s.boxes.pop_front();
    }
    return over;
}

void SpawnBoxLimiter::Forget(const void* sender)
{
    senders_.erase(sender);
}

unsigned SpawnBoxLimiter::GetLiveBoxes(const void* sender) const
{
    // Looked up with find, so asking about an unknown sender creates no record.
    const auto it = senders_.find(sender);
    if (it == senders_.end())
        return 0;
    return static_cast<unsigned>(std::count_if(it->second.boxes.begin(), it->second.boxes.end(),
                                               [](const WeakPtr<Node>& box)
                                               { return !box.Expired() && box->GetParent(); }));
}

} // namespace Kelo
