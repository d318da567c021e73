#pragma once

#include "math/Matrix3x4.h"
#include "math/Rect.h"
#include "math/Vector3.h"

#include <string>

namespace Kelo
{

class Sphere;
class Frustum;

/// Axis-aligned bounding box. A default box is undefined (min > max) so merging starts from the
/// first point; an undefined box contains nothing and merges as nothing.
class BoundingBox
{
public:
    constexpr BoundingBox() noexcept = default;
    constexpr BoundingBox(const Vector3& min, const Vector3& max) noexcept : min_(min), max_(max) {}
    constexpr BoundingBox(float min, float max) noexcept : min_(min, min, min), max_(max, max, max) {}
    explicit BoundingBox(const Sphere& sphere) noexcept { Define(sphere); }

    constexpr bool operator==(const BoundingBox& rhs) const { return min_ == rhs.min_ && max_ == rhs.max_; }
    constexpr bool operator!=(const BoundingBox& rhs) const { return !(*this == rhs); }

    void Define(const Vector3& min, const Vector3& max)
    {
        min_ = min;
        max_ = max;
    }
    void Define(const Vector3& point) { min_ = max_ = point; }
    void Define(const Vector3* vertices, unsigned count)
    {
        Clear();
        Merge(vertices, count);
    }
    void Define(const Sphere& sphere);

    void Merge(const Vector3& point)
    {
        min_ = VectorMin(min_, point);
        max_ = VectorMax(max_, point);
    }
    void Merge(const Vector3* vertices, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            Merge(vertices[i]);
    }
    void Merge(const BoundingBox& box)
    {
        if (!box.Defined())
            return;
        min_ = VectorMin(min_, box.min_);
        max_ = VectorMax(max_, box.max_);
    }
    void Merge(const Sphere& sphere);
    /// Shrinks to the overlap with box; no overlap leaves the box undefined.
    void Clip(const BoundingBox& box)
    {
        min_ = VectorMax(min_, box.min_);
        max_ = VectorMin(max_, box.max_);
        if (!Defined())
            Clear();
    }
    void Clear()
    {
        min_ = Vector3(M_INFINITY, M_INFINITY, M_INFINITY);
        max_ = Vector3(-M_INFINITY, -M_INFINITY, -M_INFINITY);
    }
    constexpr bool Defined() const { return min_.x_ <= max_.x_ && min_.y_ <= max_.y_ && min_.z_ <= max_.z_; }

    constexpr Vector3 Center() const { return (max_ + min_) * 0.5f; }
    constexpr Vector3 Size() const { return max_ - min_; }
    constexpr Vector3 HalfSize() const { return (max_ - min_) * 0.5f; }

    /// Box enclosing this box after transform (the box of its eight transformed corners).
    BoundingBox Transformed(const Matrix3x4& transform) const;
    BoundingBox Transformed(const Matrix3& transform) const;
    void Transform(const Matrix3x4& transform) { *this = Transformed(transform); }
    /// Screen-space rectangle of this box under a projection (the XY extents after projecting the corners).
    Rect Projected(const Matrix4& projection) const;
    /// Distance from the point to the box surface, 0 inside.
    float DistanceToPoint(const Vector3& point) const;

    constexpr Intersection IsInside(const Vector3& point) const
    {
        return point.x_ < min_.x_ || point.x_ > max_.x_ || point.y_ < min_.y_ || point.y_ > max_.y_ ||
                       point.z_ < min_.z_ || point.z_ > max_.z_
                   ? OUTSIDE
                   : INSIDE;
    }
    /// Whether box lies inside this one, crosses its surface, or is outside.
    constexpr Intersection IsInside(const BoundingBox& box) const
    {
        if (!Defined() || !box.Defined())
            return OUTSIDE;
        if (box.max_.x_ < min_.x_ || box.min_.x_ > max_.x_ || box.max_.y_ < min_.y_ || box.min_.y_ > max_.y_ ||
            box.max_.z_ < min_.z_ || box.min_.z_ > max_.z_)
            return OUTSIDE;
        if (box.min_.x_ < min_.x_ || box.max_.x_ > max_.x_ || box.min_.y_ < min_.y_ || box.max_.y_ > max_.y_ ||
            box.min_.z_ < min_.z_ || box.max_.z_ > max_.z_)
            return INTERSECTS;
        return INSIDE;
    }
    /// Like IsInside(box) but answers only OUTSIDE or INSIDE (partly inside counts as inside).
    constexpr Intersection IsInsideFast(const BoundingBox& box) const
    {
        return IsInside(box) == OUTSIDE ? OUTSIDE : INSIDE;
    }
    Intersection IsInside(const Sphere& sphere) const;
    Intersection IsInsideFast(const Sphere& sphere) const;

    bool Equals(const BoundingBox& rhs, float eps = M_EPSILON) const
    {
        return min_.Equals(rhs.min_, eps) && max_.Equals(rhs.max_, eps);
    }
    /// "minX minY minZ maxX maxY maxZ".
    std::string ToString() const;

    Vector3 min_{M_INFINITY, M_INFINITY, M_INFINITY};
    Vector3 max_{-M_INFINITY, -M_INFINITY, -M_INFINITY};
};

} // namespace Kelo
