// The three 2D physics samples through the harness: what they build, how it settles, and the
// grabbing, debug toggle and save of the constraints sample.
#include "harness/TestHarness.h"

#include "framework/Sample.h"
#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionCircle2D.h"
#include "physics2d/ConstraintGear2D.h"
#include "physics2d/ConstraintMotor2D.h"
#include "physics2d/ConstraintMouse2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "render/Camera.h"
#include "samples/twod/Constraints2D.h"
#include "scene/Scene.h"
#include "twod/StaticSprite2D.h"
#include "ui/Text3D.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Kelo;

namespace
{
// Drops z, which plays no part in the 2D simulation. The world position is read, so the result
// does not depend on the node's parent.
Vector2 XY(Node* node)
{
    const Vector3 p = node->GetWorldPosition();
    return Vector2(p.x_, p.y_);
}

/// The window pixel of a world point, through the sample's camera.
std::string PixelOf(Node* cameraNode, const Vector2& point)
{
    // The camera answers in fractions of the window, scaled here to 1280 x 720: (0.5, 0.5) gives
    // "640 360". The cast drops the part below one pixel, so tests that send a point through the
    // mouse compare it with a tolerance.
    const Vector2 screen = cameraNode->GetComponent<Camera>()->WorldToScreenPoint(Vector3(point.x_, point.y_, 0.0f));
    return std::to_string((int)(screen.x_ * 1280.0f)) + " " + std::to_string((int)(screen.y_ * 720.0f));
}
} // namespace

TEST(Physics2D, FiftyBoxesAndFiftyBallsLandOnTheGround)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Physics2D"));
    auto* app = static_cast<Sample*>(h.GetApplication());
    Scene* scene = app->scene_;
    // 1.2 * 720 / 800 = 1.08.
    EXPECT_NEAR(app->cameraNode->GetComponent<Camera>()->GetZoom(), 1.2f * 720.0f / 800.0f, 1e-5f);

    Node* ground = scene->GetChild("Ground");
    ASSERT_TRUE(ground);
    b2Fixture* groundFixture = ground->GetComponent<CollisionBox2D>()->GetFixture();
    ASSERT_TRUE(groundFixture);
    const auto* groundShape = static_cast<const b2PolygonShape*>(groundFixture->GetShape());
    b2AABB groundBox;
    // The bounds start from a real vertex. Starting from zero would always include the origin,
    // even for a shape lying wholly to one side of it.
    groundBox.lowerBound = groundBox.upperBound = groundShape->m_vertices[0];
    for (int i = 1; i < groundShape->m_count; ++i)
    {
        groundBox.lowerBound = b2Min(groundBox.lowerBound, groundShape->m_vertices[i]);
        groundBox.upperBound = b2Max(groundBox.upperBound, groundShape->m_vertices[i]);
    }
    // In the body's frame, the body at (0, -3).
    EXPECT_NEAR(groundBox.upperBound.y - 3.0f, -2.84f, 1e-4f);
    EXPECT_NEAR(groundBox.upperBound.x - groundBox.lowerBound.x, 64.0f, 1e-3f);

    // The order of this list matters below: entry 0 is checked as the lowest body and entry 99 as
    // the highest.
    std::vector<Node*> bodies;
    for (Node* node : scene->GetChildren(false))
        if (node->GetName() == "RigidBody")
            bodies.push_back(node);
    // An assertion that stops the test, since bodies[99] is read further down.
    ASSERT_EQ(bodies.size(), 100u);
    int boxes = 0;
    int balls = 0;
    for (Node* node : bodies)
    {
        boxes += node->GetComponent<CollisionBox2D>() ? 1 : 0;
        balls += node->GetComponent<CollisionCircle2D>() ? 1 : 0;
        EXPECT_EQ(node->GetComponent<RigidBody2D>()->GetBodyType(), BT_DYNAMIC);
    }
    EXPECT_EQ(boxes, 50);
    EXPECT_EQ(balls, 50);
    // The lowest, i = 1, is a ball at 5.4; each next one 0.4 higher, within the jitter.
    EXPECT_TRUE(bodies[0]->GetComponent<CollisionCircle2D>());
    EXPECT_FLOAT_EQ(bodies[0]->GetPosition().y_, 5.4f);
    // Entry 99 is i = 100, so 5.4 + 99 * 0.4 = 45.0. Both heights are compared before the test
    // steps a frame, while nothing has fallen yet.
    EXPECT_FLOAT_EQ(bodies[99]->GetPosition().y_, 45.0f);
    for (Node* node : bodies)
        EXPECT_LT(std::abs(node->GetPosition().x_), 0.1f);

    // Twenty seconds: everything has come down onto the ground and stays on it.
    h.Step(1200);
    for (Node* node : bodies)
    {
        const Vector2 p = XY(node);
        // The ground's top is at -2.84 and the centre of a resting body is at least 0.16 above it,
        // at -2.68. The last 0.02 allows for the small overlap the solver leaves between touching
        // shapes.
        EXPECT_GT(p.y_, -2.84f + 0.16f - 0.02f) << node->GetID();
        // Well below the lowest starting height of 5.4, yet with room for bodies that came to rest
        // on top of others.
        EXPECT_LT(p.y_, 3.0f) << node->GetID();
        EXPECT_LT(std::abs(p.x_), 32.0f) << node->GetID();
    }
}

