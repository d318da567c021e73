/*
 * Computes repeatable noise from coordinates and a seed alone, with no generator state, so equal
 * arguments give equal values in whatever order they are asked for. Integer lattice points are
 * hashed, the hash picks a gradient or places a feature point, and the fractal sums add octaves of
 * the gradient noise. Tiling comes from wrapping lattice coordinates before they are hashed, while
 * distances are still measured from the unwrapped ones.
 */
#include "Noise.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

uint32_t Mix(uint32_t h)
{
    // Each step is reversible (xor with a right shift, multiply by an odd number), so two
    // different inputs never give the same output. Zero stays zero.
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

uint32_t Hash2(int x, int y, uint32_t seed)
{
    // y goes through an extra mix before x joins it, so (x, y) and (y, x) do not simply share a
    // hash. The casts take negative coordinates modulo 2^32, which is well defined.
    return Mix(static_cast<uint32_t>(x) * 0x8da6b343U ^ Mix(static_cast<uint32_t>(y) * 0xd8163841U ^ seed));
}

uint32_t Hash3(int x, int y, int z, uint32_t seed)
{
    return Mix(Hash2(x, y, seed) ^ (static_cast<uint32_t>(z) * 0xcb1ab31fU));
}

int Wrap(int v, int period)
{
    if (period <= 0)
        return v;
    // The remainder keeps the sign of v: with period 4, v = -1 gives m = -1, and adding 4 gives 3,
    // the last lattice point of the tile.
    int m = v % period;
    return m < 0 ? m + period : m;
}

float Fade(float t)
{
    // Has zero slope and zero curvature at 0 and 1, so neighbouring cells join without a visible
    // crease.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

float Grad2(uint32_t h, float dx, float dy)
{
    // Eight directions around the circle are enough for texture noise.
    static const float gx[8] = {1.0f, -1.0f, 0.0f, 0.0f, 0.7071f, -0.7071f, 0.7071f, -0.7071f};
    static const float gy[8] = {0.0f, 0.0f, 1.0f, -1.0f, 0.7071f, 0.7071f, -0.7071f, -0.7071f};
    // The low three bits pick the direction. Diagonals use 0.7071 so that all eight have about
    // unit length.
    return gx[h & 7] * dx + gy[h & 7] * dy;
}

float Grad3(uint32_t h, float dx, float dy, float dz)
{
    // The twelve directions point at the edge midpoints of a cube: one component is zero and the
    // other two are 1 or -1.
    switch (h % 12)
    {
    case 0:
        return dx + dy;
    case 1:
        return -dx + dy;
    case 2:
        return dx - dy;
    case 3:
        return -dx - dy;
    case 4:
        return dx + dz;
    case 5:
        return -dx + dz;
    case 6:
        return dx - dz;
    case 7:
        return -dx - dz;
    case 8:
        return dy + dz;
    case 9:
        return -dy + dz;
    case 10:
        return dy - dz;
    default:
        return -dy - dz;
    }
}

} // namespace

float HashToUnit(int x, int y, uint32_t seed)
{
    // A float holds 24 significant bits exactly, so the top 24 bits over 2^24 stay below 1;
    // converting all 32 bits could round up to 1.0.
    return static_cast<float>(Hash2(x, y, seed) >> 8) / 16777216.0f;
}

float HashToUnit(int x, int y, int z, uint32_t seed)
{
    return static_cast<float>(Hash3(x, y, z, seed) >> 8) / 16777216.0f;
}

float GradientNoise(float x, float y, uint32_t seed, int period)
{
    // Floor is needed for negative input: -0.3 gives cell -1 and fraction 0.7, where a plain cast
    // would give cell 0 and a negative fraction.
    int x0 = static_cast<int>(std::floor(x));
    int y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0);
    float fy = y - static_cast<float>(y0);
    int xa = Wrap(x0, period), xb = Wrap(x0 + 1, period);
    int ya = Wrap(y0, period), yb = Wrap(y0 + 1, period);
    float n00 = Grad2(Hash2(xa, ya, seed), fx, fy);
    float n10 = Grad2(Hash2(xb, ya, seed), fx - 1.0f, fy);
    float n01 = Grad2(Hash2(xa, yb, seed), fx, fy - 1.0f);
    float n11 = Grad2(Hash2(xb, yb, seed), fx - 1.0f, fy - 1.0f);
    float u = Fade(fx), v = Fade(fy);
    // At a cell centre a diagonal unit gradient contributes at most 0.7071, so this factor
    // stretches the result to about 1.
    return 1.4142f * Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v);
}

