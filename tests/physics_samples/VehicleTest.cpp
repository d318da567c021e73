// The vehicle behaviour on a flat floor: how it is put together, the steering rates, reverse at half
// power, the down force, a missing wheel, and PostInit finding its parts after a load.
#include "PhysicsSampleTestUtils.h"

#include "framework/Touch.h"
#include "framework/behaviours/Vehicle.h"
#include "io/VectorBuffer.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Octree.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelo;

namespace
{
// The steering test expects one turn of its recurrence for each update of this length, and the
// down force test divides momentum by it, so Step and those sums must share this value.
constexpr float STEP = 1.0f / 60.0f;

/// A scene of its own (the running sample only provides the engine and its resources).
struct Garage
{
    // Declared ahead of scene because members are destroyed in reverse order: the scene reference
    // is dropped while the harness is still there.
    TestHarness h;
    SharedPtr<Scene> scene;
    PhysicsWorld* world{};
    Vehicle* vehicle{};

    // If the harness does not start, vehicle stays null, which is what the ASSERT_TRUE(g.vehicle)
    // checks catch. Without a floor the hull starts at a height of 50 instead of 1; with gravity
    // off as well, the controls and the vehicle's own forces are the only things left to move it.
    explicit Garage(bool withFloor = true, bool gravity = true)
    {
        if (!h.Start("Physics"))
            return;
        Vehicle::RegisterObject(h.GetContext());
        scene = new Scene(h.GetContext());
        scene->CreateComponent<Octree>();
        world = scene->CreateComponent<PhysicsWorld>();
        if (!gravity)
            world->SetGravity(Vector3::ZERO);
        if (withFloor)
        {
            Node* floor = scene->CreateChild("Floor");
            // The unit box is scaled to a thickness of 1 and centred at -0.5, so the floor's top
            // lies at y = 0 and heights in the tests read as heights above the floor.
            floor->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
            floor->SetScale(Vector3(200.0f, 1.0f, 200.0f));
            floor->CreateComponent<RigidBody>()->SetCollisionLayer(2);
            floor->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        }
        Node* node = scene->CreateChild("Vehicle");
        // The node is placed before Init because the wheels are children of the scene, not of the
        // hull: moving the hull node later would not carry them along.
        node->SetPosition(Vector3(0.0f, withFloor ? 1.0f : 50.0f, 0.0f));
        vehicle = node->CreateComponent<Vehicle>();
        vehicle->Init();
    }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            scene->Update(STEP);
    }
    // Needs all five parts present. Their masses add up to 8: 4 for the hull and 1 for each wheel.
    std::vector<RigidBody*> Bodies() const
    {
        return {vehicle->hullBody, vehicle->frontLeftBody, vehicle->frontRightBody, vehicle->rearLeftBody,
                vehicle->rearRightBody};
    }
};
} // namespace

// The parts are checked before the first step, while the wheel offsets are still exact; only then
// does the vehicle drop onto the floor.
TEST(Vehicle, HullAndFourHingedWheels)
{
    Garage g;
    ASSERT_TRUE(g.vehicle);
    Node* hull = g.vehicle->GetNode();
    EXPECT_EQ(hull->GetScale(), Vector3(1.5f, 1.0f, 3.0f));
    ASSERT_TRUE(g.vehicle->hullBody);
    EXPECT_EQ(g.vehicle->hullBody->GetMass(), 4.0f);
    EXPECT_EQ(g.vehicle->hullBody->GetCollisionLayer(), 1u);
    const struct
    {
        const char* name;
        Vector3 at;
        // The hinge axis on the hull's side points outwards, so it is -X for the left wheels and
        // +X for the right ones.
        Vector3 otherAxis;
    } wheels[] = {{"FrontLeft", {-0.9f, -0.4f, 0.9f}, {-1, 0, 0}},
                  {"FrontRight", {0.9f, -0.4f, 0.9f}, {1, 0, 0}},
                  {"RearLeft", {-0.9f, -0.4f, -0.9f}, {-1, 0, 0}},
                  {"RearRight", {0.9f, -0.4f, -0.9f}, {1, 0, 0}}};
    for (const auto& w : wheels)
    {
        SCOPED_TRACE(w.name);
        Node* wheel = g.scene->GetChild(w.name);
        ASSERT_TRUE(wheel);
        EXPECT_EQ(wheel->GetParent(), g.scene.Get());
        EXPECT_TRUE((wheel->GetPosition() - hull->GetPosition()).Equals(w.at, 1e-5f));
        // The spin axis (the wheel's Y) points sideways.
        EXPECT_GT(std::fabs((wheel->GetRotation() * Vector3::UP).x_), 0.999f);
        auto* body = wheel->GetComponent<RigidBody>();
        auto* hinge = wheel->GetComponent<Constraint>();
        ASSERT_TRUE(body && hinge);
        EXPECT_EQ(body->GetMass(), 1.0f);
        EXPECT_EQ(body->GetFriction(), 1.0f);
        EXPECT_EQ(body->GetAngularDamping(), 0.75f);
        EXPECT_EQ(hinge->GetConstraintType(), CONSTRAINT_HINGE);
        EXPECT_EQ(hinge->GetOtherBody(), g.vehicle->hullBody.Get());
        EXPECT_TRUE(hinge->GetAxis().Equals(Vector3::UP, 1e-5f));
        EXPECT_TRUE(hinge->GetOtherAxis().Equals(w.otherAxis, 1e-5f));
        // From -180 to 180 degrees is the full circle, so the limits leave the wheel free to roll.
        EXPECT_EQ(hinge->GetLowLimit(), Vector2(-180.0f, 0.0f));
        EXPECT_EQ(hinge->GetHighLimit(), Vector2(180.0f, 0.0f));
        EXPECT_TRUE(hinge->GetDisableCollision());
    }
    // Settles on its wheels.
    g.Step(120);
    // With the floor's top at y = 0, this is the height of the wheel centres. They start at 1 -
    // 0.4 = 0.6 and so drop about 0.2.
    for (const char* name : {"FrontLeft", "FrontRight", "RearLeft", "RearRight"})
        EXPECT_NEAR(g.scene->GetChild(name)->GetPosition().y_, 0.4f, 0.05f) << name;
}

