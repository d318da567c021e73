// Spriter animation sets: parsing with its checks, key interpolation per curve and spin, bone
// hierarchies, z-order changes between mainline keys and looping across the end.
#include "twod/SpriterData.h"
#include "twod/SpriterInstance.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <string>

using namespace Kelo::Spriter;

namespace
{
/// One entity "e" with the given animation elements; folder 0 holds files 0 and 1.
std::string Set(const std::string& animations)
{
    return "<spriter_data><folder id=\"0\"><file id=\"0\" name=\"a.png\" width=\"10\" height=\"10\"/>"
           "<file id=\"1\" name=\"b.png\" width=\"10\" height=\"10\"/></folder><entity id=\"0\" name=\"e\">" +
           animations + "</entity></spriter_data>";
}

/// An animation with one sprite object whose x and angle go from the first key to the second.
std::string TwoKeyAnimation(const std::string& keyAttributes, float angleA, float angleB, int lengthMs = 1000,
                            const std::string& extra = "", int secondKeyMs = 1000 / 2)
{
    return "<animation id=\"0\" name=\"move\" length=\"" + std::to_string(lengthMs) + "\"" + extra +
           "><mainline><key id=\"0\"><object_ref id=\"0\" timeline=\"0\" key=\"0\"/></key></mainline>"
           "<timeline id=\"0\" name=\"o\"><key id=\"0\" " +
           keyAttributes + "><object folder=\"0\" file=\"0\" x=\"0\" angle=\"" + std::to_string(angleA) +
           "\"/></key><key id=\"1\" time=\"" + std::to_string(secondKeyMs) +
           "\"><object folder=\"0\" file=\"0\" x=\"100\" angle=\"" + std::to_string(angleB) +
           "\"/></key></timeline></animation>";
}

bool Parse(const std::string& text, SpriterData& data, std::string& error)
{
    pugi::xml_document doc;
    if (!doc.load_string(text.c_str()))
    {
        error = "not XML";
        return false;
    }
    return data.Load(doc.document_element(), &error);
}

/// The first object at a time of the first animation.
ObjectState At(const SpriterData& data, float time, bool looping)
{
    SpriterInstance instance;
    instance.SetAnimation(&data.entities_[0].animations_[0], looping);
    instance.SetTime(time);
    return instance.GetObjects().at(0);
}
} // namespace

