#pragma once

namespace Kelo
{

/// Seed the process-wide generator starts with, so runs repeat unless a caller reseeds.
inline constexpr unsigned DEFAULT_RANDOM_SEED = 1;

/// Restarts the process-wide generator's sequence from seed.
void SetRandomSeed(unsigned seed);
/// The seed last given to SetRandomSeed (DEFAULT_RANDOM_SEED initially).
unsigned GetRandomSeed();

/// Uniform in [0, 1); never 1.
float Random();
/// Uniform in [0, range) (in (range, 0] for a negative range).
float Random(float range);
/// Uniform in [min, max).
float Random(float min, float max);
/// Uniform integer in [0, range); 0 when range <= 0.
int RandomInt(int range);
/// Uniform integer in [min, max); min when max <= min.
int RandomInt(int min, int max);
/// Normal distribution with the given mean and variance.
float RandomNormal(float mean, float variance);
/// Raw 32 random bits from the same sequence.
unsigned RandomBits();

} // namespace Kelo
