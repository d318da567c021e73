/*
 * Converts between quaternions and angle-axis, Euler, axis-triple, matrix and look-direction
 * forms. The look rotation passes through the axes and matrix conversions, or through the
 * shortest-arc one when up gives no usable reference. Angles are in degrees outside and become
 * half-angle radians for the trigonometry. Input that defines no rotation mostly ends as IDENTITY,
 * while FromLookRotation reports it by returning false.
 */
#include "math/Quaternion.h"

#include "math/MathString.h"

namespace Kelo
{

void Quaternion::FromAngleAxis(float angle, const Vector3& axis)
{
    Vector3 normAxis = axis.Normalized();
    if (normAxis.LengthSquared() <= 0.0f)
    {
        *this = IDENTITY;
        return;
    }
    // A quaternion holds half the angle: 90 degrees about Z gives w = z = cos(45 degrees), about
    // 0.7071.
    float half = angle * M_DEGTORAD_2;
    float s = std::sin(half);
    w_ = std::cos(half);
    x_ = normAxis.x_ * s;
    y_ = normAxis.y_ * s;
    z_ = normAxis.z_ * s;
}

void Quaternion::FromEulerAngles(float pitch, float yaw, float roll)
{
    // Expanded product Ry(yaw) * Rx(pitch) * Rz(roll).
    float hx = pitch * M_DEGTORAD_2;
    float hy = yaw * M_DEGTORAD_2;
    float hz = roll * M_DEGTORAD_2;
    float sx = std::sin(hx), cx = std::cos(hx);
    float sy = std::sin(hy), cy = std::cos(hy);
    float sz = std::sin(hz), cz = std::cos(hz);
    // With yaw alone, sx and sz are 0 and this reduces to w = cy, y = sy. The signs belong to this
    // one rotation order.
    w_ = cy * cx * cz + sy * sx * sz;
    x_ = cy * sx * cz + sy * cx * sz;
    y_ = sy * cx * cz - cy * sx * sz;
    z_ = cy * cx * sz - sy * sx * cz;
}

void Quaternion::FromRotationTo(const Vector3& start, const Vector3& end)
{
    Vector3 from = start.Normalized();
    Vector3 to = end.Normalized();
    if (from.LengthSquared() <= 0.0f || to.LengthSquared() <= 0.0f)
    {
        *this = IDENTITY;
        return;
    }
    float d = from.Dot(to);
    // Close to opposite, s tends to 0 and the division below would blow up, so that case goes to
    // the other branch.
    if (d > -1.0f + M_LARGE_EPSILON)
    {
        // Half-way construction: avoids trigonometry and stays accurate for small angles.
        Vector3 c = from.Cross(to);
        // Equals 2 * cos(angle / 2). The cross product has length sin(angle), so dividing by s
        // leaves sin(angle / 2) along the axis.
        float s = std::sqrt((1.0f + d) * 2.0f);
        float invS = 1.0f / s;
        w_ = 0.5f * s;
        x_ = c.x_ * invS;
        y_ = c.y_ * invS;
        z_ = c.z_ * invS;
        Normalize();
    }
    else
    {
        // Opposite vectors: any axis perpendicular to start will do.
        Vector3 axis = Vector3::RIGHT.Cross(from);
        // When start lies nearly along RIGHT the cross product vanishes; UP is then far from
        // parallel to it. FromAngleAxis normalizes the axis.
        if (axis.Length() < 0.01f)
            axis = Vector3::UP.Cross(from);
        FromAngleAxis(180.0f, axis);
    }
}

void Quaternion::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    // The axes become the columns of the matrix, hence the interleaved arguments.
    Matrix3 m(xAxis.x_, yAxis.x_, zAxis.x_, xAxis.y_, yAxis.y_, zAxis.y_, xAxis.z_, yAxis.z_, zAxis.z_);
    FromRotationMatrix(m);
}

