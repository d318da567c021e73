#pragma once

#include "math/Matrix3x4.h"
#include "math/Vector3.h"

namespace Kelo
{

class BoundingBox;
class Frustum;
class Plane;
class Sphere;

/// Half-line from origin along a unit direction. Hit distances are measured along the direction;
/// M_INFINITY means no hit.
class Ray
{
public:
    constexpr Ray() noexcept = default;
    /// The direction is normalized here.
    Ray(const Vector3& origin, const Vector3& direction) noexcept { Define(origin, direction); }

    constexpr bool operator==(const Ray& rhs) const { return origin_ == rhs.origin_ && direction_ == rhs.direction_; }
    constexpr bool operator!=(const Ray& rhs) const { return !(*this == rhs); }

    void Define(const Vector3& origin, const Vector3& direction)
    {
        origin_ = origin;
        direction_ = direction.Normalized();
    }

    /// Point at distance t along the ray.
    constexpr Vector3 PointAt(float t) const { return origin_ + direction_ * t; }
    /// Nearest point on the ray (t >= 0) to point.
    Vector3 Project(const Vector3& point) const
    {
        return origin_ + direction_ * Max((point - origin_).Dot(direction_), 0.0f);
    }
    float Distance(const Vector3& point) const { return (point - Project(point)).Length(); }
    /// Nearest point on this ray to another ray (the origin for parallel rays).
    Vector3 ClosestPoint(const Ray& ray) const;
    Vector3 ClosestPoint(const Vector3& point) const { return Project(point); }

    /// Distance to the plane; M_INFINITY if parallel or the plane is behind.
    float HitDistance(const Plane& plane) const;
    /// Distance to the box; 0 if the origin is inside.
    float HitDistance(const BoundingBox& box) const;
    /// Distance to the frustum's surface, seen from outside; 0 if the origin is inside.
    float HitDistance(const Frustum& frustum, bool solidInside = true) const;
    /// Distance to the sphere; 0 if the origin is inside.
    float HitDistance(const Sphere& sphere) const;
    /// Distance to a triangle, hit from either side. outNormal receives the unit face normal turned
    /// towards the ray origin; outBary the barycentric weights of v0, v1, v2 at the hit point.
    float HitDistance(const Vector3& v0, const Vector3& v1, const Vector3& v2, Vector3* outNormal = nullptr,
                      Vector3* outBary = nullptr) const;
    /// Nearest hit in non-indexed triangles: vertexCount / 3 triangles from vertexStart. Each vertex
    /// is vertexStride bytes with its float3 position at byte 0; outUV (optional) is interpolated
    /// from the float2 at byte uvOffset.
    float HitDistance(const void* vertexData, unsigned vertexStride, unsigned vertexStart, unsigned vertexCount,
                      Vector3* outNormal = nullptr, Vector2* outUV = nullptr, unsigned uvOffset = 0) const;
    /// Nearest hit in indexed triangles: indexCount / 3 triangles from indexStart; indexSize is 2 or 4
    /// bytes (anything else gives M_INFINITY). The caller guarantees the indices address valid vertices.
    float HitDistance(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
                      unsigned indexStart, unsigned indexCount, Vector3* outNormal = nullptr, Vector2* outUV = nullptr,
                      unsigned uvOffset = 0) const;

    /// This ray after transform (direction re-normalized).
    Ray Transformed(const Matrix3x4& transform) const;

    bool Equals(const Ray& rhs, float eps = M_EPSILON) const
    {
        return origin_.Equals(rhs.origin_, eps) && direction_.Equals(rhs.direction_, eps);
    }

    Vector3 origin_{};
    Vector3 direction_{Vector3::FORWARD};
};

} // namespace Kelo
