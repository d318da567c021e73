/*
 * Supplies integer arithmetic on x/y pairs, together with comparison, text output and hashing.
 * Operators act on each component separately; the compound forms change the object in place, while
 * the binary ones return a new value. ToHash feeds the std::hash specialization at the end, so a
 * pair can key unordered containers. Nothing here checks its input: sums and products must fit in
 * int, and divisors must be nonzero.
 */
#pragma once

#include "math/MathDefs.h"

#include <functional>
#include <string>

namespace Kelo
{

/// Two-component integer vector (pixel positions and sizes).
class IntVector2
{
public:
    constexpr IntVector2() noexcept = default;
    constexpr IntVector2(int x, int y) noexcept : x_(x), y_(y) {}
    explicit IntVector2(const int* data) noexcept : x_(data[0]), y_(data[1]) {}

    constexpr bool operator==(const IntVector2& rhs) const { return x_ == rhs.x_ && y_ == rhs.y_; }
    constexpr bool operator!=(const IntVector2& rhs) const { return !(*this == rhs); }
    constexpr IntVector2 operator+(const IntVector2& rhs) const { return {x_ + rhs.x_, y_ + rhs.y_}; }
    constexpr IntVector2 operator-() const { return {-x_, -y_}; }
    constexpr IntVector2 operator-(const IntVector2& rhs) const { return {x_ - rhs.x_, y_ - rhs.y_}; }
    constexpr IntVector2 operator*(int rhs) const { return {x_ * rhs, y_ * rhs}; }
    constexpr IntVector2 operator*(const IntVector2& rhs) const { return {x_ * rhs.x_, y_ * rhs.y_}; }
    // Integer division truncates toward zero, so -7 / 2 gives -3, not the -4 that flooring would
    // give.
    constexpr IntVector2 operator/(int rhs) const { return {x_ / rhs, y_ / rhs}; }
    constexpr IntVector2 operator/(const IntVector2& rhs) const { return {x_ / rhs.x_, y_ / rhs.y_}; }

    IntVector2& operator+=(const IntVector2& rhs)
    {
        x_ += rhs.x_;
        y_ += rhs.y_;
        return *this;
    }
    IntVector2& operator-=(const IntVector2& rhs)
    {
        x_ -= rhs.x_;
        y_ -= rhs.y_;
        return *this;
    }
    IntVector2& operator*=(int rhs)
    {
        x_ *= rhs;
        y_ *= rhs;
        return *this;
    }
    IntVector2& operator*=(const IntVector2& rhs)
    {
        x_ *= rhs.x_;
        y_ *= rhs.y_;
        return *this;
    }
    IntVector2& operator/=(int rhs)
    {
        x_ /= rhs;
        y_ /= rhs;
        return *this;
    }
    IntVector2& operator/=(const IntVector2& rhs)
    {
        x_ /= rhs.x_;
        y_ /= rhs.y_;
        return *this;
    }

    // Treats the object as an int[2], so x_ must stay declared directly before y_.
    const int* Data() const { return &x_; }
    int* Data() { return &x_; }

    // The squares are summed in int before the cast, so the sum must fit: 32767 in both components
    // still does, 32768 does not.
    float Length() const { return std::sqrt(static_cast<float>(x_ * x_ + y_ * y_)); }
    constexpr int LengthSquared() const { return x_ * x_ + y_ * y_; }

    /// "x y".
    std::string ToString() const;
    // Negative components wrap to unsigned, which is well defined. x_ is mixed in before y_, so
    // swapped components generally hash differently.
    unsigned ToHash() const
    {
        unsigned seed = 0;
        CombineHash(seed, static_cast<unsigned>(x_));
        CombineHash(seed, static_cast<unsigned>(y_));
        return seed;
    }

    int x_{};
    int y_{};

    static const IntVector2 ZERO;
    static const IntVector2 ONE;
    static const IntVector2 LEFT;
    static const IntVector2 RIGHT;
    static const IntVector2 UP;
    static const IntVector2 DOWN;
};

inline constexpr IntVector2 operator*(int lhs, const IntVector2& rhs)
{
    return rhs * lhs;
}

// Picks per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
inline constexpr IntVector2 VectorMin(const IntVector2& a, const IntVector2& b)
{
    return {Min(a.x_, b.x_), Min(a.y_, b.y_)};
}
inline constexpr IntVector2 VectorMax(const IntVector2& a, const IntVector2& b)
{
    return {Max(a.x_, b.x_), Max(a.y_, b.y_)};
}

// Defined outside the class because a constexpr object needs a complete type.
inline constexpr IntVector2 IntVector2::ZERO{0, 0};
inline constexpr IntVector2 IntVector2::ONE{1, 1};
inline constexpr IntVector2 IntVector2::LEFT{-1, 0};
inline constexpr IntVector2 IntVector2::RIGHT{1, 0};
inline constexpr IntVector2 IntVector2::UP{0, 1};
inline constexpr IntVector2 IntVector2::DOWN{0, -1};

} // namespace Kelo

template <> struct std::hash<Kelo::IntVector2>
{
    size_t operator()(const Kelo::IntVector2& v) const noexcept { return v.ToHash(); }
};