TEST(PhysicsRope2D, TheChainHangsFromItsAnchorsAndTheRopeHoldsTheBlock)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("PhysicsRope2D"));
    auto* app = static_cast<Sample*>(h.GetApplication());
    Scene* scene = app->scene_;
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, -10.0f));
    // 720 * 0.05 = 36 world units.
    EXPECT_FLOAT_EQ(app->cameraNode->GetComponent<Camera>()->GetOrthoSize(), 720.0f * 0.05f);

    std::vector<Node*> chain;
    for (Node* node : scene->GetChildren(false))
        if (node->GetName() == "RigidBody")
            chain.push_back(node);
    ASSERT_EQ(chain.size(), 10u);
    auto* rope = scene->GetChild("Ground")->GetComponent<ConstraintRope2D>();
    ASSERT_TRUE(rope && rope->GetJoint());
    EXPECT_FLOAT_EQ(rope->GetMaxLength(), 9.01f);
    // The rope runs from the ground straight to the last link, beside the hinges that connect the
    // same two bodies through the chain.
    EXPECT_EQ(rope->GetOtherBody()->GetNode(), chain[9]);
    // The anchors lie at x = 0, 1, ..., 9 on the chain's height.
    for (int i = 0; i < 10; ++i)
    {
        auto* joint = chain[i]->GetComponent<ConstraintRevolute2D>();
        ASSERT_TRUE(joint && joint->GetJoint());
        EXPECT_TRUE(joint->GetAnchor().Equals(Vector2((float)i, 15.0f), 1e-4f)) << i;
        // Each link is hinged to the one before it and the first to the ground, so the chain has
        // no gap: link 3 hangs on link 2.
        EXPECT_EQ(joint->GetOtherBody()->GetNode(), i == 0 ? scene->GetChild("Ground") : chain[i - 1]);
    }
    // The block never touches the planks; the planks collide with each other.
    b2Fixture* block = chain[9]->GetComponent<CollisionBox2D>()->GetFixture();
    b2Fixture* plank = chain[3]->GetComponent<CollisionBox2D>()->GetFixture();
    const b2Filter bf = block->GetFilterData();
    const b2Filter pf = plank->GetFilterData();
    // The same rule Box2D applies when no group index is set: two fixtures collide only if each
    // one's mask accepts the other's category. One failed half is enough to keep them apart.
    EXPECT_FALSE((bf.maskBits & pf.categoryBits) && (pf.maskBits & bf.categoryBits));
    // Two planks with the same filter need only one half of the rule, since the other half is the
    // same test.
    EXPECT_TRUE((pf.maskBits & pf.categoryBits) != 0);

    float farthest = 0.0f;
    float lowest = 15.0f;
    for (int frame = 0; frame < 600; ++frame)
    {
        h.Step(1);
        // Both extremes are gathered after every single frame, because a check at the end alone
        // would miss a moment in the swing when the rope was overstretched.
        farthest = std::max(farthest, (XY(chain[9]) - Vector2(0.0f, 15.0f)).Length());
        lowest = std::min(lowest, XY(chain[9]).y_);
        // Each plank stays hinged to its neighbour: the joint's two ends meet.
        for (Node* node : chain)
        {
            // The two anchors are one hinge point as seen from each body, in world coordinates.
            // They coincide in a perfect hinge, and the distance between them is the error the
            // solver has left.
            b2Joint* joint = node->GetComponent<ConstraintRevolute2D>()->GetJoint();
            ASSERT_LT((joint->GetAnchorA() - joint->GetAnchorB()).Length(), 0.05f) << frame;
        }
    }
    // It swung down from its horizontal start, and the rope kept it within its length.
    EXPECT_LT(lowest, 15.0f - 8.0f);
    // The rope's 9.01 plus 0.02 of solver slack, measured from the first anchor at (0, 15) to the
    // block's centre.
    EXPECT_LE(farthest, 9.01f + 0.02f);
}

