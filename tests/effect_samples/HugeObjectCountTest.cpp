/*
 * Runs the HugeObjectCount sample under the test harness and checks the grid it builds, how G
 * switches between one model per box and grouped instances, and how Space spins the boxes. Each
 * test starts its own harness and app, queues input with Script and moves on with Step before
 * reading the app's state. The number that opens a script line is a frame counted from zero since
 * the start, so a later Script call carries on from the frames already stepped. Node lists are
 * fetched again after each switch, because G rebuilds what the scene holds.
 */
#include "harness/TestHarness.h"

#include "render/Camera.h"
#include "render/Light.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "render/StaticModelGroup.h"
#include "samples/scene3d/HugeObjectCount.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{

// Looks at direct children only and keeps their order, which the corner and group checks rely on.
// The pointers do not own the nodes, and the list is empty when no name matches.
std::vector<Node*> Named(Scene* scene, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : scene->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}

Light* GetLight(Scene* scene)
{
    Node* node = scene->GetChild("DirectionalLight");
    return node ? node->GetComponent<Light>() : nullptr;
}

TEST(HugeObjectCount, UngroupedGridOfBoxesUnderAnOrangeLight)
{
    TestHarness h;
    auto* app = h.Start<HugeObjectCount>();
    ASSERT_TRUE(app);
    Scene* scene = app->scene_;
    const auto boxes = Named(scene, "Box");
    // A grid of 251 by 251 makes 63001. The ASSERT ends the test on a wrong count, so front(),
    // back() and the fixed indices below never reach into a short list.
    ASSERT_EQ(boxes.size(), 63001u);
    EXPECT_EQ(app->boxNodes.size(), 63001u);
    EXPECT_TRUE(Named(scene, "BoxGroup").empty());
    EXPECT_EQ(GetLight(scene)->GetColor(), Color(0.7f, 0.35f, 0.0f));
    EXPECT_FALSE(GetLight(scene)->GetCastShadows());
    // Outer loop over y (z), inner over x: the first box is at the -x, -z corner, the second next to it on x.
    EXPECT_TRUE(boxes.front()->GetPosition().Equals(Vector3(-37.5f, 0.0f, -37.5f)));
    // Neighbours are 0.3 apart: -37.5 + 0.3 = -37.2, and 250 such steps reach +37.5 in the far
    // corner.
    EXPECT_TRUE(boxes[1]->GetPosition().Equals(Vector3(-37.2f, 0.0f, -37.5f)));
    EXPECT_TRUE(boxes.back()->GetPosition().Equals(Vector3(37.5f, 0.0f, 37.5f)));
    EXPECT_EQ(boxes.front()->GetScale(), Vector3(0.25f, 0.25f, 0.25f));
    auto* model = boxes[500]->GetComponent<StaticModel>();
    ASSERT_TRUE(model && model->GetModel());
    EXPECT_EQ(model->GetModel()->GetName(), "Models/Box.mdl");
    EXPECT_EQ(model->GetMaterial(), nullptr) << "the default material";
    // The camera is no part of the scene.
    ASSERT_TRUE(app->cameraNode);
    EXPECT_EQ(app->cameraNode->GetScene(), nullptr);
    EXPECT_TRUE(app->cameraNode->GetPosition().Equals(Vector3(0.0f, 10.0f, -100.0f)));
    EXPECT_EQ(app->cameraNode->GetComponent<Camera>()->GetFarClip(), 300.0f);
}

