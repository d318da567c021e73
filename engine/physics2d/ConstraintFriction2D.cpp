/*
 * Adapts Box2D's friction joint to a component whose settings outlive the joint. Each setter
 * checks and stores its value first; the anchor setters then ask for a rebuild, while the force
 * and torque limits go straight to a live joint. BuildJoint reads the stored values, so a setting
 * made before there is a joint is not lost. A refused value is logged and the old one stays.
 */
#include "physics2d/ConstraintFriction2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintFriction2D::ConstraintFriction2D(Context* context) : Constraint2D(context)
{
}

void ConstraintFriction2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintFriction2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    // Shares its default constant with the field initialiser, so a fresh component and its
    // attribute agree.
    KELO_ACCESSOR_ATTRIBUTE("Max Force", VAR_FLOAT, GetMaxForce, SetMaxForce, DEFAULT_MAX_FORCE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Torque", VAR_FLOAT, GetMaxTorque, SetMaxTorque, DEFAULT_MAX_TORQUE, AM_DEFAULT);
}

void ConstraintFriction2D::SetAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    PlaceAnchor(anchor_, worldPoint);
    RecreateJoint();
}

void ConstraintFriction2D::OnOtherBodySet()
{
    PlacePendingAnchor(anchor_);
}

void ConstraintFriction2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.ownerLocal_ = point;
    RecreateJoint();
}

void ConstraintFriction2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.otherLocal_ = point;
    // A local point replaces a world point still waiting for the other body; left pending, it
    // would be placed over this one by OnOtherBodySet.
    anchor_.pending_ = false;
    RecreateJoint();
}

void ConstraintFriction2D::SetMaxForce(float force)
{
    // Box2D asserts on a negative or non-finite force.
    if (!IsFinite2D(force) || force < 0.0f)
        return LogRefused("the force must be finite and not negative");
    maxForce_ = force;
    // Null while no joint is built; BuildJoint passes on the stored limit later. The cast relies
    // on BuildJoint making friction joints only.
    if (auto* joint = static_cast<b2FrictionJoint*>(joint_))
        joint->SetMaxForce(force);
}

void ConstraintFriction2D::SetMaxTorque(float torque)
{
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!IsFinite2D(torque) || torque < 0.0f)
        return LogRefused("the torque must be finite and not negative");
    maxTorque_ = torque;
    if (auto* joint = static_cast<b2FrictionJoint*>(joint_))
        joint->SetMaxTorque(torque);
}

b2Joint* ConstraintFriction2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    b2FrictionJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(anchor_.ownerLocal_);
    def.localAnchorB = ToB2Vec2(anchor_.otherLocal_);
    def.maxForce = maxForce_;
    def.maxTorque = maxTorque_;
    return world->CreateJoint(&def);
}

} // namespace Kelo