TEST(Constraints2D, CellsLabelsAndTheGearsImpulse)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Constraints2D"));
    auto* app = static_cast<Constraints2D*>(h.GetApplication());
    Scene* scene = app->scene_;
    EXPECT_TRUE(app->drawDebug);
    EXPECT_NEAR(app->cameraNode->GetComponent<Camera>()->GetZoom(), 1.2f * 720.0f / 800.0f, 1e-5f);
    int vertical = 0, horizontal = 0;
    std::vector<std::string> labels;
    for (Node* node : scene->GetChildren(false))
    {
        // The comparison adds 1 or 0. Five vertical and four horizontal edges frame 4 x 3 = 12
        // cells, as many as there are labels expected below.
        vertical += node->GetName() == "VerticalEdge";
        horizontal += node->GetName() == "HorizontalEdge";
        if (node->GetName() == "Flag")
            labels.push_back(node->GetComponent<Text3D>()->GetText());
    }
    EXPECT_EQ(vertical, 5);
    EXPECT_EQ(horizontal, 4);
    const std::vector<std::string> expected = {
        "ConstraintDistance2D", "ConstraintFriction2D", "ConstraintGear2D",      "ConstraintWheel2Ds compound",
        "ConstraintMotor2D",    "ConstraintMouse2D",    "ConstraintPrismatic2D", "ConstraintPulley2D",
        "ConstraintRevolute2D", "ConstraintRope2D",     "ConstraintWeld2D",      "ConstraintWheel2D"};
    // Comparing whole vectors checks the number of labels and their order as well as the text.
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(app->GetDummyBody()->GetNode(), scene->GetChild("VerticalEdge"));
    // Every constraint made at start is in the simulation, and nothing was refused.
    std::vector<Constraint2D*> constraints = scene->GetComponents<Constraint2D>(true);
    // The grab is not among these: a mouse constraint is added to a body when it is picked, and
    // makes fifteen.
    EXPECT_EQ(constraints.size(), 14u);
    for (Constraint2D* c : constraints)
        EXPECT_TRUE(c->GetJoint()) << c->GetTypeName();
    EXPECT_FALSE(h.LogContains("refused"));

    // The gear's first ball got its impulse once, at build time: spinning at start, coupled after.
    ConstraintGear2D* gear = scene->GetComponents<ConstraintGear2D>(true).front();
    RigidBody2D* ball1 = gear->GetOwnerBody();
    // The absolute value is taken because only the amount of spin matters here, not its direction.
    EXPECT_GT(std::abs(ball1->GetAngularVelocity()), 1.0f);
    h.Step(120);
    EXPECT_GT(std::abs(gear->GetOtherBody()->GetAngularVelocity()), 0.1f);
}

