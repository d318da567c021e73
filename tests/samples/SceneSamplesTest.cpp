// The 3D scene samples: what each scene holds, the camera's start, the rotators and the walkers.
#include "harness/TestHarness.h"

#include "animation/AnimatedModel.h"
#include "animation/AnimationState.h"
#include "framework/Sample.h"
#include "framework/behaviours/Mover.h"
#include "framework/behaviours/Rotator.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "scene/Scene.h"
#include "ui/Console.h"
#include "ui/DebugHud.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{
// Starts the sample and hands back its application, or null when the start fails, which is why
// callers assert the result first. The static_cast is not checked at run time, so the id must
// belong to an application derived from Sample.
Sample* StartSample(TestHarness& h, const char* id)
{
    return h.Start(id) ? static_cast<Sample*>(h.GetApplication()) : nullptr;
}

// Collects the scene's children with exactly this name, in the order the scene lists them, so an
// index such as [5] picks a fixed node. With no match the result is empty, and callers that index
// it directly rely on the sample having created enough nodes.
std::vector<Node*> Named(Scene* scene, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : scene->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}

// The ASSERT_ macros return from the function they stand in, so this helper has to return void,
// and a missing camera ends the helper rather than the calling test. Positions and rotations are
// compared exactly, so call it before any frame could move the camera.
void ExpectCameraAtStart(Sample* app, const Vector3& position)
{
    ASSERT_TRUE(app->cameraNode);
    EXPECT_EQ(app->cameraNode->GetName(), "Camera");
    EXPECT_EQ(app->cameraNode->GetPosition(), position);
    EXPECT_EQ(app->cameraNode->GetRotation(), Quaternion::IDENTITY);
    // Adds the world side to the local check above: under a turned parent the local rotation could
    // still be the identity while this direction would differ.
    EXPECT_EQ(app->cameraNode->GetWorldDirection(), Vector3::FORWARD);
}
} // namespace

// Looks at the scene as the start leaves it: no frame is stepped, so the values are the ones the
// sample set itself.
TEST(StaticScene, PlaneLightMushroomsAndCamera)
{
    TestHarness h;
    Sample* app = StartSample(h, "StaticScene");
    ASSERT_TRUE(app);
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene);
    EXPECT_EQ(h.GetScene(), scene);
    ASSERT_TRUE(scene->GetComponent<Octree>());

    // Creation order: plane, light, 200 mushrooms, camera.
    const auto& children = scene->GetChildren();
    // 1 plane + 1 light + 200 mushrooms + 1 camera = 203, which puts the camera at index 202. It
    // is an ASSERT because the fixed indices below would otherwise read past the end.
    ASSERT_EQ(children.size(), 203u);
    EXPECT_EQ(children[0]->GetName(), "Plane");
    EXPECT_EQ(children[1]->GetName(), "DirectionalLight");
    EXPECT_EQ(children[202]->GetName(), "Camera");

    Node* plane = children[0];
    EXPECT_EQ(plane->GetScale(), Vector3(100.0f, 1.0f, 100.0f));
    auto* planeModel = plane->GetComponent<StaticModel>();
    ASSERT_TRUE(planeModel && planeModel->GetModel() && planeModel->GetMaterial());
    EXPECT_EQ(planeModel->GetModel()->GetName(), "Models/Plane.mdl");
    EXPECT_EQ(planeModel->GetMaterial()->GetName(), "Materials/StoneTiled.xml");

    Node* lightNode = children[1];
    auto* light = lightNode->GetComponent<Light>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->GetLightType(), LIGHT_DIRECTIONAL);
    // The direction comes back with unit length, so the expected vector is normalized too: (0.6,
    // -1, 0.8) has length sqrt(2), giving about (0.424, -0.707, 0.566). Equals is used instead of
    // == because of rounding.
    EXPECT_TRUE(lightNode->GetDirection().Equals(Vector3(0.6f, -1.0f, 0.8f).Normalized()));

    const auto mushrooms = Named(scene, "Mushroom");
    ASSERT_EQ(mushrooms.size(), 200u);
    for (Node* m : mushrooms)
    {
        const Vector3 p = m->GetPosition();
        // The range is half open: -45 may occur, 45 may not.
        EXPECT_TRUE(p.x_ >= -45.0f && p.x_ < 45.0f && p.z_ >= -45.0f && p.z_ < 45.0f);
        EXPECT_EQ(p.y_, 0.0f);
        const Vector3 s = m->GetScale();
        EXPECT_TRUE(s.x_ >= 0.5f && s.x_ < 2.5f);
        // Exact equality holds because one value serves for the three axes; a separate draw per
        // axis would fail here.
        EXPECT_EQ(s.x_, s.y_);
        EXPECT_EQ(s.x_, s.z_);
        // Turned about the vertical axis only.
        EXPECT_NEAR(m->GetRotation().PitchAngle(), 0.0f, 1e-3f);
        auto* model = m->GetComponent<StaticModel>();
        ASSERT_TRUE(model && model->GetModel() && model->GetMaterial());
        EXPECT_EQ(model->GetModel()->GetName(), "Models/Mushroom.mdl");
        EXPECT_EQ(model->GetMaterial()->GetName(), "Materials/Mushroom.xml");
    }

    ExpectCameraAtStart(app, Vector3(0.0f, 5.0f, 0.0f));
    auto* camera = app->cameraNode->GetComponent<Camera>();
    ASSERT_TRUE(camera);
    EXPECT_FLOAT_EQ(camera->GetFarClip(), 1000.0f);
    EXPECT_FLOAT_EQ(camera->GetFov(), 45.0f);
}

