// The standalone test scene: its content, the camera (keys, drag, speed) and its place across F5
// and F7, the debug modes, and a character turned into a ragdoll by a box.
#include "TestSceneUtils.h"

#include "animation/AnimatedModel.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsWorld.h"
#include "testscene/TestSceneEvents.h"

#include <filesystem>

using namespace Kelo;
using namespace TestSceneTest;

namespace
{
unsigned CountNamed(Scene* scene, const std::string& name)
{
    unsigned n = 0;
    for (const SharedPtr<Node>& child : scene->GetChildren())
        n += child->GetName() == name ? 1u : 0u;
    return n;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x_, expected.x_, tolerance);
    EXPECT_NEAR(actual.y_, expected.y_, tolerance);
    EXPECT_NEAR(actual.z_, expected.z_, tolerance);
}
} // namespace

TEST(TestScene, StandaloneBuildsTheSceneWithTheCameraOutside)
{
    TestHarness h;
    TestScene* app = StartTestScene(h);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->GetRole(), TestScene::Role::Standalone);
    Scene* scene = app->GetScene();
    EXPECT_EQ(CountNamed(scene, "Box"), 60u);
    EXPECT_EQ(CountNamed(scene, "Mushroom"), 50u);
    EXPECT_EQ(CountNamed(scene, "Jack"), 50u);
    EXPECT_EQ(CountNamed(scene, "Floor"), 1u);
    EXPECT_EQ(app->GetCameraNode()->GetScene(), nullptr);
    ExpectNear(app->GetCameraNode()->GetPosition(), Vector3(0.0f, 2.0f, 0.0f));
    // Standalone keeps the physics world's interpolation.
    EXPECT_TRUE(scene->GetComponent<PhysicsWorld>()->GetInterpolation());
    EXPECT_EQ(h.GetScene(), scene);
}

TEST(TestScene, CameraKeysDragAndDebugModes)
{
    TestHarness h(1.0f / 60.0f);
    TestScene* app = StartTestScene(h);
    ASSERT_TRUE(app);
    Node* camera = app->GetCameraNode();

    // 30 frames of W at 10 units per second.
    ASSERT_TRUE(h.Script("0 keydown W\n30 keyup W\n"
                         // Both Shift and Ctrl: Ctrl wins, a tenth of the speed.
                         "40 keydown LSHIFT\n40 keydown LCTRL\n40 keydown D\n100 keyup D\n100 keyup LSHIFT\n"
                         "100 keyup LCTRL\n"
                         // A right drag turns; with the left button also held it does not.
                         "110 mousedown RIGHT\n111 mousemove 100 50\n112 mousedown LEFT\n113 mousemove 300 300\n"
                         "114 mouseup LEFT\n114 mouseup RIGHT\n"
                         "120 key SPACE\n122 key SPACE\n124 key SPACE\n"));
    h.Step(30);
    ExpectNear(camera->GetPosition(), Vector3(0.0f, 2.0f, 5.0f));
    h.Step(80);
    ExpectNear(camera->GetPosition(), Vector3(1.0f, 2.0f, 5.0f));
    h.Step(5);
    EXPECT_FLOAT_EQ(app->GetYaw(), 10.0f);
    EXPECT_FLOAT_EQ(app->GetPitch(), 5.0f);
    EXPECT_EQ(app->GetDrawDebug(), 0);
    h.Step(6);
    EXPECT_EQ(app->GetDrawDebug(), 1);
    h.Step(2);
    EXPECT_EQ(app->GetDrawDebug(), 2);
    h.Step(2);
    EXPECT_EQ(app->GetDrawDebug(), 0);
}

TEST(TestScene, SaveAndLoadKeepTheCameraInPlace)
{
    TestHarness h;
    TestScene* app = StartTestScene(h);
    ASSERT_TRUE(app);
    Scene* scene = app->GetScene();
    std::filesystem::remove(app->GetSaveFileName());

    app->RequestSpawnBox();
    ASSERT_TRUE(h.Script("1 key F5\n"));
    h.Step(3);
    ASSERT_TRUE(std::filesystem::exists(app->GetSaveFileName()));

    // Another box and a camera somewhere else, then the load.
    app->RequestSpawnBox();
    ASSERT_EQ(SpawnedBoxes(scene).size(), 2u);
    app->GetCameraNode()->SetPosition(Vector3(7.0f, 3.0f, -4.0f));
    const Quaternion turned(10.0f, 20.0f, 0.0f);
    app->GetCameraNode()->SetRotation(turned);
    ASSERT_TRUE(h.Script("4 key F7\n"));
    h.Step(3);
    EXPECT_EQ(SpawnedBoxes(scene).size(), 1u);
    EXPECT_EQ(CountNamed(scene, "Jack"), 50u);
    ExpectNear(app->GetCameraNode()->GetPosition(), Vector3(7.0f, 3.0f, -4.0f));
    EXPECT_TRUE(app->GetCameraNode()->GetRotation().Equals(turned));
    std::filesystem::remove(app->GetSaveFileName());
}

TEST(TestScene, ABoxMakesARagdollOnce)
{
    TestHarness h;
    TestScene* app = StartTestScene(h);
    ASSERT_TRUE(app);
    Scene* scene = app->GetScene();
    h.Step(1);

    // The character nearest the origin, shot at from a metre and a half in front of it.
    Node* jack = nullptr;
    for (const SharedPtr<Node>& child : scene->GetChildren())
        if (child->GetName() == "Jack" && (!jack || child->GetPosition().Length() < jack->GetPosition().Length()))
            jack = child.Get();
    ASSERT_TRUE(jack);
    const Vector3 target = jack->GetPosition() + Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 from = target + Vector3(1.5f, 0.2f, 0.0f);
    Quaternion aim;
    ASSERT_TRUE(aim.FromLookRotation(target - from));
    VariantMap data;
    data[SpawnBox::P_POS] = from;
    data[SpawnBox::P_ROT] = aim;
    app->SendEvent(E_SPAWNBOX, data);
    ASSERT_EQ(SpawnedBoxes(scene).size(), 1u);

    h.Step(60);
    EXPECT_FALSE(jack->GetComponent<RigidBody>());
    EXPECT_FALSE(jack->GetComponent<CollisionShape>());
    EXPECT_EQ(CountBelow(jack, RigidBody::GetTypeStatic()), 11u);
    EXPECT_EQ(CountBelow(jack, CollisionShape::GetTypeStatic()), 11u);
    EXPECT_EQ(CountBelow(jack, Constraint::GetTypeStatic()), 10u);
    // Every peer builds its own: the bones' parts are local.
    for (Node* bone : jack->GetChildren(true))
        for (const auto& component : bone->GetComponents())
            EXPECT_FALSE(component->IsReplicated()) << bone->GetName();
    for (const Bone& bone : jack->GetComponent<AnimatedModel>()->GetSkeleton().GetBones())
        EXPECT_FALSE(bone.animated_) << bone.name_;
    // The head turns about +X on both sides.
    auto* head = jack->GetChild("Bip01_Head", true)->GetComponent<Constraint>();
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->GetAxis().Equals(Vector3(1.0f, 0.0f, 0.0f)));

    // A second hit builds nothing more.
    app->HandleHit(jack);
    h.Step(30);
    EXPECT_EQ(CountBelow(jack, RigidBody::GetTypeStatic()), 11u);
    EXPECT_EQ(CountBelow(jack, Constraint::GetTypeStatic()), 10u);
}
