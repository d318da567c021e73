/*
 * Defines a three-float value type for positions, directions and scales, with component-wise
 * arithmetic and the geometric queries built on it. Projection onto an axis, plane or line comes
 * down to Dot() against a direction, which is normalized or divided by its squared length first,
 * so callers may pass directions of other than unit length. Fields sit in x, y, z order because
 * Data() and indexing read them as an array. Conversions to and from Vector2 state which axis is
 * dropped or filled, and a std::hash specialization at the end allows use as a hash key.
 */
#pragma once

#include "math/IntVector3.h"
#include "math/Vector2.h"

#include <string>

namespace Kelo
{

/// Three-component float vector. Left-handed: +X right, +Y up, +Z forward.
class Vector3
{
public:
    constexpr Vector3() noexcept = default;
    constexpr Vector3(float x, float y, float z) noexcept : x_(x), y_(y), z_(z) {}
    // z_ keeps its default initializer and is 0.
    constexpr Vector3(float x, float y) noexcept : x_(x), y_(y) {}
    constexpr Vector3(const Vector2& v, float z) noexcept : x_(v.x_), y_(v.y_), z_(z) {}
    // Explicit, because it places the pair in x and y with z at 0; it does not undo ToXZ(), whose
    // second value came from z.
    explicit constexpr Vector3(const Vector2& v) noexcept : x_(v.x_), y_(v.y_) {}
    explicit constexpr Vector3(const IntVector3& v) noexcept
        : x_(static_cast<float>(v.x_)), y_(static_cast<float>(v.y_)), z_(static_cast<float>(v.z_))
    {
    }
    // data must point to at least three readable floats, which are copied.
    explicit Vector3(const float* data) noexcept : x_(data[0]), y_(data[1]), z_(data[2]) {}

    /// Exact comparison; use Equals() for a tolerance.
    constexpr bool operator==(const Vector3& rhs) const { return x_ == rhs.x_ && y_ == rhs.y_ && z_ == rhs.z_; }
    constexpr bool operator!=(const Vector3& rhs) const { return !(*this == rhs); }
    constexpr Vector3 operator+(const Vector3& rhs) const { return {x_ + rhs.x_, y_ + rhs.y_, z_ + rhs.z_}; }
    constexpr Vector3 operator-() const { return {-x_, -y_, -z_}; }
    constexpr Vector3 operator-(const Vector3& rhs) const { return {x_ - rhs.x_, y_ - rhs.y_, z_ - rhs.z_}; }
    constexpr Vector3 operator*(float rhs) const { return {x_ * rhs, y_ * rhs, z_ * rhs}; }
    constexpr Vector3 operator*(const Vector3& rhs) const { return {x_ * rhs.x_, y_ * rhs.y_, z_ * rhs.z_}; }
    constexpr Vector3 operator/(float rhs) const { return {x_ / rhs, y_ / rhs, z_ / rhs}; }
    constexpr Vector3 operator/(const Vector3& rhs) const { return {x_ / rhs.x_, y_ / rhs.y_, z_ / rhs.z_}; }

    Vector3& operator+=(const Vector3& rhs)
    {
        x_ += rhs.x_;
        y_ += rhs.y_;
        z_ += rhs.z_;
        return *this;
    }
    Vector3& operator-=(const Vector3& rhs)
    {
        x_ -= rhs.x_;
        y_ -= rhs.y_;
        z_ -= rhs.z_;
        return *this;
    }
    // The scalar comes by value, so passing one of this vector's own components scales all three
    // by its old value.
    Vector3& operator*=(float rhs)
    {
        x_ *= rhs;
        y_ *= rhs;
        z_ *= rhs;
        return *this;
    }
    Vector3& operator*=(const Vector3& rhs)
    {
        x_ *= rhs.x_;
        y_ *= rhs.y_;
        z_ *= rhs.z_;
        return *this;
    }
    Vector3& operator/=(float rhs)
    {
        x_ /= rhs;
        y_ /= rhs;
        z_ /= rhs;
        return *this;
    }
    Vector3& operator/=(const Vector3& rhs)
    {
        x_ /= rhs.x_;
        y_ /= rhs.y_;
        z_ /= rhs.z_;
        return *this;
    }

