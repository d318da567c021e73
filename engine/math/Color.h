#pragma once

#include "math/Vector4.h"

#include <string>

namespace Kelo
{

/// RGBA colour with float components, nominally 0..1 (HDR values above 1 are allowed).
class Color
{
public:
    /// Opaque white.
    constexpr Color() noexcept = default;
    constexpr Color(float r, float g, float b, float a = 1.0f) noexcept : r_(r), g_(g), b_(b), a_(a) {}
    /// Same RGB with another alpha.
    constexpr Color(const Color& color, float a) noexcept : r_(color.r_), g_(color.g_), b_(color.b_), a_(a) {}
    explicit constexpr Color(const Vector3& v) noexcept : r_(v.x_), g_(v.y_), b_(v.z_) {}
    explicit constexpr Color(const Vector4& v) noexcept : r_(v.x_), g_(v.y_), b_(v.z_), a_(v.w_) {}
    explicit Color(const float* data) noexcept : r_(data[0]), g_(data[1]), b_(data[2]), a_(data[3]) {}

    /// Exact comparison; use Equals() for a tolerance.
    constexpr bool operator==(const Color& rhs) const
    {
        return r_ == rhs.r_ && g_ == rhs.g_ && b_ == rhs.b_ && a_ == rhs.a_;
    }
    constexpr bool operator!=(const Color& rhs) const { return !(*this == rhs); }
    constexpr Color operator*(float rhs) const { return {r_ * rhs, g_ * rhs, b_ * rhs, a_ * rhs}; }
    constexpr Color operator*(const Color& rhs) const { return {r_ * rhs.r_, g_ * rhs.g_, b_ * rhs.b_, a_ * rhs.a_}; }
    constexpr Color operator+(const Color& rhs) const { return {r_ + rhs.r_, g_ + rhs.g_, b_ + rhs.b_, a_ + rhs.a_}; }
    constexpr Color operator-(const Color& rhs) const { return {r_ - rhs.r_, g_ - rhs.g_, b_ - rhs.b_, a_ - rhs.a_}; }
    constexpr Color operator-() const { return {-r_, -g_, -b_, -a_}; }
    Color& operator+=(const Color& rhs) { return *this = *this + rhs; }
    Color& operator-=(const Color& rhs) { return *this = *this - rhs; }
    Color& operator*=(float rhs) { return *this = *this * rhs; }
    Color& operator*=(const Color& rhs) { return *this = *this * rhs; }

    /// RGBA8 packed little-endian: red in the lowest byte, alpha in the highest. Components are
    /// clamped to 0..1 and rounded.
    unsigned ToUInt() const;
    /// Inverse of ToUInt.
    void FromUInt(unsigned color);
    static Color FromUIntRGBA(unsigned color)
    {
        Color c;
        c.FromUInt(color);
        return c;
    }
    /// From hue, saturation, value, all 0..1 (hue wraps).
    void FromHSV(float h, float s, float v, float a = 1.0f);
    /// From hue, saturation, lightness, all 0..1 (hue wraps).
    void FromHSL(float h, float s, float l, float a = 1.0f);
    /// Hue, saturation and value, each 0..1 (hue 0 for greys).
    Vector3 ToHSV() const;
    /// Hue, saturation and lightness, each 0..1 (hue 0 for greys).
    Vector3 ToHSL() const;

    /// Perceived brightness (Rec. 709 weights).
    float Luma() const { return r_ * 0.2126f + g_ * 0.7152f + b_ * 0.0722f; }
    float Average() const { return (r_ + g_ + b_) / 3.0f; }
    float SumRGB() const { return r_ + g_ + b_; }
    float MaxRGB() const { return Max(r_, Max(g_, b_)); }
    float MinRGB() const { return Min(r_, Min(g_, b_)); }

    constexpr Color Lerp(const Color& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    /// Components clamped to 0..1 (alpha too when clampAlpha is set).
    Color Clamped(bool clampAlpha = false) const
    {
        return {Clamp(r_, 0.0f, 1.0f), Clamp(g_, 0.0f, 1.0f), Clamp(b_, 0.0f, 1.0f),
                clampAlpha ? Clamp(a_, 0.0f, 1.0f) : a_};
    }
    constexpr Color Abs() const { return {Kelo::Abs(r_), Kelo::Abs(g_), Kelo::Abs(b_), Kelo::Abs(a_)}; }
    bool Equals(const Color& rhs, float eps = M_EPSILON) const
    {
        return Kelo::Equals(r_, rhs.r_, eps) && Kelo::Equals(g_, rhs.g_, eps) && Kelo::Equals(b_, rhs.b_, eps) &&
               Kelo::Equals(a_, rhs.a_, eps);
    }
    /// sRGB <-> linear per RGB component (alpha is kept).
    Color GammaToLinear() const;
    Color LinearToGamma() const;

    constexpr Vector3 ToVector3() const { return {r_, g_, b_}; }
    constexpr Vector4 ToVector4() const { return {r_, g_, b_, a_}; }
    const float* Data() const { return &r_; }
    float* Data() { return &r_; }
    /// "r g b a".
    std::string ToString() const;

    float r_{1.0f};
    float g_{1.0f};
    float b_{1.0f};
    float a_{1.0f};

    static const Color WHITE;
    static const Color GRAY;
    static const Color BLACK;
    static const Color RED;
    static const Color GREEN;
    static const Color BLUE;
    static const Color CYAN;
    static const Color MAGENTA;
    static const Color YELLOW;
    static const Color TRANSPARENT_BLACK;
};

inline constexpr Color operator*(float lhs, const Color& rhs)
{
    return rhs * lhs;
}

inline constexpr Color Color::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::GRAY{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::RED{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::CYAN{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::TRANSPARENT_BLACK{0.0f, 0.0f, 0.0f, 0.0f};

} // namespace Kelo
