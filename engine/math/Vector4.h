/*
 * Defines a four-float value type in which w takes part in arithmetic, comparison, dot product and
 * length just like the other components. Only ToVector3() and ProjectOntoAxis(), which goes
 * through it, leave w out. No operation here divides by w, so a caller that needs a perspective
 * divide must do it separately. As in the smaller vectors, Data() and indexing depend on the
 * fields lying in declaration order.
 */
#pragma once

#include "math/Vector3.h"

#include <string>

namespace Kelo
{

/// Four-component float vector (homogeneous points, shader parameters).
class Vector4
{
public:
    constexpr Vector4() noexcept = default;
    constexpr Vector4(float x, float y, float z, float w) noexcept : x_(x), y_(y), z_(z), w_(w) {}
    // Extends a Vector3 with w; by the usual homogeneous convention 1 marks a point and 0 a
    // direction.
    constexpr Vector4(const Vector3& v, float w) noexcept : x_(v.x_), y_(v.y_), z_(v.z_), w_(w) {}
    // data must point to at least four readable floats, which are copied.
    explicit Vector4(const float* data) noexcept : x_(data[0]), y_(data[1]), z_(data[2]), w_(data[3]) {}

    /// Exact comparison; use Equals() for a tolerance.
    constexpr bool operator==(const Vector4& rhs) const
    {
        return x_ == rhs.x_ && y_ == rhs.y_ && z_ == rhs.z_ && w_ == rhs.w_;
    }
    constexpr bool operator!=(const Vector4& rhs) const { return !(*this == rhs); }
    // w is added too, so the sum of two vectors with w = 1 has w = 2.
    constexpr Vector4 operator+(const Vector4& rhs) const
    {
        return {x_ + rhs.x_, y_ + rhs.y_, z_ + rhs.z_, w_ + rhs.w_};
    }
    // Negates w as well as the spatial part.
    constexpr Vector4 operator-() const { return {-x_, -y_, -z_, -w_}; }
    constexpr Vector4 operator-(const Vector4& rhs) const
    {
        return {x_ - rhs.x_, y_ - rhs.y_, z_ - rhs.z_, w_ - rhs.w_};
    }
    constexpr Vector4 operator*(float rhs) const { return {x_ * rhs, y_ * rhs, z_ * rhs, w_ * rhs}; }
    constexpr Vector4 operator*(const Vector4& rhs) const
    {
        return {x_ * rhs.x_, y_ * rhs.y_, z_ * rhs.z_, w_ * rhs.w_};
    }
    constexpr Vector4 operator/(float rhs) const { return {x_ / rhs, y_ / rhs, z_ / rhs, w_ / rhs}; }
    constexpr Vector4 operator/(const Vector4& rhs) const
    {
        return {x_ / rhs.x_, y_ / rhs.y_, z_ / rhs.z_, w_ / rhs.w_};
    }

    Vector4& operator+=(const Vector4& rhs)
    {
        x_ += rhs.x_;
        y_ += rhs.y_;
        z_ += rhs.z_;
        w_ += rhs.w_;
        return *this;
    }
    Vector4& operator-=(const Vector4& rhs)
    {
        x_ -= rhs.x_;
        y_ -= rhs.y_;
        z_ -= rhs.z_;
        w_ -= rhs.w_;
        return *this;
    }
    // The scalar comes by value, so scaling by one of this vector's own components uses its old
    // value throughout.
    Vector4& operator*=(float rhs)
    {
        x_ *= rhs;
        y_ *= rhs;
        z_ *= rhs;
        w_ *= rhs;
        return *this;
    }
    Vector4& operator*=(const Vector4& rhs)
    {
        x_ *= rhs.x_;
        y_ *= rhs.y_;
        z_ *= rhs.z_;
        w_ *= rhs.w_;
        return *this;
    }
    Vector4& operator/=(float rhs)
    {
        x_ /= rhs;
        y_ /= rhs;
        z_ /= rhs;
        w_ /= rhs;
        return *this;
    }

    // Index 0 to 3 maps to x, y, z, w, without a range check.
    float operator[](unsigned index) const { return (&x_)[index]; }
    float& operator[](unsigned index) { return (&x_)[index]; }

    float Length() const { return std::sqrt(LengthSquared()); }
    // Includes w: (1, 2, 2, 4) gives 1 + 4 + 4 + 16 = 25, so Length() is 5.
    constexpr float LengthSquared() const { return x_ * x_ + y_ * y_ + z_ * z_ + w_ * w_; }
    constexpr float Dot(const Vector4& rhs) const { return x_ * rhs.x_ + y_ * rhs.y_ + z_ * rhs.z_ + w_ * rhs.w_; }
    constexpr float DotProduct(const Vector4& rhs) const { return Dot(rhs); }
    // Uses only x, y and z; the axis is normalized on the way.
    float ProjectOntoAxis(const Vector3& axis) const { return ToVector3().ProjectOntoAxis(axis); }
    constexpr Vector4 Abs() const { return {Kelo::Abs(x_), Kelo::Abs(y_), Kelo::Abs(z_), Kelo::Abs(w_)}; }
    // Blends w along with the rest and does not clamp t.
    constexpr Vector4 Lerp(const Vector4& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    bool Equals(const Vector4& rhs, float eps = M_EPSILON) const
    {
        return Kelo::Equals(x_, rhs.x_, eps) && Kelo::Equals(y_, rhs.y_, eps) && Kelo::Equals(z_, rhs.z_, eps) &&
               Kelo::Equals(w_, rhs.w_, eps);
    }
    bool IsNaN() const { return std::isnan(x_) || std::isnan(y_) || std::isnan(z_) || std::isnan(w_); }

    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not (1, 2, 3).
    constexpr Vector3 ToVector3() const { return {x_, y_, z_}; }

    const float* Data() const { return &x_; }
    float* Data() { return &x_; }

    /// "x y z w".
    std::string ToString() const;

    // The four fields must stay adjacent and in this order for Data() and operator[].
    float x_{};
    float y_{};
    float z_{};
    float w_{};

    static const Vector4 ZERO;
    static const Vector4 ONE;
};

inline constexpr Vector4 operator*(float lhs, const Vector4& rhs)
{
    return rhs * lhs;
}

// Chooses each component independently, w included, so the result can mix both inputs.
inline constexpr Vector4 VectorMin(const Vector4& a, const Vector4& b)
{
    return {Min(a.x_, b.x_), Min(a.y_, b.y_), Min(a.z_, b.z_), Min(a.w_, b.w_)};
}
inline constexpr Vector4 VectorMax(const Vector4& a, const Vector4& b)
{
    return {Max(a.x_, b.x_), Max(a.y_, b.y_), Max(a.z_, b.z_), Max(a.w_, b.w_)};
}

// Defined outside the class because a constexpr object needs the complete type; inline keeps it a
// single object across source files.
inline constexpr Vector4 Vector4::ZERO{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::ONE{1.0f, 1.0f, 1.0f, 1.0f};

} // namespace Kelo