    // Valid indices are 0 to 2; nothing checks them.
    float operator[](unsigned index) const { return (&x_)[index]; }
    float& operator[](unsigned index) { return (&x_)[index]; }

    /// Scales to unit length; a zero vector stays zero rather than turning into NaN.
    void Normalize()
    {
        float lenSq = LengthSquared();
        // A squared length already close to 1 is left as it is, which spares the square root and
        // avoids needless rounding drift on repeated calls. A NaN length fails the first test, so
        // such a vector is also left unchanged.
        if (lenSq > 0.0f && !Kelo::Equals(lenSq, 1.0f))
        {
            float inv = 1.0f / std::sqrt(lenSq);
            x_ *= inv;
            y_ *= inv;
            z_ *= inv;
        }
    }
    Vector3 Normalized() const
    {
        Vector3 ret(*this);
        ret.Normalize();
        return ret;
    }

    float Length() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }
    constexpr float LengthSquared() const { return x_ * x_ + y_ * y_ + z_ * z_; }
    constexpr float Dot(const Vector3& rhs) const { return x_ * rhs.x_ + y_ * rhs.y_ + z_ * rhs.z_; }
    constexpr float DotProduct(const Vector3& rhs) const { return Dot(rhs); }
    // Adds the absolute per-axis products, so terms of opposite sign do not cancel as they do in
    // Dot().
    constexpr float AbsDotProduct(const Vector3& rhs) const
    {
        return Kelo::Abs(x_ * rhs.x_) + Kelo::Abs(y_ * rhs.y_) + Kelo::Abs(z_ * rhs.z_);
    }
    /// Cross product; in the left-handed frame RIGHT x UP == FORWARD.
    constexpr Vector3 Cross(const Vector3& rhs) const
    {
        // Swapping the operands flips the sign of the result. For RIGHT x UP only the last term is
        // non-zero, 1 * 1 - 0 * 0, which gives (0, 0, 1).
        return {y_ * rhs.z_ - z_ * rhs.y_, z_ * rhs.x_ - x_ * rhs.z_, x_ * rhs.y_ - y_ * rhs.x_};
    }
    constexpr Vector3 CrossProduct(const Vector3& rhs) const { return Cross(rhs); }

    /// Signed length of this vector along axis (axis need not be unit length).
    float ProjectOntoAxis(const Vector3& axis) const { return Dot(axis.Normalized()); }
    /// This point projected onto the plane through origin with the given normal.
    Vector3 ProjectOntoPlane(const Vector3& origin, const Vector3& normal) const
    {
        // The unit normal makes the dot product a true distance, which is then subtracted along n.
        // Point (1, 5, 2) with a zero origin and normal (0, 2, 0) is 5 away and lands on (1, 0,
        // 2). A zero normal leaves the point unchanged.
        Vector3 n = normal.Normalized();
        return *this - n * (*this - origin).Dot(n);
    }
    /// This point projected onto the line from..to; clamped to the segment when clamped is set.
    Vector3 ProjectOntoLine(const Vector3& from, const Vector3& to, bool clamped = false) const
    {
        Vector3 dir = to - from;
        float lenSq = dir.LengthSquared();
        // When both ends coincide there is no direction, and dividing by lenSq would fail, so the
        // shared point is the answer.
        if (lenSq <= 0.0f)
            return from;
        // Dividing by the squared length gives t as a fraction of the way from one end to the
        // other. For a line from the zero point to (10, 0, 0), point (15, 3, 0) gives 150 / 100 =
        // 1.5, hence (15, 0, 0), or (10, 0, 0) when clamped.
        float t = (*this - from).Dot(dir) / lenSq;
        if (clamped)
            t = Clamp(t, 0.0f, 1.0f);
        return from + dir * t;
    }
    float DistanceToPoint(const Vector3& point) const { return (*this - point).Length(); }
    // Signed: positive on the side the normal points to and negative behind the plane. The normal
    // need not be unit length, as ProjectOntoAxis() normalizes it.
    float DistanceToPlane(const Vector3& origin, const Vector3& normal) const
    {
        return (*this - origin).ProjectOntoAxis(normal);
    }
    /// Angle between the vectors in degrees, 0..180.
    float Angle(const Vector3& rhs) const
    {
        float lens = Length() * rhs.Length();
        // A zero-length vector yields 0 degrees instead of a division by zero.
        return lens > 0.0f ? Acos(Dot(rhs) / lens) : 0.0f;
    }

