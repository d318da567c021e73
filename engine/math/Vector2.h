/*
 * Defines a two-float value type whose arithmetic works component by component, plus free helpers
 * that do the same for minimum, maximum, blending and rounding. Operators return new values, while
 * the compound forms and Normalize() change the vector in place. Data() and the index operators
 * treat the fields as an array starting at x_, so the field layout is part of the contract.
 * Length, angle and projection build on Dot(), LengthSquared() and Normalized().
 */
#pragma once

#include "math/IntVector2.h"
#include "math/MathDefs.h"

#include <string>

namespace Kelo
{

/// Two-component float vector.
class Vector2
{
public:
    constexpr Vector2() noexcept = default;
    constexpr Vector2(float x, float y) noexcept : x_(x), y_(y) {}
    // Explicit, so an IntVector2 is not converted silently where a Vector2 is expected.
    explicit constexpr Vector2(const IntVector2& v) noexcept
        : x_(static_cast<float>(v.x_)), y_(static_cast<float>(v.y_))
    {
    }
    // Copies two floats; data must point to at least two readable values.
    explicit Vector2(const float* data) noexcept : x_(data[0]), y_(data[1]) {}

    /// Exact comparison; use Equals() for a tolerance.
    constexpr bool operator==(const Vector2& rhs) const { return x_ == rhs.x_ && y_ == rhs.y_; }
    // Defined as the negation of ==, so a vector holding a NaN is unequal even to itself.
    constexpr bool operator!=(const Vector2& rhs) const { return !(*this == rhs); }
    constexpr Vector2 operator+(const Vector2& rhs) const { return {x_ + rhs.x_, y_ + rhs.y_}; }
    constexpr Vector2 operator-() const { return {-x_, -y_}; }
    constexpr Vector2 operator-(const Vector2& rhs) const { return {x_ - rhs.x_, y_ - rhs.y_}; }
    constexpr Vector2 operator*(float rhs) const { return {x_ * rhs, y_ * rhs}; }
    constexpr Vector2 operator*(const Vector2& rhs) const { return {x_ * rhs.x_, y_ * rhs.y_}; }
    constexpr Vector2 operator/(float rhs) const { return {x_ / rhs, y_ / rhs}; }
    constexpr Vector2 operator/(const Vector2& rhs) const { return {x_ / rhs.x_, y_ / rhs.y_}; }

    Vector2& operator+=(const Vector2& rhs)
    {
        x_ += rhs.x_;
        y_ += rhs.y_;
        return *this;
    }
    Vector2& operator-=(const Vector2& rhs)
    {
        x_ -= rhs.x_;
        y_ -= rhs.y_;
        return *this;
    }
    // The scalar comes by value, so v *= v.x_ still scales y_ by the old x_.
    Vector2& operator*=(float rhs)
    {
        x_ *= rhs;
        y_ *= rhs;
        return *this;
    }
    Vector2& operator*=(const Vector2& rhs)
    {
        x_ *= rhs.x_;
        y_ *= rhs.y_;
        return *this;
    }
    Vector2& operator/=(float rhs)
    {
        x_ /= rhs;
        y_ /= rhs;
        return *this;
    }
    Vector2& operator/=(const Vector2& rhs)
    {
        x_ /= rhs.x_;
        y_ /= rhs.y_;
        return *this;
    }

    // Counts from x_, so index must be 0 or 1; there is no range check.
    float operator[](unsigned index) const { return (&x_)[index]; }
    float& operator[](unsigned index) { return (&x_)[index]; }

    /// Scales to unit length; a zero vector stays zero rather than turning into NaN.
    void Normalize()
    {
        float lenSq = LengthSquared();
        if (lenSq > 0.0f && !Kelo::Equals(lenSq, 1.0f))
        {
            // One division serves both components: (3, 4) has squared length 25, so inv is 0.2 and
            // the result is (0.6, 0.8).
            float inv = 1.0f / std::sqrt(lenSq);
            x_ *= inv;
            y_ *= inv;
        }
    }
    Vector2 Normalized() const
    {
        Vector2 ret(*this);
        ret.Normalize();
        return ret;
    }

