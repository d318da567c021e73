// The 2D sprites and 2D skeletal animation samples: what they build, the sprites' bounces and the
// imp's click cycle.
#include "harness/TestHarness.h"

#include "framework/Sample.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "samples/twod/SkeletalAnimation2D.h"
#include "samples/twod/Sprites2D.h"
#include "scene/Scene.h"
#include "twod/AnimatedSprite2D.h"
#include "twod/Drawable2D.h"
#include "twod/Renderer2D.h"
#include "twod/StaticSprite2D.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelo;

// The starting state is checked before the first Step, as stepping moves the sprites. The later
// blocks go on with the same running app, so their frame numbers and positions depend on the
// blocks before them.
TEST(Sprites2D, TwoHundredTintedSpritesAroundTheIconInTwoDrawCalls)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Sprites2D"));
    auto* app = static_cast<Sprites2D*>(h.GetApplication());
    ASSERT_TRUE(app->scene_ && app->cameraNode);
    EXPECT_EQ(app->cameraNode->GetName(), "Camera");
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = app->cameraNode->GetComponent<Camera>();
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->IsOrthographic());
    // The view is as high as 720 pixels, 7.2 units at 0.01 units a pixel, which is why y runs from
    // -3.6 to 3.6 below.
    EXPECT_FLOAT_EQ(camera->GetOrthoSize(), 720.0f * PIXEL_SIZE);

    ASSERT_EQ(app->GetSpriteNodes().size(), Sprites2D::NUM_SPRITES);
    for (Node* node : app->GetSpriteNodes())
    {
        auto* sprite = node->GetComponent<StaticSprite2D>();
        ASSERT_TRUE(sprite && sprite->GetSprite());
        // Sharing one sprite is what lets the tinted nodes fall into a single batch; a second
        // sprite from another texture would raise the counts below.
        EXPECT_EQ(sprite->GetSprite(), app->GetSpriteNodes()[0]->GetComponent<StaticSprite2D>()->GetSprite());
        EXPECT_EQ(sprite->GetBlendMode(), BLEND_ALPHA);
        EXPECT_FLOAT_EQ(sprite->GetColor().a_, 1.0f);
        const Vector3 p = node->GetPosition();
        // The start range leaves out its upper bound. After moving, the bound itself is allowed,
        // because a sprite may land exactly on it.
        EXPECT_TRUE(p.x_ >= -6.4f && p.x_ < 6.4f && p.y_ >= -3.6f && p.y_ < 3.6f);
        const Vector3 v = node->GetVar(Sprites2D::VAR_MOVESPEED).GetVector3();
        EXPECT_TRUE(v.x_ >= -2.0f && v.x_ < 2.0f && v.y_ >= -2.0f && v.y_ < 2.0f && v.z_ == 0.0f);
    }
    Node* icon = app->scene_->GetChild("AnimatedSprite2D");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetPosition(), Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(icon->GetComponent<AnimatedSprite2D>()->GetAnimation(), "idle");

    // Frames count from 0: this runs 0 to 2, so the next script can begin at frame 3.
    h.Step(3);
    EXPECT_EQ(app->scene_->GetComponent<Renderer2D>()->GetNumBatches2D(), 2u);
    EXPECT_EQ(h.GetContext()->GetSubsystem<Renderer>()->GetNumDrawCalls(), 2u);

    // Sprites move and turn every frame; with the console's line focused the camera stays put but
    // the sprites go on.
    const Vector3 before = app->GetSpriteNodes()[0]->GetPosition();
    // F1 comes two frames before D, so the console's line has the focus by the time D is held for
    // frames 5 and 6.
    h.Script("3 key F1\n5 keydown D\n7 keyup D\n");
    h.Step(6);
    EXPECT_NE(app->GetSpriteNodes()[0]->GetPosition(), before);
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 0.0f, -10.0f));

    // A smaller window keeps the box and the camera's extent of the start.
    h.Script("10 resize 640 360\n");
    // 300 frames give the sprites time to spread past the small window's half size of 3.2 x 1.8
    // units, if the box is still the old one.
    h.Step(300);
    EXPECT_FLOAT_EQ(camera->GetOrthoSize(), 720.0f * PIXEL_SIZE);
    bool outsideSmallWindow = false;
    for (Node* node : app->GetSpriteNodes())
    {
        const Vector3 p = node->GetPosition();
        EXPECT_TRUE(p.x_ >= -6.4f && p.x_ <= 6.4f && p.y_ >= -3.6f && p.y_ <= 3.6f);
        // One sprite beyond the small window is enough to show that the box did not shrink with
        // it.
        outsideSmallWindow |= std::abs(p.x_) > 3.2f || std::abs(p.y_) > 1.8f;
    }
    EXPECT_TRUE(outsideSmallWindow);
}

