/*
 * Steers the other body to a pose relative to the owner through a Box2D motor joint. Every setter
 * checks its value, stores it and hands it to the live joint if there is one; none asks for a
 * rebuild, so the pose can be changed each frame to animate a body. BuildJoint copies the stored
 * values into a new joint.
 */
#include "physics2d/ConstraintMotor2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintMotor2D::ConstraintMotor2D(Context* context) : Constraint2D(context)
{
}

void ConstraintMotor2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintMotor2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Linear Offset", VAR_VECTOR2, GetLinearOffset, SetLinearOffset, Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Angular Offset", VAR_FLOAT, GetAngularOffset, SetAngularOffset, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Force", VAR_FLOAT, GetMaxForce, SetMaxForce, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Torque", VAR_FLOAT, GetMaxTorque, SetMaxTorque, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Correction Factor", VAR_FLOAT, GetCorrectionFactor, SetCorrectionFactor, 0.3f, AM_DEFAULT);
}

void ConstraintMotor2D::SetLinearOffset(const Vector2& offset)
{
    if (!IsFinite2D(offset))
        return LogRefused("the offset must be finite");
    // Turns with the owner: with the owner at (5, 0) rotated by 90 degrees, an offset of (2, 0)
    // aims for (5, 2).
    linearOffset_ = offset;
    if (auto* joint = static_cast<b2MotorJoint*>(joint_))
        joint->SetLinearOffset(ToB2Vec2(offset));
}

void ConstraintMotor2D::SetAngularOffset(float offset)
{
    if (!IsFinite2D(offset))
        return LogRefused("the offset must be finite");
    angularOffset_ = offset;
    if (auto* joint = static_cast<b2MotorJoint*>(joint_))
        joint->SetAngularOffset(offset);
}

void ConstraintMotor2D::SetMaxForce(float force)
{
    // Box2D asserts on a negative or non-finite force, torque or factor.
    if (!IsFinite2D(force) || force < 0.0f)
        return LogRefused("the force must be finite and not negative");
    // Zero is accepted and leaves the joint no force to move or hold the body with.
    maxForce_ = force;
    if (auto* joint = static_cast<b2MotorJoint*>(joint_))
        joint->SetMaxForce(force);
}

void ConstraintMotor2D::SetMaxTorque(float torque)
{
    if (!IsFinite2D(torque) || torque < 0.0f)
        return LogRefused("the torque must be finite and not negative");
    maxTorque_ = torque;
    if (auto* joint = static_cast<b2MotorJoint*>(joint_))
        joint->SetMaxTorque(torque);
}

void ConstraintMotor2D::SetCorrectionFactor(float factor)
{
    if (!IsFinite2D(factor) || factor < 0.0f || factor > 1.0f)
        return LogRefused("the correction factor must lie between 0 and 1");
    // At 0.3, a position error of 1 unit shrinks to about 0.7 after one step, as far as the
    // maximum force allows. At 0 the error is not corrected, and at 1 the joint tries to close it
    // in a single step.
    correctionFactor_ = factor;
    if (auto* joint = static_cast<b2MotorJoint*>(joint_))
        joint->SetCorrectionFactor(factor);
}

b2Joint* ConstraintMotor2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    b2MotorJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    // Taken from the stored offset, not measured from where the bodies stand, so a new joint
    // starts pulling at once if they are elsewhere.
    def.linearOffset = ToB2Vec2(linearOffset_);
    def.angularOffset = angularOffset_;
    def.maxForce = maxForce_;
    def.maxTorque = maxTorque_;
    def.correctionFactor = correctionFactor_;
    return world->CreateJoint(&def);
}

} // namespace Kelo