TEST(HugeObjectCount, GRebuildsInGroupsOfAtMost625AndKeepsTheCamera)
{
    TestHarness h;
    auto* app = h.Start<HugeObjectCount>();
    ASSERT_TRUE(app);
    Scene* scene = app->scene_;
    // Fly somewhere first, then switch.
    h.Script("1 mousemove 120 -40\n2 keydown W\n20 keyup W\n25 key G\n");
    // Runs frames 0 to 23, so W is already up (frame 20) and the pose is read at rest. The next
    // Step runs 24 to 26 and takes in G at 25.
    h.Step(24);
    const Vector3 position = app->cameraNode->GetPosition();
    const Quaternion rotation = app->cameraNode->GetRotation();
    h.Step(3);
    ASSERT_TRUE(app->useGroups);
    EXPECT_EQ(app->scene_.Get(), scene) << "the same scene object is reused";

    const auto groups = Named(scene, "BoxGroup");
    ASSERT_EQ(groups.size(), 101u);
    unsigned total = 0;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        auto* group = groups[i]->GetComponent<StaticModelGroup>();
        ASSERT_TRUE(group);
        // 63001 = 100 * 625 + 501, so 100 groups are full and the 101st holds the remainder.
        EXPECT_EQ(group->GetNumInstanceNodes(), i + 1 < groups.size() ? 625u : 501u) << i;
        total += group->GetNumInstanceNodes();
    }
    EXPECT_EQ(total, 63001u);
    const auto boxes = Named(scene, "Box");
    ASSERT_EQ(boxes.size(), 63001u);
    EXPECT_EQ(boxes[0]->GetNumComponents(), 0u) << "grouped boxes carry no model of their own";
    EXPECT_EQ(groups[0]->GetComponent<StaticModelGroup>()->GetInstanceNode(0), boxes[0]);
    Light* light = GetLight(scene);
    EXPECT_EQ(light->GetColor(), Color(0.6f, 0.6f, 0.6f));
    EXPECT_FLOAT_EQ(light->GetSpecularIntensity(), 1.5f);

    EXPECT_TRUE(app->cameraNode->GetPosition().Equals(position));
    EXPECT_TRUE(app->cameraNode->GetRotation().Equals(rotation));

    // A second press goes back to one model per box.
    h.Script("30 key G\n");
    // Frames 27 to 31, which take in the G at 30.
    h.Step(5);
    EXPECT_FALSE(app->useGroups);
    EXPECT_TRUE(Named(scene, "BoxGroup").empty());
    EXPECT_EQ(Named(scene, "Box").size(), 63001u);
    EXPECT_EQ(GetLight(scene)->GetColor(), Color(0.7f, 0.35f, 0.0f));
    EXPECT_TRUE(app->cameraNode->GetPosition().Equals(position));
}

TEST(HugeObjectCount, SpaceAndGActWhileTheConsoleHasFocus)
{
    TestHarness h;
    auto* app = h.Start<HugeObjectCount>();
    ASSERT_TRUE(app);
    h.Script("1 key F1\n4 key SPACE\n6 key G\n6 keydown W\n12 keyup W\n");
    h.Step(3);
    ASSERT_TRUE(app->IsUIFocused()) << "F1 gives the console's line the focus";
    const Vector3 position = app->cameraNode->GetPosition();
    // Frames 3 to 14 cover Space at 4, G at 6 and W held from 6 to 12. The two toggles get through
    // to the sample, while the held movement key must not.
    h.Step(12);
    EXPECT_TRUE(app->animate);
    EXPECT_TRUE(app->useGroups);
    EXPECT_EQ(Named(app->scene_, "BoxGroup").size(), 101u);
    EXPECT_TRUE(app->cameraNode->GetPosition().Equals(position)) << "the camera waits for the focus";
}

TEST(HugeObjectCount, EveryBoxSpinsByTheSameAngleAboutItsOwnZ)
{
    const float dt = 0.25f;
    TestHarness h(dt);
    auto* app = h.Start<HugeObjectCount>();
    ASSERT_TRUE(app);
    h.Script("1 key SPACE\n");
    h.Step(5); // frames 1..4 spin
    ASSERT_TRUE(app->animate);
    // Four spinning frames of 0.25 s add up to one second, so the expected angle equals
    // ROTATE_SPEED itself.
    const Quaternion expected(HugeObjectCount::ROTATE_SPEED * dt * 4.0f, Vector3::FORWARD);
    // The first box, the middle one (125 * 251 + 125 = 31500, at the origin) and the last are
    // sampled instead of the whole grid.
    for (size_t i : {size_t(0), size_t(31500), app->boxNodes.size() - 1})
        EXPECT_TRUE(app->boxNodes[i]->GetRotation().Equals(expected))
            << i << " " << app->boxNodes[i]->GetRotation().ToString();
    // Grouped, the rebuild starts the boxes again from zero while the spin goes on.
    h.Script("5 key G\n");
    // Runs frame 5 alone. The box then shows exactly one frame's turn, so the rebuild has to come
    // before the spin within a frame; two more frames make it three.
    h.Step(1);
    EXPECT_TRUE(app->useGroups);
    EXPECT_TRUE(
        app->boxNodes[0]->GetRotation().Equals(Quaternion(HugeObjectCount::ROTATE_SPEED * dt, Vector3::FORWARD)));
    h.Step(2);
    EXPECT_TRUE(app->boxNodes[7]->GetRotation().Equals(
        Quaternion(HugeObjectCount::ROTATE_SPEED * dt * 3.0f, Vector3::FORWARD)));
}

} // namespace
