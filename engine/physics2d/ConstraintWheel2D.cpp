/*
 * Holds the settings of a wheel suspension and builds a Box2D wheel joint from them. Anchors, axis
 * and spring values lead to RecreateJoint, while motor settings are written to the live joint if
 * there is one and otherwise wait in their fields. The axis is kept as a unit vector in the
 * owner's frame, so it turns with the chassis. No reference angle is kept, since the wheel turns
 * freely.
 */
#include "physics2d/ConstraintWheel2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/RigidBody2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintWheel2D::ConstraintWheel2D(Context* context) : Constraint2D(context)
{
}

void ConstraintWheel2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintWheel2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    // Registers the owner-local axis, not the world one, since SetAxis gives a result that depends
    // on the owner's rotation at the time of the call. This default and the two spring defaults
    // below match the field initialisers.
    KELO_ACCESSOR_ATTRIBUTE("Axis", VAR_VECTOR2, GetLocalAxis, SetLocalAxis, Vector2::UP, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Enable Motor", VAR_BOOL, GetEnableMotor, SetEnableMotor, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Motor Torque", VAR_FLOAT, GetMaxMotorTorque, SetMaxMotorTorque, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Motor Speed", VAR_FLOAT, GetMotorSpeed, SetMotorSpeed, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Frequency Hz", VAR_FLOAT, GetFrequencyHz, SetFrequencyHz, 2.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Damping Ratio", VAR_FLOAT, GetDampingRatio, SetDampingRatio, 0.7f, AM_DEFAULT);
}

void ConstraintWheel2D::SetAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    PlaceAnchor(anchor_, worldPoint);
    RecreateJoint();
}

void ConstraintWheel2D::OnOtherBodySet()
{
    PlacePendingAnchor(anchor_);
}

void ConstraintWheel2D::SetAxis(const Vector2& worldAxis)
{
    // A near-zero vector has no usable direction to normalize, so it is refused before the
    // division.
    if (!IsFinite2D(worldAxis) || worldAxis.LengthSquared() < M_EPSILON)
        return LogRefused("the axis must have a direction");
    const float angle = GetOwnerBody() ? GetOwnerBody()->GetAngle() * M_DEGTORAD : 0.0f;
    // Rotates the world direction back by the owner's angle, which the body gives in degrees and
    // b2Rot needs in radians. With the owner at 90 degrees, world (0, 1) becomes local (1, 0).
    // Without an owner body the angle is 0 and the world axis is taken as local.
    localAxis_ = ToVector2(b2MulT(b2Rot(angle), ToB2Vec2(worldAxis.Normalized())));
    RecreateJoint();
}

void ConstraintWheel2D::SetLocalAxis(const Vector2& axis)
{
    if (!IsFinite2D(axis) || axis.LengthSquared() < M_EPSILON)
        return LogRefused("the axis must have a direction");
    // Box2D's wheel joint uses the axis as given, so it has to be of unit length: (3, 4) is stored
    // as (0.6, 0.8).
    localAxis_ = axis.Normalized();
    RecreateJoint();
}

void ConstraintWheel2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.ownerLocal_ = point;
    RecreateJoint();
}

void ConstraintWheel2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.otherLocal_ = point;
    // From here on the local point counts, not a world point still waiting for the other body.
    anchor_.pending_ = false;
    RecreateJoint();
}

void ConstraintWheel2D::SetEnableMotor(bool enable)
{
    enableMotor_ = enable;
    if (auto* joint = static_cast<b2WheelJoint*>(joint_))
        joint->EnableMotor(enable);
}

void ConstraintWheel2D::SetMaxMotorTorque(float torque)
{
    // Box2D clamps the motor's impulse between minus and plus this limit, so a negative one would
    // make no range.
    if (!IsFinite2D(torque) || torque < 0.0f)
        return LogRefused("the motor torque must be finite and not negative");
    maxMotorTorque_ = torque;
    if (auto* joint = static_cast<b2WheelJoint*>(joint_))
        joint->SetMaxMotorTorque(torque);
}

void ConstraintWheel2D::SetMotorSpeed(float speed)
{
    if (!IsFinite2D(speed))
        return LogRefused("the motor speed must be finite");
    motorSpeed_ = speed;
    if (auto* joint = static_cast<b2WheelJoint*>(joint_))
        joint->SetMotorSpeed(speed);
}

void ConstraintWheel2D::SetFrequencyHz(float frequency)
{
    if (!IsFinite2D(frequency) || frequency < 0.0f)
        return LogRefused("the frequency must be finite and not negative");
    frequencyHz_ = frequency;
    RecreateJoint();
}

void ConstraintWheel2D::SetDampingRatio(float ratio)
{
    if (!IsFinite2D(ratio) || ratio < 0.0f)
        return LogRefused("the damping ratio must be finite and not negative");
    dampingRatio_ = ratio;
    RecreateJoint();
}

b2Joint* ConstraintWheel2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    b2WheelJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(anchor_.ownerLocal_);
    def.localAnchorB = ToB2Vec2(anchor_.otherLocal_);
    def.localAxisA = ToB2Vec2(localAxis_);
    def.enableMotor = enableMotor_;
    def.maxMotorTorque = maxMotorTorque_;
    def.motorSpeed = motorSpeed_;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    // Turns hertz and ratio into spring constants using the bodies' masses at this moment, so a
    // later mass change counts only after a rebuild. Two bodies of mass 2 have an effective mass
    // of 1; the default 2 Hz and 0.7 then give a stiffness of about 158 and a damping of about
    // 17.6.
    if (frequencyHz_ > 0.0f)
        b2LinearStiffness(def.stiffness, def.damping, frequencyHz_, dampingRatio_, owner, other);
    return world->CreateJoint(&def);
}

} // namespace Kelo
