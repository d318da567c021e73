/*
 * Holds two body anchors a set distance apart, rigidly or as a damped spring. Anchors are stored
 * in each body's own frame; one given in world coordinates before the other body is known waits
 * until OnOtherBodySet. The setters refuse bad values, store good ones and have the base class
 * rebuild the joint, so BuildJoint reads a complete set of parameters.
 */
#include "physics2d/ConstraintDistance2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/RigidBody2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintDistance2D::ConstraintDistance2D(Context* context) : Constraint2D(context)
{
}

void ConstraintDistance2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintDistance2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Length", VAR_FLOAT, GetLength, SetLength, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Frequency Hz", VAR_FLOAT, GetFrequencyHz, SetFrequencyHz, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Damping Ratio", VAR_FLOAT, GetDampingRatio, SetDampingRatio, 0.0f, AM_DEFAULT);
}

void ConstraintDistance2D::SetOwnerBodyAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    // Converted with the owner's present pose; afterwards the anchor moves with the body.
    ownerAnchor_ = ToOwnerLocal(worldPoint);
    RecreateJoint();
}

Vector2 ConstraintDistance2D::GetOwnerBodyAnchor() const
{
    return GetOwnerBody() ? GetOwnerBody()->GetWorldPoint(ownerAnchor_) : ownerAnchor_;
}

void ConstraintDistance2D::SetOtherBodyAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    // Without the other body there is no frame to convert into, so the world point is kept for
    // later.
    otherPending_ = !GetOtherBody();
    if (otherPending_)
        pendingOtherWorld_ = worldPoint;
    else
        otherAnchor_ = ToOtherLocal(worldPoint);
    RecreateJoint();
}

// The base class calls this before it rebuilds the joint, so the new joint already uses the placed
// anchor.
void ConstraintDistance2D::OnOtherBodySet()
{
    if (otherPending_)
    {
        otherAnchor_ = ToOtherLocal(pendingOtherWorld_);
        otherPending_ = false;
    }
}

void ConstraintDistance2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    ownerAnchor_ = point;
    RecreateJoint();
}

void ConstraintDistance2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    otherAnchor_ = point;
    // A local anchor replaces a waiting world point, which would otherwise overwrite it once the
    // other body is set.
    otherPending_ = false;
    RecreateJoint();
}

void ConstraintDistance2D::SetLength(float length)
{
    // Zero is allowed and asks BuildJoint to measure the length.
    if (!IsFinite2D(length) || length < 0.0f)
        return LogRefused("the length must be finite and not negative");
    length_ = length;
    RecreateJoint();
}

void ConstraintDistance2D::SetFrequencyHz(float frequency)
{
    if (!IsFinite2D(frequency) || frequency < 0.0f)
        return LogRefused("the frequency must be finite and not negative");
    frequencyHz_ = frequency;
    RecreateJoint();
}

void ConstraintDistance2D::SetDampingRatio(float ratio)
{
    if (!IsFinite2D(ratio) || ratio < 0.0f)
        return LogRefused("the damping ratio must be finite and not negative");
    dampingRatio_ = ratio;
    RecreateJoint();
}

b2Joint* ConstraintDistance2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    // The measured distance is stored, so later builds keep it even if the bodies have moved:
    // world anchors at (0, 0) and (3, 4) give 5, and GetLength then returns 5. Setting the length
    // to 0 measures again.
    if (length_ <= 0.0f)
        length_ =
            b2Distance(owner->GetWorldPoint(ToB2Vec2(ownerAnchor_)), other->GetWorldPoint(ToB2Vec2(otherAnchor_)));
    b2DistanceJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(ownerAnchor_);
    def.localAnchorB = ToB2Vec2(otherAnchor_);
    def.length = length_;
    // Box2D 2.4 springs only between a minimum and a maximum length: a soft joint gets the whole
    // range, a rigid one none.
    if (frequencyHz_ > 0.0f)
    {
        def.minLength = 0.0f;
        def.maxLength = b2_maxFloat;
        // The stiffness depends on both bodies' masses. Two dynamic bodies of mass 2 have a
        // combined mass of 1, so 1 Hz gives a stiffness of about 39.5, and a ratio of 0.5 a
        // damping of about 6.28.
        b2LinearStiffness(def.stiffness, def.damping, frequencyHz_, dampingRatio_, owner, other);
    }
    else
    {
        // Equal limits make the joint rigid, and the damping ratio then has no effect.
        def.minLength = length_;
        def.maxLength = length_;
    }
    return world->CreateJoint(&def);
}

} // namespace Kelo
