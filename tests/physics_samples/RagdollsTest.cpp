// The ragdoll sample and the shared ragdoll builder: the bones and joints it makes, a hit turning a
// character into a ragdoll in that physics step, one ragdoll for two hits, missing and existing
// bones, and the standing characters still reacting after a load.
#include "PhysicsSampleTestUtils.h"

#include "animation/AnimatedModel.h"
#include "framework/behaviours/CreateRagdoll.h"
#include "framework/behaviours/RagdollBuilder.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "samples/physics/Ragdolls.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kelo;

namespace
{
// Searches the whole subtree below the node but not the node itself, so a character's own trigger
// body is never part of the count. Types are compared exactly; a component of a derived type is
// not counted.
unsigned CountBelow(Node* node, StringHash type)
{
    unsigned n = 0;
    for (Node* child : node->GetChildren(true))
        for (const auto& component : child->GetComponents())
            n += component->GetType() == type ? 1u : 0u;
    return n;
}

// The state before a hit: the behaviour that waits for it is there and the character's own body is
// a trigger. IsRagdoll() wants both gone, so a character is never standing and a ragdoll at once.
bool IsStanding(Node* jack)
{
    return jack->GetComponent<CreateRagdoll>() && jack->GetComponent<RigidBody>() &&
           jack->GetComponent<RigidBody>()->IsTrigger();
}

// Eleven bone bodies held together as one tree need ten joints. The numbers are exact, so a partly
// built ragdoll, or one with a second set of parts, fails as well as none at all. The character's
// own behaviour and body must be gone, leaving only the bones to be simulated.
bool IsRagdoll(Node* jack)
{
    return !jack->GetComponent<CreateRagdoll>() && !jack->GetComponent<RigidBody>() &&
           CountBelow(jack, RigidBody::GetTypeStatic()) == 11 && CountBelow(jack, Constraint::GetTypeStatic()) == 10;
}

/// A ball with mass at `position`, flying at `velocity` (what the sample's sphere is, placed by hand).
Node* Throw(Scene* scene, const Vector3& position, const Vector3& velocity)
{
    Node* node = scene->CreateChild("Sphere");
    node->SetPosition(position);
    node->SetScale(0.25f);
    auto* body = node->CreateComponent<RigidBody>();
    body->SetMass(1.0f);
    node->CreateComponent<CollisionShape>()->SetSphere(1.0f);
    body->SetLinearVelocity(velocity);
    return node;
}

/// A bare skeleton of bone nodes (no model) in the biped's layout, to build ragdolls on.
Node* BoneTree(Scene* scene, const std::vector<std::string>& skip = {})
{
    // Eleven bones when none is skipped, set out by offsets without rotation: pelvis at height 1,
    // spine at 1.3, head at 1.7. With no rotations each bone's axes are those of the root, which
    // keeps the expected constraint axes simple.
    Node* root = scene->CreateChild("Jack");
    auto add = [&](Node* parent, const char* name, const Vector3& offset)
    {
        // A skipped bone hands back its parent, so its children hang one level higher instead of
        // vanishing: without the left upper arm, the left forearm becomes a child of the spine.
        if (std::find(skip.begin(), skip.end(), name) != skip.end())
            return parent;
        Node* n = parent->CreateChild(name);
        n->SetPosition(offset);
        return n;
    };
    Node* pelvis = add(root, "Bip01_Pelvis", {0, 1.0f, 0});
    Node* spine = add(pelvis, "Bip01_Spine1", {0, 0.3f, 0});
    add(spine, "Bip01_Head", {0, 0.4f, 0});
    for (const char* side : {"L", "R"})
    {
        const float x = side[0] == 'L' ? -0.1f : 0.1f;
        Node* thigh = add(pelvis, (std::string("Bip01_") + side + "_Thigh").c_str(), {x, 0, 0});
        add(thigh, (std::string("Bip01_") + side + "_Calf").c_str(), {0, -0.48f, 0});
        Node* upper = add(spine, (std::string("Bip01_") + side + "_UpperArm").c_str(), {x * 2, 0.2f, 0});
        add(upper, (std::string("Bip01_") + side + "_Forearm").c_str(), {0, -0.3f, 0});
    }
    return root;
}
} // namespace