TEST(Spriter, EachCurveShapesTheWayBetweenKeys)
{
    struct Case
    {
        const char* attributes;
        float expectedX; // at a quarter of the way
    };
    const Case cases[] = {
        {"", 25.0f},
        {"curve_type=\"linear\"", 25.0f},
        {"curve_type=\"instant\"", 0.0f},
        // 2 (1 - t) t c1 + t^2
        {"curve_type=\"quadratic\" c1=\"0.8\"", 36.25f},
        // 3 (1 - t)^2 t c1 + 3 (1 - t) t^2 c2 + t^3
        {"curve_type=\"cubic\" c1=\"0\" c2=\"1\"", 15.625f},
        {"curve_type=\"cubic\" c1=\"0.5\" c2=\"0.5\"", 29.6875f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SpriterData data;
        std::string error;
        ASSERT_TRUE(Parse(Set(TwoKeyAnimation(c.attributes, 0, 0, 1000, "", 1000)), data, error)) << error;
        EXPECT_NEAR(At(data, 0.25f, false).info_.x_, c.expectedX, 1e-3f);
        // The ends are the keys whatever the curve (instant jumps only when the next key is reached).
        EXPECT_NEAR(At(data, 0.0f, false).info_.x_, 0.0f, 1e-4f);
        EXPECT_NEAR(At(data, 1.0f, false).info_.x_, 100.0f, 1e-4f);
    }
}

TEST(Spriter, SpinPicksTheDirectionOfTheTurn)
{
    struct Case
    {
        const char* attributes;
        float from, to, expectedMid;
    };
    const Case cases[] = {
        {"", 10.0f, 50.0f, 30.0f},              // counter-clockwise by default
        {"spin=\"1\"", 50.0f, 10.0f, 210.0f},   // counter-clockwise the long way round
        {"spin=\"-1\"", 10.0f, 50.0f, -150.0f}, // clockwise the long way round
        {"spin=\"-1\"", 350.0f, 10.0f, 180.0f}, // clockwise from 350 down to 10
        {"spin=\"1\"", 350.0f, 10.0f, 360.0f},  // counter-clockwise across 360
        {"spin=\"0\"", 10.0f, 50.0f, 10.0f},    // no turn
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        SpriterData data;
        std::string error;
        ASSERT_TRUE(Parse(Set(TwoKeyAnimation(c.attributes, c.from, c.to, 1000, "", 1000)), data, error)) << error;
        EXPECT_NEAR(At(data, 0.5f, false).info_.angle_, c.expectedMid, 1e-3f);
    }
}

TEST(Spriter, LoopingAnimationsRunFromTheLastKeyIntoTheFirst)
{
    SpriterData data;
    std::string error;
    // Keys at 0 (x 0) and 500 (x 100) of a 1000 ms animation.
    ASSERT_TRUE(Parse(Set(TwoKeyAnimation("", 0, 0, 1000, "", 500)), data, error)) << error;
    EXPECT_NEAR(At(data, 0.25f, true).info_.x_, 50.0f, 1e-3f);
    // Past the last key a looping animation heads back to the first key's values...
    EXPECT_NEAR(At(data, 0.75f, true).info_.x_, 50.0f, 1e-3f);
    // ...reaches them at the length, and starts over after it.
    EXPECT_NEAR(At(data, 1.0f, true).info_.x_, 0.0f, 1e-3f);
    EXPECT_NEAR(At(data, 1.25f, true).info_.x_, 50.0f, 1e-3f);
    // Clamped, the last key holds to the end and beyond.
    EXPECT_NEAR(At(data, 0.75f, false).info_.x_, 100.0f, 1e-3f);
    EXPECT_NEAR(At(data, 5.0f, false).info_.x_, 100.0f, 1e-3f);

    SpriterInstance instance;
    instance.SetAnimation(&data.entities_[0].animations_[0], false);
    instance.Update(0.6f);
    EXPECT_FALSE(instance.IsFinished());
    instance.Update(0.6f);
    EXPECT_TRUE(instance.IsFinished());
    EXPECT_FLOAT_EQ(instance.GetTime(), 1.0f);
    instance.SetAnimation(&data.entities_[0].animations_[0], true);
    instance.Update(1.0f);
    EXPECT_FLOAT_EQ(instance.GetTime(), 0.0f);
    EXPECT_FALSE(instance.IsFinished());
}

TEST(Spriter, MainlineKeysChangeDrawingOrderAndBonesCarryTheirObjects)
{
    // Two objects on a bone that stands at (10, 0) turned 90 degrees and scaled 2. The second
    // mainline key (at 500 ms) swaps the objects' z indices.
    const std::string animation =
        "<animation id=\"0\" name=\"swap\" length=\"1000\" looping=\"false\"><mainline>"
        "<key id=\"0\"><bone_ref id=\"0\" timeline=\"0\" key=\"0\"/>"
        "<object_ref id=\"0\" parent=\"0\" timeline=\"1\" key=\"0\" z_index=\"0\"/>"
        "<object_ref id=\"1\" parent=\"0\" timeline=\"2\" key=\"0\" z_index=\"1\"/></key>"
        "<key id=\"1\" time=\"500\"><bone_ref id=\"0\" timeline=\"0\" key=\"0\"/>"
        "<object_ref id=\"0\" parent=\"0\" timeline=\"1\" key=\"0\" z_index=\"1\"/>"
        "<object_ref id=\"1\" parent=\"0\" timeline=\"2\" key=\"0\" z_index=\"0\"/></key></mainline>"
        "<timeline id=\"0\" name=\"bone\" object_type=\"bone\"><key id=\"0\">"
        "<bone x=\"10\" y=\"0\" angle=\"90\" scale_x=\"2\" scale_y=\"2\" a=\"0.5\"/></key></timeline>"
        "<timeline id=\"1\" name=\"a\"><key id=\"0\"><object folder=\"0\" file=\"0\" x=\"10\" y=\"0\" angle=\"15\"/>"
        "</key></timeline>"
        "<timeline id=\"2\" name=\"b\"><key id=\"0\"><object folder=\"0\" file=\"1\" x=\"0\" y=\"5\"/></key>"
        "</timeline></animation>";
    SpriterData data;
    std::string error;
    ASSERT_TRUE(Parse(Set(animation), data, error)) << error;
    SpriterInstance instance;
    instance.SetAnimation(&data.entities_[0].animations_[0], false);

    instance.SetTime(0.25f);
    ASSERT_EQ(instance.GetObjects().size(), 2u);
    EXPECT_EQ(instance.GetObjects()[0].file_, 0);
    EXPECT_EQ(instance.GetObjects()[1].file_, 1);
    const ObjectState& a = instance.GetObjects()[0];
    // (10, 0) scaled by 2 and turned 90 degrees, from the bone at (10, 0).
    EXPECT_NEAR(a.info_.x_, 10.0f, 1e-4f);
    EXPECT_NEAR(a.info_.y_, 20.0f, 1e-4f);
    EXPECT_NEAR(a.info_.angle_, 105.0f, 1e-4f);
    EXPECT_NEAR(a.info_.scaleX_, 2.0f, 1e-4f);
    EXPECT_NEAR(a.info_.alpha_, 0.5f, 1e-4f);
    const ObjectState& b = instance.GetObjects()[1];
    EXPECT_NEAR(b.info_.x_, 0.0f, 1e-4f);
    EXPECT_NEAR(b.info_.y_, 0.0f, 1e-4f);

    instance.SetTime(0.5f);
    ASSERT_EQ(instance.GetObjects().size(), 2u);
    EXPECT_EQ(instance.GetObjects()[0].file_, 1);
    EXPECT_EQ(instance.GetObjects()[1].file_, 0);
}

TEST(Spriter, MalformedSetsAreRefusedWithAReason)
{
    const std::string object = "<object folder=\"0\" file=\"0\"/>";
    struct Case
    {
        std::string text;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"<other/>", "spriter_data"},
        {"<spriter_data/>", "no entity"},
        {Set("<animation name=\"x\" length=\"100\"><mainline/><timeline id=\"0\"><key id=\"0\">" + object +
             "</key></timeline></animation>"),
         "no mainline keys"},
        {Set("<animation name=\"x\" length=\"100\"><mainline><key id=\"0\"><object_ref id=\"0\" timeline=\"3\" "
             "key=\"0\"/></key></mainline><timeline id=\"0\"><key id=\"0\">" +
             object + "</key></timeline></animation>"),
         "missing timeline"},
        {Set("<animation name=\"x\" length=\"100\"><mainline><key id=\"0\"><object_ref id=\"0\" timeline=\"0\" "
             "key=\"7\"/></key></mainline><timeline id=\"0\"><key id=\"0\">" +
             object + "</key></timeline></animation>"),
         "missing timeline key"},
        // A bone may only hang from a bone listed before it (no loops).
        {Set("<animation name=\"x\" length=\"100\"><mainline><key id=\"0\"><bone_ref id=\"0\" parent=\"0\" "
             "timeline=\"0\" key=\"0\"/></key></mainline><timeline id=\"0\" object_type=\"bone\"><key id=\"0\">"
             "<bone/></key></timeline></animation>"),
         "not an earlier bone"},
        {Set("<animation name=\"x\" length=\"100\"><mainline><key id=\"0\"/></mainline><timeline id=\"0\">"
             "<key id=\"0\" time=\"50\">" +
             object + "</key><key id=\"1\" time=\"10\">" + object + "</key></timeline></animation>"),
         "out of order"},
        {Set("<animation name=\"x\" length=\"100\"><mainline><key id=\"0\"/></mainline><timeline id=\"0\">"
             "<key id=\"0\" time=\"500\">" +
             object + "</key></timeline></animation>"),
         "outside the animation"},
        {Set("<animation name=\"x\" length=\"100\"><mainline><key id=\"0\"/></mainline><timeline id=\"0\">"
             "<key id=\"0\" curve_type=\"bouncy\">" +
             object + "</key></timeline></animation>"),
         "unknown curve_type"},
        {"<spriter_data><folder id=\"0\"><file id=\"0\" name=\"../../secret.png\"/></folder><entity/></spriter_data>",
         "leaves the set's folder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        SpriterData data;
        std::string error;
        EXPECT_FALSE(Parse(c.text, data, error));
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}
