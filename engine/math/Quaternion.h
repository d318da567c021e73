#pragma once

#include "math/Matrix3.h"
#include "math/Vector3.h"

#include <cmath>
#include <string>

namespace Kelo
{

/// Rotation quaternion. Angles are degrees; Euler angles apply roll (Z), then pitch (X), then yaw (Y):
/// R = Ry(yaw) * Rx(pitch) * Rz(roll).
class Quaternion
{
public:
    /// Identity.
    constexpr Quaternion() noexcept = default;
    /// From components.
    constexpr Quaternion(float w, float x, float y, float z) noexcept : w_(w), x_(x), y_(y), z_(z) {}
    /// From 4 floats in w, x, y, z order.
    explicit Quaternion(const float* data) noexcept : w_(data[0]), x_(data[1]), y_(data[2]), z_(data[3]) {}
    /// From angle (degrees) about axis.
    Quaternion(float angle, const Vector3& axis) noexcept { FromAngleAxis(angle, axis); }
    /// Rotation about Z only (the 2D case).
    explicit Quaternion(float angle) noexcept { FromAngleAxis(angle, Vector3::FORWARD); }
    /// From Euler angles in degrees: pitch about X, yaw about Y, roll about Z.
    Quaternion(float pitch, float yaw, float roll) noexcept { FromEulerAngles(pitch, yaw, roll); }
    explicit Quaternion(const Vector3& eulerAngles) noexcept
    {
        FromEulerAngles(eulerAngles.x_, eulerAngles.y_, eulerAngles.z_);
    }
    /// The shortest-arc rotation taking start to end.
    Quaternion(const Vector3& start, const Vector3& end) noexcept { FromRotationTo(start, end); }
    /// From the images of the X, Y and Z axes (orthonormal).
    Quaternion(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis) noexcept
    {
        FromAxes(xAxis, yAxis, zAxis);
    }
    /// From a rotation matrix.
    explicit Quaternion(const Matrix3& matrix) noexcept { FromRotationMatrix(matrix); }

    /// Exact comparison; use Equals() for a tolerance.
    constexpr bool operator==(const Quaternion& rhs) const
    {
        return w_ == rhs.w_ && x_ == rhs.x_ && y_ == rhs.y_ && z_ == rhs.z_;
    }
    constexpr bool operator!=(const Quaternion& rhs) const { return !(*this == rhs); }
    constexpr Quaternion operator*(float rhs) const { return {w_ * rhs, x_ * rhs, y_ * rhs, z_ * rhs}; }
    constexpr Quaternion operator-() const { return {-w_, -x_, -y_, -z_}; }
    constexpr Quaternion operator+(const Quaternion& rhs) const
    {
        return {w_ + rhs.w_, x_ + rhs.x_, y_ + rhs.y_, z_ + rhs.z_};
    }
    constexpr Quaternion operator-(const Quaternion& rhs) const
    {
        return {w_ - rhs.w_, x_ - rhs.x_, y_ - rhs.y_, z_ - rhs.z_};
    }
    /// Composition: (a * b) * v == a * (b * v).
    constexpr Quaternion operator*(const Quaternion& rhs) const
    {
        return {w_ * rhs.w_ - x_ * rhs.x_ - y_ * rhs.y_ - z_ * rhs.z_,
                w_ * rhs.x_ + x_ * rhs.w_ + y_ * rhs.z_ - z_ * rhs.y_,
                w_ * rhs.y_ + y_ * rhs.w_ + z_ * rhs.x_ - x_ * rhs.z_,
                w_ * rhs.z_ + z_ * rhs.w_ + x_ * rhs.y_ - y_ * rhs.x_};
    }
    /// Rotates a vector.
    constexpr Vector3 operator*(const Vector3& v) const
    {
        Vector3 q(x_, y_, z_);
        Vector3 t = q.Cross(v) * 2.0f;
        return v + t * w_ + q.Cross(t);
    }
    Quaternion& operator*=(float rhs) { return *this = *this * rhs; }
    Quaternion& operator*=(const Quaternion& rhs) { return *this = *this * rhs; }
    Quaternion& operator+=(const Quaternion& rhs) { return *this = *this + rhs; }

    void FromAngleAxis(float angle, const Vector3& axis);
    void FromEulerAngles(float pitch, float yaw, float roll);
    /// Shortest arc from start to end; opposite vectors turn 180 degrees about a perpendicular axis.
    void FromRotationTo(const Vector3& start, const Vector3& end);
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);
    void FromRotationMatrix(const Matrix3& matrix);
    /// Rotation whose FORWARD points along direction, keeping up as close to up as possible.
    /// Returns false (and leaves this unchanged) for a zero or non-finite direction.
    bool FromLookRotation(const Vector3& direction, const Vector3& up = Vector3::UP);