    constexpr Vector3 Abs() const { return {Kelo::Abs(x_), Kelo::Abs(y_), Kelo::Abs(z_)}; }
    // Extrapolates when t lies outside 0..1, because t is not clamped.
    constexpr Vector3 Lerp(const Vector3& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    // Checks each axis separately against eps, not the distance between the two points.
    bool Equals(const Vector3& rhs, float eps = M_EPSILON) const
    {
        return Kelo::Equals(x_, rhs.x_, eps) && Kelo::Equals(y_, rhs.y_, eps) && Kelo::Equals(z_, rhs.z_, eps);
    }
    bool IsNaN() const { return std::isnan(x_) || std::isnan(y_) || std::isnan(z_); }

    constexpr Vector2 ToVector2() const { return {x_, y_}; }
    /// Drops y: the ground-plane position.
    constexpr Vector2 ToXZ() const { return {x_, z_}; }

    const float* Data() const { return &x_; }
    float* Data() { return &x_; }

    /// "x y z".
    std::string ToString() const;
    unsigned ToHash() const
    {
        unsigned seed = 0;
        CombineHash(seed, FloatToRawIntBits(x_));
        CombineHash(seed, FloatToRawIntBits(y_));
        CombineHash(seed, FloatToRawIntBits(z_));
        return seed;
    }

    // Declaration order matters: Data() and operator[] step from x_ to reach y_ and z_.
    float x_{};
    float y_{};
    float z_{};

    // Declared here and defined below the class, where the type is complete and can be constexpr.
    static const Vector3 ZERO;
    static const Vector3 ONE;
    static const Vector3 LEFT;
    static const Vector3 RIGHT;
    static const Vector3 UP;
    static const Vector3 DOWN;
    static const Vector3 FORWARD;
    static const Vector3 BACK;
};

inline constexpr Vector3 operator*(float lhs, const Vector3& rhs)
{
    return rhs * lhs;
}

inline constexpr Vector3 VectorMin(const Vector3& a, const Vector3& b)
{
    return {Min(a.x_, b.x_), Min(a.y_, b.y_), Min(a.z_, b.z_)};
}
inline constexpr Vector3 VectorMax(const Vector3& a, const Vector3& b)
{
    return {Max(a.x_, b.x_), Max(a.y_, b.y_), Max(a.z_, b.z_)};
}
// Takes a separate blend factor for each axis from t.
inline constexpr Vector3 VectorLerp(const Vector3& a, const Vector3& b, const Vector3& t)
{
    return {Lerp(a.x_, b.x_, t.x_), Lerp(a.y_, b.y_, t.y_), Lerp(a.z_, b.z_, t.z_)};
}
inline Vector3 VectorFloor(const Vector3& v)
{
    return {std::floor(v.x_), std::floor(v.y_), std::floor(v.z_)};
}
inline Vector3 VectorRound(const Vector3& v)
{
    return {std::round(v.x_), std::round(v.y_), std::round(v.z_)};
}
inline IntVector3 VectorFloorToInt(const Vector3& v)
{
    return {FloorToInt(v.x_), FloorToInt(v.y_), FloorToInt(v.z_)};
}
inline IntVector3 VectorRoundToInt(const Vector3& v)
{
    return {RoundToInt(v.x_), RoundToInt(v.y_), RoundToInt(v.z_)};
}

inline constexpr Vector3 Vector3::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::ONE{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::LEFT{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::RIGHT{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::UP{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::DOWN{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::FORWARD{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::BACK{0.0f, 0.0f, -1.0f};

} // namespace Kelo

// Lets standard unordered containers take Vector3 as a key without naming a hasher.
template <> struct std::hash<Kelo::Vector3>
{
    size_t operator()(const Kelo::Vector3& v) const noexcept { return v.ToHash(); }
};
