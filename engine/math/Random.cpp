#include "math/Random.h"

#include "math/MathDefs.h"

#include <cmath>
#include <cstdint>
#include <mutex>

namespace Kelo
{

namespace
{

// PCG32 (O'Neill): 64-bit LCG state with a permuted 32-bit output; small, fast and well tested.
class Pcg32
{
public:
    explicit Pcg32(unsigned seed) { Seed(seed); }

    void Seed(unsigned seed)
    {
        state_ = 0;
        Next();
        state_ += seed;
        Next();
    }

    uint32_t Next()
    {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + INCREMENT;
        uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
    }

private:
    static constexpr uint64_t INCREMENT = 1442695040888963407ULL;
    uint64_t state_{};
};

struct Generator
{
    std::mutex mutex;
    unsigned seed{DEFAULT_RANDOM_SEED};
    Pcg32 pcg{DEFAULT_RANDOM_SEED};
};

Generator& GetGenerator()
{
    static Generator generator;
    return generator;
}

uint32_t NextBits()
{
    Generator& g = GetGenerator();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.pcg.Next();
}

} // namespace

void SetRandomSeed(unsigned seed)
{
    Generator& g = GetGenerator();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.seed = seed;
    g.pcg.Seed(seed);
}

unsigned GetRandomSeed()
{
    Generator& g = GetGenerator();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.seed;
}

unsigned RandomBits()
{
    return NextBits();
}

float Random()
{
    // 24 bits fill a float mantissa exactly, so the largest result is 1 - 2^-24, never 1.
    return static_cast<float>(NextBits() >> 8) * (1.0f / 16777216.0f);
}

float Random(float range)
{
    return Random() * range;
}

float Random(float min, float max)
{
    float ret = min + Random() * (max - min);
    // The addition can round up onto max when max - min is tiny relative to min.
    if (max > min && ret >= max)
        ret = std::nextafter(max, min);
    return ret;
}

int RandomInt(int range)
{
    if (range <= 0)
        return 0;
    // Multiply-shift maps 32 bits onto [0, range) without the modulo's low-bit weakness.
    return static_cast<int>((static_cast<uint64_t>(NextBits()) * static_cast<uint64_t>(range)) >> 32);
}

int RandomInt(int min, int max)
{
    if (max <= min)
        return min;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    uint64_t offset = (static_cast<uint64_t>(NextBits()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(offset));
}

float RandomNormal(float mean, float variance)
{
    // Box-Muller; 1 - Random() lies in (0, 1], keeping the logarithm finite.
    float u1 = 1.0f - Random();
    float u2 = Random();
    float z = std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * M_PI * u2);
    return mean + z * std::sqrt(Max(variance, 0.0f));
}

} // namespace Kelo
