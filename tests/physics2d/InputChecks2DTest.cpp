// Debian's Box2D stops the process on a failed assertion: every input that would fail one is
// refused with a log line before it gets there, and what was there keeps working.
#include "Physics2DTestUtils.h"

#include "physics2d/CollisionChain2D.h"
#include "physics2d/CollisionPolygon2D.h"
#include "physics2d/ConstraintDistance2D.h"
#include "physics2d/ConstraintGear2D.h"
#include "physics2d/ConstraintMotor2D.h"
#include "physics2d/ConstraintMouse2D.h"
#include "physics2d/ConstraintPulley2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"
#include "physics2d/ConstraintWeld2D.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

#include <functional>
#include <limits>

using namespace Kelo;
using namespace Kelo::Test;

// CheckPolygon2D returns null for points it accepts and something non-null for those it refuses.
// It is called directly here, without a scene or world.
TEST(CheckPolygon2D, AcceptsWhatBox2DAcceptsAndNamesWhatItRefuses)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2> points;
        bool accepted;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Box2D takes at most 8 vertices, merges points closer than 0.0025 and needs a real area. So
    // points 0.001 apart collapse into one, (1.001, 0.001) merges with (1, 0) and leaves two, and
    // the sliver's area is only 5e-8. The concave outline passes because the hull just drops (1,
    // 0.2).
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"eight points",
         {{1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}, {0, -1}, {0.7f, -0.7f}},
         true},
        {"concave: its hull", {{0, 0}, {2, 0}, {1, 0.2f}, {2, 2}, {0, 2}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points",
         {{1, 0},
          {0.77f, 0.64f},
          {0.17f, 0.98f},
          {-0.5f, 0.87f},
          {-0.94f, 0.34f},
          {-0.94f, -0.34f},
          {-0.5f, -0.87f},
          {0.17f, -0.98f},
          {0.77f, -0.64f}},
         false},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false},
        {"welded together", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, false},
        {"two distinct after welding", {{0, 0}, {1, 0}, {1.001f, 0.001f}}, false},
        {"not a number", {{0, 0}, {1, 0}, {nan, 1}}, false},
        {"sliver", {{0, 0}, {1, 0}, {0.5f, 1e-7f}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckPolygon2D(c.points) == nullptr, c.accepted);
    }
}