TEST(Vehicle, SteeringTurnsByFivePercentAndReturnsByTwentyPercentPerStep)
{
    Garage g;
    ASSERT_TRUE(g.vehicle);
    g.vehicle->controls.Set(CTRL_LEFT);
    float expected = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        g.Step();
        // The same smoothing as the vehicle's, with -1 as the target: -0.05 after one step,
        // -0.0975 after two, and 1 - 0.95^60, about 0.954 of full lock, after sixty.
        expected = expected * 0.95f + (-1.0f) * 0.05f;
        ASSERT_NEAR(g.vehicle->steering, expected, 1e-5f) << i;
    }
    // About one second to 95 % of full lock.
    EXPECT_LT(g.vehicle->steering, -0.95f);
    // Steering shows up only in the hull-side hinge axes: both front axes are turned about Y by
    // the same angle, a fraction of MAX_WHEEL_ANGLE.
    const Quaternion turned(0.0f, g.vehicle->steering * Vehicle::MAX_WHEEL_ANGLE, 0.0f);
    EXPECT_TRUE(g.vehicle->frontLeftAxis->GetOtherAxis().Equals(turned * Vector3::LEFT, 1e-4f));
    EXPECT_TRUE(g.vehicle->frontRightAxis->GetOtherAxis().Equals(turned * Vector3::RIGHT, 1e-4f));

    g.vehicle->controls.Set(CTRL_LEFT, false);
    for (int i = 0; i < 21; ++i)
    {
        g.Step();
        // With no key held the target is 0, so each step keeps 80 %. After 21 steps 0.8^21 is
        // about 0.0092, which brings 0.954 down to about 0.0088.
        expected *= 0.8f;
        ASSERT_NEAR(g.vehicle->steering, expected, 1e-5f) << i;
    }
    // A third of a second back to within 1 % of straight.
    EXPECT_LT(std::fabs(g.vehicle->steering), 0.01f);

    // Both keys: right wins.
    g.vehicle->controls.Set(CTRL_LEFT | CTRL_RIGHT);
    // One step is enough to show the sign: about -0.0088 * 0.95 + 0.05 = 0.042. Had left won, the
    // value would have gone further below zero.
    g.Step();
    EXPECT_GT(g.vehicle->steering, 0.0f);
}

TEST(Vehicle, ReverseHasHalfThePowerAndWinsOverForward)
{
    // Each button set gets a fresh vehicle at rest, without floor or gravity, so the wheel's spin
    // after one step comes from the engine power alone.
    auto spinAfterOneStep = [](unsigned buttons)
    {
        Garage g(false, false);
        g.vehicle->controls.Set(buttons);
        g.Step();
        // The rear wheels turn about the hull's X axis, which is the world's here.
        return g.vehicle->rearLeftBody->GetAngularVelocity().x_;
    };
    const float forward = spinAfterOneStep(CTRL_FORWARD);
    const float reverse = spinAfterOneStep(CTRL_BACK);
    const float both = spinAfterOneStep(CTRL_FORWARD | CTRL_BACK);
    const float none = spinAfterOneStep(0);
    EXPECT_GT(forward, 0.01f);
    EXPECT_NEAR(reverse, -0.5f * forward, 1e-3f * forward);
    // If the two keys were added up, the result would be plus half of forward instead of minus
    // half.
    EXPECT_FLOAT_EQ(both, reverse);
    EXPECT_NEAR(none, 0.0f, 1e-6f);
}

