/*
 * Gives x/y/z integer triples value semantics: componentwise arithmetic, exact comparison, text
 * output and a hash. The arithmetic is plain int arithmetic, so the caller keeps results in range
 * and divisors nonzero. Equality and ToHash read the same three fields, and std::hash forwards to
 * ToHash, which is what makes lookups in unordered containers work.
 */
#pragma once

#include "math/MathDefs.h"

#include <functional>
#include <string>

namespace Kelo
{

/// Three-component integer vector (grid cells, volume sizes).
class IntVector3
{
public:
    constexpr IntVector3() noexcept = default;
    constexpr IntVector3(int x, int y, int z) noexcept : x_(x), y_(y), z_(z) {}
    explicit IntVector3(const int* data) noexcept : x_(data[0]), y_(data[1]), z_(data[2]) {}

    constexpr bool operator==(const IntVector3& rhs) const { return x_ == rhs.x_ && y_ == rhs.y_ && z_ == rhs.z_; }
    constexpr bool operator!=(const IntVector3& rhs) const { return !(*this == rhs); }
    constexpr IntVector3 operator+(const IntVector3& rhs) const { return {x_ + rhs.x_, y_ + rhs.y_, z_ + rhs.z_}; }
    constexpr IntVector3 operator-() const { return {-x_, -y_, -z_}; }
    constexpr IntVector3 operator-(const IntVector3& rhs) const { return {x_ - rhs.x_, y_ - rhs.y_, z_ - rhs.z_}; }
    constexpr IntVector3 operator*(int rhs) const { return {x_ * rhs, y_ * rhs, z_ * rhs}; }
    constexpr IntVector3 operator*(const IntVector3& rhs) const { return {x_ * rhs.x_, y_ * rhs.y_, z_ * rhs.z_}; }
    // Truncates toward zero, so values on both sides of 0 fall together: with rhs 4, both -3 and 3
    // give 0.
    constexpr IntVector3 operator/(int rhs) const { return {x_ / rhs, y_ / rhs, z_ / rhs}; }
    constexpr IntVector3 operator/(const IntVector3& rhs) const { return {x_ / rhs.x_, y_ / rhs.y_, z_ / rhs.z_}; }

    IntVector3& operator+=(const IntVector3& rhs)
    {
        x_ += rhs.x_;
        y_ += rhs.y_;
        z_ += rhs.z_;
        return *this;
    }
    IntVector3& operator-=(const IntVector3& rhs)
    {
        x_ -= rhs.x_;
        y_ -= rhs.y_;
        z_ -= rhs.z_;
        return *this;
    }
    // In-place scaling takes only an int; a componentwise product needs the binary operator.
    IntVector3& operator*=(int rhs)
    {
        x_ *= rhs;
        y_ *= rhs;
        z_ *= rhs;
        return *this;
    }
    IntVector3& operator/=(int rhs)
    {
        x_ /= rhs;
        y_ /= rhs;
        z_ /= rhs;
        return *this;
    }

    // Callers may index 0 to 2, which depends on x_, y_ and z_ staying adjacent and in this order.
    const int* Data() const { return &x_; }
    int* Data() { return &x_; }

    // All three squares are added in int before the cast: 26754 in each component still fits,
    // 26755 overflows.
    float Length() const { return std::sqrt(static_cast<float>(x_ * x_ + y_ * y_ + z_ * z_)); }
    constexpr int LengthSquared() const { return x_ * x_ + y_ * y_ + z_ * z_; }

    /// "x y z".
    std::string ToString() const;
    // Must use only fields that operator== compares, or equal vectors could hash differently.
    unsigned ToHash() const
    {
        unsigned seed = 0;
        CombineHash(seed, static_cast<unsigned>(x_));
        CombineHash(seed, static_cast<unsigned>(y_));
        CombineHash(seed, static_cast<unsigned>(z_));
        return seed;
    }

    int x_{};
    int y_{};
    int z_{};

    static const IntVector3 ZERO;
    static const IntVector3 ONE;
};

inline constexpr IntVector3 operator*(int lhs, const IntVector3& rhs)
{
    return rhs * lhs;
}

inline constexpr IntVector3 VectorMin(const IntVector3& a, const IntVector3& b)
{
    return {Min(a.x_, b.x_), Min(a.y_, b.y_), Min(a.z_, b.z_)};
}
inline constexpr IntVector3 VectorMax(const IntVector3& a, const IntVector3& b)
{
    return {Max(a.x_, b.x_), Max(a.y_, b.y_), Max(a.z_, b.z_)};
}

inline constexpr IntVector3 IntVector3::ZERO{0, 0, 0};
inline constexpr IntVector3 IntVector3::ONE{1, 1, 1};

} // namespace Kelo

// Must be visible before the first unordered container keyed by IntVector3 is instantiated, hence
// its place beside the class.
template <> struct std::hash<Kelo::IntVector3>
{
    size_t operator()(const Kelo::IntVector3& v) const noexcept { return v.ToHash(); }
};