// All cases act on the same ground, box and ball, and what they add stays there. The final checks
// therefore cover the combined effect of all the refusals, not just the last one.
TEST_F(Physics2DFixture, RefusedInputsLogAndLeaveTheBodyWorking)
{
    Node* ground = CreateGround(0.0f);
    Node* box = CreateBox("Box", Vector2(0.0f, 1.0f));
    Node* ball = CreateBall("Ball", Vector2(2.0f, 1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"polygon of two points",
         [&] {
             // The polygon is added beside the box's own shape, so a refused one must add neither
             // a fixture nor mass.
             box->CreateComponent<CollisionPolygon2D>()->SetVertices({{0, 0}, {1, 0}});
         }},
        {"collinear polygon",
         [&] {
             box->CreateComponent<CollisionPolygon2D>()->SetVertices({{0, 0}, {1, 0}, {2, 0}});
         }},
        {"box without width", [&] { box->GetComponent<CollisionBox2D>()->SetSize(Vector2(0.0f, 1.0f)); }},
        {"negative radius", [&] { ball->GetComponent<CollisionCircle2D>()->SetRadius(-1.0f); }},
        {"negative density", [&] { box->GetComponent<CollisionBox2D>()->SetDensity(-1.0f); }},
        {"edge of no length",
         [&] { ground->CreateComponent<CollisionEdge2D>()->SetVertices(Vector2(1, 1), Vector2(1, 1)); }},
        {"chain with a repeated point",
         [&] {
             ground->CreateComponent<CollisionChain2D>()->SetVertices({{0, 0}, {1, 0}, {1, 0}, {2, 1}});
         }},
        {"shape too small for its distance from the body's origin",
         [&]
         {
             // Seen from the origin, a circle 5000 away has a rotational inertia of about
             // 25,000,000 per unit of mass, where neighbouring floats are 2 apart. The circle's
             // own small inertia is lost in that rounding, so what is left about its centre of
             // mass may not be positive, which Box2D asserts. A body of its own keeps this away
             // from the box and ball.
             auto* circle = CreateBody("Far", Vector2(-20.0f, 5.0f))->CreateComponent<CollisionCircle2D>();
             circle->SetCenter(Vector2(5000.0f, 0.0f));
             circle->SetDensity(1.0f);
         }},
        {"velocity not a number", [&] { box->GetComponent<RigidBody2D>()->SetLinearVelocity(Vector2(nan, 0.0f)); }},
        {"infinite impulse", [&] { box->GetComponent<RigidBody2D>()->ApplyAngularImpulse(inf); }},
        {"body joined to itself",
         [&]
         {
             auto* joint = box->CreateComponent<ConstraintDistance2D>();
             joint->SetOtherBody(box->GetComponent<RigidBody2D>());
         }},
        {"revolute limits the wrong way round",
         [&]
         {
             auto* joint = box->CreateComponent<ConstraintRevolute2D>();
             joint->SetOtherBody(ball->GetComponent<RigidBody2D>());
             // The wrong order is tried through the combined setter and through the single ones,
             // and the limit is then enabled, so each route to an inverted range is covered.
             joint->SetLimits(1.0f, -1.0f);
             joint->SetLowerAngle(1.0f);
             joint->SetUpperAngle(-1.0f);
             joint->SetEnableLimit(true);
         }},
        {"gear on a distance constraint",
         [&]
         {
             // Box2D gears accept only revolute and prismatic joints. The distance constraint gets
             // its other body first, so the gear is handed a complete constraint of the wrong
             // kind.
             auto* distance = box->CreateComponent<ConstraintDistance2D>();
             distance->SetOtherBody(ball->GetComponent<RigidBody2D>());
             box->CreateComponent<ConstraintGear2D>()->SetOwnerConstraint(distance);
         }},
        {"pulley ratio zero", [&] { box->CreateComponent<ConstraintPulley2D>()->SetRatio(0.0f); }},
        {"motor correction above one", [&] { box->CreateComponent<ConstraintMotor2D>()->SetCorrectionFactor(1.5f); }},
        {"rope without length", [&] { box->CreateComponent<ConstraintRope2D>()->SetMaxLength(0.0f); }},
        {"mouse target not a number",
         [&] { box->CreateComponent<ConstraintMouse2D>()->SetTarget(Vector2(inf, 0.0f)); }},
        {"grabbing a static body",
         [&]
         {
             // The owner is the body being dragged, here the static ground, which cannot be moved.
             // Setting the other body comes last because that completes the constraint.
             auto* grab = ground->CreateComponent<ConstraintMouse2D>();
             grab->SetTarget(Vector2(0.0f, 0.0f));
             grab->SetMaxForce(10.0f);
             grab->SetOtherBody(box->GetComponent<RigidBody2D>());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, a line logged by an earlier case would satisfy the check below.
        log_->lines_.clear();
        c.act();
        EXPECT_TRUE(LogHas("refused")) << "no log line";
        // Steps the world with whatever the case left behind, so a bad value that slipped through
        // would trip Box2D here, under this case's trace.
        Run(2);
    }
    // Shapes cannot be refused their removal: when what is left could not turn the body, it stops
    // turning instead of stopping the process.
    {
        // While the box shape is present, two masses 5000 apart give the body a large inertia and
        // it can turn. Removing the box leaves only the far circle, whose own inertia vanishes in
        // rounding.
        Node* pair = CreateBox("Pair", Vector2(-30.0f, 5.0f));
        auto* far = pair->CreateComponent<CollisionCircle2D>();
        far->SetCenter(Vector2(5000.0f, 0.0f));
        far->SetDensity(1.0f);
        log_->lines_.clear();
        pair->GetComponent<CollisionBox2D>()->Remove();
        EXPECT_TRUE(LogHas("its rotation is fixed"));
        EXPECT_TRUE(pair->GetComponent<RigidBody2D>()->IsFixedRotation());
        // The far circle is still alone on the body, so asking for rotation again must be refused
        // with its own message.
        pair->GetComponent<RigidBody2D>()->SetFixedRotation(false);
        EXPECT_TRUE(LogHas("too far from its origin to let it turn"));
        pair->Remove();
    }
    // Nothing broke: the box and the ball still fall onto the ground and rest there.
    Run(240);
    // The ground's surface is at 0, and both the box, with sides of 0.32, and the ball rest with
    // their centres 0.16 above it.
    EXPECT_NEAR(XY(box).y_, 0.16f, 0.05f);
    EXPECT_NEAR(XY(ball).y_, 0.16f, 0.05f);
    // 0.32 * 0.32 at density 1 is 0.1024, so neither the refused polygons nor the negative density
    // changed the mass.
    EXPECT_FLOAT_EQ(box->GetComponent<RigidBody2D>()->GetMass(), 0.1024f);
}

/// Box2D's step calls a contact listener while the world is locked; one that tries to add or
/// remove bodies, shapes or joints there is refused instead of stopping the process.
TEST_F(Physics2DFixture, NothingIsCreatedOrRemovedWhileTheWorldIsLocked)
{
    CreateGround(0.0f);
    Node* ball = CreateBall("Ball", Vector2(0.0f, 0.5f));
    Node* other = CreateBall("Other", Vector2(3.0f, 0.5f));
    struct Meddler : b2ContactListener
    {
        // Set after construction, so that the callback can capture the test's local variables by
        // reference.
        std::function<void()> act;
        void BeginContact(b2Contact*) override { act(); }
    } meddler;
    int attempts = 0;
    meddler.act = [&]
    {
        // Once: the boxes it adds would touch each other and ask again.
        if (++attempts > 1)
            return;
        EXPECT_TRUE(world_->IsLocked());
        CreateBox("New", Vector2(5.0f, 5.0f));
        // This shape is part of the very contact being reported, so destroying its fixture at once
        // would pull it out from under the running step.
        if (auto* shape = ball->GetComponent<CollisionShape2D>())
            shape->Remove();
        // Unlike the additions and removals, which are carried out after the step, a change of
        // body type is dropped: the last check finds the body still dynamic.
        other->GetComponent<RigidBody2D>()->SetBodyType(BT_STATIC);
        auto* joint = ball->CreateComponent<ConstraintWeld2D>();
        joint->SetOtherBody(other->GetComponent<RigidBody2D>());
        other->SetPosition(Vector3(4.0f, 0.5f, 0.0f));
    };
    world_->GetWorld()->SetContactListener(&meddler);
    Run(60);
    // The listener is a local object, so the world must let go of its pointer before the test
    // returns.
    world_->GetWorld()->SetContactListener(nullptr);
    // Makes sure the ball did land and the callback ran; otherwise the checks below would say
    // nothing about a locked world.
    EXPECT_GE(attempts, 1);
    // Ground, Ball, Other and the one New box. A second round of the callback would have added
    // more.
    EXPECT_EQ(scene_->GetChildren().size(), 4u);
    EXPECT_TRUE(LogHas("while the world is stepping"));
    // What was asked for happened once the step was over.
    EXPECT_FALSE(ball->GetComponent<CollisionShape2D>());
    // The body itself remains and only its fixture is gone, so the removal reached Box2D as well
    // as the component.
    EXPECT_EQ(ball->GetComponent<RigidBody2D>()->GetBody()->GetFixtureList(), nullptr);
    Node* added = scene_->GetChild("New");
    ASSERT_TRUE(added);
    // The nodes and components existed at once, but their Box2D objects had to wait for the step
    // to end. A null here would mean the postponed creation never happened.
    EXPECT_TRUE(added->GetComponent<RigidBody2D>()->GetBody());
    EXPECT_TRUE(added->GetComponent<CollisionShape2D>()->GetFixture());
    EXPECT_TRUE(ball->GetComponent<ConstraintWeld2D>()->GetJoint());
    EXPECT_EQ(other->GetComponent<RigidBody2D>()->GetBodyType(), BT_DYNAMIC);
}
