/*
 * Checks colour packing, conversion to and from HSV and HSL, and arithmetic against fixed tables.
 * Conversions are also run in both directions, so an error in either half shows up. Results that
 * involve rounding are compared with a tolerance through EXPECT_NEAR_EQ.
 */
#include "MathTestUtils.h"

#include "math/Color.h"

using namespace Kelo;

TEST(Color, PacksRGBA8WithRedInLowestByte)
{
    struct Case
    {
        Color c;
        unsigned packed;
    };
    // Red sits in the lowest byte and alpha in the highest. For (1, 0.5, 0, 0.5), 0.5 * 255 =
    // 127.5 rounds up to 0x80, giving 0x800080ff.
    const Case cases[] = {
        {Color::RED, 0xff0000ffu},
        {Color::GREEN, 0xff00ff00u},
        {Color::BLUE, 0xffff0000u},
        {Color::TRANSPARENT_BLACK, 0x00000000u},
        {Color(1.0f, 0.5f, 0.0f, 0.5f), 0x800080ffu},
        {Color(2.0f, -1.0f, 0.0f, 1.0f), 0xff0000ffu}, // out-of-range components clamp
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.c.ToUInt(), c.packed) << c.c.ToString();
    for (unsigned v : {0x12345678u, 0xff0000ffu, 0x80808080u, 0x00ff00ffu})
    {
        Color c;
        c.FromUInt(v);
        EXPECT_EQ(c.ToUInt(), v);
    }
    EXPECT_NEAR_EQ(Color::FromUIntRGBA(0xff0000ffu), Color::RED, 1e-6f);
}

TEST(Color, HsvAndHslConversions)
{
    struct Case
    {
        Color rgb;
        Vector3 hsv;
    };
    // Hue is a fraction of a full turn, so yellow at 60 degrees is 1/6. Greys have no hue, and the
    // conversion gives 0 for both hue and saturation.
    const Case cases[] = {
        {Color::RED, {0, 1, 1}},
        {Color::YELLOW, {1.0f / 6.0f, 1, 1}},
        {Color::GREEN, {1.0f / 3.0f, 1, 1}},
        {Color::CYAN, {0.5f, 1, 1}},
        {Color::BLUE, {2.0f / 3.0f, 1, 1}},
        {Color::MAGENTA, {5.0f / 6.0f, 1, 1}},
        {Color(0.5f, 0.25f, 0.25f), {0, 0.5f, 0.5f}},
        {Color::GRAY, {0, 0, 0.5f}},
        {Color::BLACK, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR_EQ(c.rgb.ToHSV(), c.hsv, 1e-5f) << c.rgb.ToString();
        Color back;
        back.FromHSV(c.hsv.x_, c.hsv.y_, c.hsv.z_);
        EXPECT_NEAR_EQ(back, c.rgb, 1e-5f);
        Vector3 hsl = c.rgb.ToHSL();
        Color fromHsl;
        fromHsl.FromHSL(hsl.x_, hsl.y_, hsl.z_);
        EXPECT_NEAR_EQ(fromHsl, c.rgb, 1e-5f);
    }
    Color c;
    // Lightness 0.75 at full saturation gives a spread of 1 - |2 * 0.75 - 1| = 0.5, so the
    // channels run from 0.5 to 1. The fourth argument is alpha.
    c.FromHSL(0.0f, 1.0f, 0.75f, 0.5f);
    EXPECT_NEAR_EQ(c, Color(1.0f, 0.5f, 0.5f, 0.5f), 1e-6f);
    c.FromHSV(1.5f, 1.0f, 1.0f); // hue wraps
    EXPECT_NEAR_EQ(c, Color::CYAN, 1e-6f);
}

TEST(Color, ArithmeticAndHelpers)
{
    EXPECT_NEAR_EQ(Color::BLACK.Lerp(Color::WHITE, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f), 1e-6f);
    EXPECT_NEAR(Color::WHITE.Luma(), 1.0f, 1e-5f);
    EXPECT_GT(Color::GREEN.Luma(), Color::RED.Luma());
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f, 0.4f).ToVector4(), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).ToVector3(), Vector3(0.1f, 0.2f, 0.3f));
    // Scaling includes alpha, which drops from 1 to 0.5 as well.
    EXPECT_EQ(Color::RED * 0.5f, Color(0.5f, 0, 0, 0.5f));
    EXPECT_NEAR_EQ(Color(0.5f, 0.2f, 0.9f).GammaToLinear().LinearToGamma(), Color(0.5f, 0.2f, 0.9f), 1e-5f);
    EXPECT_EQ(Color(1.0f, 0.5f, 0.25f, 1.0f).ToString(), "1 0.5 0.25 1");
    EXPECT_EQ(Color(), Color::WHITE);
}
