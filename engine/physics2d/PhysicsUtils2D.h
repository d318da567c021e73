#pragma once

#include "math/Vector2.h"
#include "math/Vector3.h"

#include <box2d/b2_math.h>

#include <cmath>

class b2Body;
class b2Fixture;
class b2Shape;
#include <vector>

namespace Kelo
{

inline b2Vec2 ToB2Vec2(const Vector2& v)
{
    return b2Vec2(v.x_, v.y_);
}

inline b2Vec2 ToB2Vec2(const Vector3& v)
{
    return b2Vec2(v.x_, v.y_);
}

inline Vector2 ToVector2(const b2Vec2& v)
{
    return Vector2(v.x, v.y);
}

inline Vector3 ToVector3(const b2Vec2& v, float z = 0.0f)
{
    return Vector3(v.x, v.y, z);
}

inline bool IsFinite2D(float v)
{
    return std::isfinite(v);
}

inline bool IsFinite2D(const Vector2& v)
{
    return std::isfinite(v.x_) && std::isfinite(v.y_);
}

/// Why Box2D would refuse (assert on) a convex polygon made of these points, or null when it is
/// fine: 3 to 8 points that, once points closer than Box2D's weld distance are merged, span a hull
/// of at least three corners and a positive area.
const char* CheckPolygon2D(const std::vector<Vector2>& points);

/// Why Box2D would refuse a chain through these points (too few, or two consecutive points closer
/// than its linear slop), or null when it is fine.
const char* CheckChain2D(const std::vector<Vector2>& points, bool loop);

/// Whether Box2D can compute the mass of this body (as a dynamic one) from its shapes without failing its
/// assertion that the rotational inertia about the mass centre stays positive (a tiny shape far
/// from the body's origin loses it to rounding). The extra shape joins with its density; the fixture
/// to change, if any, counts with the new density (a negative value leaves it out).
bool CheckBodyMass2D(const b2Body* body, const b2Shape* extra, float extraDensity, const b2Fixture* changed = nullptr,
                     float changedDensity = -1.0f);

} // namespace Kelo
