// Light and material animation: key-frame animations of a light's colour, its node's position, a
// UI text and a material's shader parameter.
#include "harness/TestHarness.h"

#include "render/Light.h"
#include "render/Material.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "samples/render/LightAnimation.h"
#include "samples/render/MaterialAnimation.h"
#include "scene/Scene.h"
#include "ui/Text.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{

// A quarter second is exact in binary, so key frames are met exactly.
constexpr float DT = 0.25f;

struct LightState
{
    float time;
    Color color;
    const char* text;
};

TEST(LightAnimation, ColourTextAndPositionFollowTheirKeyFrames)
{
    TestHarness h(DT);
    auto* app = h.Start<LightAnimation>();
    ASSERT_TRUE(app);
    Node* lightNode = app->scene_->GetChild("DirectionalLight");
    ASSERT_TRUE(lightNode);
    auto* light = lightNode->GetComponent<Light>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->GetLightType(), LIGHT_POINT);
    EXPECT_FLOAT_EQ(light->GetRange(), 10.0f);
    auto* text = static_cast<Text*>(app->GetSubsystem<UI>()->GetRoot()->GetChild("animatingText"));
    ASSERT_TRUE(text);
    const Text* instructions = static_cast<Text*>(app->GetSubsystem<UI>()->GetRoot()->GetChild("InstructionText"));
    ASSERT_TRUE(instructions);
    EXPECT_EQ(text->GetPosition().y_, instructions->GetPosition().y_ + 20) << "one row below the instructions";

    // Colours blend between their keys, while the text jumps at its key: at 1.5 s the colour is
    // halfway from red to yellow but the text is still RED. The loop lasts 4 s, so 4.5 s gives the
    // same as 0.5 s.
    const LightState states[] = {
        {0.5f, Color(1.0f, 0.5f, 0.5f), "WHITE"}, // halfway to red: pink
        {1.0f, Color::RED, "RED"},
        {1.5f, Color(1.0f, 0.5f, 0.0f), "RED"},
        {2.0f, Color::YELLOW, "YELLOW"},
        {3.0f, Color::GREEN, "GREEN"},
        {3.75f, Color(0.75f, 1.0f, 0.75f), "GREEN"},
        {4.5f, Color(1.0f, 0.5f, 0.5f), "WHITE"}, // the loop starts again
    };
    float time = 0.0f;
    for (const LightState& state : states)
    {
        // Steps only the time since the last state; adding 0.5 rounds to the nearest whole frame
        // before the cast cuts. From 3.75 to 4.5 that is 0.75 / 0.25 + 0.5 = 3.5, so 3 frames.
        h.Step((unsigned)((state.time - time) / DT + 0.5f));
        time = state.time;
        SCOPED_TRACE(state.time);
        const Color c = light->GetColor();
        EXPECT_NEAR(c.r_, state.color.r_, 1e-4f);
        EXPECT_NEAR(c.g_, state.color.g_, 1e-4f);
        EXPECT_NEAR(c.b_, state.color.b_, 1e-4f);
        EXPECT_EQ(text->GetText(), state.text);
    }
}

TEST(LightAnimation, LightPassesTheCornersOfTheSquareAtWholeSeconds)
{
    TestHarness h(DT);
    auto* app = h.Start<LightAnimation>();
    ASSERT_TRUE(app);
    Node* lightNode = app->scene_->GetChild("DirectionalLight");
    // Where the light is after 1, 2, 3 and 4 seconds; the last corner is also where the loop
    // starts.
    const Vector3 corners[] = {Vector3(30.0f, 5.0f, -30.0f), Vector3(30.0f, 5.0f, 30.0f), Vector3(-30.0f, 5.0f, 30.0f),
                               Vector3(-30.0f, 5.0f, -30.0f)};
    float lowest = M_INFINITY;
    float highest = -M_INFINITY;
    for (unsigned second = 0; second < 4; ++second)
    {
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            h.Step(1);
            const Vector3 p = lightNode->GetPosition();
            lowest = Min(lowest, p.y_);
            highest = Max(highest, p.y_);
            // The second quarter ends half a second in, midway between two corners. For second 1
            // the middle is (30, 5, 0), length about 30.4, so the light has to be more than about
            // 27.4 from the origin.
            if (quarter == 1)
            {
                // Between corners the spline bulges out of the square's side a little, never cutting in.
                const Vector3 a = second ? corners[second - 1] : corners[3];
                const Vector3 b = corners[second];
                const Vector3 middle = (a + b) * 0.5f;
                EXPECT_GT(p.Length(), 0.9f * middle.Length()) << second;
            }
        }
        EXPECT_TRUE(lightNode->GetPosition().Equals(corners[second])) << lightNode->GetPosition().ToString();
    }
    // Equal extremes mean the height stayed at 5 in every sample, with no overshoot from the
    // spline.
    EXPECT_FLOAT_EQ(lowest, 5.0f);
    EXPECT_FLOAT_EQ(highest, 5.0f);
}

