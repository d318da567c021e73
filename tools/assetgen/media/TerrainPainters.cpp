/*
 * Generates the terrain's height field, the weight map that blends its ground layers, the tiling
 * detail textures for those layers, and a water normal map. The weight map is derived from a
 * finished height field, so that one has to be built first. The rest depend only on their
 * arguments.
 */
#include "Painters.h"

#include "../common/Noise.h"

#include <algorithm>
#include <cmath>

namespace Kelo::AssetGen
{

// Sums noise and a central basin in arbitrary units, then rescales the whole field at the end.
// Size must be at least 1, because the minimum and maximum are dereferenced.
HeightField MakeTerrainHeight(int size)
{
    HeightField field{size, size, std::vector<float>(static_cast<std::size_t>(size) * size)};
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = static_cast<float>(x) / s, v = static_cast<float>(y) / s;
            // Broad hills from low octaves, softened ridges for some character, and a basin in the
            // middle that sinks to the lowest ground: the samples start there (a vehicle dropped from
            // a height of 5, a lake under water at 5).
            float hills = Fbm(u * 3.0f, v * 3.0f, 6, 51, 0, 0.45f);
            // Folding the noise with 1 - |n| puts crests where it crosses zero; squaring the
            // result below narrows them.
            float ridge = 1.0f - std::fabs(Fbm(u * 2.0f + 5.3f, v * 2.0f + 1.7f, 4, 52, 0, 0.5f));
            float dx = u - 0.5f, dy = v - 0.5f;
            // The bell is 1 in the centre, about 0.37 at a distance of 0.2, and nearly 0 at the
            // middle of each edge, so the borders keep their height.
            float basin = std::exp(-(dx * dx + dy * dy) * 25.0f);
            float h = 0.32f + 0.28f * hills + 0.18f * ridge * ridge - 0.45f * basin;
            field.values[static_cast<std::size_t>(y) * size + x] = h;
        }
    // Stretch to most of the 8-bit range: the basin's floor at 0, peaks near 0.95.
    auto [lo, hi] = std::minmax_element(field.values.begin(), field.values.end());
    // Both values are copied before the loop because lo and hi point into the data it overwrites.
    // The small floor on the range avoids dividing by zero on a flat field.
    float minH = *lo, range = std::max(1e-6f, *hi - *lo);
    for (float& h : field.values)
        h = 0.95f * (h - minH) / range;
    return field;
}

// Classifies each texel by slope and height into grass, dirt and rock. The terrain may differ in
// size from the canvas, but needs at least 3 samples each way for the neighbour lookups.
Canvas PaintTerrainWeights(const HeightField& terrain, int size)
{
    Canvas canvas(size, size);
    const float step = static_cast<float>(terrain.width) / static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Picks the terrain sample under the texel centre: 256 samples on a 512 canvas give a
            // step of 0.5, so x = 3 reads sample 1. Clamping to 1..width - 2 keeps both neighbours
            // inside the row.
            int tx = std::min(terrain.width - 2, static_cast<int>((static_cast<float>(x) + 0.5f) * step));
            int ty = std::min(terrain.height - 2, static_cast<int>((static_cast<float>(y) + 0.5f) * step));
            tx = std::max(tx, 1);
            ty = std::max(ty, 1);
            float h = terrain.values[static_cast<std::size_t>(ty) * terrain.width + tx];
            // Slope in world terms: 0.5 units of height per step of 1/255, 2 units between samples.
            float gx = (terrain.values[static_cast<std::size_t>(ty) * terrain.width + tx + 1] -
                        terrain.values[static_cast<std::size_t>(ty) * terrain.width + tx - 1]) *
                       127.5f / 4.0f;
            float gy = (terrain.values[static_cast<std::size_t>(ty + 1) * terrain.width + tx] -
                        terrain.values[static_cast<std::size_t>(ty - 1) * terrain.width + tx]) *
                       127.5f / 4.0f;
            float slope = std::sqrt(gx * gx + gy * gy);
            // The same jitter is added to slope and height, so that layer borders wander instead
            // of following exact contour lines.
            float jitter = 0.08f * Fbm(static_cast<float>(x) / 24.0f, static_cast<float>(y) / 24.0f, 3, 53);
            // A height difference of 0.01 between the two neighbours is a slope of about 0.32,
            // just into the rock ramp.
            float rock = SmoothStep(0.28f, 0.5f, slope + jitter);
            // Relies on SmoothStep accepting its edges in descending order, which gives dirt on
            // low ground that fades out as height rises from 0.18 to 0.3.
            float dirt = (1.0f - rock) * SmoothStep(0.3f, 0.18f, h + jitter);
            // Grass takes what rock and dirt leave, so the three weights add up to 1.
            float grass = std::max(0.0f, 1.0f - rock - dirt);
            canvas.At(x, y) = {grass, dirt, rock, 1.0f};
        }
    return canvas;
}

