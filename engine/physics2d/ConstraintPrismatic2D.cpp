/*
 * Builds a Box2D prismatic joint from an anchor, an axis and a reference angle, all kept relative
 * to the bodies. World points and directions are converted when they are set, and an anchor given
 * before the other body is known is finished in OnOtherBodySet. Geometry and limits take effect by
 * rebuilding the joint, while the motor settings are changed on the live one. Whether the limits
 * fit together is checked in BuildJoint, not in their setters.
 */
#include "physics2d/ConstraintPrismatic2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/RigidBody2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintPrismatic2D::ConstraintPrismatic2D(Context* context) : Constraint2D(context)
{
}

void ConstraintPrismatic2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintPrismatic2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Axis", VAR_VECTOR2, GetLocalAxis, SetLocalAxis, Vector2::RIGHT, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Reference Angle", VAR_FLOAT, GetReferenceAngle, SetReferenceAngle, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Enable Limit", VAR_BOOL, GetEnableLimit, SetEnableLimit, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Lower Translation", VAR_FLOAT, GetLowerTranslation, SetLowerTranslation, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Upper Translation", VAR_FLOAT, GetUpperTranslation, SetUpperTranslation, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Enable Motor", VAR_BOOL, GetEnableMotor, SetEnableMotor, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Motor Force", VAR_FLOAT, GetMaxMotorForce, SetMaxMotorForce, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Motor Speed", VAR_FLOAT, GetMotorSpeed, SetMotorSpeed, 0.0f, AM_DEFAULT);
}

void ConstraintPrismatic2D::SetAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    PlaceAnchor(anchor_, worldPoint);
    // The slider locks rotation, so the angle between the bodies at this moment becomes the one it
    // holds.
    referenceAngle_ = GetBodiesAngle();
    RecreateJoint();
}

void ConstraintPrismatic2D::OnOtherBodySet()
{
    PlacePendingAnchor(anchor_);
    // Taken again whether or not an anchor was pending, so a reference angle set before the other
    // body is replaced here.
    referenceAngle_ = GetBodiesAngle();
}

void ConstraintPrismatic2D::SetAxis(const Vector2& worldAxis)
{
    // A vector this short cannot be normalised to a meaningful direction.
    if (!IsFinite2D(worldAxis) || worldAxis.LengthSquared() < M_EPSILON)
        return LogRefused("the axis must have a direction");
    const Vector2 axis = worldAxis.Normalized();
    // The body's angle is in degrees, b2Rot wants radians. Without an owner body the world axis is
    // stored as if the body were unrotated.
    const float angle = GetOwnerBody() ? GetOwnerBody()->GetAngle() * M_DEGTORAD : 0.0f;
    // The inverse rotation brings the axis into the owner's frame: for an owner turned by 90
    // degrees, world (0, 1) becomes local (1, 0).
    localAxis_ = ToVector2(b2MulT(b2Rot(angle), ToB2Vec2(axis)));
    RecreateJoint();
}

void ConstraintPrismatic2D::SetLocalAxis(const Vector2& axis)
{
    if (!IsFinite2D(axis) || axis.LengthSquared() < M_EPSILON)
        return LogRefused("the axis must have a direction");
    // Box2D measures translation along this axis, so unit length keeps the limits and motor speed
    // in world units.
    localAxis_ = axis.Normalized();
    RecreateJoint();
}

void ConstraintPrismatic2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.ownerLocal_ = point;
    RecreateJoint();
}

void ConstraintPrismatic2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.otherLocal_ = point;
    // Stops OnOtherBodySet from placing an older world anchor over this local one.
    anchor_.pending_ = false;
    RecreateJoint();
}

void ConstraintPrismatic2D::SetReferenceAngle(float angle)
{
    if (!IsFinite2D(angle))
        return LogRefused("the reference angle must be finite");
    referenceAngle_ = angle;
    RecreateJoint();
}

void ConstraintPrismatic2D::SetEnableLimit(bool enable)
{
    enableLimit_ = enable;
    RecreateJoint();
}

void ConstraintPrismatic2D::SetLowerTranslation(float translation)
{
    if (!IsFinite2D(translation))
        return LogRefused("the translation must be finite");
    // Not compared with the upper end here, since the two ends are set one at a time.
    lowerTranslation_ = translation;
    RecreateJoint();
}

void ConstraintPrismatic2D::SetUpperTranslation(float translation)
{
    if (!IsFinite2D(translation))
        return LogRefused("the translation must be finite");
    upperTranslation_ = translation;
    RecreateJoint();
}

void ConstraintPrismatic2D::SetEnableMotor(bool enable)
{
    enableMotor_ = enable;
    if (auto* joint = static_cast<b2PrismaticJoint*>(joint_))
        joint->EnableMotor(enable);
}

void ConstraintPrismatic2D::SetMaxMotorForce(float force)
{
    if (!IsFinite2D(force) || force < 0.0f)
        return LogRefused("the motor force must be finite and not negative");
    // The default of 0 leaves an enabled motor without force, whatever its speed.
    maxMotorForce_ = force;
    if (auto* joint = static_cast<b2PrismaticJoint*>(joint_))
        joint->SetMaxMotorForce(force);
}

void ConstraintPrismatic2D::SetMotorSpeed(float speed)
{
    if (!IsFinite2D(speed))
        return LogRefused("the motor speed must be finite");
    motorSpeed_ = speed;
    if (auto* joint = static_cast<b2PrismaticJoint*>(joint_))
        joint->SetMotorSpeed(speed);
}

b2Joint* ConstraintPrismatic2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    // Moving the range from 0..1 to 5..8 by its lower end first gives 5 > 1, so no joint is made;
    // setting the upper end to 8 allows it again.
    if (enableLimit_ && lowerTranslation_ > upperTranslation_)
    {
        LogRefused("the lower translation exceeds the upper one");
        return nullptr;
    }
    b2PrismaticJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(anchor_.ownerLocal_);
    def.localAnchorB = ToB2Vec2(anchor_.otherLocal_);
    def.localAxisA = ToB2Vec2(localAxis_);
    // In radians, the other body's angle minus the owner's: 0.52 holds it about 30 degrees ahead.
    def.referenceAngle = referenceAngle_;
    def.enableLimit = enableLimit_;
    def.lowerTranslation = lowerTranslation_;
    def.upperTranslation = upperTranslation_;
    def.enableMotor = enableMotor_;
    def.maxMotorForce = maxMotorForce_;
    def.motorSpeed = motorSpeed_;
    return world->CreateJoint(&def);
}

} // namespace Kelo