TEST(Constraints2D, GrabDragAndReleaseAndSecondPressesAreIgnored)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Constraints2D"));
    auto* app = static_cast<Constraints2D*>(h.GetApplication());
    Scene* scene = app->scene_;
    h.Step(30);
    Node* box = scene->GetChild("Box");
    auto* sprite = box->GetComponent<StaticSprite2D>();
    // A colour that is neither white nor the red of a held body, so that the check after the
    // release can tell a reset to white from a return to the earlier colour.
    sprite->SetColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
    // The pixel is worked out after thirty frames of simulation, close to the press at frame 41,
    // so that it still lies on the box by then.
    const std::string at = PixelOf(app->cameraNode, XY(box));
    const std::string target = PixelOf(app->cameraNode, Vector2(1.2f, -1.6f));
    // Script lines carry absolute frame numbers, while Step counts onwards from the current frame.
    // The steps below must therefore add up to stop between the scripted events.
    h.Script("40 mousepos " + at + "\n41 mousedown LEFT\n45 mousepos " + target +
             "\n50 mousedown RIGHT\n100 mouseup LEFT\n101 mouseup RIGHT\n");
    // 30 + 12 = 42, just past the press at 41 and before the mouse moves at 45.
    h.Step(12);
    ASSERT_EQ(app->GetPickedNode(), box);
    EXPECT_EQ(sprite->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    auto* grab = box->GetComponent<ConstraintMouse2D>();
    ASSERT_TRUE(grab && grab->GetJoint());
    EXPECT_EQ(grab->GetOtherBody(), app->GetDummyBody());
    EXPECT_TRUE(grab->GetCollideConnected());
    EXPECT_FLOAT_EQ(grab->GetDampingRatio(), 0.0f);
    // The permitted force grows with the mass, a thousand times its value, so heavy and light
    // bodies can be dragged alike.
    EXPECT_NEAR(grab->GetMaxForce(), 1000.0f * box->GetComponent<RigidBody2D>()->GetMass(), 1e-3f);
    // Frame 82: the move at 45 and the right button at 50 are done, and the release at 100 is
    // still to come.
    h.Step(40);
    // The target follows the mouse; the second press changed nothing.
    EXPECT_LT((grab->GetTarget() - Vector2(1.2f, -1.6f)).Length(), 0.02f);
    EXPECT_EQ(box->GetComponents<ConstraintMouse2D>().size(), 1u);
    // The box is drawn towards the target by a force and not placed on it, so it gets a wider
    // tolerance than the target itself.
    EXPECT_LT((XY(box) - Vector2(1.2f, -1.6f)).Length(), 0.25f);
    // Frame 102, after both buttons have been let go. The grab pointer must not be used from here
    // on, since its constraint is gone.
    h.Step(20);
    // Released: white whatever it was before, no constraint, nothing held.
    EXPECT_FALSE(app->GetPickedNode());
    EXPECT_EQ(sprite->GetColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(box->GetComponent<ConstraintMouse2D>());

    // A press on empty space or on a static body grabs nothing and colours nothing.
    Node* staticBox = scene->GetComponents<ConstraintMotor2D>(true).front()->GetNode();
    h.Script("130 mousepos " + PixelOf(app->cameraNode, Vector2(-1.2f, 0.5f)) + "\n131 click LEFT\n133 mousepos " +
             PixelOf(app->cameraNode, XY(staticBox)) + "\n134 click LEFT\n");
    h.Step(20);
    EXPECT_FALSE(app->GetPickedNode());
    EXPECT_TRUE(scene->GetComponents<ConstraintMouse2D>(true).empty());
    EXPECT_EQ(staticBox->GetComponent<StaticSprite2D>()->GetColor(), Color::WHITE);
}

TEST(Constraints2D, SpaceTogglesTheDebugGeometryAndF5SavesWhatLoadsBack)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Constraints2D"));
    auto* app = static_cast<Constraints2D*>(h.GetApplication());
    const std::string file = app->GetSaveFileName();
    // A file left from an earlier run would load just as well, so it is deleted first. Loading can
    // then succeed only with what F5 writes in this run.
    std::remove(file.c_str());
    // A grab in progress is saved with the scene; the console's focus does not stop F5 or space.
    // One frame first: the camera takes the window's aspect ratio when it first draws.
    h.Step(1);
    Node* box = app->scene_->GetChild("Box");
    // The button is pressed at frame 3 and never let go, so the box is still held when F5 saves at
    // frame 10.
    h.Script("2 mousepos " + PixelOf(app->cameraNode, XY(box)) +
             "\n3 mousedown LEFT\n5 key F1\n8 key SPACE\n10 key F5\n" + "12 key SPACE\n");
    // 1 + 8 = 9: the first space at 8 has switched the debug geometry off, and the save at 10 has
    // not happened yet.
    h.Step(8);
    EXPECT_EQ(app->GetPickedNode(), box);
    EXPECT_FALSE(app->drawDebug);
    // Frame 11, past the save and before the second space at 12.
    h.Step(2);
    SharedPtr<Scene> loaded(new Scene(h.GetContext()));
    ASSERT_TRUE(loaded->LoadXML(file));
    for (const char* name : {"VerticalEdge", "HorizontalEdge", "Box", "Ball", "Polygon", "Flag", "Camera"})
        EXPECT_TRUE(loaded->GetChild(name)) << name;
    auto* grab = loaded->GetChild("Box")->GetComponent<ConstraintMouse2D>();
    ASSERT_TRUE(grab && grab->GetJoint());
    // The loaded grab belongs to another scene, so its other body is recognised by node name and
    // not by comparing it with the running sample's dummy body.
    EXPECT_EQ(grab->GetOtherBody()->GetNode()->GetName(), "VerticalEdge");
    // The fourteen constraints made at start and the mouse constraint of the grab.
    EXPECT_EQ(loaded->GetComponents<Constraint2D>(true).size(), 15u);
    for (Constraint2D* c : loaded->GetComponents<Constraint2D>(true))
        EXPECT_TRUE(c->GetJoint()) << c->GetTypeName();
    h.Step(2);
    EXPECT_TRUE(app->drawDebug);
}

