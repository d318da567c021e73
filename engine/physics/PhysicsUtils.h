#pragma once

#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include <vector>

namespace Kelo
{

class Variant;

inline btVector3 ToBtVector3(const Vector3& v)
{
    return btVector3(v.x_, v.y_, v.z_);
}
inline Vector3 ToVector3(const btVector3& v)
{
    return Vector3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBtQuaternion(const Quaternion& q)
{
    return btQuaternion(q.x_, q.y_, q.z_, q.w_);
}
inline Quaternion ToQuaternion(const btQuaternion& q)
{
    return Quaternion(q.w(), q.x(), q.y(), q.z());
}

/// One contact point of a collision event.
struct PhysicsContact
{
    Vector3 position_;
    Vector3 normal_;
    float distance_{};
    float impulse_{};
};

/// Decode the P_CONTACTS buffer of a collision event.
std::vector<PhysicsContact> ReadPhysicsContacts(const Variant& contacts);

} // namespace Kelo
