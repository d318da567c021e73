/*
 * Builds bounding spheres from points, boxes and other spheres, and classifies spheres and boxes
 * against them. Growth is incremental: points and box corners go one at a time through the point
 * Merge, so the result covers them but depends on their order and need not be the smallest sphere.
 */
#include "math/Sphere.h"

#include "math/BoundingBox.h"
#include "math/MathString.h"

namespace Kelo
{

void Sphere::Define(const Vector3* vertices, unsigned count)
{
    // Merge only grows, so the previous sphere has to be dropped first.
    Clear();
    Merge(vertices, count);
}

void Sphere::Define(const BoundingBox& box)
{
    if (!box.Defined())
    {
        Clear();
        return;
    }
    center_ = box.Center();
    radius_ = box.HalfSize().Length();
}

void Sphere::Merge(const Vector3& point)
{
    if (!Defined())
    {
        center_ = point;
        radius_ = 0.0f;
        return;
    }
    Vector3 offset = point - center_;
    float dist = offset.Length();
    if (dist > radius_)
    {
        // Move the far side of the sphere out to the point, keeping the opposite side fixed.
        float half = (dist - radius_) * 0.5f;
        // Example: radius 1 at the origin and a point at x = 3 give half = 1, so radius 2 around x
        // = 1, spanning -1 .. 3.
        radius_ += half;
        center_ += offset * (half / dist);
    }
}

void Sphere::Merge(const BoundingBox& box)
{
    if (!box.Defined())
        return;
    // The low three bits of i pick max or min for x, y and z, which visits the eight corners.
    for (unsigned i = 0; i < 8; ++i)
        Merge(Vector3(i & 1 ? box.max_.x_ : box.min_.x_, i & 2 ? box.max_.y_ : box.min_.y_,
                      i & 4 ? box.max_.z_ : box.min_.z_));
}

void Sphere::Merge(const Sphere& sphere)
{
    if (!sphere.Defined())
        return;
    if (!Defined())
    {
        *this = sphere;
        return;
    }
    Vector3 offset = sphere.center_ - center_;
    float dist = offset.Length();
    if (dist + sphere.radius_ <= radius_)
        return;
    if (dist + radius_ <= sphere.radius_)
    {
        *this = sphere;
        return;
    }
    // Concentric spheres have returned by now, so dist is not zero. Example: radii 1 at x = 0 and
    // x = 4 give radius 3 around x = 2.
    float newRadius = (radius_ + dist + sphere.radius_) * 0.5f;
    center_ += offset * ((newRadius - radius_) / dist);
    radius_ = newRadius;
}

Intersection Sphere::IsInside(const Sphere& sphere) const
{
    if (!Defined() || !sphere.Defined())
        return OUTSIDE;
    float dist = (sphere.center_ - center_).Length();
    if (dist >= sphere.radius_ + radius_)
        return OUTSIDE;
    if (dist + sphere.radius_ <= radius_)
        return INSIDE;
    return INTERSECTS;
}

Intersection Sphere::IsInsideFast(const Sphere& sphere) const
{
    // Runs the full test and merely reports a partial overlap as INSIDE.
    return IsInside(sphere) == OUTSIDE ? OUTSIDE : INSIDE;
}

Intersection Sphere::IsInside(const BoundingBox& box) const
{
    if (!Defined() || !box.Defined())
        return OUTSIDE;
    float radiusSq = radius_ * radius_;
    // Per axis, the gap from the centre to the box, or zero where the centre lies within its
    // range.
    Vector3 nearest = VectorMax(VectorMax(box.min_ - center_, center_ - box.max_), Vector3::ZERO);
    if (nearest.LengthSquared() >= radiusSq)
        return OUTSIDE;
    // Inside only if the farthest corner is.
    Vector3 farthest = VectorMax((box.min_ - center_).Abs(), (box.max_ - center_).Abs());
    return farthest.LengthSquared() <= radiusSq ? INSIDE : INTERSECTS;
}

Intersection Sphere::IsInsideFast(const BoundingBox& box) const
{
    return IsInside(box) == OUTSIDE ? OUTSIDE : INSIDE;
}

std::string Sphere::ToString() const
{
    return center_.ToString() + ' ' + FloatToString(radius_);
}

} // namespace Kelo