TEST(Ragdolls, TwentySevenStandingCharactersFacingTheCamera)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Scene* scene = h.GetScene();
    const auto jacks = Named(scene, "Jack");
    ASSERT_EQ(jacks.size(), 27u);
    // Three rows of nine, 5 apart, x running fastest. Index 13 is row 1, column 4, at x = -20 + 4
    // * 5 = 0; the tests below pick characters by such indices.
    EXPECT_EQ(jacks.front()->GetPosition(), Vector3(-20.0f, 0.0f, -5.0f));
    EXPECT_EQ(jacks.back()->GetPosition(), Vector3(20.0f, 0.0f, 5.0f));
    for (Node* jack : jacks)
    {
        EXPECT_TRUE(IsStanding(jack));
        EXPECT_TRUE(jack->GetWorldDirection().Equals(Vector3::BACK, 1e-5f));
        auto* model = jack->GetComponent<AnimatedModel>();
        ASSERT_TRUE(model && model->GetModel());
        EXPECT_TRUE(model->GetUpdateInvisible());
        auto* shape = jack->GetComponent<CollisionShape>();
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->GetShapeType(), SHAPE_CAPSULE);
        EXPECT_EQ(shape->GetSize(), Vector3(0.7f, 2.0f, 0.7f));
        EXPECT_EQ(shape->GetPosition(), Vector3(0.0f, 1.0f, 0.0f));
    }
    auto* floorBody = scene->GetChild("Floor")->GetComponent<RigidBody>();
    EXPECT_EQ(floorBody->GetRollingFriction(), 0.15f);

    // Nothing with mass touches them: the floor and the triggers never knock anyone over.
    h.Step(120);
    for (Node* jack : Named(scene, "Jack"))
        EXPECT_TRUE(IsStanding(jack));
}

TEST(Ragdolls, HitBuildsTheRagdollInThatStepAndTheSphereFliesOn)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Scene* scene = h.GetScene();
    Node* jack = Named(scene, "Jack")[4]; // (0, 0, -5)
    ASSERT_EQ(jack->GetPosition(), Vector3(0.0f, 0.0f, -5.0f));
    // Starts 4 units in front at 12 units per second, so it meets the capsule, 0.35 in radius,
    // after about 0.3 s or 18 steps, well within the 40 below.
    Node* ball = Throw(scene, Vector3(0.0f, 1.0f, -9.0f), Vector3(0.0f, 0.0f, 12.0f));
    auto* ballBody = ball->GetComponent<RigidBody>();

    // Step by step: the first step that reports the touch is the one that builds the ragdoll.
    auto* world = scene->GetComponent<PhysicsWorld>();
    int step = 0, hitStep = -1, builtStep = -1;
    Vector3 velocityAtHit;
    SharedPtr<Object> listener(new Object(h.GetContext()));
    listener->SubscribeToEvent(world, E_PHYSICSPOSTSTEP,
                               [&](StringHash, VariantMap&)
                               {
                                   ++step;
                                   // This runs after the step's collisions were handled, so
                                   // finding the ragdoll here means it was built within the step.
                                   // The ball's velocity is kept at once, before later contacts
                                   // with the new bone bodies can slow it.
                                   if (builtStep < 0 && IsRagdoll(jack))
                                   {
                                       builtStep = step;
                                       velocityAtHit = ballBody->GetLinearVelocity();
                                   }
                               });
    listener->SubscribeToEvent(jack, E_NODECOLLISION,
                               [&](StringHash, VariantMap&)
                               {
                                   // Collision events come before the post-step event raises the
                                   // counter, so the step now running is one more than the counter
                                   // shows.
                                   if (hitStep < 0)
                                       hitStep = step + 1;
                               });
    h.Step(40);
    ASSERT_GT(hitStep, 0);
    EXPECT_EQ(builtStep, hitStep);
    EXPECT_TRUE(IsRagdoll(jack));
    // The trigger did not stop the sphere.
    EXPECT_GT(velocityAtHit.z_, 10.0f);
    // Animation no longer moves any bone.
    for (const Bone& bone : jack->GetComponent<AnimatedModel>()->GetSkeleton().GetBones())
        EXPECT_FALSE(bone.animated_) << bone.name_;
    // The sphere went on into the new bone bodies and knocked the pelvis.
    Node* pelvis = jack->GetChild("Bip01_Pelvis", true);
    ASSERT_TRUE(pelvis);
    EXPECT_NE(pelvis->GetComponent<RigidBody>()->GetLinearVelocity(), Vector3::ZERO);
}

