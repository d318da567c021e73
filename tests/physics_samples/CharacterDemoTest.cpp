// The character demo: ground contact standing and after an edge, one jump per press, the walk
// animation and the pose it leaves, the follow camera's ray, and save and load of the angles.
#include "PhysicsSampleTestUtils.h"

#include "animation/AnimatedModel.h"
#include "animation/AnimationController.h"
#include "framework/Touch.h"
#include "framework/behaviours/Character.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "samples/physics/CharacterDemo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelo;

namespace
{
// Runs the sample in a harness and gives the tests short ways to its character. If the start
// fails, app and scene stay null, so the helpers may be called only after a successful start. Both
// are plain pointers, not owned here.
struct Demo
{
    TestHarness h;
    CharacterDemo* app{};
    Scene* scene{};

    Demo()
    {
        if (!h.Start("CharacterDemo"))
            return;
        app = static_cast<CharacterDemo*>(h.GetApplication());
        scene = app->scene_;
    }
    Character* Char() const { return app->GetCharacter(); }
    // Asked of the sample on each call, not kept, because loading a save replaces the character
    // node. Char() and Body() follow the replacement in the same way.
    Node* Jack() const { return app->characterNode; }
    RigidBody* Body() const { return Jack()->GetComponent<RigidBody>(); }
    float GroundSpeed() const
    {
        const Vector3 v = Body()->GetLinearVelocity();
        return std::sqrt(v.x_ * v.x_ + v.z_ * v.z_);
    }
    /// Moves the character, alone, onto a static block whose top is at `top` (far above the scene).
    void StandOnBlock(float top, const Vector3& size = Vector3(4.0f, 1.0f, 4.0f))
    {
        Node* block = scene->CreateChild("Block");
        // A block's position is its centre, so it sits half a height below the wanted top: for a
        // top of 40 and a height of 1 the centre is at 39.5.
        block->SetPosition(Vector3(0.0f, top - size.y_ * 0.5f, 0.0f));
        block->SetScale(size);
        block->CreateComponent<RigidBody>()->SetCollisionLayer(2);
        block->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        // The character's origin is at its feet, so this starts it 0.05 above the surface, not
        // overlapping it. It needs a few steps to land.
        Jack()->SetPosition(Vector3(0.0f, top + 0.05f, 0.0f));
        Body()->SetLinearVelocity(Vector3::ZERO);
    }
};

/// Calls `fn` after every physics step of the scene.
SharedPtr<Object> AfterEachStep(Context* context, Scene* scene, std::function<void()> fn)
{
    // The subscription belongs to this object, so the caller must hold the returned pointer for as
    // long as the callback should run. Locals that the callback captures by reference are declared
    // before the listener, so that the listener is destroyed first.
    SharedPtr<Object> listener(new Object(context));
    listener->SubscribeToEvent(scene->GetComponent<PhysicsWorld>(), E_PHYSICSPOSTSTEP,
                               [fn](StringHash, VariantMap&) { fn(); });
    return listener;
}
} // namespace

TEST(CharacterDemo, CharacterNodeBodyAndHead)
{
    Demo d;
    ASSERT_TRUE(d.app && d.Jack());
    EXPECT_EQ(d.Jack()->GetName(), "Jack");
    EXPECT_EQ(d.Jack()->GetPosition(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(d.Body()->GetCollisionLayer(), 1u);
    EXPECT_EQ(d.Body()->GetAngularFactor(), Vector3::ZERO);
    EXPECT_EQ(d.Body()->GetCollisionEventMode(), COLLISION_ALWAYS);
    auto* shape = d.Jack()->GetComponent<CollisionShape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetSize(), Vector3(0.7f, 1.8f, 0.7f));
    // Half of the 1.8 height, which puts the shape's lower end at the node's origin, the feet.
    EXPECT_EQ(shape->GetPosition(), Vector3(0.0f, 0.9f, 0.0f));
    const Bone* head = d.Jack()->GetComponent<AnimatedModel>()->GetSkeleton().GetBone("Bip01_Head");
    ASSERT_TRUE(head);
    EXPECT_FALSE(head->animated_);
    EXPECT_EQ(Named(d.scene, "Mushroom").size(), 60u);
    EXPECT_EQ(Named(d.scene, "Box").size(), 100u);
    EXPECT_EQ(d.scene->GetChild("Floor")->GetComponent<RigidBody>()->GetCollisionLayer(), 2u);
}

TEST(CharacterDemo, StandingStillStaysGroundedWithTheWalkStopped)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.StandOnBlock(40.0f);
    d.h.Step(30);
    float worstTimer = 0.0f;
    // Keeps the highest value of all steps: a single step without ground contact fails the test
    // even if the timer is back at zero by the end.
    auto listener =
        AfterEachStep(d.h.GetContext(), d.scene, [&] { worstTimer = std::max(worstTimer, d.Char()->inAirTimer); });
    d.h.Step(120);
    EXPECT_EQ(worstTimer, 0.0f);
    auto* animCtrl = d.Jack()->GetComponent<AnimationController>();
    EXPECT_FALSE(animCtrl->IsPlaying(Character::WALK_ANIMATION));
    EXPECT_NEAR(d.Jack()->GetPosition().y_, 40.0f, 0.1f);
}