TEST(Vehicle, DownForceIsTenPerUnitOfSpeedAlongTheHull)
{
    // Measures the outside force through the momentum it leaves after one step. The hinges push
    // their two bodies equally and oppositely, so they cancel in the sum over all five bodies.
    auto downImpulse = [](const Vector3& velocity)
    {
        Garage g(false, false);
        // All bodies get the same velocity; a hull moving alone would be held back by its wheels
        // through the hinges.
        for (RigidBody* body : g.Bodies())
            body->SetLinearVelocity(velocity);
        g.Step();
        float momentum = 0.0f;
        for (RigidBody* body : g.Bodies())
            momentum += body->GetMass() * body->GetLinearVelocity().y_;
        // Force is momentum over time: a force of 50 for 1/60 s leaves about -0.833 of vertical
        // momentum, which the sign and the division turn back into 50.
        return -momentum / STEP;
    };
    EXPECT_NEAR(downImpulse(Vector3::ZERO), 0.0f, 1e-4f);
    EXPECT_NEAR(downImpulse(Vector3(0.0f, 0.0f, 5.0f)), 50.0f, 1.0f);
    // Driving backwards presses down just as hard, so the force follows the size of the speed and
    // not its sign.
    EXPECT_NEAR(downImpulse(Vector3(0.0f, 0.0f, -5.0f)), 50.0f, 1.0f);
    // Sideways speed is not along the hull's length.
    EXPECT_NEAR(downImpulse(Vector3(5.0f, 0.0f, 0.0f)), 0.0f, 0.2f);
}

TEST(Vehicle, MissingWheelMakesTheFixedUpdateDoNothing)
{
    Garage g(false, false);
    ASSERT_TRUE(g.vehicle);
    g.scene->GetChild("RearRight")->Remove();
    g.vehicle->controls.Set(CTRL_FORWARD | CTRL_LEFT);
    g.Step(3);
    // With a working update, three steps of left would have brought the steering to about -0.143.
    EXPECT_EQ(g.vehicle->steering, 0.0f);
    EXPECT_LT(g.vehicle->frontLeftBody->GetAngularVelocity().Length(), 1e-6f);
    // Found again, still missing.
    g.vehicle->PostInit();
    // Looking up a removed wheel leaves both the node and the body empty, and the fixed update
    // keeps standing still on that.
    EXPECT_FALSE(g.vehicle->rearRight);
    EXPECT_FALSE(g.vehicle->rearRightBody);
    g.Step(3);
    EXPECT_EQ(g.vehicle->steering, 0.0f);
}

TEST(Vehicle, PostInitFindsThePartsAgainAfterALoad)
{
    Garage g;
    ASSERT_TRUE(g.vehicle);
    g.vehicle->controls.yaw_ = 33.0f;
    g.vehicle->controls.pitch_ = 12.0f;
    g.Step(30);
    VectorBuffer saved;
    ASSERT_TRUE(g.scene->SaveXML(saved));
    // Everything changed from here on differs from the saved state, so the checks after the load
    // can tell restored values from left-over ones.
    g.vehicle->controls.Set(CTRL_FORWARD | CTRL_RIGHT);
    g.vehicle->controls.yaw_ = 90.0f;
    g.Step(60);

    // Writing left the buffer's position at its end; reading has to start from the beginning.
    saved.Seek(0);
    ASSERT_TRUE(g.scene->LoadXML(saved));
    // The load replaces the scene's content, so the vehicle is looked up again and g.vehicle is
    // not used from here on.
    Node* node = g.scene->GetChild("Vehicle", true);
    ASSERT_TRUE(node);
    auto* loaded = node->GetComponent<Vehicle>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->steering, 0.0f);
    EXPECT_EQ(loaded->controls.yaw_, 33.0f);
    EXPECT_EQ(loaded->controls.pitch_, 12.0f);
    EXPECT_EQ(loaded->controls.buttons_, 0u);
    // Loading restores the attributes but not the links to the parts; these stay empty until
    // PostInit looks them up by name.
    EXPECT_FALSE(loaded->hullBody);
    loaded->PostInit();
    EXPECT_EQ(loaded->hullBody.Get(), node->GetComponent<RigidBody>());
    EXPECT_EQ(loaded->frontLeft.Get(), g.scene->GetChild("FrontLeft"));
    EXPECT_EQ(loaded->rearRightBody.Get(), g.scene->GetChild("RearRight")->GetComponent<RigidBody>());
    EXPECT_EQ(loaded->frontRightAxis.Get(), g.scene->GetChild("FrontRight")->GetComponent<Constraint>());
    // The hinges join the reloaded bodies and it drives again.
    EXPECT_EQ(loaded->frontRightAxis->GetOtherBody(), loaded->hullBody.Get());
    loaded->controls.Set(CTRL_FORWARD);
    const Vector3 start = node->GetPosition();
    g.Step(90);
    EXPECT_GT((node->GetPosition() - start).Length(), 0.5f);
}