TEST(Ragdolls, TwoHitsInOneStepBuildOneRagdoll)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Scene* scene = h.GetScene();
    Node* jack = Named(scene, "Jack")[13]; // (0, 0, 0)
    // Both already inside the trigger: the first step reports two collisions.
    Throw(scene, Vector3(0.0f, 1.0f, -0.2f), Vector3(0.0f, 0.0f, 1.0f));
    // Both points lie within 0.35 of the character's axis and between heights 0 and 2. Whichever
    // collision is handled second must find the work done and add nothing.
    Throw(scene, Vector3(0.0f, 1.5f, 0.2f), Vector3(0.0f, 0.0f, -1.0f));
    h.Step(1);
    EXPECT_TRUE(IsRagdoll(jack));
    h.Step(60);
    EXPECT_TRUE(IsRagdoll(jack));
}

TEST(Ragdolls, BonesAndJointsAsTheTablesSay)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Scene* scene = h.GetScene();
    Node* jack = Named(scene, "Jack")[13];
    Throw(scene, Vector3(0.0f, 1.0f, -0.2f), Vector3(0.0f, 0.0f, 1.0f));
    h.Step(1);
    ASSERT_TRUE(IsRagdoll(jack));

    // The expected shapes come from the builder's own table, so this loop checks that each row
    // reaches the right bone, not that the table's numbers are right. Mass, damping and rest
    // thresholds are written out, being the same for all bones.
    for (const RagdollBone& row : RagdollBuilder::GetBones())
    {
        SCOPED_TRACE(row.boneName);
        Node* bone = jack->GetChild(row.boneName, true);
        ASSERT_TRUE(bone);
        auto* body = bone->GetComponent<RigidBody>();
        auto* shape = bone->GetComponent<CollisionShape>();
        ASSERT_TRUE(body && shape);
        EXPECT_EQ(body->GetMass(), 1.0f);
        EXPECT_EQ(body->GetLinearDamping(), 0.05f);
        EXPECT_EQ(body->GetAngularDamping(), 0.85f);
        EXPECT_EQ(body->GetLinearRestThreshold(), 1.5f);
        EXPECT_EQ(body->GetAngularRestThreshold(), 2.5f);
        EXPECT_EQ(shape->GetShapeType(), row.shape);
        EXPECT_EQ(shape->GetPosition(), row.position);
        EXPECT_TRUE(shape->GetRotation().Equals(row.rotation));
        EXPECT_EQ(shape->GetSize().x_, row.size.x_);
        EXPECT_EQ(shape->GetSize().y_, row.size.y_);
    }
    // The sample's head turns about -X; thighs, arms and head are cone-twists, the rest hinges.
    const struct
    {
        const char* bone;
        const char* parent;
        ConstraintType type;
        Vector3 axis;
        Vector2 high, low;
        bool noCollision;
    } joints[] = {
        {"Bip01_L_Thigh", "Bip01_Pelvis", CONSTRAINT_CONETWIST, {0, 0, -1}, {45, 45}, {0, 0}, true},
        {"Bip01_R_Calf", "Bip01_R_Thigh", CONSTRAINT_HINGE, {0, 0, -1}, {90, 0}, {0, 0}, true},
        {"Bip01_Spine1", "Bip01_Pelvis", CONSTRAINT_HINGE, {0, 0, 1}, {45, 0}, {-10, 0}, true},
        {"Bip01_Head", "Bip01_Spine1", CONSTRAINT_CONETWIST, {-1, 0, 0}, {0, 30}, {0, 0}, true},
        {"Bip01_L_UpperArm", "Bip01_Spine1", CONSTRAINT_CONETWIST, {0, -1, 0}, {45, 45}, {0, 0}, false},
        {"Bip01_R_Forearm", "Bip01_R_UpperArm", CONSTRAINT_HINGE, {0, 0, -1}, {90, 0}, {0, 0}, true},
    };
    // One joint of each kind, with the values written out here. The four joints left out are the
    // same kinds on the other side of the body.
    for (const auto& row : joints)
    {
        SCOPED_TRACE(row.bone);
        Node* bone = jack->GetChild(row.bone, true);
        auto* constraint = bone->GetComponent<Constraint>();
        ASSERT_TRUE(constraint);
        EXPECT_EQ(constraint->GetConstraintType(), row.type);
        EXPECT_EQ(constraint->GetOtherBody(), jack->GetChild(row.parent, true)->GetComponent<RigidBody>());
        EXPECT_TRUE(constraint->GetAxis().Equals(row.axis, 1e-5f));
        EXPECT_EQ(constraint->GetHighLimit(), row.high);
        EXPECT_EQ(constraint->GetLowLimit(), row.low);
        EXPECT_EQ(constraint->GetDisableCollision(), row.noCollision);
        // A constraint component can hold all the right settings with no physics object behind it;
        // this tells that one was created.
        EXPECT_TRUE(constraint->GetConstraint());
    }
}

