#pragma once

#include <cstdint>

namespace Kelo::AssetGen
{

/// Hash of integer lattice coordinates mixed with a seed, as a float in [0, 1).
float HashToUnit(int x, int y, uint32_t seed);
float HashToUnit(int x, int y, int z, uint32_t seed);

/// Gradient noise in about [-1, 1]. A period > 0 wraps the lattice so the noise tiles every
/// `period` units on both axes (used for textures that repeat across a surface).
float GradientNoise(float x, float y, uint32_t seed, int period = 0);
float GradientNoise3(float x, float y, float z, uint32_t seed);

/// Fractal sum of octaves, normalised to about [-1, 1]. With a period, each octave doubles it,
/// so the sum still tiles with the base period.
float Fbm(float x, float y, int octaves, uint32_t seed, int period = 0, float gain = 0.5f);
float Fbm3(float x, float y, float z, int octaves, uint32_t seed, float gain = 0.5f);

/// Cellular noise: distances to the nearest and second nearest feature point (in cell units),
/// and the id of the nearest cell. Tiles with a period > 0.
struct CellSample
{
    float f1;
    float f2;
    uint32_t cellId;
};
CellSample CellNoise(float x, float y, uint32_t seed, int period = 0);

} // namespace Kelo::AssetGen