TEST(StaticScene, OnlyTheCameraChangesAfterStart)
{
    TestHarness h;
    Sample* app = StartSample(h, "StaticScene");
    ASSERT_TRUE(app);
    Node* mushroom = Named(app->scene_, "Mushroom")[17];
    // Held by value, so it keeps the transform from before the frames and does not follow the
    // node.
    const Matrix3x4 before = mushroom->GetWorldTransform();
    // Each script line is a frame number, a command and its arguments. W goes down at frame 0 and
    // up at frame 20, and the 30 frames stepped next cover both.
    h.Script("0 keydown W\n0 mousemove 40 0\n20 keyup W\n");
    h.Step(30);
    EXPECT_TRUE(mushroom->GetWorldTransform().Equals(before));
    EXPECT_NE(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
}

TEST(StaticScene, TheHudShowsTheRenderersFiguresThroughTheEngine)
{
    TestHarness h;
    ASSERT_TRUE(StartSample(h, "StaticScene"));
    auto* hud = h.GetContext()->GetSubsystem<DebugHud>();
    ASSERT_TRUE(hud);
    // The statistics have to be switched on before the frames run, so that the HUD has text to
    // read afterwards.
    hud->SetMode(DEBUGHUD_SHOW_STATS);
    h.Step(3);
    // The scene stands still, so the previous frame's figures (what the HUD shows) equal the last.
    const auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    // Guards against an empty success: with nothing drawn, the comparison below could pass as 0
    // equals 0.
    ASSERT_GT(renderer->GetNumBatches(), 0u);
    const std::string text = hud->GetStatsText()->GetText();
    for (const auto& [label, figure] :
         {std::pair{"Batches", renderer->GetNumBatches()}, std::pair{"Triangles", renderer->GetNumPrimitives()},
          std::pair{"Lights", renderer->GetNumLights()}})
    {
        // The leading line break and trailing space make the label match only as a whole word at
        // the start of a line, not inside another entry.
        const size_t at = text.find(std::string("\n") + label + " ");
        ASSERT_NE(at, std::string::npos) << text;
        // The match begins at the line break, so the number starts after the label plus two
        // characters: for "Batches" that is 7 + 2 = 9. stoul stops at the first character that is
        // not a digit, so later lines do no harm.
        EXPECT_EQ(std::stoul(text.substr(at + std::string(label).size() + 2)), figure) << label << "\n" << text;
    }
}

TEST(AnimatingScene, ZoneBoxesAndLitCamera)
{
    TestHarness h;
    Sample* app = StartSample(h, "AnimatingScene");
    ASSERT_TRUE(app);
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene && scene->GetComponent<Octree>());
    const auto& children = scene->GetChildren();
    // 1 zone + 2000 boxes + 1 camera.
    ASSERT_EQ(children.size(), 2002u);
    EXPECT_EQ(children[0]->GetName(), "Zone");

    auto* zone = children[0]->GetComponent<Zone>();
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->GetAmbientColor(), Color(0.05f, 0.1f, 0.15f));
    EXPECT_EQ(zone->GetFogColor(), Color(0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(zone->GetFogStart(), 10.0f);
    EXPECT_FLOAT_EQ(zone->GetFogEnd(), 100.0f);
    // Ten times the reach of the boxes, which are placed within 100 units of the origin on each
    // axis, so the zone's ambient light and fog cover the whole cloud.
    EXPECT_EQ(zone->GetBoundingBox(), BoundingBox(Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)));

    const auto boxes = Named(scene, "Box");
    ASSERT_EQ(boxes.size(), 2000u);
    for (Node* box : boxes)
    {
        const Vector3 p = box->GetPosition();
        EXPECT_TRUE(p.x_ >= -100.0f && p.x_ < 100.0f && p.y_ >= -100.0f && p.y_ < 100.0f && p.z_ >= -100.0f &&
                    p.z_ < 100.0f);
        auto* rotator = box->GetComponent<Rotator>();
        ASSERT_TRUE(rotator);
        EXPECT_EQ(rotator->rotationSpeed, Vector3(10.0f, 20.0f, 30.0f));
        auto* model = box->GetComponent<StaticModel>();
        ASSERT_TRUE(model && model->GetModel() && model->GetMaterial());
        EXPECT_EQ(model->GetModel()->GetName(), "Models/Box.mdl");
        EXPECT_EQ(model->GetMaterial()->GetName(), "Materials/Stone.xml");
    }

    // The camera sits in the middle of the cloud and carries the light.
    ExpectCameraAtStart(app, Vector3::ZERO);
    auto* camera = app->cameraNode->GetComponent<Camera>();
    ASSERT_TRUE(camera);
    // Equal to the zone's fog end checked above, so boxes have faded into the fog by the distance
    // at which they are cut off.
    EXPECT_FLOAT_EQ(camera->GetFarClip(), 100.0f);
    auto* light = app->cameraNode->GetComponent<Light>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->GetLightType(), LIGHT_POINT);
    EXPECT_FLOAT_EQ(light->GetRange(), 30.0f);
}