TEST(Ragdolls, LyingRagdollStaysInOnePieceAndComesToRest)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Scene* scene = h.GetScene();
    Node* jack = Named(scene, "Jack")[13];
    // The same head axis as the sample's. Only the bone and parent names are used here, to measure
    // along each joint.
    const std::vector<RagdollJoint> joints = RagdollBuilder::GetJoints(Vector3(-1, 0, 0));
    auto span = [&](const RagdollJoint& joint)
    {
        return (jack->GetChild(joint.boneName, true)->GetWorldPosition() -
                jack->GetChild(joint.parentName, true)->GetWorldPosition())
            .Length();
    };
    // Measured before the throw, while the character still stands, to give the distances the
    // joints must keep.
    std::vector<float> standing;
    for (const RagdollJoint& joint : joints)
        standing.push_back(span(joint));

    Throw(scene, Vector3(0.0f, 1.2f, -3.0f), Vector3(0.0f, 0.0f, 12.0f));
    h.Step(360);
    ASSERT_TRUE(IsRagdoll(jack));
    // Lying on the floor with every joint together: no limb stretched away from its parent.
    for (size_t i = 0; i < joints.size(); ++i)
    {
        Node* bone = jack->GetChild(joints[i].boneName, true);
        EXPECT_NEAR(span(joints[i]), standing[i], 0.05f) << joints[i].boneName;
        EXPECT_LT(bone->GetWorldPosition().y_, 0.8f) << joints[i].boneName;
        EXPECT_GT(bone->GetWorldPosition().y_, -0.05f) << joints[i].boneName;
    }
    // Bent within the joints' limits (a few degrees of give): hips and spine 45, knees 90.
    auto axis = [&](const char* bone) { return jack->GetChild(bone, true)->GetWorldRotation() * Vector3::RIGHT; };
    // The angle between the X axes of two bones. Where the axes point opposite ways in a straight
    // body the sign is turned, so that straight reads as 0: a cosine of -1 becomes 1, and acos
    // gives 0.
    auto bend = [&](const char* parent, const char* bone, bool opposite)
    {
        // Rounding can carry the product of two unit vectors just past 1, where acos gives NaN;
        // hence the clamp on the next line.
        const float cosine = axis(parent).DotProduct(axis(bone)) * (opposite ? -1.0f : 1.0f);
        return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * M_RADTODEG;
    };
    // The pelvis's X runs up the spine, the thighs' X down the legs.
    EXPECT_LT(bend("Bip01_Pelvis", "Bip01_L_Thigh", true), 50.0f);
    EXPECT_LT(bend("Bip01_Pelvis", "Bip01_R_Thigh", true), 50.0f);
    EXPECT_LT(bend("Bip01_L_Thigh", "Bip01_L_Calf", false), 95.0f);
    EXPECT_LT(bend("Bip01_R_Thigh", "Bip01_R_Calf", false), 95.0f);
    EXPECT_LT(bend("Bip01_Pelvis", "Bip01_Spine1", false), 50.0f);

    unsigned awake = 0;
    for (Node* child : jack->GetChildren(true))
        if (auto* body = child->GetComponent<RigidBody>())
            awake += body->IsActive() ? 1u : 0u;
    EXPECT_EQ(awake, 0u);
}