TEST(CharacterDemo, WalkingOffAnEdgeKeepsGroundControlForATenthOfASecond)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.StandOnBlock(40.0f, Vector3(3.0f, 1.0f, 3.0f));
    d.h.Step(20);
    // Forward (+Z) until well past the edge at z = 1.5.
    int step = 0, leftGround = -1, lostControl = -1;
    float speedAtLeaving = 0.0f;
    auto listener = AfterEachStep(d.h.GetContext(), d.scene,
                                  [&]
                                  {
                                      ++step;
                                      // The timer stays at zero on the ground, so its first
                                      // non-zero value marks the step in which the edge was
                                      // passed. The speed is taken in that same step, as the base
                                      // for the in-air checks below.
                                      if (leftGround < 0 && d.Char()->inAirTimer > 0.0f)
                                      {
                                          leftGround = step;
                                          speedAtLeaving = d.GroundSpeed();
                                      }
                                      if (leftGround >= 0 && lostControl < 0 && !d.Char()->IsSoftGrounded())
                                          lostControl = step;
                                  });
    // Script frames count from the start of the harness, not from this call: 20 steps have run, so
    // 21 is still ahead.
    d.h.Script("21 keydown W\n");
    d.h.Step(100);
    ASSERT_GT(leftGround, 0);
    ASSERT_GT(lostControl, 0);
    // Six steps of 1/60 s.
    EXPECT_GE(lostControl - leftGround, 5);
    // The first non-zero timer can already hold one step, so the tenth of a second is complete
    // five or six steps later.
    EXPECT_LE(lostControl - leftGround, 6);
    EXPECT_GT(d.Jack()->GetPosition().z_, 1.5f);
    EXPECT_LT(d.Jack()->GetPosition().y_, 38.0f);
    // In the air: no braking, only the small in-air push.
    EXPECT_GE(d.GroundSpeed(), speedAtLeaving - 1e-3f);
    // Leaves room for one in-air push in each of the 100 steps, more than the character spends in
    // the air.
    EXPECT_LT(d.GroundSpeed(), speedAtLeaving + 100 * Character::INAIR_MOVE_FORCE);
    // The walk may still be playing while it fades out; only playing with a fade target above zero
    // means it is meant to go on.
    EXPECT_FALSE(d.Jack()->GetComponent<AnimationController>()->IsPlaying(Character::WALK_ANIMATION) &&
                 d.Jack()->GetComponent<AnimationController>()->GetFadeTarget(Character::WALK_ANIMATION) > 0.0f);
}

TEST(CharacterDemo, HoldingSpaceJumpsOnceAndReleasingOnTheGroundRearms)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.StandOnBlock(40.0f, Vector3(10.0f, 1.0f, 10.0f));
    d.h.Step(20);
    int jumps = 0;
    bool rising = false;
    auto listener = AfterEachStep(d.h.GetContext(), d.scene,
                                  [&]
                                  {
                                      // A jump counts when the upward speed passes 3, and the flag
                                      // holds until the speed is no longer above that, so one
                                      // climb of many steps counts once.
                                      const bool up = d.Body()->GetLinearVelocity().y_ > 3.0f;
                                      if (up && !rising)
                                          ++jumps;
                                      rising = up;
                                  });
    // Held for four seconds: up, down, landed, and no second jump.
    d.h.Script("21 keydown SPACE\n260 keyup SPACE\n280 keydown SPACE\n300 keyup SPACE\n");
    // Brings the run to frame 260, just before the scripted release, so the checks below see the
    // key still held.
    d.h.Step(240);
    EXPECT_EQ(jumps, 1);
    EXPECT_FALSE(d.Char()->okToJump);
    EXPECT_NEAR(d.Jack()->GetPosition().y_, 40.0f, 0.1f);
    d.h.Step(60);
    EXPECT_EQ(jumps, 2);
}

