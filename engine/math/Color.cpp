/*
 * Converts colours between float components, packed bytes, HSV, HSL and the gamma and linear
 * encodings. Both hue models share the same helpers: Hue extracts the hue, and SetFromHueChroma
 * rebuilds RGB from a chroma and a base level that each model works out its own way. Alpha takes
 * no part in the hue or gamma arithmetic.
 */
#include "math/Color.h"

#include "math/MathString.h"

namespace Kelo
{

namespace
{

unsigned ToByte(float value)
{
    return static_cast<unsigned>(std::lround(Clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Hue 0..1 of an RGB triple given its max, min and their difference (> 0).
float Hue(const Color& c, float maxC, float delta)
{
    // The largest component picks the offset 0, 2 or 4 in sixths of a turn. Pure blue gives 0 + 4,
    // so the hue is 4 / 6, about 0.667.
    float h;
    if (maxC == c.r_)
        h = (c.g_ - c.b_) / delta;
    else if (maxC == c.g_)
        h = (c.b_ - c.r_) / delta + 2.0f;
    else
        h = (c.r_ - c.g_) / delta + 4.0f;
    h /= 6.0f;
    // Happens when red is largest and blue exceeds green: (1, 0, 0.5) gives -0.083, which wraps to
    // 0.917.
    if (h < 0.0f)
        h += 1.0f;
    // Rounding can land exactly on 1, which is the same hue as 0.
    return h >= 1.0f ? 0.0f : h;
}

// RGB from hue sector position (0..6), chroma and the second-largest component.
void SetFromHueChroma(Color& out, float h6, float c, float m)
{
    // The second component rises from 0 to c in even sectors and falls back in odd ones; h6 = 1.5
    // with c = 1 gives 0.5.
    float x = c * (1.0f - Abs(Mod(h6, 2.0f) - 1.0f));
    float r = 0.0f, g = 0.0f, b = 0.0f;
    switch (static_cast<int>(h6))
    {
    case 0:
        r = c;
        g = x;
        break;
    case 1:
        r = x;
        g = c;
        break;
    case 2:
        g = c;
        b = x;
        break;
    case 3:
        g = x;
        b = c;
        break;
    case 4:
        r = x;
        b = c;
        break;
    default:
        r = c;
        b = x;
        break;
    }
    out.r_ = r + m;
    out.g_ = g + m;
    out.b_ = b + m;
}

float GammaToLinearComponent(float v)
{
    // The straight segment near zero also takes negative input, so pow does not get a negative
    // base. The two thresholds match: 0.04045 / 12.92 is about 0.0031308.
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToGammaComponent(float v)
{
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

} // namespace

unsigned Color::ToUInt() const
{
    return ToByte(r_) | (ToByte(g_) << 8) | (ToByte(b_) << 16) | (ToByte(a_) << 24);
}

void Color::FromUInt(unsigned color)
{
    r_ = static_cast<float>(color & 0xffu) / 255.0f;
    g_ = static_cast<float>((color >> 8) & 0xffu) / 255.0f;
    b_ = static_cast<float>((color >> 16) & 0xffu) / 255.0f;
    a_ = static_cast<float>((color >> 24) & 0xffu) / 255.0f;
}

void Color::FromHSV(float h, float s, float v, float a)
{
    // Value is the largest component and v - c the smallest: h = 0, s = 0.5, v = 0.8 gives (0.8,
    // 0.4, 0.4).
    float c = v * s;
    float h6 = Mod(h, 1.0f) * 6.0f;
    if (h6 >= 6.0f)
        h6 = 0.0f;
    SetFromHueChroma(*this, h6, c, v - c);
    a_ = a;
}

void Color::FromHSL(float h, float s, float l, float a)
{
    // Chroma can be widest at l = 0.5 and shrinks to 0 at black and white. With l = 0.25 and s = 1
    // it is 0.5, and the base level is 0.
    float c = (1.0f - Kelo::Abs(2.0f * l - 1.0f)) * s;
    float h6 = Mod(h, 1.0f) * 6.0f;
    if (h6 >= 6.0f)
        h6 = 0.0f;
    SetFromHueChroma(*this, h6, c, l - c * 0.5f);
    a_ = a;
}

Vector3 Color::ToHSV() const
{
    float maxC = MaxRGB();
    float delta = maxC - MinRGB();
    // Greys leave here because Hue divides by delta.
    if (delta <= 0.0f)
        return {0.0f, 0.0f, maxC};
    return {Hue(*this, maxC, delta), maxC > 0.0f ? delta / maxC : 0.0f, maxC};
}

Vector3 Color::ToHSL() const
{
    float maxC = MaxRGB();
    float minC = MinRGB();
    float delta = maxC - minC;
    float l = (maxC + minC) * 0.5f;
    if (delta <= 0.0f)
        return {0.0f, 0.0f, l};
    // This is 0 at lightness 0 or 1 and negative for brighter HDR colours: (2, 1, 1) has l = 1.5
    // and gives -1, so saturation is reported as 0.
    float denom = 1.0f - Kelo::Abs(2.0f * l - 1.0f);
    return {Hue(*this, maxC, delta), denom > 0.0f ? delta / denom : 0.0f, l};
}

Color Color::GammaToLinear() const
{
    return {GammaToLinearComponent(r_), GammaToLinearComponent(g_), GammaToLinearComponent(b_), a_};
}

Color Color::LinearToGamma() const
{
    return {LinearToGammaComponent(r_), LinearToGammaComponent(g_), LinearToGammaComponent(b_), a_};
}

std::string Color::ToString() const
{
    return FloatsToString(Data(), 4);
}

} // namespace Kelo