TEST(Ragdolls, SaveTopplesLoadAndTheStandingStillReact)
{
    TempDir dir("ragdolls_saveload");
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    UseOwnSaveFolder(h, dir);
    auto* app = static_cast<Ragdolls*>(h.GetApplication());
    Scene* scene = app->scene_;
    // This character falls before the save at frame 31, the one at x = 5 after it. The file
    // therefore holds number 13 fallen and 14 standing, and the load must undo only the second
    // fall.
    Throw(scene, Vector3(0.0f, 1.0f, -0.2f), Vector3(0.0f, 0.0f, 1.0f));
    h.Step(30);
    ASSERT_TRUE(IsRagdoll(Named(scene, "Jack")[13]));
    h.Script("31 key F5\n");
    h.Step(3);
    Throw(scene, Vector3(5.0f, 1.0f, -0.2f), Vector3(0.0f, 0.0f, 1.0f));
    h.Step(5);
    ASSERT_TRUE(IsRagdoll(Named(scene, "Jack")[14]));

    // The script below uses an absolute frame number; this guards it against a change in the steps
    // above, 30 + 3 + 5.
    ASSERT_EQ(h.GetFrameIndex(), 38u);
    h.Script("38 key F7\n");
    h.Step(2);
    // Looked up again, because the load replaces the scene's nodes; the scene itself stays, so its
    // pointer is still used.
    const auto jacks = Named(scene, "Jack");
    ASSERT_EQ(jacks.size(), 27u);
    // As saved: the first fallen with bones and joints, the second standing with trigger and behaviour.
    EXPECT_TRUE(IsRagdoll(jacks[13]));
    EXPECT_TRUE(IsStanding(jacks[14]));
    for (const Bone& bone : jacks[13]->GetComponent<AnimatedModel>()->GetSkeleton().GetBones())
        EXPECT_FALSE(bone.animated_) << bone.name_;
    // The reloaded behaviour subscribed again in its start hook.
    Throw(scene, Vector3(5.0f, 1.0f, -0.2f), Vector3(0.0f, 0.0f, 1.0f));
    h.Step(2);
    EXPECT_TRUE(IsRagdoll(Named(scene, "Jack")[14]));
}

