// The signed-distance-field text sample: the mushroom field with a 3D title above every mushroom.
#include "harness/TestHarness.h"

#include "framework/Sample.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "scene/Scene.h"
#include "ui/Font.h"
#include "ui/Text3D.h"

#include <gtest/gtest.h>

using namespace Kelo;

// Proves the layout by replaying the sample's random draws from the same seed and comparing node
// by node.
TEST(SignedDistanceFieldText, MushroomsInCreationOrderWithThreeDrawsEach)
{
    TestHarness h;
    // The options must be set before the start, because the field is drawn while the sample
    // starts.
    h.SetOptions({"--seed", "7"});
    ASSERT_TRUE(h.Start("SignedDistanceFieldText"));
    auto* app = static_cast<Sample*>(h.GetApplication());
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene && scene->GetComponent<Octree>());
    const auto& children = scene->GetChildren();
    ASSERT_EQ(children.size(), 203u);
    EXPECT_EQ(children[0]->GetName(), "Plane");
    EXPECT_EQ(children[1]->GetName(), "DirectionalLight");
    ASSERT_TRUE(children[1]->GetComponent<Light>());
    EXPECT_TRUE(children[1]->GetDirection().Equals(Vector3(0.6f, -1.0f, 0.8f).Normalized()));
    EXPECT_EQ(children[202]->GetName(), "Camera");
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(app->cameraNode->GetComponent<Camera>()->GetFarClip(), 1000.0f);

    // x, z and the scale, nothing else: the same seed gives the same field.
    SetRandomSeed(7);
    for (unsigned i = 0; i < 200; ++i)
    {
        // The plane and the light take indices 0 and 1, so mushroom i sits at 2 + i, up to 201.
        Node* mushroom = children[2 + i];
        ASSERT_EQ(mushroom->GetName(), "Mushroom");
        // Three separate statements fix the order of the draws. One draw more, fewer or swapped
        // shifts the values for the mushrooms that follow.
        const float x = Random(-45.0f, 45.0f);
        const float z = Random(-45.0f, 45.0f);
        const float scale = Random(0.5f, 2.5f);
        EXPECT_NEAR(mushroom->GetPosition().x_, x, 1e-4f) << i;
        EXPECT_NEAR(mushroom->GetPosition().z_, z, 1e-4f) << i;
        EXPECT_NEAR(mushroom->GetScale().x_, scale, 1e-4f) << i;
        EXPECT_EQ(mushroom->GetRotation(), Quaternion::IDENTITY) << "not turned, unlike the static scene";
        ASSERT_TRUE(mushroom->GetComponent<StaticModel>());
    }
}

TEST(SignedDistanceFieldText, TitleStylesRepeatByThreeAndStandAboveTheirMushrooms)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("SignedDistanceFieldText"));
    Scene* scene = static_cast<Sample*>(h.GetApplication())->scene_;
    ASSERT_TRUE(scene);
    struct Style
    {
        Color color;
        TextEffect effect;
    };
    // Index by i % 3: red plain, green with a shadow, yellow with an outline.
    const Style styles[3] = {
        {Color(1.0f, 0.0f, 0.0f), TE_NONE}, {Color(0.0f, 1.0f, 0.0f), TE_SHADOW}, {Color(1.0f, 1.0f, 0.0f), TE_STROKE}};
    const Color grey(0.5f, 0.5f, 0.5f);
    // Counts from 1, as the titles do: title 1 belongs to child 2 and title 200 to child 201.
    for (unsigned i = 1; i <= 200; ++i)
    {
        SCOPED_TRACE("mushroom " + std::to_string(i));
        Node* mushroom = scene->GetChildren()[1 + i];
        Node* titleNode = mushroom->GetChild("MushroomTitle");
        ASSERT_TRUE(titleNode);
        EXPECT_EQ(titleNode->GetPosition(), Vector3(0.0f, 1.2f, 0.0f));
        const float height = titleNode->GetWorldPosition().y_;
        // The title is a child of the mushroom, so its local height of 1.2 grows with the parent's
        // scale. Scales from 0.5 up to 2.5 give heights from 0.6 up to 3.0, the range checked
        // next.
        EXPECT_NEAR(height, 1.2f * mushroom->GetScale().y_, 1e-4f);
        EXPECT_TRUE(height >= 0.6f && height < 3.0f);

        auto* title = titleNode->GetComponent<Text3D>();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->GetText(), "Mushroom " + std::to_string(i));
        ASSERT_TRUE(title->GetFont());
        EXPECT_EQ(title->GetFont()->GetName(), "Fonts/BlueHighway.sdf");
        EXPECT_TRUE(title->GetFont()->IsSDFFont());
        EXPECT_FLOAT_EQ(title->GetFontSize(), 24.0f);
        EXPECT_EQ(title->GetHorizontalAlignment(), HA_CENTER);
        EXPECT_EQ(title->GetVerticalAlignment(), VA_CENTER);
        // The count starts at 1, so the first title is green with a shadow, the second yellow with
        // an outline and the third red and plain.
        const Style& style = styles[i % 3];
        EXPECT_EQ(title->GetColor(), style.color);
        EXPECT_EQ(title->GetTextEffect(), style.effect);
        // Without an effect the effect colour has no influence on the title, so it is left
        // unchecked.
        if (style.effect != TE_NONE)
            EXPECT_EQ(title->GetEffectColor(), grey);
        // Text plus effects always fit the text's own bounds, centred on the node.
        const BoundingBox box = title->GetBoundingBox();
        // The box must be defined before its centre means anything. The 0.05 below leaves room for
        // glyphs that do not fill their line evenly.
        ASSERT_TRUE(box.Defined());
        EXPECT_NEAR(box.Center().x_, 0.0f, 0.05f);
    }
    // The last title keeps the pattern: 200 leaves 2.
    auto* last = scene->GetChildren()[201]->GetChild("MushroomTitle")->GetComponent<Text3D>();
    // Written out instead of taken from the table, so that a slip in the table or in the index
    // arithmetic shows up here.
    EXPECT_EQ(last->GetColor(), Color(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(last->GetTextEffect(), TE_STROKE);
}
