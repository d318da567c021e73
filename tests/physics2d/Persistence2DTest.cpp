// Saved 2D physics scenes come back joined and moving the same way: other bodies by node id,
// a gear's constraints by component id, a grab in progress with its point and target.
#include "Physics2DTestUtils.h"

#include "physics2d/ConstraintGear2D.h"
#include "physics2d/ConstraintMouse2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"

#include <pugixml.hpp>

#include <sstream>

using namespace Kelo;
using namespace Kelo::Test;

namespace
{
// The document is only a buffer inside this function. The scene is written into it and leaves as
// text through a string stream, so the round trip needs no file on disk.
std::string SaveToString(Scene* scene)
{
    pugi::xml_document doc;
    scene->SaveXMLDocument(doc);
    std::ostringstream out;
    doc.save(out);
    return out.str();
}

// False can mean two things: pugixml could not parse the text, or the scene turned down the
// element it was given.
bool LoadFromString(Scene* scene, const std::string& text)
{
    pugi::xml_document doc;
    if (!doc.load_string(text.c_str()))
        return false;
    return scene->LoadXML(doc.child("scene"));
}
} // namespace

TEST_F(Physics2DFixture, SavedSceneComesBackJoinedAndMovingTheSameWay)
{
    CreateGround(0.0f);
    Node* base = CreateBox("Base", Vector2(0.0f, 3.0f), Vector2(0.32f, 0.32f), BT_STATIC);
    Node* ball1 = CreateBall("Ball1", Vector2(-1.0f, 3.0f));
    Node* ball2 = CreateBall("Ball2", Vector2(1.0f, 3.0f));
    auto* r1 = base->CreateComponent<ConstraintRevolute2D>();
    r1->SetOtherBody(ball1->GetComponent<RigidBody2D>());
    r1->SetAnchor(Vector2(-1.0f, 3.0f));
    auto* r2 = base->CreateComponent<ConstraintRevolute2D>();
    r2->SetOtherBody(ball2->GetComponent<RigidBody2D>());
    // The first hinge sits at Ball1's centre, so that ball can only spin in place. This one is 1.5
    // to the left of Ball2's centre, from 1.0 to -0.5, so Ball2 swings around it.
    r2->SetAnchor(Vector2(-0.5f, 3.0f));
    auto* gear = ball1->CreateComponent<ConstraintGear2D>();
    gear->SetOtherBody(ball2->GetComponent<RigidBody2D>());
    gear->SetOwnerConstraint(r1);
    gear->SetOtherConstraint(r2);
    Node* block = CreateBox("Block", Vector2(3.0f, 3.0f), Vector2(0.5f, 0.5f));
    auto* rope = base->CreateComponent<ConstraintRope2D>();
    rope->SetOtherBody(block->GetComponent<RigidBody2D>());
    // The block starts 3.0 from the base, farther than this length, so the rope has to pull it in.
    rope->SetMaxLength(2.5f);
    Node* dragged = CreateBox("Dragged", Vector2(-3.0f, 1.0f));
    auto* grab = dragged->CreateComponent<ConstraintMouse2D>();
    // Box2D fixes a mouse joint's grab point from the target it is created with, and later targets
    // only pull that point. So the first target lies 0.1 right of and above the box's centre, and
    // the distant one is set last.
    grab->SetTarget(Vector2(-2.9f, 1.1f));
    grab->SetMaxForce(100.0f);
    grab->SetOtherBody(base->GetComponent<RigidBody2D>());
    grab->SetTarget(Vector2(-4.0f, 2.0f));
    ball1->GetComponent<RigidBody2D>()->ApplyAngularImpulse(0.01f);
    // Half a second of motion before saving, so that the text holds velocities and not just a
    // scene at rest.
    Run(30);

    const std::string saved = SaveToString(scene_);
    // A second scene loaded from the same file, stepped alongside the original.
    SharedPtr<Scene> copy(new Scene(context_));
    ASSERT_TRUE(LoadFromString(copy, saved));
    // Both scenes share one context and the catcher keeps lines since SetUp, so this covers
    // building the original as well as loading the copy.
    EXPECT_FALSE(LogHas("refused"));
    Node* copyBall1 = copy->GetChild("Ball1");
    Node* copyBlock = copy->GetChild("Block");
    Node* copyDragged = copy->GetChild("Dragged");
    ASSERT_TRUE(copyBall1 && copyBlock && copyDragged);
    auto* copyGear = copyBall1->GetComponent<ConstraintGear2D>();
    ASSERT_TRUE(copyGear && copyGear->GetJoint());
    EXPECT_EQ(copyGear->GetOwnerConstraint()->GetNode()->GetName(), "Base");
    // Pointers are compared here, so a gear still joined to the original scene's Ball2 would fail
    // although the names match.
    EXPECT_EQ(copyGear->GetOtherBody()->GetNode(), copy->GetChild("Ball2"));
    auto* copyRope = copy->GetChild("Base")->GetComponent<ConstraintRope2D>();
    ASSERT_TRUE(copyRope && copyRope->GetJoint());
    EXPECT_EQ(copyRope->GetOtherBody()->GetNode(), copyBlock);
    auto* copyGrab = copyDragged->GetComponent<ConstraintMouse2D>();
    ASSERT_TRUE(copyGrab && copyGrab->GetJoint());
    EXPECT_TRUE(copyGrab->GetTarget().Equals(Vector2(-4.0f, 2.0f)));
    EXPECT_TRUE(copyGrab->GetOwnerBodyLocalAnchor().Equals(grab->GetOwnerBodyLocalAnchor()));
    EXPECT_TRUE(copyBall1->GetComponent<RigidBody2D>()->GetLinearVelocity().Equals(
        ball1->GetComponent<RigidBody2D>()->GetLinearVelocity(), 1e-4f));

    // Both go on the same way (the solver's warm start is not saved: close, not bit for bit).
    for (int i = 0; i < 60; ++i)
    {
        scene_->Update(STEP_2D);
        copy->Update(STEP_2D);
    }
    const char* names[] = {"Ball1", "Ball2", "Block", "Dragged"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_LT((XY(scene_->GetChild(name)) - XY(copy->GetChild(name))).Length(), 0.02f);
    }
    EXPECT_NEAR(copyBall1->GetComponent<RigidBody2D>()->GetAngle(), ball1->GetComponent<RigidBody2D>()->GetAngle(),
                1.0f);
    EXPECT_LT((XY(copyBlock) - Vector2(0.0f, 3.0f)).Length(), 2.52f);
    // Removing a constraint a gear stands on takes the gear's joint first, and brings it back.
    copy->GetChild("Base")->GetComponents<ConstraintRevolute2D>()[0]->SetEnabled(false);
    EXPECT_FALSE(copyGear->GetJoint());
    copy->GetChild("Base")->GetComponents<ConstraintRevolute2D>()[0]->SetEnabled(true);
    EXPECT_TRUE(copyGear->GetJoint());
    // Box2D's gear joint keeps pointers to the two joints it couples, so it must be destroyed
    // before either of them.
    copy->GetChild("Base")->GetComponents<ConstraintRevolute2D>()[1]->Remove();
    EXPECT_FALSE(copyGear->GetJoint());
    // One more step with the hinge gone: a gear joint left in the world would be solved here
    // through a destroyed joint.
    copy->Update(STEP_2D);
}
