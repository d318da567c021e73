// The Physics sample itself, driven through the harness as a person would drive it: its pyramid,
// the boxes the left button shoots, the pile settling, and F5/F7 with the camera outside the scene.
#include "harness/TestHarness.h"

#include "framework/Sample.h"
#include "io/FileSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "samples/physics/Physics.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Kelo;

namespace
{
std::vector<Node*> Named(Scene* scene, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : scene->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}

Physics* StartPhysics(TestHarness& h)
{
    return h.Start("Physics") ? static_cast<Physics*>(h.GetApplication()) : nullptr;
}
} // namespace

TEST(PhysicsSample, APyramidOfSixtyFourBoxesThatStandsWhileThePileSettles)
{
    TestHarness h;
    Physics* app = StartPhysics(h);
    ASSERT_TRUE(app);
    const std::vector<Node*> boxes = Named(h.GetScene(), "Box");
    ASSERT_EQ(boxes.size(), 64u); // eight rows of 1, 3, ..., 15
    std::vector<Vector3> start;
    for (Node* box : boxes)
    {
        auto* body = box->GetComponent<RigidBody>();
        ASSERT_TRUE(body);
        EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
        start.push_back(box->GetWorldPosition());
    }
    EXPECT_EQ(app->cameraNode->GetScene(), nullptr) << "the camera lives outside the scene";
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, -20.0f));

    // The rows start half a box apart (the bottom one half a box above the floor): the pyramid
    // settles by that much and then stands (edge boxes slide a little; a fallen one is a box off).
    h.Step(180);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_LT((boxes[i]->GetWorldPosition() - (start[i] - Vector3(0.0f, 0.5f, 0.0f))).Length(), 0.3f)
            << "box " << i << " at " << boxes[i]->GetWorldPosition().ToString();
}

TEST(PhysicsSample, TheLeftButtonShootsABoxAlongTheViewAndALittleUp)
{
    struct Case
    {
        int mouseDy; // pitch in tenths of a degree
        Vector3 velocity;
        const char* what;
    };
    const Case cases[] = {
        {0, Vector3(0.0f, 2.5f, 10.0f), "looking ahead"},
        // Looking straight down the box flies down; "up" is the camera's own, now along +Z.
        {900, Vector3(0.0f, -10.0f, 2.5f), "looking down"},
    };
    for (const Case& c : cases)
    {
        TestHarness h;
        Physics* app = StartPhysics(h);
        ASSERT_TRUE(app);
        h.Script("1 mousemove 0 " + std::to_string(c.mouseDy) + "\n3 click LEFT\n");
        h.Step(4);
        const std::vector<Node*> shots = Named(h.GetScene(), "SmallBox");
        ASSERT_EQ(shots.size(), 1u) << c.what;
        auto* body = shots[0]->GetComponent<RigidBody>();
        ASSERT_TRUE(body);
        EXPECT_FLOAT_EQ(body->GetMass(), 0.25f);
        EXPECT_TRUE(shots[0]->GetScale().Equals(Vector3(0.25f, 0.25f, 0.25f)));
        // One step of gravity at most has acted since the shot.
        EXPECT_TRUE(body->GetLinearVelocity().Equals(c.velocity, 0.4f))
            << c.what << ": " << body->GetLinearVelocity().ToString();
        EXPECT_LT((shots[0]->GetWorldPosition() - app->cameraNode->GetPosition()).Length(), 0.5f) << c.what;
    }
}

TEST(PhysicsSample, F5ThenF7BringsBackTheSavedSceneAndLeavesTheCameraWhereItIs)
{
    TestHarness h;
    Physics* app = StartPhysics(h);
    ASSERT_TRUE(app);
    const std::string file = app->GetSaveFileName();
    std::remove(file.c_str());
    h.Script("2 key F5\n5 click LEFT\n7 click LEFT\n9 keydown W\n20 keyup W\n22 key F7\n");
    h.Step(10);
    EXPECT_EQ(Named(h.GetScene(), "SmallBox").size(), 2u);
    h.Step(12);
    const Vector3 moved = app->cameraNode->GetPosition();
    EXPECT_GT(moved.z_, -20.0f) << "W moved the camera";
    h.Step(2);
    EXPECT_TRUE(Named(h.GetScene(), "SmallBox").empty()) << "the shots came after the save";
    EXPECT_EQ(Named(h.GetScene(), "Box").size(), 64u);
    EXPECT_TRUE(h.GetScene()->GetComponent<PhysicsWorld>());
    EXPECT_EQ(app->cameraNode->GetPosition(), moved);
    std::remove(file.c_str());
}
