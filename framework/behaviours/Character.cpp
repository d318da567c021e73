/*
 * Drives a rigid body as a walking character from a controls record, using impulses in the fixed
 * update. Collision events raise onGround; FixedUpdate reads it and clears it at the end, so
 * ground contact has to be reported anew for each step. The horizontal velocity read at the start
 * of the step feeds both the brake and the speed of the walk animation.
 */
#include "framework/behaviours/Character.h"

#include "animation/AnimationController.h"
#include "core/Context.h"
#include "framework/Touch.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsUtils.h"
#include "physics/RigidBody.h"
#include "scene/Node.h"

#include <cmath>

namespace Kelo
{

namespace
{
/// Contacts below this height above the node's origin (the feet) are on the capsule's lower part.
constexpr float GROUND_CONTACT_HEIGHT = 1.0f;
/// A contact whose normal is steeper than this (absolute vertical part) is ground, not a wall.
constexpr float GROUND_NORMAL_Y = 0.75f;
} // namespace

Character::Character(Context* context) : LogicComponent(context)
{
    SetUpdateEventMask(USE_FIXEDUPDATE);
}

void Character::RegisterObject(Context* context)
{
    context->RegisterFactory<Character>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
}

// Resets the whole controls record, so values written before this call are lost. okToJump starts
// true so that the first press can jump.
void Character::Start()
{
    controls = Controls();
    onGround = false;
    okToJump = true;
    inAirTimer = 0.0f;
    SubscribeToEvent(GetNode(), E_NODECOLLISION, &Character::HandleNodeCollision);
}

void Character::HandleNodeCollision(StringHash /*eventType*/, VariantMap& eventData)
{
    Node* node = GetNode();
    if (!node)
        return;
    // With the feet at height 2 the limit is 3: a contact at 2.1 with a vertical normal part of
    // -0.9 counts as ground, one with 0.1 does not. The absolute value accepts a normal pointing
    // either way.
    const float groundHeight = node->GetWorldPosition().y_ + GROUND_CONTACT_HEIGHT;
    // Contacts only ever set the flag, so a wall touched in the same step cannot undo the ground
    // found by another contact.
    for (const PhysicsContact& contact : ReadPhysicsContacts(eventData[NodeCollision::P_CONTACTS]))
    {
        if (contact.position_.y_ < groundHeight && std::fabs(contact.normal_.y_) > GROUND_NORMAL_Y)
            onGround = true;
    }
}

void Character::FixedUpdate(float timeStep)
{
    Node* node = GetNode();
    auto* body = node ? node->GetComponent<RigidBody>() : nullptr;
    if (!body)
        return;

    if (!onGround)
        inAirTimer += timeStep;
    else
        inAirTimer = 0.0f;
    const bool softGrounded = IsSoftGrounded();

    const Quaternion& rot = node->GetRotation();
    const Vector3 velocity = body->GetLinearVelocity();
    const Vector3 planeVelocity(velocity.x_, 0.0f, velocity.z_);

    Vector3 moveDir = Vector3::ZERO;
    if (controls.IsDown(CTRL_FORWARD))
        moveDir += Vector3::FORWARD;
    if (controls.IsDown(CTRL_BACK))
        moveDir += Vector3::BACK;
    if (controls.IsDown(CTRL_LEFT))
        moveDir += Vector3::LEFT;
    if (controls.IsDown(CTRL_RIGHT))
        moveDir += Vector3::RIGHT;
    // Diagonal movement is not faster.
    if (moveDir.LengthSquared() > 0.0f)
        moveDir.Normalize();

    // The rotation turns the direction from the character's own frame, so forward follows its
    // heading. Without input the direction is zero and so is the impulse.
    body->ApplyImpulse(rot * moveDir * (softGrounded ? MOVE_FORCE : INAIR_MOVE_FORCE));

    if (softGrounded)
    {
        // Balances the move impulse near 4 units per second.
        body->ApplyImpulse(-planeVelocity * BRAKE_FORCE);
        // Holding the key gives a single jump, because okToJump stays false until a grounded step
        // sees the key released. A release in mid-air does not rearm it, as this branch is not run
        // there.
        if (controls.IsDown(CTRL_JUMP))
        {
            if (okToJump)
            {
                body->ApplyImpulse(Vector3::UP * JUMP_FORCE);
                okToJump = false;
            }
        }
        else
            okToJump = true;
    }

    if (auto* animCtrl = node->GetComponent<AnimationController>(true))
    {
        if (softGrounded && moveDir.LengthSquared() > 0.0f)
            animCtrl->PlayExclusive(WALK_ANIMATION, 0, true, WALK_FADE_TIME);
        else
            animCtrl->Stop(WALK_ANIMATION, WALK_FADE_TIME);
        // Playback follows the horizontal speed, so the walk slows down with the body; vertical
        // motion from jumping or falling has no effect.
        animCtrl->SetSpeed(WALK_ANIMATION, planeVelocity.Length() * WALK_SPEED_FACTOR);
    }

    // The collision events of the coming step set it again.
    onGround = false;
}

void Character::Save(Serializer& dest) const
{
    // Load must read these two floats in the same order. The pressed control bits are not written.
    dest.WriteFloat(controls.yaw_);
    dest.WriteFloat(controls.pitch_);
}

void Character::Load(Deserializer& source)
{
    controls.yaw_ = source.ReadFloat();
    controls.pitch_ = source.ReadFloat();
}

} // namespace Kelo
