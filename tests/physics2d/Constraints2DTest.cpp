// Each 2D constraint kind does what its name says: one case per kind, run on small scenes.
#include "Physics2DTestUtils.h"

#include "physics2d/ConstraintDistance2D.h"
#include "physics2d/ConstraintFriction2D.h"
#include "physics2d/ConstraintGear2D.h"
#include "physics2d/ConstraintMotor2D.h"
#include "physics2d/ConstraintMouse2D.h"
#include "physics2d/ConstraintPrismatic2D.h"
#include "physics2d/ConstraintPulley2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"
#include "physics2d/ConstraintWeld2D.h"
#include "physics2d/ConstraintWheel2D.h"

#include <box2d/b2_joint.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Kelo;
using namespace Kelo::Test;

namespace
{
RigidBody2D* Body(Node* node)
{
    return node->GetComponent<RigidBody2D>();
}

// For a unit-length a this is the signed distance of b from the line through the origin along a,
// so zero means b lies on that line. The prismatic case relies on this.
float Cross(const Vector2& a, const Vector2& b)
{
    return a.x_ * b.y_ - a.y_ * b.x_;
}
} // namespace

// Each case has two halves: build sets up the scene and returns a check, which then runs after
// each of 120 frames. Checks that must hold throughout run on each call, while end states wait for
// frame 59 or 119, the last one.
TEST_F(Physics2DFixture, EachConstraintKindDoesWhatItsNameSays)
{
    struct Case
    {
        const char* kind;
        /// Builds the scene's constraint; returns a check run after every frame, given the frame index.
        std::function<std::function<void(int)>()> build;
    };
    // The builders capture the fixture by reference, but the checks they return capture by value,
    // because the builder's local node and constraint pointers are gone by the time a check runs.
    // The copied pointers stay valid until the next case clears the scene.
    const Case cases[] = {
        {"ConstraintDistance2D rigid keeps the anchors' distance",
         [&]
         {
             Node* anchor = CreateBox("Anchor", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             // Starting level with the anchor and 1.5 to its side, the ball swings down like a
             // pendulum, so the distance is tested while the direction of the pull changes.
             Node* ball = CreateBall("Ball", Vector2(1.5f, 5));
             auto* c = anchor->CreateComponent<ConstraintDistance2D>();
             c->SetOtherBody(Body(ball));
             // Both anchors are world points. No length is set by hand: the 1.5 checked below
             // comes from the gap between (0, 5) and (1.5, 5).
             c->SetOwnerBodyAnchor(Vector2(0, 5));
             c->SetOtherBodyAnchor(Vector2(1.5f, 5));
             EXPECT_FLOAT_EQ(c->GetLength(), 1.5f);
             return [=](int) { EXPECT_NEAR((XY(ball) - Vector2(0, 5)).Length(), 1.5f, 0.01f); };
         }},
        {"ConstraintDistance2D with a frequency gives like a spring",
         [&]
         {
             Node* anchor = CreateBox("Anchor", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             Node* ball = CreateBall("Ball", Vector2(0, 3.5f));
             auto* c = anchor->CreateComponent<ConstraintDistance2D>();
             c->SetOtherBody(Body(ball));
             c->SetOwnerBodyAnchor(Vector2(0, 5));
             c->SetOtherBodyAnchor(Vector2(0, 3.5f));
             // A frequency above zero turns the rigid rod into a damped spring. The ball hangs
             // straight below the anchor here, so only stretching is measured and no swing mixes
             // in.
             c->SetFrequencyHz(4.0f);
             c->SetDampingRatio(0.5f);
             // The maximum has to survive from one call to the next, but a by-value capture is
             // const inside a lambda that is not mutable. Sharing a heap float gets round that,
             // and copies of the check still see the same value.
             auto longest = std::make_shared<float>(0.0f);
             return [=](int frame)
             {
                 const float d = (XY(ball) - Vector2(0, 5)).Length();
                 *longest = std::max(*longest, d);
                 if (frame == 119)
                 {
                     // Stretched by its weight, then settled a little below the rest length.
                     EXPECT_GT(*longest, 1.51f);
                     // A spring of frequency f sags by g / (2 * pi * f)^2 whatever the mass. With
                     // f = 4 that is 9.81 / 631.7, about 0.0155, so the ball should rest near
                     // 1.5155. The tolerance of 0.01 is smaller than the sag, so a rigid rod at
                     // 1.5 would fail.
                     EXPECT_NEAR(d, 1.5f + 9.81f / (4.0f * 4.0f * 4.0f * M_PI * M_PI), 0.01f);
                 }
             };
         }},
        {"ConstraintRope2D holds within its length and lets the ends come closer",
         [&]
         {
             Node* anchor = CreateBox("Anchor", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             // The ball starts about 0.36 from the anchor's centre, well inside the rope's length
             // of 1, so it first falls freely and only then pulls the rope taut.
             Node* ball = CreateBall("Ball", Vector2(0.3f, 4.8f));
             auto* c = anchor->CreateComponent<ConstraintRope2D>();
             c->SetOtherBody(Body(ball));
             c->SetMaxLength(1.0f);
             c->SetCollideConnected(true);
             return [=](int frame)
             {
                 const float d = (XY(ball) - Vector2(0, 5)).Length();
                 // Only the upper bound is checked on each frame, since a rope may be slack. The
                 // last frame then shows that the ball really hangs at full length and did not
                 // merely stay close.
                 EXPECT_LE(d, 1.01f);
                 if (frame == 119)
                     EXPECT_NEAR(d, 1.0f, 0.01f);
             };
         }},
        {"ConstraintRevolute2D hinges at the anchor within its limits",
         [&]
         {
             Node* base = CreateBox("Base", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             // The bar is 2 long and centred at x = 1, so its left end, local point (-1, 0), sits
             // exactly on the hinge at (0, 5).
             Node* bar = CreateBox("Bar", Vector2(1, 5), Vector2(2.0f, 0.1f));
             auto* c = base->CreateComponent<ConstraintRevolute2D>();
             c->SetOtherBody(Body(bar));
             c->SetAnchor(Vector2(0, 5));
             // The limits are in radians, relative to the pose in which the bodies are joined.
             // Gravity turns the bar clockwise, which is negative, so it comes to rest on the
             // lower limit.
             c->SetLimits(-0.5f, 0.25f);
             c->SetEnableLimit(true);
             return [=](int frame)
             {
                 EXPECT_LT((Body(bar)->GetWorldPoint(Vector2(-1, 0)) - Vector2(0, 5)).Length(), 0.01f);
                 // GetAngle returns degrees, so it is converted before being compared with the
                 // limits given in radians.
                 const float angle = Body(bar)->GetAngle() * M_DEGTORAD;
                 EXPECT_GE(angle, -0.51f);
                 if (frame == 119)
                     EXPECT_NEAR(angle, -0.5f, 0.02f);
             };
         }},
        {"ConstraintPrismatic2D slides along its axis between the limits",
         [&]
         {
             Node* base = CreateBox("Base", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             Node* ball = CreateBall("Ball", Vector2(1, 6));
             auto* c = base->CreateComponent<ConstraintPrismatic2D>();
             c->SetOtherBody(Body(ball));
             // The axis is passed without being normalised, while the check normalises its own
             // copy: only with a unit vector do the cross and dot products below come out as plain
             // distances.
             c->SetAxis(Vector2(1, 1));
             c->SetAnchor(Vector2(1, 6));
             // Translation counts from the starting position. Gravity pulls the ball down the
             // diagonal, so it should stop at -1, near (0.29, 5.29); the upper limit is not
             // reached.
             c->SetLowerTranslation(-1.0f);
             c->SetUpperTranslation(0.5f);
             c->SetEnableLimit(true);
             const Vector2 axis = Vector2(1, 1).Normalized();
             return [=](int frame)
             {
                 const Vector2 offset = XY(ball) - Vector2(1, 6);
                 // Splits the offset in two: the part across the axis must stay zero on each
                 // frame, and the part along it must stay above the lower limit.
                 EXPECT_NEAR(Cross(axis, offset), 0.0f, 0.01f);
                 const float along = offset.DotProduct(axis);
                 EXPECT_GE(along, -1.01f);
                 if (frame == 119)
                     EXPECT_NEAR(along, -1.0f, 0.01f);
             };
         }},
        {"ConstraintWeld2D keeps the bodies together",
         [&]
         {
             Node* box = CreateBox("Box", Vector2(0, 5));
             Node* ball = CreateBall("Ball", Vector2(0.5f, 5));
             // Only the box is given spin. Both bodies are dynamic and fall freely, so the ball
             // can keep its distance and turn with the box only if the weld carries the motion
             // over.
             Body(box)->SetAngularVelocity(2.0f);
             auto* c = box->CreateComponent<ConstraintWeld2D>();
             c->SetOtherBody(Body(ball));
             c->SetAnchor(Vector2(0, 5));
             return [=](int)
             {
                 EXPECT_NEAR((XY(ball) - XY(box)).Length(), 0.5f, 0.01f);
                 // The angles are in degrees, so the bodies may differ by half a degree at most.
                 EXPECT_NEAR(Body(ball)->GetAngle() - Body(box)->GetAngle(), 0.0f, 0.5f);
             };
         }},
        {"ConstraintWheel2D turns freely on a sprung axle",
         [&]
         {
             Node* chassis = CreateBox("Chassis", Vector2(0, 5), Vector2(1.0f, 0.2f), BT_STATIC);
             Node* wheel = CreateBall("Wheel", Vector2(0, 4.5f));
             Body(wheel)->SetAngularVelocity(5.0f);
             auto* c = chassis->CreateComponent<ConstraintWheel2D>();
             c->SetOtherBody(Body(wheel));
             c->SetAnchor(Vector2(0, 4.5f));
             // The axle may move only along this vertical axis, where the spring acts. Sideways
             // movement is blocked, which is why x is checked on each frame.
             c->SetAxis(Vector2(0, 1));
             c->SetFrequencyHz(4.0f);
             c->SetDampingRatio(0.7f);
             return [=](int frame)
             {
                 EXPECT_NEAR(XY(wheel).x_, 0.0f, 0.01f);
                 if (frame == 119)
                 {
                     // No motor is set and the wheel touches nothing, so its starting spin should
                     // last to the end.
                     EXPECT_NEAR(Body(wheel)->GetAngularVelocity(), 5.0f, 0.01f);
                     // The spring carries the wheel's weight a little below the anchor.
                     EXPECT_LT(XY(wheel).y_, 4.5f);
                     // At 4 Hz the sag is about 0.0155, as for the distance spring, which puts the
                     // wheel near 4.485. The lower bound tells a working spring from a wheel that
                     // has dropped away.
                     EXPECT_GT(XY(wheel).y_, 4.4f);
                 }
             };
         }},
        {"ConstraintPulley2D: what one side gains the other loses",
         [&]
         {
             Node* box = CreateBox("Box", Vector2(0, 4));
             Node* ball = CreateBall("Ball", Vector2(2, 4));
             auto* c = box->CreateComponent<ConstraintPulley2D>();
             c->SetOtherBody(Body(ball));
             c->SetOwnerBodyAnchor(Vector2(0, 4));
             c->SetOtherBodyAnchor(Vector2(2, 4));
             // Each ground anchor is 1 above its body, so the two rope sides start as 1 + 1 and
             // their sum must stay 2. When the box has dropped to 3.8 its side is 1.2, leaving 0.8
             // for the ball.
             c->SetOwnerBodyGroundAnchor(Vector2(0, 5));
             c->SetOtherBodyGroundAnchor(Vector2(2, 5));
             return [=](int frame)
             {
                 const float total = (XY(box) - Vector2(0, 5)).Length() + (XY(ball) - Vector2(2, 5)).Length();
                 EXPECT_NEAR(total, 2.0f, 0.01f);
                 if (frame == 59)
                     EXPECT_LT(XY(box).y_, 3.8f); // the heavier box goes down
             };
         }},
        {"ConstraintGear2D couples two revolute constraints",
         [&]
         {
             // Without gravity, the only turning comes from the impulse given below. The loop
             // restores gravity before the next case.
             world_->SetGravity(Vector2::ZERO);
             Node* base = CreateBox("Base", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             Node* ball1 = CreateBall("Ball1", Vector2(-1, 5));
             Node* ball2 = CreateBall("Ball2", Vector2(1, 5));
             // Each revolute constraint pins a ball at its own centre, so the balls can turn but
             // not move away. The gear works on these two constraints, so they are complete before
             // it is given them.
             auto* r1 = base->CreateComponent<ConstraintRevolute2D>();
             r1->SetOtherBody(Body(ball1));
             r1->SetAnchor(Vector2(-1, 5));
             auto* r2 = base->CreateComponent<ConstraintRevolute2D>();
             r2->SetOtherBody(Body(ball2));
             r2->SetAnchor(Vector2(1, 5));
             auto* gear = ball1->CreateComponent<ConstraintGear2D>();
             gear->SetOtherBody(Body(ball2));
             gear->SetOwnerConstraint(r1);
             gear->SetOtherConstraint(r2);
             gear->SetRatio(2.0f);
             EXPECT_TRUE(gear->GetJoint());
             // Only the first ball is pushed, so any turning of the second must have come through
             // the gear.
             Body(ball1)->ApplyAngularImpulse(0.015f);
             return [=](int frame)
             {
                 // angle1 + ratio * angle2 stays what it was.
                 EXPECT_NEAR(Body(ball1)->GetAngle() + 2.0f * Body(ball2)->GetAngle(), 0.0f, 0.5f);
                 if (frame == 59)
                 {
                     EXPECT_GT(std::abs(Body(ball2)->GetAngularVelocity()), 0.1f);
                     // With a ratio of 2 the sum stays zero only if the balls turn opposite ways:
                     // 20 degrees on the first goes with -10 on the second. A negative product of
                     // the speeds shows this.
                     EXPECT_LT(Body(ball1)->GetAngularVelocity() * Body(ball2)->GetAngularVelocity(), 0.0f);
                 }
             };
         }},
        {"ConstraintMotor2D holds the other body at its offset",
         [&]
         {
             Node* box = CreateBox("Box", Vector2(0, 5), Vector2(0.32f, 0.32f), BT_STATIC);
             Node* ball = CreateBall("Ball", Vector2(0, 5.3f));
             auto* c = box->CreateComponent<ConstraintMotor2D>();
             c->SetOtherBody(Body(ball));
             // The offset is measured from the box at (0, 5), so the ball's goal is (0.5, 5.8).
             // The force limit must exceed the ball's weight, or the motor could not hold it up
             // there.
             c->SetLinearOffset(Vector2(0.5f, 0.8f));
             c->SetMaxForce(5.0f);
             c->SetMaxTorque(10.0f);
             c->SetCorrectionFactor(1.0f);
             c->SetCollideConnected(true);
             return [=](int frame)
             {
                 if (frame == 119)
                     EXPECT_LT((XY(ball) - Vector2(0.5f, 5.8f)).Length(), 0.02f);
             };
         }},
        {"ConstraintFriction2D damps the bodies' relative motion",
         [&]
         {
             world_->SetGravity(Vector2::ZERO);
             Node* box = CreateBox("Box", Vector2(0, 5));
             Node* ball = CreateBall("Ball", Vector2(1, 5));
             // This ball has the same speed but no constraint. It is the control: if it still
             // moves at 2, the slowing of the other one comes from the constraint alone.
             Node* freeBall = CreateBall("Free", Vector2(1, 8));
             Body(ball)->SetLinearVelocity(Vector2(2, 0));
             Body(freeBall)->SetLinearVelocity(Vector2(2, 0));
             auto* c = box->CreateComponent<ConstraintFriction2D>();
             c->SetOtherBody(Body(ball));
             c->SetAnchor(Vector2(0, 5));
             EXPECT_FLOAT_EQ(c->GetMaxForce(), ConstraintFriction2D::DEFAULT_MAX_FORCE);
             return [=](int frame)
             {
                 if (frame == 59)
                 {
                     // The box is dynamic and gets dragged along, so the pair ends up drifting
                     // together. That is why the difference of the velocities is compared with
                     // zero and not the ball's own speed.
                     EXPECT_LT((Body(ball)->GetLinearVelocity() - Body(box)->GetLinearVelocity()).Length(), 0.05f);
                     EXPECT_FLOAT_EQ(Body(freeBall)->GetLinearVelocity().x_, 2.0f);
                 }
             };
         }},
        {"ConstraintMouse2D drags the body to its target",
         [&]
         {
             // The mouse constraint drags its owner, the box. The other body only serves as a
             // fixed reference, so a static one without a shape is enough.
             Node* anchor = CreateBody("Dummy", Vector2(0, 0), BT_STATIC);
             Node* box = CreateBox("Box", Vector2(0, 5));
             auto* c = box->CreateComponent<ConstraintMouse2D>();
             // The target set before the bodies are joined decides where the box is held: (0.1,
             // 5.1) on a box at (0, 5) gives the local point (0.1, 0.1).
             c->SetTarget(Vector2(0.1f, 5.1f));
             c->SetMaxForce(1000.0f * Body(box)->GetMass());
             c->SetOtherBody(Body(anchor));
             c->SetDampingRatio(0.7f);
             EXPECT_TRUE(c->GetOwnerBodyLocalAnchor().Equals(Vector2(0.1f, 0.1f)));
             // Moving the target afterwards keeps the grip and pulls the box along. The expected
             // centre (2, 6) is this target less the grip offset of (0.1, 0.1).
             c->SetTarget(Vector2(2.1f, 6.1f));
             return [=](int frame)
             {
                 if (frame == 119)
                     EXPECT_LT((XY(box) - Vector2(2.0f, 6.0f)).Length(), 0.02f);
             };
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        scene_->RemoveAllChildren();
        // Removing the children leaves the world itself in place, so a case that switched gravity
        // off would otherwise pass that on to the next one.
        world_->SetGravity(Vector2(0.0f, PhysicsWorld2D::DEFAULT_GRAVITY));
        // Cleared before building, so that the search for "refused" sees only what this case's
        // setup logged.
        log_->lines_.clear();
        std::function<void(int)> check = c.build();
        EXPECT_FALSE(LogHas("refused"));
        for (int frame = 0; frame < 120; ++frame)
        {
            Run(1);
            check(frame);
            // Stops a broken constraint from reporting the same failure on up to 120 frames.
            // HasFailure covers the whole test, so after one failure each later case runs a single
            // frame.
            if (::testing::Test::HasFailure())
                break;
        }
    }
}
