#pragma once

#include "math/IntVector2.h"

#include <string>

namespace Kelo
{

/// Integer rectangle in pixels: left/top inclusive, right/bottom exclusive (y grows downward).
class IntRect
{
public:
    constexpr IntRect() noexcept = default;
    constexpr IntRect(int left, int top, int right, int bottom) noexcept
        : left_(left), top_(top), right_(right), bottom_(bottom)
    {
    }
    constexpr IntRect(const IntVector2& min, const IntVector2& max) noexcept
        : left_(min.x_), top_(min.y_), right_(max.x_), bottom_(max.y_)
    {
    }
    explicit IntRect(const int* data) noexcept : left_(data[0]), top_(data[1]), right_(data[2]), bottom_(data[3]) {}

    constexpr bool operator==(const IntRect& rhs) const
    {
        return left_ == rhs.left_ && top_ == rhs.top_ && right_ == rhs.right_ && bottom_ == rhs.bottom_;
    }
    constexpr bool operator!=(const IntRect& rhs) const { return !(*this == rhs); }
    constexpr IntRect operator+(const IntVector2& offset) const
    {
        return {left_ + offset.x_, top_ + offset.y_, right_ + offset.x_, bottom_ + offset.y_};
    }
    constexpr IntRect operator-(const IntVector2& offset) const { return *this + -offset; }

    constexpr int Width() const { return right_ - left_; }
    constexpr int Height() const { return bottom_ - top_; }
    constexpr IntVector2 Size() const { return {Width(), Height()}; }
    constexpr IntVector2 Min() const { return {left_, top_}; }
    constexpr IntVector2 Max() const { return {right_, bottom_}; }
    /// True when it covers no pixel.
    constexpr bool Empty() const { return right_ <= left_ || bottom_ <= top_; }

    /// INSIDE if the point is in [left, right) x [top, bottom), else OUTSIDE.
    constexpr Intersection IsInside(const IntVector2& point) const
    {
        return point.x_ >= left_ && point.x_ < right_ && point.y_ >= top_ && point.y_ < bottom_ ? INSIDE : OUTSIDE;
    }
    Intersection IsInside(const IntRect& rect) const
    {
        if (rect.right_ <= left_ || rect.left_ >= right_ || rect.bottom_ <= top_ || rect.top_ >= bottom_)
            return OUTSIDE;
        if (rect.left_ >= left_ && rect.right_ <= right_ && rect.top_ >= top_ && rect.bottom_ <= bottom_)
            return INSIDE;
        return INTERSECTS;
    }
    /// Grows to cover rect as well; an empty rect adds nothing.
    void Merge(const IntRect& rect)
    {
        if (rect.Empty())
            return;
        if (Empty())
        {
            *this = rect;
            return;
        }
        left_ = Kelo::Min(left_, rect.left_);
        top_ = Kelo::Min(top_, rect.top_);
        right_ = Kelo::Max(right_, rect.right_);
        bottom_ = Kelo::Max(bottom_, rect.bottom_);
    }
    /// Shrinks to the overlap with rect; no overlap leaves an empty rect at the nearest edge.
    void Clip(const IntRect& rect)
    {
        left_ = Kelo::Max(left_, rect.left_);
        top_ = Kelo::Max(top_, rect.top_);
        right_ = Kelo::Min(right_, rect.right_);
        bottom_ = Kelo::Min(bottom_, rect.bottom_);
        if (right_ < left_)
            right_ = left_;
        if (bottom_ < top_)
            bottom_ = top_;
    }

    const int* Data() const { return &left_; }
    /// "left top right bottom".
    std::string ToString() const;

    int left_{};
    int top_{};
    int right_{};
    int bottom_{};

    static const IntRect ZERO;
};

inline constexpr IntRect IntRect::ZERO{0, 0, 0, 0};

} // namespace Kelo
