/*
 * Checks the ranges, repeatability and distribution of the random functions. They share one global
 * generator state, so a test calls SetRandomSeed before it depends on particular draws, which also
 * keeps its statistics the same on each run.
 */
#include "math/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace Kelo;

namespace
{

constexpr int DRAWS = 100000;

// Reseeds the global generator before drawing, so the result depends on the seed and count alone
// and not on earlier tests.
std::vector<float> Sequence(unsigned seed, int count)
{
    SetRandomSeed(seed);
    std::vector<float> ret;
    for (int i = 0; i < count; ++i)
        ret.push_back(Random());
    return ret;
}

} // namespace

TEST(Random, RangesHold)
{
    SetRandomSeed(12345);
    double sum = 0.0;
    int intCounts[7] = {};
    for (int i = 0; i < DRAWS; ++i)
    {
        float r = Random();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        sum += r;
        float x = Random(10.0f);
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 10.0f);
        float ab = Random(-45.0f, 45.0f);
        ASSERT_GE(ab, -45.0f);
        ASSERT_LT(ab, 45.0f);
        int n = RandomInt(7);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 7);
        ++intCounts[n];
        int m = RandomInt(-3, 3);
        ASSERT_GE(m, -3);
        ASSERT_LT(m, 3);
        // A range far narrower than its magnitude must still exclude the top.
        float tight = Random(1000.0f, 1000.0001f);
        // Floats near 1000 are about 0.00006 apart, so this range holds just two values below its
        // top. Scaling and adding can easily round up onto the excluded bound.
        ASSERT_GE(tight, 1000.0f);
        ASSERT_LT(tight, 1000.0001f);
    }
    // Uniform enough: mean near 1/2 and every integer drawn about equally often.
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.01);
    // In integer division 100000 / 7 is 14285 and the tolerance is 1428, about a tenth.
    for (int count : intCounts)
        EXPECT_NEAR(count, DRAWS / 7, DRAWS / 70);
}

TEST(Random, DegenerateRanges)
{
    // An empty or negative range has nothing to draw, so the start of the range is returned.
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomInt(-5), 0);
    EXPECT_EQ(RandomInt(4, 4), 4);
    EXPECT_EQ(RandomInt(1), 0);
    EXPECT_EQ(Random(2.0f, 2.0f), 2.0f);
    // The full int span does not overflow.
    for (int i = 0; i < 100; ++i)
    {
        // The span is 2^32 - 1, which does not fit in an int.
        int v = RandomInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        EXPECT_LT(v, std::numeric_limits<int>::max());
    }
}

TEST(Random, SameSeedRepeatsDifferentSeedsDiffer)
{
    std::vector<float> a = Sequence(7, 100);
    EXPECT_EQ(GetRandomSeed(), 7u);
    std::vector<float> b = Sequence(7, 100);
    std::vector<float> c = Sequence(8, 100);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Seed 0 must give a sequence of its own and not fall back to the default one.
    EXPECT_NE(Sequence(DEFAULT_RANDOM_SEED, 100), Sequence(0, 100));
    // Integers follow the same sequence too.
    SetRandomSeed(99);
    std::vector<int> i1;
    for (int i = 0; i < 50; ++i)
        i1.push_back(RandomInt(1000));
    SetRandomSeed(99);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(RandomInt(1000), i1[i]);
    // Not stuck on a few values.
    std::set<float> distinct(a.begin(), a.end());
    EXPECT_GT(distinct.size(), 95u);
}

TEST(Random, NormalDistribution)
{
    SetRandomSeed(3);
    double sum = 0.0, sumSq = 0.0;
    for (int i = 0; i < DRAWS; ++i)
    {
        float v = RandomNormal(5.0f, 4.0f);
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
        // Widened before multiplying, so the square is not rounded to float.
        sumSq += static_cast<double>(v) * v;
    }
    double mean = sum / DRAWS;
    EXPECT_NEAR(mean, 5.0, 0.05);
    // The second argument is the variance, not the standard deviation: the mean of the squares
    // minus the squared mean must be near 4.
    EXPECT_NEAR(sumSq / DRAWS - mean * mean, 4.0, 0.1);
}
