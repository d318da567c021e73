// The 2D physics world: stepping, bodies following their nodes and back, contact events, queries.
#include "Physics2DTestUtils.h"

#include "physics2d/PhysicsEvents2D.h"

#include <box2d/b2_world.h>

#include <cmath>

using namespace Kelo;
using namespace Kelo::Test;

TEST_F(Physics2DFixture, DynamicBodiesFallAndRestOnStaticGround)
{
    CreateGround(0.0f);
    Node* box = CreateBox("Box", Vector2(0.0f, 2.0f));
    Node* ball = CreateBall("Ball", Vector2(1.0f, 3.0f));
    Run(1);
    EXPECT_LT(XY(box).y_, 2.0f);
    Run(240);
    // Both rest with their centre 0.16 above the ground at y = 0: half the box's 0.32 side, and
    // the ball's radius.
    EXPECT_NEAR(XY(box).y_, 0.16f, 0.02f);
    EXPECT_NEAR(XY(ball).y_, 0.16f, 0.02f);
    // One step per frame at the default time step: 1 + 240.
    EXPECT_EQ(world_->GetTotalSteps(), 241u);
}

TEST_F(Physics2DFixture, MovingTheNodeMovesTheBodyAndTheNodeFollowsTheBody)
{
    Node* box = CreateBox("Box", Vector2(0.0f, 5.0f));
    // Without gravity only the velocities set below move the body, so its end position can be
    // worked out exactly.
    world_->SetGravity(Vector2::ZERO);
    auto* body = box->GetComponent<RigidBody2D>();
    box->SetPosition(Vector3(3.0f, 4.0f, 2.5f));
    box->SetRotation(Quaternion(30.0f));
    // No step has run since the node was moved: the body has to follow at once, not at the next
    // update.
    EXPECT_TRUE(body->GetPosition().Equals(Vector2(3.0f, 4.0f)));
    EXPECT_NEAR(body->GetAngle(), 30.0f, 1e-3f);
    body->SetLinearVelocity(Vector2(1.0f, 0.0f));
    // The velocity is in radians per second while GetAngle answers in degrees. One second at pi
    // adds 180 to the starting 30, which makes 210.
    body->SetAngularVelocity(M_PI);
    Run(60);
    // One second: x moved by one unit, the roll by 180 degrees, z kept.
    EXPECT_NEAR(box->GetPosition().x_, 4.0f, 1e-3f);
    EXPECT_NEAR(box->GetPosition().y_, 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(box->GetPosition().z_, 2.5f);
    EXPECT_NEAR(body->GetAngle(), 210.0f, 0.05f);
    // The roll is reported within half a turn either way, so 210 degrees reads as -150. Taking the
    // absolute value leaves the sign out of the check.
    EXPECT_NEAR(std::abs(box->GetRotation().RollAngle()), 150.0f, 0.05f);
}

TEST_F(Physics2DFixture, ContactEventsBeginAndEndPerNodeAndHandlersMayRemoveBodies)
{
    CreateGround(0.0f);
    Node* ball = CreateBall("Ball", Vector2(0.0f, 1.0f));
    // Without bounce the ball stays down after landing. A rebound would end the contact and begin
    // another, and the counts of one would not hold.
    ball->GetComponent<CollisionShape2D>()->SetRestitution(0.0f);
    int worldBegins = 0;
    int nodeBegins = 0;
    int nodeEnds = 0;
    WeakPtr<Node> otherSeen;
    auto* receiver = new LogCatcher(context_);
    SharedPtr<LogCatcher> keep(receiver);
    receiver->SubscribeToEvent(world_, E_PHYSICSBEGINCONTACT2D, [&](StringHash, VariantMap&) { ++worldBegins; });
    receiver->SubscribeToEvent(ball, E_NODEBEGINCONTACT2D,
                               [&](StringHash, VariantMap& data)
                               {
                                   ++nodeBegins;
                                   otherSeen = static_cast<Node*>(data[NodeBeginContact2D::P_OTHERNODE].GetPtr());
                                   EXPECT_FALSE(data[NodeBeginContact2D::P_CONTACTS].GetVariantVector().empty());
                               });
    receiver->SubscribeToEvent(ball, E_NODEENDCONTACT2D, [&](StringHash, VariantMap&) { ++nodeEnds; });
    Run(90);
    EXPECT_EQ(worldBegins, 1);
    EXPECT_EQ(nodeBegins, 1);
    ASSERT_TRUE(otherSeen);
    EXPECT_EQ(otherSeen->GetName(), "Ground");
    EXPECT_EQ(nodeEnds, 0);
    // Lifted off the ground, the contact ends.
    ball->SetPosition(Vector3(0.0f, 3.0f, 0.0f));
    Run(2);
    EXPECT_EQ(nodeEnds, 1);

    // A handler that removes the body it was told about (after the step: Box2D is not locked).
    receiver->SubscribeToEvent(ball, E_NODEBEGINCONTACT2D,
                               [&](StringHash, VariantMap&) { ball->GetComponent<RigidBody2D>()->Remove(); });
    // The ball was lifted to a height of 3, so it falls again, and its landing calls the handler
    // that removes the body.
    Run(120);
    EXPECT_FALSE(ball->GetComponent<RigidBody2D>());
    EXPECT_FALSE(LogHas("refused"));
}

TEST_F(Physics2DFixture, RayCastsAndPointAndBoxQueriesHonourTheMask)
{
    Node* near = CreateBox("Near", Vector2(2.0f, 0.0f), Vector2(1.0f, 1.0f), BT_STATIC);
    Node* far = CreateBox("Far", Vector2(5.0f, 0.0f), Vector2(1.0f, 1.0f), BT_STATIC);
    // Takes this box out of category 0x0001, so queries with that mask pass over it.
    far->GetComponent<CollisionShape2D>()->SetCategoryBits(0x0004);
    Node* ball = CreateBall("Ball", Vector2(2.0f, 0.2f), 0.3f);

    std::vector<PhysicsRaycastResult2D> hits;
    world_->Raycast(hits, Vector2(0.0f, 0.0f), Vector2(10.0f, 0.0f));
    // Along y = 0 the ray enters the near box at x = 1.5, the ball at about 1.78 and the far box
    // at 4.5. Box2D reports hits in no fixed order, so the indices below rely on Raycast sorting
    // them by distance.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].body_->GetNode(), near);
    EXPECT_NEAR(hits[0].distance_, 1.5f, 1e-4f);
    EXPECT_TRUE(hits[0].normal_.Equals(Vector2(-1.0f, 0.0f)));
    EXPECT_EQ(hits[2].body_->GetNode(), far);

    PhysicsRaycastResult2D single;
    world_->RaycastSingle(single, Vector2(10.0f, 0.0f), Vector2(0.0f, 0.0f), 0x0001);
    ASSERT_TRUE(single);
    EXPECT_EQ(single.body_->GetNode(), near);
    // Coming from the right, the ray passes the masked far box and meets the near one at its right
    // face, 2.0 + 0.5.
    EXPECT_NEAR(single.position_.x_, 2.5f, 1e-4f);
    // A ray of no length is no query (Box2D would assert).
    world_->RaycastSingle(single, Vector2(1.0f, 1.0f), Vector2(1.0f, 1.0f));
    // The result still held the previous hit, so this also shows that a refused query clears it.
    EXPECT_FALSE(single);

    // The dynamic ball is found before the static box it overlaps; the mask filters.
    EXPECT_EQ(world_->GetRigidBody(Vector2(2.0f, 0.2f))->GetNode(), ball);
    // Inside the box, whose corner is at (2.5, -0.5), but about 0.72 from the ball's centre and so
    // outside its radius of 0.3.
    EXPECT_EQ(world_->GetRigidBody(Vector2(2.4f, -0.4f))->GetNode(), near);
    EXPECT_EQ(world_->GetRigidBody(Vector2(5.0f, 0.0f), 0x0001), nullptr);
    EXPECT_EQ(world_->GetRigidBody(Vector2(8.0f, 0.0f)), nullptr);

    std::vector<RigidBody2D*> bodies;
    world_->GetRigidBodies(bodies, Rect(Vector2(1.0f, -1.0f), Vector2(3.0f, 1.0f)));
    // The near box and the ball; the far box begins at x = 4.5, beyond the rectangle's edge at 3.
    EXPECT_EQ(bodies.size(), 2u);
}

TEST_F(Physics2DFixture, FixedStepsAndBodiesLeavingAndJoiningTheWorld)
{
    Node* box = CreateBox("Box", Vector2(0.0f, 10.0f));
    // Three frames of 25 ms make four whole steps and carry the rest.
    Run(3, 0.025f);
    // 0.075 seconds hold 4.5 steps of 1/60, so four are run and about 0.0083 seconds wait in the
    // accumulator.
    EXPECT_EQ(world_->GetTotalSteps(), 4u);
    EXPECT_NEAR(world_->GetAccumulator(), 0.075f - 4.0f / 60.0f, 1e-5f);
    // A world made after the bodies picks them up.
    SharedPtr<Node> kept(box);
    // The shared pointer keeps the node and its components alive while they belong to no scene.
    // Only the Box2D body goes away.
    box->Remove();
    EXPECT_FALSE(kept->GetComponent<RigidBody2D>()->GetBody());
    scene_->AddChild(kept);
    EXPECT_TRUE(kept->GetComponent<RigidBody2D>()->GetBody());
    // Exactly one: joining again must not leave a second body behind.
    EXPECT_EQ(world_->GetWorld()->GetBodyCount(), 1);
    world_->Remove();
    EXPECT_FALSE(kept->GetComponent<RigidBody2D>()->GetBody());
    // The old pointer became invalid with the removed world, so the fixture's member is set again.
    world_ = scene_->CreateComponent<PhysicsWorld2D>();
    ASSERT_TRUE(kept->GetComponent<RigidBody2D>()->GetBody());
    // 0.32 * 0.32 at density 1: the shape is back on the new body with its mass, not just the body
    // alone.
    EXPECT_FLOAT_EQ(kept->GetComponent<CollisionShape2D>()->GetMass(), 0.1024f);
}
