/*
 * Fits boxes around spheres and transformed boxes, projects them, and tests them against points
 * and spheres. Undefined boxes hold infinities, so the methods that do arithmetic on the corners
 * check Defined() first and return early. The sphere tests build on the point test and on the same
 * nearest-offset calculation as the distance query.
 */
#include "math/BoundingBox.h"

#include "math/MathString.h"
#include "math/Sphere.h"

namespace Kelo
{

void BoundingBox::Define(const Sphere& sphere)
{
    if (!sphere.Defined())
    {
        Clear();
        return;
    }
    Vector3 r(sphere.radius_, sphere.radius_, sphere.radius_);
    min_ = sphere.center_ - r;
    max_ = sphere.center_ + r;
}

void BoundingBox::Merge(const Sphere& sphere)
{
    if (!sphere.Defined())
        return;
    Vector3 r(sphere.radius_, sphere.radius_, sphere.radius_);
    // Merging works per axis, so the two opposite corners of the sphere's box are enough to cover
    // it.
    Merge(sphere.center_ - r);
    Merge(sphere.center_ + r);
}

BoundingBox BoundingBox::Transformed(const Matrix3x4& transform) const
{
    // The centre of an undefined box would be infinity minus infinity, which is NaN.
    if (!Defined())
        return *this;
    // Centre moves with the transform; the extents grow by the absolute rotation-scale block.
    Vector3 newCenter = transform * Center();
    Vector3 e = HalfSize();
    // For a quarter turn about Z, half extents (2, 1, 1) become (1, 2, 1).
    Vector3 newEdge(Abs(transform.m00_) * e.x_ + Abs(transform.m01_) * e.y_ + Abs(transform.m02_) * e.z_,
                    Abs(transform.m10_) * e.x_ + Abs(transform.m11_) * e.y_ + Abs(transform.m12_) * e.z_,
                    Abs(transform.m20_) * e.x_ + Abs(transform.m21_) * e.y_ + Abs(transform.m22_) * e.z_);
    return {newCenter - newEdge, newCenter + newEdge};
}

BoundingBox BoundingBox::Transformed(const Matrix3& transform) const
{
    return Transformed(Matrix3x4(transform));
}

Rect BoundingBox::Projected(const Matrix4& projection) const
{
    if (!Defined())
        return Rect();
    Rect rect;
    for (unsigned i = 0; i < 8; ++i)
    {
        // The low three bits of i pick max or min for X, Y and Z: i = 5 gives max X, min Y, max Z.
        Vector3 corner(i & 1 ? max_.x_ : min_.x_, i & 2 ? max_.y_ : min_.y_, i & 4 ? max_.z_ : min_.z_);
        Vector4 clip = projection * Vector4(corner, 1.0f);
        // A corner behind the eye has no meaningful projection; assume the whole screen.
        if (clip.w_ <= M_EPSILON)
            return Rect::FULL;
        rect.Merge(Vector2(clip.x_ / clip.w_, clip.y_ / clip.w_));
    }
    return rect;
}

float BoundingBox::DistanceToPoint(const Vector3& point) const
{
    if (!Defined())
        return M_INFINITY;
    // On each axis at most one difference is positive, and an axis within the box gives 0. For a
    // box from 0 to 1, point (3, 0.5, 0.5) gives offset (2, 0, 0).
    Vector3 offset = VectorMax(VectorMax(min_ - point, point - max_), Vector3::ZERO);
    return offset.Length();
}

Intersection BoundingBox::IsInside(const Sphere& sphere) const
{
    if (!Defined() || !sphere.Defined())
        return OUTSIDE;
    const Vector3& c = sphere.center_;
    float r = sphere.radius_;
    Vector3 offset = VectorMax(VectorMax(min_ - c, c - max_), Vector3::ZERO);
    // A sphere that just touches the surface counts as outside. A zero radius is left out here
    // because 0 >= 0 would reject even a centre within the box; the point test below decides it.
    if (offset.LengthSquared() >= r * r && r > 0.0f)
        return OUTSIDE;
    if (r == 0.0f)
        return IsInside(c);
    // The sphere overlaps the box by now, so reaching past one face means crossing. A sphere that
    // encloses the whole box also ends up here.
    if (c.x_ - r < min_.x_ || c.x_ + r > max_.x_ || c.y_ - r < min_.y_ || c.y_ + r > max_.y_ || c.z_ - r < min_.z_ ||
        c.z_ + r > max_.z_)
        return INTERSECTS;
    return INSIDE;
}

Intersection BoundingBox::IsInsideFast(const Sphere& sphere) const
{
    return IsInside(sphere) == OUTSIDE ? OUTSIDE : INSIDE;
}

std::string BoundingBox::ToString() const
{
    return min_.ToString() + ' ' + max_.ToString();
}

} // namespace Kelo