// Three separate runs, each in its own block so that one harness is gone before the next starts.
// They differ in the time step: one second, a tenth of a second, and a direct update by zero.
TEST(AnimatingScene, BoxesTumbleByTheirRotatorsAndAZeroStepChangesNothing)
{
    {
        TestHarness h(1.0f);
        Sample* app = StartSample(h, "AnimatingScene");
        ASSERT_TRUE(app);
        Node* box = Named(app->scene_, "Box")[5];
        const Quaternion start = box->GetRotation();
        const Vector3 position = box->GetPosition();
        // One frame of one second turns the box by the full rotation speed of (10, 20, 30)
        // degrees.
        h.Step(1);
        // Composed after the current rotation, in the node's own frame.
        EXPECT_TRUE(box->GetRotation().Equals(start * Quaternion(10.0f, 20.0f, 30.0f)));
        EXPECT_EQ(box->GetPosition(), position);
    }
    {
        TestHarness h(1.0f / 10.0f);
        Sample* app = StartSample(h, "AnimatingScene");
        ASSERT_TRUE(app);
        Node* box = Named(app->scene_, "Box")[5];
        const Quaternion start = box->GetRotation();
        h.Step(10);
        // Replays the ten frames: at 0.1 s each one adds (10, 20, 30) * 0.1 = (1, 2, 3) degrees.
        // The order of the factors matters, since rotations about different axes do not commute.
        Quaternion expected = start;
        for (int i = 0; i < 10; ++i)
            expected = expected * Quaternion(1.0f, 2.0f, 3.0f);
        EXPECT_TRUE(box->GetRotation().Equals(expected));
        // Ten small increments are not one large one.
        EXPECT_FALSE(box->GetRotation().Equals(start * Quaternion(10.0f, 20.0f, 30.0f)));
    }
    {
        TestHarness h(1.0f);
        Sample* app = StartSample(h, "AnimatingScene");
        ASSERT_TRUE(app);
        Node* box = Named(app->scene_, "Box")[5];
        const Quaternion start = box->GetRotation();
        // Updates the scene directly, as the harness was built with a fixed step of one second.
        // The comparison after it is exact: a zero step may not even add rounding.
        app->scene_->Update(0.0f);
        EXPECT_EQ(box->GetRotation(), start);
    }
}

