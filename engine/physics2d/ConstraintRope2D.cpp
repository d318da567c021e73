/*
 * Builds a rope from a Box2D distance joint whose upper length bound alone acts. The anchors are
 * stored in body-local form and need a new joint when they change, while a new maximum length is
 * written into the live one. BuildJoint and SetMaxLength set the same two lengths, so a rebuilt
 * rope behaves like an adjusted one.
 */
#include "physics2d/ConstraintRope2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintRope2D::ConstraintRope2D(Context* context) : Constraint2D(context)
{
}

void ConstraintRope2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintRope2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyAnchor, SetOwnerBodyAnchor, Vector2::ZERO,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyAnchor, SetOtherBodyAnchor, Vector2::ZERO,
                            AM_DEFAULT);
    // The default repeats the initial value of maxLength_; change the two together.
    KELO_ACCESSOR_ATTRIBUTE("Max Length", VAR_FLOAT, GetMaxLength, SetMaxLength, 1.0f, AM_DEFAULT);
}

void ConstraintRope2D::SetOwnerBodyAnchor(const Vector2& localPoint)
{
    if (!IsFinite2D(localPoint))
        return LogRefused("the anchor must be finite");
    ownerAnchor_ = localPoint;
    RecreateJoint();
}

void ConstraintRope2D::SetOtherBodyAnchor(const Vector2& localPoint)
{
    if (!IsFinite2D(localPoint))
        return LogRefused("the anchor must be finite");
    otherAnchor_ = localPoint;
    RecreateJoint();
}

void ConstraintRope2D::SetMaxLength(float length)
{
    // Box2D raises both bounds to at least its slop of 0.005. A length of 0.003 would make minimum
    // and maximum equal, and the joint would hold the distance fixed.
    if (!IsFinite2D(length) || length <= b2_linearSlop)
        return LogRefused("the maximum length must be longer than 0.005");
    maxLength_ = length;
    if (auto* joint = static_cast<b2DistanceJoint*>(joint_))
    {
        joint->SetMaxLength(length);
        joint->SetLength(length);
    }
}

b2Joint* ConstraintRope2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    b2DistanceJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(ownerAnchor_);
    def.localAnchorB = ToB2Vec2(otherAnchor_);
    // No spring and no lower bound to speak of (Box2D keeps a minimum of its linear slop): the
    // upper bound alone acts, as a rope does.
    def.length = maxLength_;
    def.minLength = 0.0f;
    def.maxLength = maxLength_;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    return world->CreateJoint(&def);
}

} // namespace Kelo
