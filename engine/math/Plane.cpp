/*
 * Builds a plane's mirror matrix and carries planes through transforms, with the 3x4 and 3x3 forms
 * widened to the Matrix4 one.
 */
#include "math/Plane.h"

#include "math/MathString.h"

namespace Kelo
{

Matrix3x4 Plane::ReflectionMatrix() const
{
    // For the plane y = 3 (normal +Y, d = -3), m11 is -1 and m13 is 6, so y = 5 maps to 1.
    const Vector3& n = normal_;
    return {-2.0f * n.x_ * n.x_ + 1.0f, -2.0f * n.x_ * n.y_,        -2.0f * n.x_ * n.z_,        -2.0f * n.x_ * d_,
            -2.0f * n.y_ * n.x_,        -2.0f * n.y_ * n.y_ + 1.0f, -2.0f * n.y_ * n.z_,        -2.0f * n.y_ * d_,
            -2.0f * n.z_ * n.x_,        -2.0f * n.z_ * n.y_,        -2.0f * n.z_ * n.z_ + 1.0f, -2.0f * n.z_ * d_};
}

// A singular transform inverts to ZERO, giving a plane for which Defined() is false.
Plane Plane::Transformed(const Matrix4& transform) const
{
    // Planes transform by the inverse transpose so that non-uniform scale keeps them perpendicular.
    return Plane(transform.Inverse().Transpose() * ToVector4());
}

Plane Plane::Transformed(const Matrix3x4& transform) const
{
    return Transformed(transform.ToMatrix4());
}

Plane Plane::Transformed(const Matrix3& transform) const
{
    return Transformed(Matrix4(transform));
}

std::string Plane::ToString() const
{
    return normal_.ToString() + ' ' + FloatToString(d_);
}

} // namespace Kelo