TEST(Constraints2D, AFingerGrabsDragsAndReleasesToo)
{
    TestHarness h;
    // Set before Start, because the sample is expected to have touch enabled as soon as it is
    // running.
    h.SetOptions({"--touch-emulation"});
    ASSERT_TRUE(h.Start("Constraints2D"));
    auto* app = static_cast<Constraints2D*>(h.GetApplication());
    ASSERT_TRUE(app->touchEnabled);
    h.Step(30);
    Node* box = app->scene_->GetChild("Box");
    h.Script("40 touchbegin 1 " + PixelOf(app->cameraNode, XY(box)) + "\n45 touchmove 1 " +
             PixelOf(app->cameraNode, Vector2(1.2f, -1.6f)) + "\n90 touchend 1\n");
    // 30 + 15 = 45, after the touch at 40.
    h.Step(15);
    ASSERT_EQ(app->GetPickedNode(), box);
    EXPECT_EQ(box->GetComponent<StaticSprite2D>()->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Frame 85, five frames before the finger lifts at 90, so the constraint still exists to be
    // read.
    h.Step(40);
    auto* grab = box->GetComponent<ConstraintMouse2D>();
    ASSERT_TRUE(grab);
    EXPECT_LT((grab->GetTarget() - Vector2(1.2f, -1.6f)).Length(), 0.02f);
    // Frame 95, past the lift at 90. The grab pointer is stale from here, so the constraint is
    // looked up again.
    h.Step(10);
    EXPECT_FALSE(app->GetPickedNode());
    EXPECT_FALSE(box->GetComponent<ConstraintMouse2D>());
    EXPECT_EQ(box->GetComponent<StaticSprite2D>()->GetColor(), Color::WHITE);
}