// Layer 1 is grass, 2 is dirt and anything else is rock, the same order as the red, green and blue
// weights.
Canvas PaintTerrainDetail(int which, int size)
{
    Canvas canvas(size, size);
    const float s = static_cast<float>(size);
    // The canvas spans 8 noise units. Wherever the coordinates are scaled, the period is scaled
    // alike (times 4 gives 32, times 1.5 gives 12) so that the texture tiles.
    const int period = 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = static_cast<float>(x) / s * period, v = static_cast<float>(y) / s * period;
            float n = Fbm(u, v, 5, 60 + which, period);
            float fine = Fbm(u * 4.0f, v * 4.0f, 2, 70 + which, period * 4);
            Rgba c;
            if (which == 1)
            {
                // Grass: mottled greens with bright blade speckles.
                c = MixRgba(Hex(0x3f6b22), Hex(0x6a9a34), 0.5f + 0.5f * n);
                float blade = SmoothStep(0.35f, 0.8f, fine);
                c = MixRgba(c, Hex(0x9cc75a), 0.45f * blade);
            }
            else if (which == 2)
            {
                // Dirt with small pebbles.
                c = MixRgba(Hex(0x6b4e33), Hex(0x8d6c4a), 0.5f + 0.5f * n);
                CellSample pebble = CellNoise(u * 3.0f, v * 3.0f, 80, period * 3);
                float p = 1.0f - SmoothStep(0.18f, 0.24f, pebble.f1);
                // Only cells whose id divides by 3 show a pebble, and hashing the id gives each
                // pebble a single shade.
                c = MixRgba(c,
                            MixRgba(Hex(0x8f8579), Hex(0xb0a695), HashToUnit(static_cast<int>(pebble.cellId), 0, 81)),
                            p * (pebble.cellId % 3 == 0 ? 1.0f : 0.0f));
                float light = 0.9f + 0.15f * fine;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
            }
            else
            {
                // Rock: grey strata with cracks.
                float strata = 0.5f + 0.5f * std::sin((v + 0.6f * n) * 6.2831853f * 2.0f);
                c = MixRgba(Hex(0x6e6a66), Hex(0x9a958e), 0.6f * strata + 0.4f * (0.5f + 0.5f * n));
                CellSample crack = CellNoise(u * 1.5f, v * 1.5f, 82, period * 3 / 2);
                // The two nearest distances are almost equal at a cell border, so k drops to 0
                // there and darkens the crack.
                float k = SmoothStep(0.0f, 0.06f, crack.f2 - crack.f1);
                float light = (0.7f + 0.3f * k) * (0.92f + 0.12f * fine);
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
            }
            canvas.At(x, y) = {Saturate(c.r), Saturate(c.g), Saturate(c.b), 1.0f};
        }
    return canvas;
}

Canvas PaintWaterNoise(int size)
{
    HeightField field{size, size, std::vector<float>(static_cast<std::size_t>(size) * size)};
    const float s = static_cast<float>(size);
    const int period = 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = static_cast<float>(x) / s * period, v = static_cast<float>(y) / s * period;
            // Rounded ripples: folded noise reads like small wave crests.
            float n = Fbm(u, v, 5, 90, period, 0.5f);
            field.values[static_cast<std::size_t>(y) * size + x] = 1.0f - std::fabs(n);
        }
    // The normals are taken with wrap-around, which matches the periodic heights and leaves no
    // seam.
    return NormalsFromHeight(field, 3.0f);
}

} // namespace Kelo::AssetGen