TEST(LightAnimation, AnimationsRunWhileTheConsoleHasFocus)
{
    TestHarness h(DT);
    auto* app = h.Start<LightAnimation>();
    ASSERT_TRUE(app);
    h.Script("0 key F1\n1 keydown W\n");
    // Four frames make one second: the light reaches its first corner, while the W key leaves the
    // camera where it was because the console has the focus.
    h.Step(4);
    ASSERT_TRUE(app->IsUIFocused());
    EXPECT_TRUE(app->cameraNode->GetPosition().Equals(Vector3(0.0f, 5.0f, 0.0f)));
    EXPECT_TRUE(app->scene_->GetChild("DirectionalLight")->GetPosition().Equals(Vector3(30.0f, 5.0f, -30.0f)));
}

TEST(MaterialAnimation, SharedSpecularColourFollowsTheSceneTime)
{
    TestHarness h(DT);
    auto* app = h.Start<MaterialAnimation>();
    ASSERT_TRUE(app);
    // The cache hands out the shared instance, so this is the same material the mushrooms use, as
    // checked below.
    auto* material = app->GetSubsystem<ResourceCache>()->GetResource<Material>("Materials/Mushroom.xml");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetScene(), app->scene_.Get());
    unsigned mushrooms = 0;
    for (const auto& child : app->scene_->GetChildren())
    {
        if (child->GetName() != "Mushroom")
            continue;
        // Counted so that the test cannot pass without meeting any mushrooms.
        ++mushrooms;
        EXPECT_EQ(child->GetComponent<StaticModel>()->GetMaterial(), material) << "one instance for all";
    }
    EXPECT_EQ(mushrooms, 200u);

    struct SpecState
    {
        float time;
        Vector4 value;
    };
    // The values run in a 3 s loop, so 4.5 s repeats 1.5 s. At 2.5 s each component is halfway
    // between its keys: (1 + 0.1) / 2 = 0.55 and (2 + 16) / 2 = 9.
    const SpecState states[] = {
        {1.0f, Vector4(1.0f, 0.0f, 0.0f, 2.0f)},  {1.5f, Vector4(1.0f, 0.5f, 0.0f, 2.0f)},
        {2.0f, Vector4(1.0f, 1.0f, 0.0f, 2.0f)},  {2.5f, Vector4(0.55f, 0.55f, 0.05f, 9.0f)},
        {3.0f, Vector4(0.1f, 0.1f, 0.1f, 16.0f)}, {4.5f, Vector4(1.0f, 0.5f, 0.0f, 2.0f)},
    };
    float time = 0.0f;
    for (const SpecState& state : states)
    {
        h.Step((unsigned)((state.time - time) / DT + 0.5f));
        time = state.time;
        const Vector4 v = material->GetShaderParameter("MatSpecColor").GetVector4();
        EXPECT_TRUE(v.Equals(state.value)) << state.time << ": " << v.ToString();
    }
    // Half speed for the scene, half speed for the highlight.
    app->scene_->SetTimeScale(0.5f);
    h.Step(2); // 0.25 s of scene time after 4.5 s
    // 4.75 s is 1.75 s into the loop, three quarters of the way from green 0 to green 1. At full
    // speed the two frames would reach 5 s and give green 1.
    EXPECT_TRUE(material->GetShaderParameter("MatSpecColor").GetVector4().Equals(Vector4(1.0f, 0.75f, 0.0f, 2.0f)));
}

} // namespace