// A step that would pass a bound leaves that axis where it was and turns its speed round, while
// the other axis moves on. For "right edge", 1.8 + 1 * 0.5 = 2.3 is past 2, so x stays 1.8 and its
// speed becomes -1; y goes from 0 to 0.25.
TEST(Sprites2D, SpritesBounceOffEachEdgeAndCornerOfTheBox)
{
    Context context;
    SharedPtr<Scene> scene(new Scene(&context));
    struct Case
    {
        const char* what;
        Vector3 position, velocity;
        float timeStep;
        // Reaching the bound is not passing it: 1.5 + 0.5 = 2.0 is kept and the speed stays 1.
        Vector3 expectedPosition, expectedVelocity;
    };
    // Box of half size 2 x 1; one step of 0.5 s.
    const Case cases[] = {
        {"inside", {0, 0, 0}, {1, 1, 0}, 0.5f, {0.5f, 0.5f, 0}, {1, 1, 0}},
        {"right edge", {1.8f, 0, 0}, {1, 0.5f, 0}, 0.5f, {1.8f, 0.25f, 0}, {-1, 0.5f, 0}},
        {"left edge", {-1.8f, 0, 0}, {-1, -0.5f, 0}, 0.5f, {-1.8f, -0.25f, 0}, {1, -0.5f, 0}},
        {"top edge", {0.5f, 0.9f, 0}, {1, 1, 0}, 0.5f, {1.0f, 0.9f, 0}, {1, -1, 0}},
        {"bottom edge", {0.5f, -0.9f, 0}, {-1, -1, 0}, 0.5f, {0.0f, -0.9f, 0}, {-1, 1, 0}},
        {"corner", {1.9f, 0.9f, 0}, {1, 1, 0}, 0.5f, {1.9f, 0.9f, 0}, {-1, -1, 0}},
        {"landing on the bound", {1.5f, 0, 0}, {1, 0, 0}, 0.5f, {2.0f, 0, 0}, {1, 0, 0}},
        {"no time", {1.9f, 0.9f, 0}, {2, 2, 0}, 0.0f, {1.9f, 0.9f, 0}, {2, 2, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedPtr<Node> node(scene->CreateChild("Sprite"));
        node->SetPosition(c.position);
        node->SetVar(Sprites2D::VAR_MOVESPEED, c.velocity);
        node->SetVar(Sprites2D::VAR_ROTATESPEED, 90.0f);
        const Quaternion rotation = node->GetRotation();
        // The box is given by its half sizes, centred on the origin.
        MoveSprites({node}, 2.0f, 1.0f, c.timeStep);
        EXPECT_TRUE(node->GetPosition().Equals(c.expectedPosition)) << node->GetPosition().ToString();
        EXPECT_EQ(node->GetVar(Sprites2D::VAR_MOVESPEED).GetVector3(), c.expectedVelocity);
        // A step of no time must leave the rotation untouched; otherwise 90 degrees per second
        // over 0.5 s gives a roll of 45.
        if (c.timeStep == 0.0f)
            EXPECT_EQ(node->GetRotation(), rotation);
        else
            EXPECT_NEAR(node->GetRotation().RollAngle(), 90.0f * c.timeStep, 1e-3f);
    }
}

TEST(SkeletalAnimation2D, SevenClicksWithAnyButtonReturnToIdle)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("SkeletalAnimation2D"));
    auto* app = static_cast<SkeletalAnimation2D*>(h.GetApplication());
    Node* imp = app->GetSpriteNode();
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->GetName(), "SpriterAnimation");
    EXPECT_EQ(imp->GetPosition(), Vector3::ZERO);
    auto* sprite = imp->GetComponent<AnimatedSprite2D>();
    ASSERT_TRUE(sprite);
    // At start the set's own loop setting applies.
    EXPECT_EQ(sprite->GetAnimation(), "idle");
    EXPECT_EQ(sprite->GetLoopMode(), LM_DEFAULT);
    auto* camera = app->cameraNode->GetComponent<Camera>();
    // The zoom of 1.5 is scaled by the window's height against 800: 1.5 * 720 / 800 = 1.35.
    EXPECT_NEAR(camera->GetZoom(), 1.5f * 720.0f / 800.0f, 1e-5f);

    // The console's line has the focus from frame 1: clicks still count.
    h.Script(
        "1 key F1\n"
        "3 click LEFT\n5 click RIGHT\n7 click MIDDLE\n9 click LEFT\n11 click LEFT\n13 click LEFT\n15 click LEFT\n");
    // One name for each of the seven clicks. The list starts with the animation after "idle" and
    // ends where the cycle wraps round to it.
    const char* expected[] = {"run", "attack", "hit", "dead", "dead2", "dead3", "idle"};
    // Runs frames 0 to 3, so the first click, at frame 3, has just been handled when the loop
    // begins.
    h.Step(4);
    for (const char* name : expected)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(sprite->GetAnimation(), name);
        // Picked by click, every animation loops, the deaths too.
        EXPECT_TRUE(sprite->IsLooping());
        EXPECT_EQ(sprite->GetLoopMode(), LM_FORCE_LOOPED);
        // Clicks are two frames apart, so two steps land on the frame of the next one; after the
        // last name they run past the script's end.
        h.Step(2);
    }
    EXPECT_EQ(app->GetAnimationIndex(), 0u);
}
