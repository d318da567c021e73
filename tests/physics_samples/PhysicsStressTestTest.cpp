// The physics stress test: the box rain's rate and its count across save and load, the mushrooms'
// triangle meshes, and the rain ending with its scene.
#include "PhysicsSampleTestUtils.h"

#include "core/Coroutine.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Material.h"
#include "render/StaticModel.h"
#include "samples/physics/PhysicsStressTest.h"

#include <gtest/gtest.h>

using namespace Kelo;

TEST(PhysicsStressTest, SceneMushroomsAndCamera)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("PhysicsStressTest"));
    auto* app = static_cast<PhysicsStressTest*>(h.GetApplication());
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene && scene->GetComponent<PhysicsWorld>());
    const auto& children = scene->GetChildren();
    ASSERT_GE(children.size(), 53u);
    EXPECT_EQ(children[0]->GetName(), "Zone");
    EXPECT_EQ(children[1]->GetName(), "DirectionalLight");
    EXPECT_EQ(children[2]->GetName(), "Floor");
    EXPECT_EQ(children[2]->GetScale(), Vector3(500.0f, 1.0f, 500.0f));

    const auto mushrooms = Named(scene, "Mushroom");
    ASSERT_EQ(mushrooms.size(), 50u);
    for (Node* m : mushrooms)
    {
        const Vector3 p = m->GetPosition();
        EXPECT_TRUE(p.x_ >= -200.0f && p.x_ < 200.0f && p.z_ >= -200.0f && p.z_ < 200.0f && p.y_ == 0.0f);
        EXPECT_TRUE(m->GetScale().x_ >= 5.0f && m->GetScale().x_ < 10.0f);
        auto* body = m->GetComponent<RigidBody>();
        auto* shape = m->GetComponent<CollisionShape>();
        ASSERT_TRUE(body && shape);
        EXPECT_EQ(body->GetMass(), 0.0f);
        EXPECT_EQ(shape->GetShapeType(), SHAPE_TRIANGLEMESH);
        EXPECT_EQ(shape->GetModelName(), "Models/Mushroom.mdl");
        EXPECT_EQ(shape->GetLodLevel(), 0u);
        EXPECT_TRUE(shape->GetCollisionShape());
    }
    // Outside the scene: a save does not store it.
    ASSERT_TRUE(app->cameraNode);
    EXPECT_EQ(app->cameraNode->GetScene(), nullptr);
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 3.0f, -20.0f));
}

TEST(PhysicsStressTest, RainDropsTenBoxesPerSecondFromAHundredAtFifty)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("PhysicsStressTest"));
    auto* app = static_cast<PhysicsStressTest*>(h.GetApplication());
    Scene* scene = app->scene_;
    // The first box is made as the scene is built, before any frame.
    ASSERT_EQ(Named(scene, "Box").size(), 1u);
    Node* first = Named(scene, "Box")[0];
    EXPECT_EQ(first->GetPosition(), Vector3(0.0f, 100.0f, 0.0f));
    auto* body = first->GetComponent<RigidBody>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->GetLinearVelocity(), Vector3(0.0f, -50.0f, 0.0f));
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->GetFriction(), 1.0f);
    EXPECT_EQ(body->GetCollisionEventMode(), COLLISION_NEVER);
    auto* model = first->GetComponent<StaticModel>();
    ASSERT_TRUE(model && model->GetMaterial());
    EXPECT_EQ(model->GetMaterial()->GetName(), "Materials/StoneSmall.xml");

    h.Step(180);
    const size_t afterThree = Named(scene, "Box").size();
    EXPECT_GE(afterThree, 29u);
    EXPECT_LE(afterThree, 32u);
    EXPECT_EQ(static_cast<int>(afterThree), app->GetNumRainedBoxes());
    // Never more than one box per frame, even when a frame is long.
    TestHarness slow(0.5f);
    ASSERT_TRUE(slow.Start("PhysicsStressTest"));
    slow.Step(10);
    EXPECT_EQ(Named(slow.GetScene(), "Box").size(), 11u);
}

TEST(PhysicsStressTest, LoadKeepsTheRainsOwnCount)
{
    TempDir dir("stress_saveload");
    TestHarness h(0.1f);
    ASSERT_TRUE(h.Start("PhysicsStressTest"));
    UseOwnSaveFolder(h, dir);
    auto* app = static_cast<PhysicsStressTest*>(h.GetApplication());
    // Save after 3 s, load after 6 s: the boxes return to the saved 30, the rain goes on from 60.
    h.Script("29 key F5\n59 key F7\n");
    h.Step(30);
    const size_t saved = Named(app->scene_, "Box").size();
    EXPECT_GE(saved, 29u);
    h.Step(30);
    // The rain may add this frame's box after the load.
    const size_t loaded = Named(app->scene_, "Box").size();
    EXPECT_GE(loaded, saved);
    EXPECT_LE(loaded, saved + 1);
    EXPECT_GE(app->GetNumRainedBoxes(), 60);
    EXPECT_LE(app->GetNumRainedBoxes(), 61);
    const int rained = app->GetNumRainedBoxes();
    h.Step(10);
    EXPECT_EQ(Named(app->scene_, "Box").size(), loaded + 10);
    EXPECT_EQ(app->GetNumRainedBoxes(), rained + 10);
}

TEST(PhysicsStressTest, SpawnedSmallBoxUsesStoneSmall)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("PhysicsStressTest"));
    h.Script("1 click LEFT\n3 click LEFT\n");
    h.Step(5);
    const auto small = Named(h.GetScene(), "SmallBox");
    ASSERT_EQ(small.size(), 2u);
    auto* body = small[0]->GetComponent<RigidBody>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->GetMass(), 0.25f);
    EXPECT_EQ(small[0]->GetScale(), Vector3(0.25f, 0.25f, 0.25f));
    EXPECT_EQ(small[0]->GetComponent<StaticModel>()->GetMaterial()->GetName(), "Materials/StoneSmall.xml");
}

TEST(PhysicsStressTest, RainStopsAtItsCountAndWithItsScene)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("PhysicsStressTest"));
    auto* scheduler = h.GetContext()->GetSubsystem<CoroutineScheduler>();
    ASSERT_TRUE(scheduler);
    const unsigned before = scheduler->GetNumTasks();

    // A rain two boxes short of its end makes two and finishes.
    SharedPtr<Scene> scene(new Scene(h.GetContext()));
    scene->CreateComponent<PhysicsWorld>();
    auto count = std::make_shared<int>(PhysicsStressTest::NUM_OBJECTS - 2);
    scheduler->Start(PhysicsStressTest::BoxRain(WeakPtr<Scene>(scene), count));
    EXPECT_EQ(scheduler->GetNumTasks(), before + 1);
    h.Step(30);
    EXPECT_EQ(*count, PhysicsStressTest::NUM_OBJECTS);
    EXPECT_EQ(Named(scene, "Box").size(), 2u);
    EXPECT_EQ(scheduler->GetNumTasks(), before);

    // A rain whose scene is destroyed ends at its next resumption and creates nothing.
    auto other = std::make_shared<int>(0);
    scheduler->Start(PhysicsStressTest::BoxRain(WeakPtr<Scene>(scene), other));
    EXPECT_EQ(*other, 1);
    scene.Reset();
    h.Step(30);
    EXPECT_EQ(*other, 1);
    EXPECT_EQ(scheduler->GetNumTasks(), before);
}
