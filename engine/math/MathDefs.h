#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Kelo
{

// Some C libraries define M_PI as a macro; ours are typed constants.
#undef M_PI
inline constexpr float M_PI = 3.14159265358979323846f;
inline constexpr float M_HALF_PI = M_PI * 0.5f;
inline constexpr float M_DEGTORAD = M_PI / 180.0f;
inline constexpr float M_DEGTORAD_2 = M_PI / 360.0f;
inline constexpr float M_RADTODEG = 1.0f / M_DEGTORAD;
inline constexpr float M_EPSILON = 0.000001f;
inline constexpr float M_LARGE_EPSILON = 0.00005f;
inline constexpr float M_LARGE_VALUE = 100000000.0f;
inline constexpr float M_INFINITY = std::numeric_limits<float>::infinity();
inline constexpr int M_MIN_INT = std::numeric_limits<int>::min();
inline constexpr int M_MAX_INT = std::numeric_limits<int>::max();
inline constexpr unsigned M_MAX_UNSIGNED = std::numeric_limits<unsigned>::max();

/// Result of a containment test between volumes.
enum Intersection
{
    OUTSIDE = 0,
    INTERSECTS,
    INSIDE
};

/// Fuzzy float comparison with an absolute tolerance.
inline bool Equals(float lhs, float rhs, float eps = M_EPSILON)
{
    return lhs + eps >= rhs && lhs - eps <= rhs;
}

template <class T> inline constexpr T Min(T lhs, T rhs)
{
    return lhs < rhs ? lhs : rhs;
}
template <class T> inline constexpr T Max(T lhs, T rhs)
{
    return lhs > rhs ? lhs : rhs;
}
template <class T> inline constexpr T Abs(T value)
{
    return value >= T(0) ? value : -value;
}
template <class T> inline constexpr T Sign(T value)
{
    return value > T(0) ? T(1) : (value < T(0) ? T(-1) : T(0));
}

template <class T> inline constexpr T Clamp(T value, T min, T max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

template <class T, class U> inline constexpr T Lerp(T lhs, T rhs, U t)
{
    return lhs * (U(1) - t) + rhs * t;
}

/// Inverse of Lerp: where x lies between lhs and rhs (0 when they coincide).
template <class T> inline constexpr T InverseLerp(T lhs, T rhs, T x)
{
    return rhs == lhs ? T(0) : (x - lhs) / (rhs - lhs);
}

/// Hermite interpolation of x between edge0 and edge1, clamped to 0..1.
template <class T> inline T SmoothStep(T edge0, T edge1, T x)
{
    if (edge1 == edge0)
        return x < edge0 ? T(0) : T(1);
    T t = Clamp((x - edge0) / (edge1 - edge0), T(0), T(1));
    return t * t * (T(3) - T(2) * t);
}

inline bool IsNaN(float value)
{
    return std::isnan(value);
}
inline bool IsInf(float value)
{
    return std::isinf(value);
}

// Trigonometry in degrees, as everywhere in the engine's API.
inline float Sin(float degrees)
{
    return std::sin(degrees * M_DEGTORAD);
}
inline float Cos(float degrees)
{
    return std::cos(degrees * M_DEGTORAD);
}
inline float Tan(float degrees)
{
    return std::tan(degrees * M_DEGTORAD);
}
inline float Asin(float x)
{
    return M_RADTODEG * std::asin(Clamp(x, -1.0f, 1.0f));
}
inline float Acos(float x)
{
    return M_RADTODEG * std::acos(Clamp(x, -1.0f, 1.0f));
}
inline float Atan(float x)
{
    return M_RADTODEG * std::atan(x);
}
inline float Atan2(float y, float x)
{
    return M_RADTODEG * std::atan2(y, x);
}

inline float Sqrt(float x)
{
    return std::sqrt(x);
}
inline float Pow(float x, float y)
{
    return std::pow(x, y);
}
inline float Ln(float x)
{
    return std::log(x);
}
inline float Floor(float x)
{
    return std::floor(x);
}
inline float Ceil(float x)
{
    return std::ceil(x);
}
inline float Round(float x)
{
    return std::round(x);
}
inline int FloorToInt(float x)
{
    return static_cast<int>(std::floor(x));
}
inline int CeilToInt(float x)
{
    return static_cast<int>(std::ceil(x));
}
inline int RoundToInt(float x)
{
    return static_cast<int>(std::lround(x));
}
/// Remainder that keeps the sign of the divisor, so angles wrap into [0, y).
inline float Mod(float x, float y)
{
    return x - y * std::floor(x / y);
}

inline constexpr bool IsPowerOfTwo(unsigned value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

/// Smallest power of two >= value; 1 for 0. Values above 2^31 have no answer and give 0.
inline constexpr unsigned NextPowerOfTwo(unsigned value)
{
    if (value <= 1)
        return 1;
    --value;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}

/// Number of bits needed to hold value (0 for 0).
inline unsigned LogBaseTwo(unsigned value)
{
    unsigned ret = 0;
    while (value >>= 1)
        ++ret;
    return ret;
}

inline unsigned FloatToRawIntBits(float value)
{
    unsigned bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float RawIntBitsToFloat(unsigned bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// Combines a value into a running hash (boost-style mix).
inline void CombineHash(unsigned& seed, unsigned value)
{
    seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
}

} // namespace Kelo
