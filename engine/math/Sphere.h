#pragma once

#include "math/Vector3.h"

#include <string>

namespace Kelo
{

class BoundingBox;

/// Sphere. A negative radius means undefined: it contains nothing and merges as nothing.
class Sphere
{
public:
    constexpr Sphere() noexcept = default;
    constexpr Sphere(const Vector3& center, float radius) noexcept : center_(center), radius_(radius) {}
    /// Sphere around the given points (undefined for count 0).
    Sphere(const Vector3* vertices, unsigned count) noexcept { Define(vertices, count); }
    explicit Sphere(const BoundingBox& box) noexcept { Define(box); }

    constexpr bool operator==(const Sphere& rhs) const { return center_ == rhs.center_ && radius_ == rhs.radius_; }
    constexpr bool operator!=(const Sphere& rhs) const { return !(*this == rhs); }

    void Define(const Vector3& center, float radius)
    {
        center_ = center;
        radius_ = radius;
    }
    void Define(const Vector3* vertices, unsigned count);
    /// The sphere through the box corners.
    void Define(const BoundingBox& box);
    /// Grows (moving the centre as little as needed) to include the point.
    void Merge(const Vector3& point);
    void Merge(const Vector3* vertices, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            Merge(vertices[i]);
    }
    void Merge(const BoundingBox& box);
    void Merge(const Sphere& sphere);
    void Clear()
    {
        center_ = Vector3::ZERO;
        radius_ = -M_INFINITY;
    }
    constexpr bool Defined() const { return radius_ >= 0.0f; }

    Intersection IsInside(const Vector3& point) const
    {
        return (point - center_).LengthSquared() <= radius_ * radius_ && Defined() ? INSIDE : OUTSIDE;
    }
    Intersection IsInside(const Sphere& sphere) const;
    Intersection IsInsideFast(const Sphere& sphere) const;
    Intersection IsInside(const BoundingBox& box) const;
    Intersection IsInsideFast(const BoundingBox& box) const;

    /// Distance from the point to the surface; negative inside.
    float Distance(const Vector3& point) const { return (point - center_).Length() - radius_; }
    /// Nearest point on the surface in the direction of point (the top of the sphere for its centre).
    Vector3 ClosestPoint(const Vector3& point) const
    {
        Vector3 dir = point - center_;
        if (dir.LengthSquared() <= 0.0f)
            dir = Vector3::UP;
        return center_ + dir.Normalized() * radius_;
    }

    bool Equals(const Sphere& rhs, float eps = M_EPSILON) const
    {
        return center_.Equals(rhs.center_, eps) && Kelo::Equals(radius_, rhs.radius_, eps);
    }
    /// "x y z radius".
    std::string ToString() const;

    Vector3 center_{};
    float radius_{-M_INFINITY};
};

} // namespace Kelo
