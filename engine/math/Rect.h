/*
 * Stores an axis-aligned rectangle as two corners and provides merging, clipping, measuring and
 * containment tests on them. Emptiness is encoded in the corners themselves: infinities of
 * opposite sign act as neutral values for the min and max operations, so Merge needs no special
 * first step. Clip falls back to that state through Clear when nothing is left. Call Defined
 * before using the measurements, which don't check it.
 */
#pragma once

#include "math/IntRect.h"
#include "math/Vector2.h"
#include "math/Vector4.h"

#include <string>

namespace Kelo
{

/// Float rectangle given by its min and max corners. A default Rect is undefined (min > max) so
/// that merging points into it starts from the first point.
class Rect
{
public:
    constexpr Rect() noexcept = default;
    constexpr Rect(const Vector2& min, const Vector2& max) noexcept : min_(min), max_(max) {}
    constexpr Rect(float left, float top, float right, float bottom) noexcept : min_(left, top), max_(right, bottom) {}
    explicit constexpr Rect(const Vector4& v) noexcept : min_(v.x_, v.y_), max_(v.z_, v.w_) {}

    constexpr bool operator==(const Rect& rhs) const { return min_ == rhs.min_ && max_ == rhs.max_; }
    constexpr bool operator!=(const Rect& rhs) const { return !(*this == rhs); }

    void Define(const Vector2& min, const Vector2& max)
    {
        min_ = min;
        max_ = max;
    }
    // A single point gives a zero-size rectangle, which still counts as defined.
    void Define(const Vector2& point) { min_ = max_ = point; }
    void Merge(const Vector2& point)
    {
        min_ = VectorMin(min_, point);
        max_ = VectorMax(max_, point);
    }
    /// Grows to cover rect as well; an undefined rect adds nothing.
    void Merge(const Rect& rect)
    {
        // Without this check, a rect inverted on one axis only, such as (0, 5) .. (1, 2), would
        // still widen the x range.
        if (!rect.Defined())
            return;
        min_ = VectorMin(min_, rect.min_);
        max_ = VectorMax(max_, rect.max_);
    }
    /// Shrinks to the overlap with rect; no overlap leaves the rect undefined.
    void Clip(const Rect& rect)
    {
        min_ = VectorMax(min_, rect.min_);
        max_ = VectorMin(max_, rect.max_);
        // Strict comparison keeps touching edges: clipping x range 0 .. 1 by 1 .. 2 leaves the
        // defined range 1 .. 1. Clearing resets both axes, so leftovers of a failed overlap can't
        // leak into a later Merge.
        if (min_.x_ > max_.x_ || min_.y_ > max_.y_)
            Clear();
    }
    void Clear()
    {
        min_ = Vector2(M_INFINITY, M_INFINITY);
        max_ = Vector2(-M_INFINITY, -M_INFINITY);
    }
    constexpr bool Defined() const { return min_.x_ <= max_.x_ && min_.y_ <= max_.y_; }

    // Needs a defined rect: after Clear this adds infinities of opposite sign and yields NaN.
    constexpr Vector2 Center() const { return (max_ + min_) * 0.5f; }
    constexpr Vector2 Size() const { return max_ - min_; }
    constexpr Vector2 HalfSize() const { return (max_ - min_) * 0.5f; }
    constexpr float Width() const { return max_.x_ - min_.x_; }
    constexpr float Height() const { return max_.y_ - min_.y_; }
    constexpr float Left() const { return min_.x_; }
    constexpr float Top() const { return min_.y_; }
    constexpr float Right() const { return max_.x_; }
    constexpr float Bottom() const { return max_.y_; }

    /// INSIDE if the point is within the closed rectangle.
    constexpr Intersection IsInside(const Vector2& point) const
    {
        return point.x_ >= min_.x_ && point.x_ <= max_.x_ && point.y_ >= min_.y_ && point.y_ <= max_.y_ ? INSIDE
                                                                                                        : OUTSIDE;
    }
    Intersection IsInside(const Rect& rect) const
    {
        // Edge contact is not outside: x ranges 0 .. 1 and 1 .. 2 go on to give INTERSECTS.
        if (rect.max_.x_ < min_.x_ || rect.min_.x_ > max_.x_ || rect.max_.y_ < min_.y_ || rect.min_.y_ > max_.y_)
            return OUTSIDE;
        if (rect.min_.x_ >= min_.x_ && rect.max_.x_ <= max_.x_ && rect.min_.y_ >= min_.y_ && rect.max_.y_ <= max_.y_)
            return INSIDE;
        return INTERSECTS;
    }
    bool Equals(const Rect& rhs, float eps = M_EPSILON) const
    {
        return min_.Equals(rhs.min_, eps) && max_.Equals(rhs.max_, eps);
    }

    constexpr Vector4 ToVector4() const { return {min_.x_, min_.y_, max_.x_, max_.y_}; }
    // Callers read four floats from here, so min_ has to stay directly in front of max_ with
    // nothing between them.
    const float* Data() const { return &min_.x_; }
    /// "minX minY maxX maxY".
    std::string ToString() const;

    Vector2 min_{M_INFINITY, M_INFINITY};
    Vector2 max_{-M_INFINITY, -M_INFINITY};

    /// (-1, -1) .. (1, 1): the whole of normalized device coordinates.
    static const Rect FULL;
    /// (0, 0) .. (1, 1).
    static const Rect POSITIVE;
    static const Rect ZERO;
};

// Rect is incomplete inside its own braces, so its constants are only declared there and get their
// values here; inline allows the header in several source files.
inline constexpr Rect Rect::FULL{Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f)};
inline constexpr Rect Rect::POSITIVE{Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f)};
inline constexpr Rect Rect::ZERO{Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f)};

} // namespace Kelo