TEST(SkeletalAnimation, WalkersOnAPlaneUnderCascadedShadows)
{
    TestHarness h;
    Sample* app = StartSample(h, "SkeletalAnimation");
    ASSERT_TRUE(app);
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->GetComponent<Octree>());
    EXPECT_TRUE(scene->GetComponent<DebugRenderer>());

    Node* zoneNode = scene->GetChild("Zone");
    ASSERT_TRUE(zoneNode);
    auto* zone = zoneNode->GetComponent<Zone>();
    EXPECT_EQ(zone->GetAmbientColor(), Color(0.15f, 0.15f, 0.15f));
    EXPECT_EQ(zone->GetFogColor(), Color(0.5f, 0.5f, 0.7f));
    EXPECT_FLOAT_EQ(zone->GetFogStart(), 100.0f);
    EXPECT_FLOAT_EQ(zone->GetFogEnd(), 300.0f);

    auto* light = scene->GetChild("DirectionalLight")->GetComponent<Light>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->GetLightType(), LIGHT_DIRECTIONAL);
    EXPECT_TRUE(light->GetCastShadows());
    EXPECT_FLOAT_EQ(light->GetShadowBias().constantBias_, 0.00025f);
    EXPECT_FLOAT_EQ(light->GetShadowBias().slopeScaledBias_, 0.5f);
    const CascadeParameters& cascade = light->GetShadowCascade();
    EXPECT_FLOAT_EQ(cascade.splits_[0], 10.0f);
    EXPECT_FLOAT_EQ(cascade.splits_[1], 50.0f);
    EXPECT_FLOAT_EQ(cascade.splits_[2], 200.0f);
    // The zero in the fourth slot is checked as well, so a further split beyond 200 would be
    // noticed here.
    EXPECT_FLOAT_EQ(cascade.splits_[3], 0.0f);
    EXPECT_FLOAT_EQ(cascade.fadeStart_, 0.8f);

    const auto jacks = Named(scene, "Jack");
    ASSERT_EQ(jacks.size(), 100u);
    for (Node* jack : jacks)
    {
        const Vector3 p = jack->GetPosition();
        EXPECT_TRUE(p.x_ >= -45.0f && p.x_ < 45.0f && p.z_ >= -45.0f && p.z_ < 45.0f);
        auto* model = jack->GetComponent<AnimatedModel>();
        ASSERT_TRUE(model);
        // Exactly one state, which makes index 0 below the walking animation and rules out a
        // second one blended over it.
        ASSERT_EQ(model->GetNumAnimationStates(), 1u);
        AnimationState* state = model->GetAnimationState(0u);
        ASSERT_TRUE(state);
        EXPECT_FLOAT_EQ(state->GetWeight(), 1.0f);
        EXPECT_TRUE(state->IsLooped());
        auto* mover = jack->GetComponent<Mover>();
        ASSERT_TRUE(mover);
        EXPECT_FLOAT_EQ(mover->moveSpeed, 2.0f);
        EXPECT_FLOAT_EQ(mover->rotationSpeed, 100.0f);
        // The walkers start within 45 units and the bounds lie at 47, so each begins at least 2
        // units inside. The box is flat, with y at 0 on both sides.
        EXPECT_EQ(mover->bounds, BoundingBox(Vector3(-47.0f, 0.0f, -47.0f), Vector3(47.0f, 0.0f, 47.0f)));
    }

    ExpectCameraAtStart(app, Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(app->cameraNode->GetComponent<Camera>()->GetFarClip(), 300.0f);
}

TEST(SkeletalAnimation, WalkersKeepWalkingWhileTheConsoleBlocksTheCamera)
{
    TestHarness h(0.05f);
    Sample* app = StartSample(h, "SkeletalAnimation");
    ASSERT_TRUE(app);
    Node* jack = Named(app->scene_, "Jack")[0];
    auto* model = jack->GetComponent<AnimatedModel>();
    ASSERT_TRUE(model);
    AnimationState* state = model->GetAnimationState(0u);
    ASSERT_TRUE(state);
    const Vector3 start = jack->GetPosition();
    const float time = state->GetTime();

    // F1 opens the console at frame 0, before space, W and the mouse arrive at frame 2. Those
    // inputs therefore meet an open console and must change neither the debug flag nor the camera.
    h.Script("0 key F1\n2 key SPACE\n2 keydown W\n2 mousemove 50 0\n5 keyup W\n");
    h.Step(6);
    ASSERT_TRUE(h.GetContext()->GetSubsystem<Console>()->IsVisible());
    EXPECT_FALSE(app->drawDebug);
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
    // Six frames of 0.05 s at speed 2 make 0.6 units. The straight distance equals the path walked
    // because 0.6 is less than the 2 units that separate any start from the bounds, so no walker
    // has reached its edge.
    EXPECT_NEAR((jack->GetPosition() - start).Length(), 6 * 0.05f * 2.0f, 1e-3f);
    EXPECT_NE(state->GetTime(), time);

    // With the console closed again, space turns the debug geometry on.
    h.Script("6 key F1\n8 key SPACE\n");
    // Script frames are absolute: six frames have run, so these four are 6 to 9 and include the
    // space key at 8, two frames after F1.
    h.Step(4);
    EXPECT_TRUE(app->drawDebug);
}