float GradientNoise3(float x, float y, float z, uint32_t seed)
{
    int x0 = static_cast<int>(std::floor(x));
    int y0 = static_cast<int>(std::floor(y));
    int z0 = static_cast<int>(std::floor(z));
    float fx = x - static_cast<float>(x0);
    float fy = y - static_cast<float>(y0);
    float fz = z - static_cast<float>(z0);
    float u = Fade(fx), v = Fade(fy), w = Fade(fz);
    float c[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                c[k][j][i] = Grad3(Hash3(x0 + i, y0 + j, z0 + k, seed), fx - static_cast<float>(i),
                                   fy - static_cast<float>(j), fz - static_cast<float>(k));
    // The corner array is indexed z, y, x: blend along x first, then y, and finally between the
    // two z layers.
    float a = Lerp(Lerp(c[0][0][0], c[0][0][1], u), Lerp(c[0][1][0], c[0][1][1], u), v);
    float b = Lerp(Lerp(c[1][0][0], c[1][0][1], u), Lerp(c[1][1][0], c[1][1][1], u), v);
    return Lerp(a, b, w);
}

float Fbm(float x, float y, int octaves, uint32_t seed, int period, float gain)
{
    float sum = 0.0f, amp = 1.0f, norm = 0.0f, freq = 1.0f;
    for (int i = 0; i < octaves; ++i)
    {
        // Frequency doubles per octave, so the period must too: a base of 4 gives 4, 8, 16 lattice
        // cells, each covering the same 4 input units.
        int p = period > 0 ? period << i : 0;
        sum += amp * GradientNoise(x * freq, y * freq, seed + static_cast<uint32_t>(i) * 1013U, p);
        norm += amp;
        amp *= gain;
        freq *= 2.0f;
    }
    // Dividing by the summed weights keeps the range the same for any octave count; three octaves
    // at gain 0.5 divide by 1.75. At least one octave is needed for a nonzero divisor.
    return sum / norm;
}

float Fbm3(float x, float y, float z, int octaves, uint32_t seed, float gain)
{
    float sum = 0.0f, amp = 1.0f, norm = 0.0f, freq = 1.0f;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amp * GradientNoise3(x * freq, y * freq, z * freq, seed + static_cast<uint32_t>(i) * 1013U);
        norm += amp;
        amp *= gain;
        freq *= 2.0f;
    }
    return sum / norm;
}

CellSample CellNoise(float x, float y, uint32_t seed, int period)
{
    int cx = static_cast<int>(std::floor(x));
    int cy = static_cast<int>(std::floor(y));
    CellSample result{1e9f, 1e9f, 0};
    for (int j = -1; j <= 1; ++j)
    {
        for (int i = -1; i <= 1; ++i)
        {
            int gx = cx + i, gy = cy + j;
            // The hash uses the wrapped cell but the point is placed in the unwrapped one, so
            // across a tile border the repeated point keeps its id and lies at its true distance.
            uint32_t h = Hash2(Wrap(gx, period), Wrap(gy, period), seed);
            // The low 16 bits give the x offset and the high 16 bits the y offset, both in [0, 1),
            // so a point stays inside its own cell.
            float px = static_cast<float>(gx) + static_cast<float>(h & 0xffff) / 65536.0f;
            float py = static_cast<float>(gy) + static_cast<float>(h >> 16) / 65536.0f;
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < result.f1)
            {
                // The former nearest distance must move to second place before it is overwritten,
                // or f1 and f2 would end up equal.
                result.f2 = result.f1;
                result.f1 = d;
                result.cellId = h;
            }
            else if (d < result.f2)
                result.f2 = d;
        }
    }
    return result;
}

} // namespace Kelo::AssetGen