TEST(RagdollBuilder, MissingBonesAreSkippedWithALineAndTheRestIsBuilt)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    // The head is a leaf, so one body and one joint are lost and nothing else changes: 10 of 11
    // and 9 of 10.
    Node* root = BoneTree(h.GetScene(), {"Bip01_Head"});
    h.ClearLog();
    RagdollBuilder builder;
    EXPECT_EQ(builder.Build(root, nullptr), 10u);
    EXPECT_TRUE(h.LogContains("Could not find bone Bip01_Head for creating ragdoll physics components"));
    // The same bone is missed twice, once for its body and shape and once for its joint, with a
    // line for each.
    EXPECT_TRUE(h.LogContains("Could not find bone Bip01_Head for creating ragdoll constraint"));
    EXPECT_EQ(CountBelow(root, RigidBody::GetTypeStatic()), 10u);
    EXPECT_EQ(CountBelow(root, Constraint::GetTypeStatic()), 9u);

    // A missing parent names the parent.
    Node* armless = BoneTree(h.GetScene(), {"Bip01_L_UpperArm"});
    h.ClearLog();
    builder.Build(armless, nullptr);
    EXPECT_TRUE(h.LogContains("Could not find bone Bip01_L_UpperArm for creating ragdoll constraint"));
    // The forearm hangs on the spine now, but its parent bone is gone: no constraint for it.
    EXPECT_FALSE(armless->GetChild("Bip01_L_Forearm", true)->GetComponent<Constraint>());

    // Quietly, when asked to.
    Node* quiet = BoneTree(h.GetScene(), {"Bip01_Head"});
    // The earlier builds logged the very text that must be absent now.
    h.ClearLog();
    RagdollBuilder::Options options;
    options.logMissingBones = false;
    RagdollBuilder(options).Build(quiet, nullptr);
    EXPECT_FALSE(h.LogContains("Could not find bone"));
}

TEST(RagdollBuilder, ExistingBodiesAndConstraintsAreKeptAndABuildTwiceAddsNothing)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Node* root = BoneTree(h.GetScene());
    // Put on the pelvis in advance, with a mass the builder does not use, so that a replaced or
    // rewritten body would show.
    auto* own = root->GetChild("Bip01_Pelvis", true)->CreateComponent<RigidBody>();
    own->SetMass(7.0f);
    RagdollBuilder builder;
    // The result counts what this call made: ten new bodies, the pelvis having its own already.
    EXPECT_EQ(builder.Build(root, nullptr), 10u);
    EXPECT_EQ(root->GetChild("Bip01_Pelvis", true)->GetComponent<RigidBody>(), own);
    EXPECT_EQ(own->GetMass(), 7.0f);
    EXPECT_EQ(builder.Build(root, nullptr), 0u);
    EXPECT_EQ(CountBelow(root, RigidBody::GetTypeStatic()), 11u);
    // One fewer than the bodies: the bone with a body of its own was given no shape either. The
    // joints are all there, as the thighs and the spine can hold on to the existing body.
    EXPECT_EQ(CountBelow(root, CollisionShape::GetTypeStatic()), 10u);
    EXPECT_EQ(CountBelow(root, Constraint::GetTypeStatic()), 10u);
}

TEST(RagdollBuilder, NetworkedSceneFormLocalBonesAndHeadAboutPlusX)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Ragdolls"));
    Node* root = BoneTree(h.GetScene());
    RagdollBuilder::Options options;
    options.headAxis = Vector3(1.0f, 0.0f, 0.0f);
    options.mode = LOCAL;
    RagdollBuilder(options).Build(root, nullptr);
    // Local components get IDs from FIRST_LOCAL_ID up, so the ID alone tells the mode. BoneTree()
    // adds no components, so all that this loop meets come from the build.
    for (Node* child : root->GetChildren(true))
        for (const auto& component : child->GetComponents())
            EXPECT_GE(component->GetID(), FIRST_LOCAL_ID) << child->GetName();
    auto* head = root->GetChild("Bip01_Head", true)->GetComponent<Constraint>();
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->GetAxis().Equals(Vector3(1.0f, 0.0f, 0.0f), 1e-5f));
    // BoneTree() rotates nothing, so the axis reads the same from the head and from the spine.
    EXPECT_TRUE(head->GetOtherAxis().Equals(Vector3(1.0f, 0.0f, 0.0f), 1e-5f));
}
