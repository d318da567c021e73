/*
 * Holds the measurements of a biped ragdoll as two tables and turns their rows into bodies, shapes
 * and constraints on the skeleton's bone nodes. Build runs the whole sequence: bodies first, then
 * joints, which look up the bodies they connect, then the animation flags. CreateBone and
 * CreateJoint can also be called one by one, but need the same order. Both skip what already
 * exists, and a missing node costs only its own row and the joints that name it.
 */
#include "framework/behaviours/RagdollBuilder.h"

#include "animation/AnimatedModel.h"
#include "core/Log.h"
#include "physics/RigidBody.h"

namespace Kelo
{

namespace
{
// Capsules stand along their Y axis; a roll of 90 degrees lays them along the bone's X axis.
const Quaternion ALONG_BONE(0.0f, 0.0f, 90.0f);
} // namespace

const std::vector<RagdollBone>& RagdollBuilder::GetBones()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    // Positions shift the shape along the bone: a thigh capsule 0.45 high, centred at 0.25, covers
    // about 0.025 to 0.475 on the bone's X axis.
    static const std::vector<RagdollBone> bones = {
        {"Bip01_Pelvis", SHAPE_BOX, {0.3f, 0.2f, 0.25f}, {0.0f, 0.0f, 0.0f}, Quaternion::IDENTITY},
        {"Bip01_Spine1", SHAPE_BOX, {0.35f, 0.2f, 0.3f}, {0.15f, 0.0f, 0.0f}, Quaternion::IDENTITY},
        {"Bip01_L_Thigh", SHAPE_CAPSULE, {0.175f, 0.45f, 0.175f}, {0.25f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_R_Thigh", SHAPE_CAPSULE, {0.175f, 0.45f, 0.175f}, {0.25f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_L_Calf", SHAPE_CAPSULE, {0.15f, 0.55f, 0.15f}, {0.25f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_R_Calf", SHAPE_CAPSULE, {0.15f, 0.55f, 0.15f}, {0.25f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_Head", SHAPE_BOX, {0.2f, 0.2f, 0.2f}, {0.1f, 0.0f, 0.0f}, Quaternion::IDENTITY},
        {"Bip01_L_UpperArm", SHAPE_CAPSULE, {0.15f, 0.35f, 0.15f}, {0.1f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_R_UpperArm", SHAPE_CAPSULE, {0.15f, 0.35f, 0.15f}, {0.1f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_L_Forearm", SHAPE_CAPSULE, {0.125f, 0.4f, 0.125f}, {0.2f, 0.0f, 0.0f}, ALONG_BONE},
        {"Bip01_R_Forearm", SHAPE_CAPSULE, {0.125f, 0.4f, 0.125f}, {0.2f, 0.0f, 0.0f}, ALONG_BONE},
    };
    return bones;
}

// Returned by value, unlike the bone table, because the head row depends on the argument. Every
// bone except the pelvis appears once as the first name, which makes the pelvis the root of the
// joint tree. The hinge rows use only the x part of their limits: the spine bends from -10 to 45
// degrees, knees and elbows from 0 to 90.
std::vector<RagdollJoint> RagdollBuilder::GetJoints(const Vector3& headAxis)
{
    const Vector3 back(0.0f, 0.0f, -1.0f), front(0.0f, 0.0f, 1.0f);
    const Vector3 down(0.0f, -1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    const Vector2 none(0.0f, 0.0f);
    // The arms leave the upper arm and the spine free to collide; every other pair does not.
    return {
        {"Bip01_L_Thigh", "Bip01_Pelvis", CONSTRAINT_CONETWIST, back, front, {45.0f, 45.0f}, none, true},
        {"Bip01_R_Thigh", "Bip01_Pelvis", CONSTRAINT_CONETWIST, back, front, {45.0f, 45.0f}, none, true},
        {"Bip01_L_Calf", "Bip01_L_Thigh", CONSTRAINT_HINGE, back, back, {90.0f, 0.0f}, none, true},
        {"Bip01_R_Calf", "Bip01_R_Thigh", CONSTRAINT_HINGE, back, back, {90.0f, 0.0f}, none, true},
        {"Bip01_Spine1", "Bip01_Pelvis", CONSTRAINT_HINGE, front, front, {45.0f, 0.0f}, {-10.0f, 0.0f}, true},
        {"Bip01_Head", "Bip01_Spine1", CONSTRAINT_CONETWIST, headAxis, headAxis, {0.0f, 30.0f}, none, true},
        {"Bip01_L_UpperArm", "Bip01_Spine1", CONSTRAINT_CONETWIST, down, up, {45.0f, 45.0f}, none, false},
        {"Bip01_R_UpperArm", "Bip01_Spine1", CONSTRAINT_CONETWIST, down, up, {45.0f, 45.0f}, none, false},
        {"Bip01_L_Forearm", "Bip01_L_UpperArm", CONSTRAINT_HINGE, back, back, {90.0f, 0.0f}, none, true},
        {"Bip01_R_Forearm", "Bip01_R_UpperArm", CONSTRAINT_HINGE, back, back, {90.0f, 0.0f}, none, true},
    };
}

unsigned RagdollBuilder::Build(Node* root, AnimatedModel* model) const
{
    // Without a root the model's animation stays on as well.
    if (!root)
        return 0;
    // Counts bodies only, not joints. If one forearm node is missing on a fresh skeleton, the
    // result is 10 and that forearm's joint is skipped too; a second call on a finished ragdoll
    // returns 0.
    unsigned made = 0;
    for (const RagdollBone& bone : GetBones())
        made += CreateBone(root, bone) ? 1u : 0u;
    // Must follow the whole bone loop, because CreateJoint fetches the parent's RigidBody at the
    // moment it runs.
    for (const RagdollJoint& joint : GetJoints(options_.headAxis))
        CreateJoint(root, joint);
    DisableAnimation(model);
    return made;
}

bool RagdollBuilder::CreateBone(Node* root, const RagdollBone& bone) const
{
    Node* boneNode = root->GetChild(bone.boneName, true);
    if (!boneNode)
    {
        if (options_.logMissingBones)
            KELO_LOGWARNING("Could not find bone " + bone.boneName + " for creating ragdoll physics components");
        return false;
    }
    // A second body on one node would fight the first; the bone keeps the one it has.
    if (boneNode->GetComponent<RigidBody>())
        return false;

    // Body and shape are created in the same mode, so a local ragdoll has no half that is
    // replicated.
    auto* body = boneNode->CreateComponent<RigidBody>(options_.mode);
    body->SetMass(BONE_MASS);
    body->SetLinearDamping(BONE_LINEAR_DAMPING);
    body->SetAngularDamping(BONE_ANGULAR_DAMPING);
    // Come to rest soon after the fall, so that lying ragdolls stop costing simulation time.
    body->SetLinearRestThreshold(BONE_LINEAR_REST_THRESHOLD);
    body->SetAngularRestThreshold(BONE_ANGULAR_REST_THRESHOLD);

    auto* shape = boneNode->CreateComponent<CollisionShape>(options_.mode);
    // A capsule takes its diameter from x and its height from y; the z of its size is not read.
    if (bone.shape == SHAPE_CAPSULE)
        shape->SetCapsule(bone.size.x_, bone.size.y_, bone.position, bone.rotation);
    else
        shape->SetBox(bone.size, bone.position, bone.rotation);
    return true;
}

bool RagdollBuilder::CreateJoint(Node* root, const RagdollJoint& joint) const
{
    Node* boneNode = root->GetChild(joint.boneName, true);
    Node* parentNode = root->GetChild(joint.parentName, true);
    if (!boneNode || !parentNode)
    {
        // When both nodes are missing, only the bone is named in the log, not the parent.
        if (options_.logMissingBones)
            KELO_LOGWARNING("Could not find bone " + (boneNode ? joint.parentName : joint.boneName) +
                            " for creating ragdoll constraint");
        return false;
    }
    // Each bone is the child end of at most one joint in the table, so a constraint found here
    // means the joint is already built.
    if (boneNode->GetComponent<Constraint>())
        return false;

    auto* constraint = boneNode->CreateComponent<Constraint>(options_.mode);
    constraint->SetConstraintType(joint.type);
    constraint->SetDisableCollision(joint.disableCollision);
    // The other body first: the world position is then placed in both bodies' frames.
    constraint->SetOtherBody(parentNode->GetComponent<RigidBody>());
    // The joint sits at the bone's origin in its current pose, so the skeleton should already
    // stand as it is to fall.
    constraint->SetWorldPosition(boneNode->GetWorldPosition());
    constraint->SetAxis(joint.axis);
    constraint->SetOtherAxis(joint.parentAxis);
    constraint->SetHighLimit(joint.highLimit);
    constraint->SetLowLimit(joint.lowLimit);
    return true;
}

void RagdollBuilder::DisableAnimation(AnimatedModel* model)
{
    // Callers may pass the result of a component lookup directly, even when the node has no model.
    if (!model)
        return;
    // Every bone, physical or not: the walk must not move the hands and feet that hang on them.
    Skeleton& skeleton = model->GetSkeleton();
    // Nothing in this class sets the flag back, so a model that is to walk again needs it restored
    // elsewhere.
    for (unsigned i = 0; i < skeleton.GetNumBones(); ++i)
        skeleton.GetBone(i)->animated_ = false;
}

} // namespace Kelo