    float Length() const { return std::sqrt(x_ * x_ + y_ * y_); }
    constexpr float LengthSquared() const { return x_ * x_ + y_ * y_; }
    constexpr float Dot(const Vector2& rhs) const { return x_ * rhs.x_ + y_ * rhs.y_; }
    constexpr float DotProduct(const Vector2& rhs) const { return Dot(rhs); }
    // Sums the absolute per-axis products, which is not the absolute value of Dot(): (1, -2) with
    // (3, 1) gives 3 + 2 = 5, while Dot() gives 1.
    constexpr float AbsDotProduct(const Vector2& rhs) const { return Kelo::Abs(x_ * rhs.x_) + Kelo::Abs(y_ * rhs.y_); }
    /// Z of the 3D cross product: positive when rhs lies counter-clockwise of this.
    constexpr float Cross(const Vector2& rhs) const { return x_ * rhs.y_ - y_ * rhs.x_; }
    constexpr float CrossProduct(const Vector2& rhs) const { return Cross(rhs); }

    /// Signed length of this vector along axis (axis need not be unit length).
    float ProjectOntoAxis(const Vector2& axis) const { return Dot(axis.Normalized()); }
    /// Angle between the vectors in degrees, 0..180.
    float Angle(const Vector2& rhs) const
    {
        float lens = Length() * rhs.Length();
        // With a zero-length vector there is no angle to measure, so the result is 0 and the
        // division is skipped.
        return lens > 0.0f ? Acos(Dot(rhs) / lens) : 0.0f;
    }
    float DistanceToPoint(const Vector2& point) const { return (*this - point).Length(); }

    constexpr Vector2 Abs() const { return {Kelo::Abs(x_), Kelo::Abs(y_)}; }
    // t is not clamped, so values outside 0..1 extrapolate; from (0, 0) to (10, 20), t = 0.25
    // gives (2.5, 5).
    constexpr Vector2 Lerp(const Vector2& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    bool Equals(const Vector2& rhs, float eps = M_EPSILON) const
    {
        return Kelo::Equals(x_, rhs.x_, eps) && Kelo::Equals(y_, rhs.y_, eps);
    }
    bool IsNaN() const { return std::isnan(x_) || std::isnan(y_); }

    const float* Data() const { return &x_; }
    float* Data() { return &x_; }

    /// "x y".
    std::string ToString() const;

    // Keep x_ and y_ adjacent and in this order, since Data() and operator[] reach y_ by stepping
    // from x_.
    float x_{};
    float y_{};

    // Only declared here because the class is incomplete inside its own body; the values follow at
    // the end of the header.
    static const Vector2 ZERO;
    static const Vector2 ONE;
    static const Vector2 LEFT;
    static const Vector2 RIGHT;
    static const Vector2 UP;
    static const Vector2 DOWN;
};

inline constexpr Vector2 operator*(float lhs, const Vector2& rhs)
{
    return rhs * lhs;
}

// Picks per axis, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
inline constexpr Vector2 VectorMin(const Vector2& a, const Vector2& b)
{
    return {Min(a.x_, b.x_), Min(a.y_, b.y_)};
}
inline constexpr Vector2 VectorMax(const Vector2& a, const Vector2& b)
{
    return {Max(a.x_, b.x_), Max(a.y_, b.y_)};
}
// Each axis has its own blend factor, unlike the member Lerp().
inline constexpr Vector2 VectorLerp(const Vector2& a, const Vector2& b, const Vector2& t)
{
    return {Lerp(a.x_, b.x_, t.x_), Lerp(a.y_, b.y_, t.y_)};
}
inline Vector2 VectorFloor(const Vector2& v)
{
    return {std::floor(v.x_), std::floor(v.y_)};
}
// std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
inline Vector2 VectorRound(const Vector2& v)
{
    return {std::round(v.x_), std::round(v.y_)};
}
inline IntVector2 VectorFloorToInt(const Vector2& v)
{
    return {FloorToInt(v.x_), FloorToInt(v.y_)};
}
inline IntVector2 VectorRoundToInt(const Vector2& v)
{
    return {RoundToInt(v.x_), RoundToInt(v.y_)};
}

// Inline definitions let many source files include this header without duplicate symbols.
inline constexpr Vector2 Vector2::ZERO{0.0f, 0.0f};
inline constexpr Vector2 Vector2::ONE{1.0f, 1.0f};
inline constexpr Vector2 Vector2::LEFT{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::RIGHT{1.0f, 0.0f};
inline constexpr Vector2 Vector2::UP{0.0f, 1.0f};
inline constexpr Vector2 Vector2::DOWN{0.0f, -1.0f};

} // namespace Kelo