TEST(CharacterDemo, DiagonalIsNotFasterAndOppositeKeysCancel)
{
    auto speedWith = [](const std::string& keys)
    {
        Demo d;
        // At about 4 units per second 100 steps cover under 7 units, far from the edge at 30.
        d.StandOnBlock(40.0f, Vector3(60.0f, 1.0f, 60.0f));
        d.h.Step(20);
        std::string script;
        for (char k : keys)
            script += "21 keydown " + std::string(1, k) + "\n";
        d.h.Script(script);
        d.h.Step(100);
        return std::make_pair(d.GroundSpeed(),
                              d.Jack()->GetComponent<AnimationController>()->IsPlaying(Character::WALK_ANIMATION));
    };
    const auto forward = speedWith("W");
    const auto diagonal = speedWith("WA");
    const auto both = speedWith("WS");
    // Move and brake balance near 4 units per second.
    EXPECT_NEAR(forward.first, 4.0f, 0.3f);
    // Forward and sideways at full strength each would add up to 1.41 times the push of one key;
    // equal speeds show that the combined push is no stronger.
    EXPECT_NEAR(diagonal.first, forward.first, 0.05f);
    EXPECT_TRUE(forward.second);
    EXPECT_LT(both.first, 0.05f);
    EXPECT_FALSE(both.second);
}

TEST(CharacterDemo, StoppedWalkFadesToAStandingPose)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.StandOnBlock(40.0f, Vector3(60.0f, 1.0f, 60.0f));
    d.h.Script("20 keydown W\n80 keyup W\n");
    d.h.Step(60);
    auto* animCtrl = d.Jack()->GetComponent<AnimationController>();
    EXPECT_TRUE(animCtrl->IsPlaying(Character::WALK_ANIMATION));
    // The walk plays at 0.3 per unit of ground speed.
    EXPECT_NEAR(animCtrl->GetSpeed(Character::WALK_ANIMATION), d.GroundSpeed() * 0.3f, 0.05f);
    // Runs to frame 150. The key went up at 80, which leaves 70 steps for braking and for the walk
    // to fade out.
    d.h.Step(90);
    EXPECT_FALSE(animCtrl->IsPlaying(Character::WALK_ANIMATION));

    // Upright, arms hanging at the sides, feet under the hips: standing, not a T-pose.
    Node* jack = d.Jack();
    // Gives positions in the character's own space, so the block's height of 40 and the distance
    // walked drop out and y counts from the feet.
    auto at = [&](const char* bone)
    { return jack->GetWorldTransform().Inverse() * jack->GetChild(bone, true)->GetWorldPosition(); };
    for (const char* side : {"L", "R"})
    {
        const std::string p = std::string("Bip01_") + side + "_";
        const Vector3 shoulder = at((p + "UpperArm").c_str()), hand = at((p + "Hand").c_str());
        const Vector3 hip = at((p + "Thigh").c_str()), foot = at((p + "Foot").c_str());
        // In a T-pose the hands would be level with the shoulders and far out to the sides; this
        // and the next check exclude both.
        EXPECT_LT(hand.y_, shoulder.y_ - 0.45f) << side;
        EXPECT_LT(std::fabs(hand.x_), 0.35f) << side;
        EXPECT_LT(std::fabs(hand.z_), 0.15f) << side;
        EXPECT_LT(foot.y_, 0.15f) << side;
        EXPECT_NEAR(foot.x_, hip.x_, 0.08f) << side;
        EXPECT_LT(std::fabs(foot.z_), 0.1f) << side;
    }
    EXPECT_GT(at("Bip01_Head").y_, 1.5f);
}

