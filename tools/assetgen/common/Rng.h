#pragma once

#include <cstdint>

namespace Kelo::AssetGen
{

/// Small seeded generator (PCG32) so every asset comes out the same on every run and platform.
class Rng
{
public:
    explicit Rng(uint64_t seed) { Seed(seed); }

    void Seed(uint64_t seed)
    {
        state_ = 0;
        Next();
        state_ += seed;
        Next();
    }

    uint32_t Next()
    {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    /// Uniform in [0, 1).
    float Float() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    /// Uniform in [a, b).
    float Range(float a, float b) { return a + (b - a) * Float(); }
    /// Uniform integer in [0, n); n > 0.
    int Int(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    uint64_t state_{};
};

} // namespace Kelo::AssetGen