void Quaternion::FromRotationMatrix(const Matrix3& m)
{
    // For a rotation matrix the trace is 4w² - 1. A positive one means w is large enough to divide
    // by; otherwise the largest diagonal element picks x, y or z as the divisor.
    float t = m.m00_ + m.m11_ + m.m22_;
    if (t > 0.0f)
    {
        float s = 0.5f / std::sqrt(1.0f + t);
        w_ = 0.25f / s;
        x_ = (m.m21_ - m.m12_) * s;
        y_ = (m.m02_ - m.m20_) * s;
        z_ = (m.m10_ - m.m01_) * s;
    }
    else if (m.m00_ > m.m11_ && m.m00_ > m.m22_)
    {
        // Here s is 4x. A half turn about X has the diagonal (1, -1, -1), so s = 4, x = 1 and w =
        // 0.
        float s = 2.0f * std::sqrt(1.0f + m.m00_ - m.m11_ - m.m22_);
        float inv = 1.0f / s;
        w_ = (m.m21_ - m.m12_) * inv;
        x_ = 0.25f * s;
        y_ = (m.m01_ + m.m10_) * inv;
        z_ = (m.m02_ + m.m20_) * inv;
    }
    else if (m.m11_ > m.m22_)
    {
        float s = 2.0f * std::sqrt(1.0f + m.m11_ - m.m00_ - m.m22_);
        float inv = 1.0f / s;
        w_ = (m.m02_ - m.m20_) * inv;
        x_ = (m.m01_ + m.m10_) * inv;
        y_ = 0.25f * s;
        z_ = (m.m12_ + m.m21_) * inv;
    }
    else
    {
        float s = 2.0f * std::sqrt(1.0f + m.m22_ - m.m00_ - m.m11_);
        float inv = 1.0f / s;
        w_ = (m.m10_ - m.m01_) * inv;
        x_ = (m.m02_ + m.m20_) * inv;
        y_ = (m.m12_ + m.m21_) * inv;
        z_ = 0.25f * s;
    }
    // A matrix that is no rotation can put a negative number under the root. NaN needs its own
    // test because it fails the length comparison.
    if (IsNaN() || LengthSquared() <= 0.0f)
        *this = IDENTITY;
    else
        Normalize();
}

bool Quaternion::FromLookRotation(const Vector3& direction, const Vector3& up)
{
    if (direction.IsNaN() || direction.LengthSquared() <= 0.0f)
        return false;
    Vector3 forward = direction.Normalized();
    Vector3 right = up.Cross(forward);
    // Also taken when up is zero.
    if (right.LengthSquared() < M_EPSILON)
    {
        // Looking along up: no roll reference, take the shortest turn from the default facing.
        FromRotationTo(Vector3::FORWARD, forward);
        return true;
    }
    // up x forward has the length of the sine between them, so it must be normalized before
    // realUp, or the axes would not be orthonormal.
    right.Normalize();
    Vector3 realUp = forward.Cross(right);
    FromAxes(right, realUp, forward);
    return true;
}

Vector3 Quaternion::EulerAngles() const
{
    // Elements of the rotation matrix Ry * Rx * Rz that isolate each angle.
    float m12 = 2.0f * (y_ * z_ - w_ * x_);
    float m10 = 2.0f * (x_ * y_ + w_ * z_);
    float m11 = 1.0f - 2.0f * (x_ * x_ + z_ * z_);
    // The root is not negative, which keeps pitch within -90..90. Atan2 also tolerates m12
    // rounding slightly past 1. The formulas assume a unit quaternion.
    float cosPitch = std::sqrt(m10 * m10 + m11 * m11);
    float pitch = Atan2(-m12, cosPitch);
    if (cosPitch < 0.0001f)
    {
        // Gimbal lock: yaw and roll turn about the same axis; report it all as yaw.
        float m00 = 1.0f - 2.0f * (y_ * y_ + z_ * z_);
        float m20 = 2.0f * (x_ * z_ - w_ * y_);
        // At pitch 90 this yields yaw minus roll: yaw 50 with roll 20 comes back as yaw 30, roll
        // 0.
        return {pitch, Atan2(-m20, m00), 0.0f};
    }
    float m02 = 2.0f * (x_ * z_ + w_ * y_);
    float m22 = 1.0f - 2.0f * (x_ * x_ + y_ * y_);
    return {pitch, Atan2(m02, m22), Atan2(m10, m11)};
}

float Quaternion::Angle() const
{
    Quaternion n = Normalized();
    // A negative w gives more than 180 degrees: w = -0.5 is 240. Axis() keeps the matching sign,
    // so the pair still describes this rotation.
    return 2.0f * Acos(n.w_);
}

Vector3 Quaternion::Axis() const
{
    Quaternion n = Normalized();
    // The sine of the half angle. Max is needed because Normalize() skips lengths already near 1,
    // so w² may slightly exceed 1.
    float s = std::sqrt(Max(1.0f - n.w_ * n.w_, 0.0f));
    // Almost no rotation: the axis is undefined and the division would magnify noise.
    if (s < M_EPSILON)
        return Vector3::RIGHT;
    return Vector3(n.x_, n.y_, n.z_) / s;
}

std::string Quaternion::ToString() const
{
    return FloatsToString(Data(), 4);
}

} // namespace Kelo