    void Normalize()
    {
        float lenSq = LengthSquared();
        if (lenSq > 0.0f && !Kelo::Equals(lenSq, 1.0f))
            *this = *this * (1.0f / std::sqrt(lenSq));
    }
    Quaternion Normalized() const
    {
        Quaternion ret(*this);
        ret.Normalize();
        return ret;
    }
    /// Inverse rotation; works for non-unit quaternions too. A zero quaternion gives the identity.
    Quaternion Inverse() const
    {
        float lenSq = LengthSquared();
        if (Kelo::Equals(lenSq, 1.0f))
            return Conjugate();
        if (lenSq >= M_EPSILON)
            return Conjugate() * (1.0f / lenSq);
        return IDENTITY;
    }
    constexpr Quaternion Conjugate() const { return {w_, -x_, -y_, -z_}; }
    constexpr float LengthSquared() const { return w_ * w_ + x_ * x_ + y_ * y_ + z_ * z_; }
    float Length() const { return std::sqrt(LengthSquared()); }
    constexpr float Dot(const Quaternion& rhs) const { return w_ * rhs.w_ + x_ * rhs.x_ + y_ * rhs.y_ + z_ * rhs.z_; }
    constexpr float DotProduct(const Quaternion& rhs) const { return Dot(rhs); }

    /// Component-wise comparison (q and -q are the same rotation but not Equals).
    bool Equals(const Quaternion& rhs, float eps = M_EPSILON) const
    {
        return Kelo::Equals(w_, rhs.w_, eps) && Kelo::Equals(x_, rhs.x_, eps) && Kelo::Equals(y_, rhs.y_, eps) &&
               Kelo::Equals(z_, rhs.z_, eps);
    }
    /// True if both describe the same rotation (q and -q included).
    bool EqualsRotation(const Quaternion& rhs, float eps = M_EPSILON) const
    {
        return Equals(rhs, eps) || Equals(-rhs, eps);
    }
    bool IsNaN() const { return std::isnan(w_) || std::isnan(x_) || std::isnan(y_) || std::isnan(z_); }

    /// Euler angles (pitch, yaw, roll) in degrees; pitch in [-90, 90], yaw and roll in [-180, 180].
    /// At +-90 pitch the roll is folded into the yaw.
    Vector3 EulerAngles() const;
    float YawAngle() const { return EulerAngles().y_; }
    float PitchAngle() const { return EulerAngles().x_; }
    float RollAngle() const { return EulerAngles().z_; }
    /// Rotation angle in degrees (0..360) and unit axis (X for the identity).
    float Angle() const;
    Vector3 Axis() const;

    constexpr Matrix3 RotationMatrix() const
    {
        return {1.0f - 2.0f * y_ * y_ - 2.0f * z_ * z_, 2.0f * x_ * y_ - 2.0f * w_ * z_,
                2.0f * x_ * z_ + 2.0f * w_ * y_,        2.0f * x_ * y_ + 2.0f * w_ * z_,
                1.0f - 2.0f * x_ * x_ - 2.0f * z_ * z_, 2.0f * y_ * z_ - 2.0f * w_ * x_,
                2.0f * x_ * z_ - 2.0f * w_ * y_,        2.0f * y_ * z_ + 2.0f * w_ * x_,
                1.0f - 2.0f * x_ * x_ - 2.0f * y_ * y_};
    }
    /// Spherical interpolation along the shorter arc.
    Quaternion Slerp(const Quaternion& rhs, float t) const;
    /// Normalized linear interpolation; cheaper than Slerp, uneven speed.
    Quaternion Nlerp(const Quaternion& rhs, float t, bool shortestPath = true) const;

    const float* Data() const { return &w_; }
    /// "w x y z".
    std::string ToString() const;

    float w_{1.0f};
    float x_{0.0f};
    float y_{0.0f};
    float z_{0.0f};

    static const Quaternion IDENTITY;
};

inline constexpr Quaternion Quaternion::IDENTITY{1.0f, 0.0f, 0.0f, 0.0f};

// Inline: a pose rebuild interpolates every track of every skeleton each frame, and a call
// returning the quaternion through memory stalls the code that reads it right after.
inline Quaternion Quaternion::Slerp(const Quaternion& rhs, float t) const
{
    float cosAngle = Dot(rhs);
    float sign = 1.0f;
    if (cosAngle < 0.0f)
    {
        cosAngle = -cosAngle;
        sign = -1.0f;
    }
    // Nearly parallel: sin(angle) underflows, and linear is exact enough.
    if (cosAngle > 0.9995f)
        return Nlerp(rhs, t, true);
    float angle = std::acos(cosAngle);
    float invSin = 1.0f / std::sin(angle);
    float t1 = std::sin((1.0f - t) * angle) * invSin;
    float t2 = std::sin(t * angle) * invSin * sign;
    return *this * t1 + rhs * t2;
}

inline Quaternion Quaternion::Nlerp(const Quaternion& rhs, float t, bool shortestPath) const
{
    Quaternion target = shortestPath && Dot(rhs) < 0.0f ? -rhs : rhs;
    Quaternion ret = *this + (target - *this) * t;
    ret.Normalize();
    return ret;
}

} // namespace Kelo
