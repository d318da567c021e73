/*
 * Keeps a hinge's settings in fields and turns them into a Box2D revolute joint in BuildJoint.
 * Setters for numbers and points refuse bad input before storing it, so a refused value leaves
 * both field and joint as they were. Motor settings and a pair of limits go straight to the live
 * joint; anchors and the reference angle, which Box2D fixes at creation, go through RecreateJoint.
 * Setting a world anchor or the other body also measures the reference angle afresh.
 */
#include "physics2d/ConstraintRevolute2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintRevolute2D::ConstraintRevolute2D(Context* context) : Constraint2D(context)
{
}

void ConstraintRevolute2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintRevolute2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    // Anchors are registered in their body-local form, so loading them does not depend on where
    // the bodies stand at that moment.
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Reference Angle", VAR_FLOAT, GetReferenceAngle, SetReferenceAngle, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Enable Limit", VAR_BOOL, GetEnableLimit, SetEnableLimit, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Lower Angle", VAR_FLOAT, GetLowerAngle, SetLowerAngle, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Upper Angle", VAR_FLOAT, GetUpperAngle, SetUpperAngle, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Enable Motor", VAR_BOOL, GetEnableMotor, SetEnableMotor, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Motor Speed", VAR_FLOAT, GetMotorSpeed, SetMotorSpeed, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Motor Torque", VAR_FLOAT, GetMaxMotorTorque, SetMaxMotorTorque, 0.0f, AM_DEFAULT);
}

void ConstraintRevolute2D::SetAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    PlaceAnchor(anchor_, worldPoint);
    // The pose at this moment becomes the hinge's zero angle. Both this and the anchor must be
    // stored before RecreateJoint, because BuildJoint reads them.
    referenceAngle_ = GetBodiesAngle();
    RecreateJoint();
}

// Replaces the reference angle with the one between the bodies now, so a value meant to last has
// to be given through SetReferenceAngle afterwards.
void ConstraintRevolute2D::OnOtherBodySet()
{
    PlacePendingAnchor(anchor_);
    referenceAngle_ = GetBodiesAngle();
}

void ConstraintRevolute2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.ownerLocal_ = point;
    RecreateJoint();
}

void ConstraintRevolute2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.otherLocal_ = point;
    // An explicit local point takes the place of a world point still waiting for the other body.
    anchor_.pending_ = false;
    RecreateJoint();
}

void ConstraintRevolute2D::SetReferenceAngle(float angle)
{
    if (!IsFinite2D(angle))
        return LogRefused("the reference angle must be finite");
    referenceAngle_ = angle;
    RecreateJoint();
}

void ConstraintRevolute2D::SetEnableLimit(bool enable)
{
    enableLimit_ = enable;
    RecreateJoint();
}

// The finite checks are needed beside the order test: any comparison with NaN is false, so NaN
// would pass it.
void ConstraintRevolute2D::SetLimits(float lowerAngle, float upperAngle)
{
    // Box2D asserts lower <= upper.
    if (!IsFinite2D(lowerAngle) || !IsFinite2D(upperAngle) || lowerAngle > upperAngle)
        return LogRefused("the lower angle must not exceed the upper one");
    lowerAngle_ = lowerAngle;
    upperAngle_ = upperAngle;
    if (auto* joint = static_cast<b2RevoluteJoint*>(joint_))
        joint->SetLimits(lowerAngle, upperAngle);
}

// Setting 0.5 and then an upper angle of 1.0 on a fresh hinge passes through the pair 0.5 and 0.0.
// BuildJoint turns that pair down while the limit is on, and the upper setter's RecreateJoint then
// brings in the valid one.
void ConstraintRevolute2D::SetLowerAngle(float angle)
{
    // One at a time (a file sets them so): only a pair the wrong way round at build time is refused.
    if (!IsFinite2D(angle))
        return LogRefused("the angle must be finite");
    lowerAngle_ = angle;
    RecreateJoint();
}

void ConstraintRevolute2D::SetUpperAngle(float angle)
{
    if (!IsFinite2D(angle))
        return LogRefused("the angle must be finite");
    upperAngle_ = angle;
    RecreateJoint();
}

// Without a joint the cast yields null and the flag just waits for BuildJoint. The motor cannot
// push until the maximum torque, 0 by default, is raised.
void ConstraintRevolute2D::SetEnableMotor(bool enable)
{
    enableMotor_ = enable;
    if (auto* joint = static_cast<b2RevoluteJoint*>(joint_))
        joint->EnableMotor(enable);
}

void ConstraintRevolute2D::SetMotorSpeed(float speed)
{
    if (!IsFinite2D(speed))
        return LogRefused("the motor speed must be finite");
    motorSpeed_ = speed;
    if (auto* joint = static_cast<b2RevoluteJoint*>(joint_))
        joint->SetMotorSpeed(speed);
}

void ConstraintRevolute2D::SetMaxMotorTorque(float torque)
{
    if (!IsFinite2D(torque) || torque < 0.0f)
        return LogRefused("the motor torque must be finite and not negative");
    maxMotorTorque_ = torque;
    if (auto* joint = static_cast<b2RevoluteJoint*>(joint_))
        joint->SetMaxMotorTorque(torque);
}

b2Joint* ConstraintRevolute2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    // An inverted pair matters only while the limit is on; otherwise the joint does not apply it.
    if (enableLimit_ && lowerAngle_ > upperAngle_)
    {
        LogRefused("the lower angle exceeds the upper one");
        return nullptr;
    }
    b2RevoluteJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(anchor_.ownerLocal_);
    def.localAnchorB = ToB2Vec2(anchor_.otherLocal_);
    // Box2D takes the joint angle as other minus owner minus this: with bodies at 0.7 and 0.2 and
    // a reference of 0.5 it is 0, and the limits count from there.
    def.referenceAngle = referenceAngle_;
    def.enableLimit = enableLimit_;
    def.lowerAngle = lowerAngle_;
    def.upperAngle = upperAngle_;
    def.enableMotor = enableMotor_;
    def.motorSpeed = motorSpeed_;
    def.maxMotorTorque = maxMotorTorque_;
    return world->CreateJoint(&def);
}

} // namespace Kelo
