#include "framework/behaviours/CreateRagdoll.h"

#include "animation/AnimatedModel.h"
#include "core/Context.h"
#include "physics/PhysicsEvents.h"
#include "physics/RigidBody.h"

namespace Kelo
{

CreateRagdoll::CreateRagdoll(Context* context) : LogicComponent(context)
{
    // No per-frame hooks: the behaviour acts on collisions only.
    SetUpdateEventMask(USE_NO_EVENT);
}

void CreateRagdoll::RegisterObject(Context* context)
{
    context->RegisterFactory<CreateRagdoll>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
}

void CreateRagdoll::Start()
{
    SubscribeToEvent(GetNode(), E_NODECOLLISION, &CreateRagdoll::HandleNodeCollision);
}

void CreateRagdoll::HandleNodeCollision(StringHash /*eventType*/, VariantMap& eventData)
{
    // The floor and the other characters' triggers have no mass: they never knock anyone over.
    auto* otherBody = eventData[NodeCollision::P_OTHERBODY].GetPtr<RigidBody>();
    if (!otherBody || otherBody->GetMass() <= 0.0f)
        return;
    Node* node = GetNode();
    if (!node)
        return;

    // The trigger goes; the sphere passes through where it was and meets the new bone bodies.
    node->RemoveComponent<RigidBody>();
    node->RemoveComponent<CollisionShape>();

    for (const RagdollBone& bone : RagdollBuilder::GetBones())
        CreateRagdollBone(bone.boneName, bone.shape, bone.size, bone.position, bone.rotation);
    for (const RagdollJoint& joint : RagdollBuilder::GetJoints(builder_.GetOptions().headAxis))
        CreateRagdollConstraint(joint.boneName, joint.parentName, joint.type, joint.axis, joint.parentAxis,
                                joint.highLimit, joint.lowLimit, joint.disableCollision);
    RagdollBuilder::DisableAnimation(node->GetComponent<AnimatedModel>());

    // Last: this may destroy the behaviour, and nothing of it may be touched afterwards. The
    // subscription goes with it, so a second hit in the same step builds nothing more.
    Remove();
}

void CreateRagdoll::CreateRagdollBone(const std::string& boneName, ShapeType type, const Vector3& size,
                                      const Vector3& position, const Quaternion& rotation)
{
    if (Node* node = GetNode())
        builder_.CreateBone(node, {boneName, type, size, position, rotation});
}

void CreateRagdoll::CreateRagdollConstraint(const std::string& boneName, const std::string& parentName,
                                            ConstraintType type, const Vector3& axis, const Vector3& parentAxis,
                                            const Vector2& highLimit, const Vector2& lowLimit, bool disableCollision)
{
    if (Node* node = GetNode())
        builder_.CreateJoint(node,
                             {boneName, parentName, type, axis, parentAxis, highLimit, lowLimit, disableCollision});
}

} // namespace Kelo
