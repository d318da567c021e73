/*
 * Checks scalar maths helpers and the conversion between numbers and text. Most cases sit at the
 * edges: powers of two next to the 32-bit limit, angles from slightly invalid cosines, and text
 * that is short or malformed. The parsers return how many numbers they stored, and output arrays
 * are prefilled so that untouched elements can be recognised.
 */
#include "math/MathDefs.h"
#include "math/MathString.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kelo;

TEST(MathDefs, PowerOfTwo)
{
    struct Case
    {
        unsigned in, next;
        bool pow2;
    };
    // Zero is not a power of two, and its next one is 1. Above 0x80000000 the next power would be
    // 2^32, which does not fit in 32 bits, so the result is 0.
    const Case cases[] = {{0, 1, false},          {1, 1, true},        {2, 2, true},
                          {3, 4, false},          {5, 8, false},       {64, 64, true},
                          {65, 128, false},       {1000, 1024, false}, {0x80000000u, 0x80000000u, true},
                          {0x80000001u, 0, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(NextPowerOfTwo(c.in), c.next) << c.in;
        EXPECT_EQ(IsPowerOfTwo(c.in), c.pow2) << c.in;
    }
}

TEST(MathDefs, TrigonometryIsInDegrees)
{
    EXPECT_NEAR(Sin(90.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Cos(180.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(Tan(45.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Asin(0.5f), 30.0f, 1e-4f);
    EXPECT_NEAR(Acos(0.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(Atan(1.0f), 45.0f, 1e-4f);
    EXPECT_NEAR(Atan2(1.0f, -1.0f), 135.0f, 1e-4f);
    // Slightly out-of-range input from rounding must not give NaN.
    EXPECT_NEAR(Acos(1.0000001f), 0.0f, 1e-6f);
    EXPECT_NEAR(Asin(-1.0000001f), -90.0f, 1e-4f);
}

TEST(MathDefs, ScalarHelpers)
{
    EXPECT_TRUE(Equals(1.0f, 1.0f + M_EPSILON * 0.5f));
    EXPECT_FALSE(Equals(1.0f, 1.001f));
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(Clamp(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_EQ(Sign(-3.0f), -1.0f);
    EXPECT_EQ(Sign(0.0f), 0.0f);
    EXPECT_EQ(SmoothStep(0.0f, 1.0f, -1.0f), 0.0f);
    EXPECT_EQ(SmoothStep(0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(SmoothStep(0.0f, 1.0f, 0.5f), 0.5f);
    // The position is t = 0.5 / 2 = 0.25, and t * t * (3 - 2 * t) = 0.0625 * 2.5 = 0.15625.
    EXPECT_FLOAT_EQ(SmoothStep(0.0f, 2.0f, 0.5f), 0.15625f);
    EXPECT_EQ(FloatToRawIntBits(1.0f), 0x3f800000u);
    // The result takes the sign of the divisor, whereas std::fmod would return -30.
    EXPECT_FLOAT_EQ(Mod(-30.0f, 360.0f), 330.0f);
}

TEST(MathString, FloatsRoundTripExactly)
{
    const float values[] = {0.0f, 1.0f, -2.5f, 0.1f, 1e-8f, 123456.7f, 3.4e38f, -0.3333333f};
    for (float v : values)
    {
        // A start value that is not among the samples, so a parse that stored nothing cannot pass.
        float back = -99.0f;
        ASSERT_EQ(ParseFloats(FloatToString(v), &back, 1), 1u) << FloatToString(v);
        EXPECT_EQ(back, v) << FloatToString(v);
    }
    EXPECT_EQ(FloatToString(1.0f), "1");
    EXPECT_EQ(FloatToString(0.25f), "0.25");
}

TEST(MathString, ParseAcceptsSeparatorsAndStopsAtJunk)
{
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseFloats("  1,+2.5  -3e1\t", out, 4), 3u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.5f);
    EXPECT_EQ(out[2], -30.0f);
    EXPECT_EQ(out[3], 9.0f); // Missing values stay untouched.

    float junk[3] = {7, 7, 7};
    // Parsing ends at the first word that is not a number, so the 3 after it is not picked up.
    EXPECT_EQ(ParseFloats("1 abc 3", junk, 3), 1u);
    EXPECT_EQ(junk[1], 7.0f);

    int ints[3] = {};
    EXPECT_EQ(ParseInts("10 -20 +30", ints, 3), 3u);
    EXPECT_EQ(ints[2], 30);
    EXPECT_EQ(ParseInts("", ints, 3), 0u);
}