TEST(CharacterDemo, FollowCameraPullsInBeforeScenery)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.StandOnBlock(40.0f, Vector3(10.0f, 1.0f, 10.0f));
    d.h.Step(10);
    const Vector3 aim = d.Jack()->GetPosition() + Vector3(0.0f, 1.7f, 0.0f);
    EXPECT_NEAR((d.app->cameraNode->GetPosition() - aim).Length(), 5.0f, 1e-3f);
    EXPECT_LT(d.app->cameraNode->GetPosition().z_, aim.z_);

    // A wall 2.5 behind: the camera stops at it.
    Node* wall = d.scene->CreateChild("Wall");
    // Depth 1 centred at -3 puts the near face at -2.5. Height 4 around 42 spans 40 to 44, which
    // covers the aim point at about 41.7.
    wall->SetPosition(Vector3(0.0f, 42.0f, -3.0f));
    wall->SetScale(Vector3(4.0f, 4.0f, 1.0f));
    wall->CreateComponent<RigidBody>()->SetCollisionLayer(2);
    wall->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    d.h.Step(2);
    const Vector3 behind = d.Jack()->GetPosition() + Vector3(0.0f, 1.7f, 0.0f);
    EXPECT_NEAR((d.app->cameraNode->GetPosition() - behind).Length(), 2.5f, 0.05f);

    // Closer than the minimum: never nearer than 1.
    wall->SetPosition(Vector3(0.0f, 42.0f, -0.9f));
    // The near face is now at -0.4, so stopping at the wall would put the camera 0.4 away; the
    // lower limit wins.
    d.h.Step(2);
    EXPECT_NEAR((d.app->cameraNode->GetPosition() - (d.Jack()->GetPosition() + Vector3(0.0f, 1.7f, 0.0f))).Length(),
                Touch::CAMERA_MIN_DIST, 1e-3f);

    // First person: at the head, looking along the view.
    d.h.Script("16 key F\n");
    d.h.Step(3);
    EXPECT_TRUE(d.app->firstPerson);
    const Vector3 head = d.Jack()->GetChild("Bip01_Head", true)->GetWorldPosition();
    EXPECT_LT((d.app->cameraNode->GetPosition() - head).Length(), 0.3f);
}

TEST(CharacterDemo, PitchStopsAtEightyAndTheHeadAtFortyFive)
{
    Demo d;
    ASSERT_TRUE(d.app);
    // The mouse turns the view 0.1 degrees per unit, as the save test shows with 100 for 10
    // degrees, so 2000 asks for 200 and the limit decides the result.
    d.h.Script("1 mousemove 0 2000\n");
    d.h.Step(3);
    EXPECT_EQ(d.Char()->controls.pitch_, 80.0f);
    Node* head = d.Jack()->GetChild("Bip01_Head", true);
    // The head's forward axis is its Y axis; it looks 45 degrees down at most.
    const Vector3 look = head->GetWorldRotation() * Vector3::UP;
    // About -0.71. Following the full pitch of 80 would give -0.98.
    EXPECT_NEAR(look.y_, -std::sin(45.0f * M_DEGTORAD), 0.02f);
}

TEST(CharacterDemo, SaveTurnLoadRestoresTheAnglesNotTheViewMode)
{
    TempDir dir("character_saveload");
    Demo d;
    ASSERT_TRUE(d.app);
    UseOwnSaveFolder(d.h, dir);
    // Save at 3, a further turn at 5, first person at 7, load at 9. The changes made after the
    // save are what tells restored values from kept ones.
    d.h.Script("1 mousemove 300 100\n3 key F5\n5 mousemove 400 -300\n7 key F\n9 key F7\n");
    // Stops between the turn and the load, where the moves of 300 and 400 have added up to 70
    // degrees.
    d.h.Step(6);
    Node* before = d.Jack();
    EXPECT_FLOAT_EQ(d.Char()->controls.yaw_, 70.0f);
    d.h.Step(6);
    ASSERT_TRUE(d.Char());
    // The load made a new node. The old pointer is only compared, since its node may be gone.
    EXPECT_NE(d.Jack(), before);
    EXPECT_FLOAT_EQ(d.Char()->controls.yaw_, 30.0f);
    EXPECT_FLOAT_EQ(d.Char()->controls.pitch_, 10.0f);
    EXPECT_TRUE(d.app->firstPerson);
    EXPECT_TRUE(d.Jack()->GetRotation().Equals(Quaternion(30.0f, Vector3::UP), 1e-4f));
    // The scene file carries the head's exclusion from animation.
    EXPECT_FALSE(d.Jack()->GetComponent<AnimatedModel>()->GetSkeleton().GetBone("Bip01_Head")->animated_);
    EXPECT_TRUE(d.Char()->okToJump);
    EXPECT_EQ(d.Char()->controls.buttons_, 0u);
}

TEST(CharacterDemo, FocusedConsoleStopsTheKeysButNotTheFacing)
{
    Demo d;
    ASSERT_TRUE(d.app);
    // The first move, before F1, gives 20 degrees. The later W, move and F come while the console
    // has the focus; without it the yaw would reach 50.
    d.h.Script("1 mousemove 200 0\n3 key F1\n5 keydown W\n5 mousemove 300 0\n6 key F\n");
    d.h.Step(10);
    EXPECT_FLOAT_EQ(d.Char()->controls.yaw_, 20.0f);
    EXPECT_FALSE(d.Char()->controls.IsDown(CTRL_FORWARD));
    EXPECT_FALSE(d.app->firstPerson);
    EXPECT_TRUE(d.Jack()->GetRotation().Equals(Quaternion(20.0f, Vector3::UP), 1e-4f));
}
