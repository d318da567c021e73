#pragma once

#include "math/Matrix3x4.h"
#include "math/Vector4.h"

#include <string>

namespace Kelo
{

/// Plane n . p + d = 0 with a unit normal; positive distances lie on the normal's side.
class Plane
{
public:
    /// The XZ plane facing up.
    constexpr Plane() noexcept = default;
    /// Through point with the given normal (normalized here).
    Plane(const Vector3& normal, const Vector3& point) noexcept { Define(normal, point); }
    /// Through three points; the normal follows (v1 - v0) x (v2 - v0).
    Plane(const Vector3& v0, const Vector3& v1, const Vector3& v2) noexcept { Define(v0, v1, v2); }
    /// From (a, b, c, d) of ax + by + cz + d = 0 (normalized here).
    explicit Plane(const Vector4& plane) noexcept { Define(plane); }

    constexpr bool operator==(const Plane& rhs) const { return normal_ == rhs.normal_ && d_ == rhs.d_; }
    constexpr bool operator!=(const Plane& rhs) const { return !(*this == rhs); }

    void Define(const Vector3& normal, const Vector3& point)
    {
        normal_ = normal.Normalized();
        d_ = -normal_.Dot(point);
    }
    /// Degenerate (collinear) points leave a zero normal; check with Defined().
    void Define(const Vector3& v0, const Vector3& v1, const Vector3& v2) { Define((v1 - v0).Cross(v2 - v0), v0); }
    void Define(const Vector4& plane)
    {
        Vector3 n(plane.x_, plane.y_, plane.z_);
        float len = n.Length();
        // A zero normal keeps d as given, so a plane that rejects everything still does.
        float inv = len > 0.0f ? 1.0f / len : 1.0f;
        normal_ = n * inv;
        d_ = plane.w_ * inv;
    }
    /// False for a plane with a zero normal.
    bool Defined() const { return normal_.LengthSquared() > 0.0f; }

    /// Signed distance from the plane.
    constexpr float Distance(const Vector3& point) const { return normal_.Dot(point) + d_; }
    /// The point moved onto the plane.
    constexpr Vector3 Project(const Vector3& point) const { return point - normal_ * Distance(point); }
    /// A direction mirrored in the plane.
    constexpr Vector3 Reflect(const Vector3& direction) const
    {
        return direction - normal_ * (2.0f * normal_.Dot(direction));
    }
    /// The point mirrored in the plane.
    constexpr Vector3 ReflectPoint(const Vector3& point) const { return point - normal_ * (2.0f * Distance(point)); }
    /// Affine matrix mirroring points in the plane.
    Matrix3x4 ReflectionMatrix() const;
    /// This plane after transform (handles non-uniform scale through the inverse transpose).
    Plane Transformed(const Matrix3x4& transform) const;
    Plane Transformed(const Matrix3& transform) const;
    Plane Transformed(const Matrix4& transform) const;
    void Transform(const Matrix3x4& transform) { *this = Transformed(transform); }

    constexpr Vector4 ToVector4() const { return {normal_, d_}; }
    bool Equals(const Plane& rhs, float eps = M_EPSILON) const
    {
        return normal_.Equals(rhs.normal_, eps) && Kelo::Equals(d_, rhs.d_, eps);
    }
    /// "nx ny nz d".
    std::string ToString() const;

    Vector3 normal_{0.0f, 1.0f, 0.0f};
    float d_{0.0f};

    static const Plane UP;
};

inline constexpr Plane Plane::UP{};

} // namespace Kelo
