/*
 * Drags a point of the owner body towards a world target with a Box2D mouse joint. The first build
 * picks the point under the target and stores it in the owner's frame; later builds grab that same
 * point again. Target and maximum force change on the live joint, while frequency and damping need
 * a rebuild because BuildJoint converts them to stiffness.
 */
#include "physics2d/ConstraintMouse2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintMouse2D::ConstraintMouse2D(Context* context) : Constraint2D(context)
{
}

void ConstraintMouse2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintMouse2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Target", VAR_VECTOR2, GetTarget, SetTarget, Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Force", VAR_FLOAT, GetMaxForce, SetMaxForce, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Frequency Hz", VAR_FLOAT, GetFrequencyHz, SetFrequencyHz, DEFAULT_FREQUENCY_HZ,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Damping Ratio", VAR_FLOAT, GetDampingRatio, SetDampingRatio, DEFAULT_DAMPING_RATIO,
                            AM_DEFAULT);
}

void ConstraintMouse2D::SetTarget(const Vector2& worldPoint)
{
    // Box2D asserts on a target that is not a valid number.
    if (!IsFinite2D(worldPoint))
        return LogRefused("the target must be finite");
    // Before the first build this also decides which point is grabbed; once the anchor is set it
    // only moves the goal.
    target_ = worldPoint;
    if (auto* joint = static_cast<b2MouseJoint*>(joint_))
        joint->SetTarget(ToB2Vec2(worldPoint));
}

void ConstraintMouse2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    localAnchor_ = point;
    // Marks the grab as known, so BuildJoint does not replace it with the point under the target.
    // The new point is used at the next build.
    anchorSet_ = true;
}

void ConstraintMouse2D::SetMaxForce(float force)
{
    if (!IsFinite2D(force) || force < 0.0f)
        return LogRefused("the force must be finite and not negative");
    // At the default of 0 the joint cannot pull at all.
    maxForce_ = force;
    if (auto* joint = static_cast<b2MouseJoint*>(joint_))
        joint->SetMaxForce(force);
}

void ConstraintMouse2D::SetFrequencyHz(float frequency)
{
    if (!IsFinite2D(frequency) || frequency < 0.0f)
        return LogRefused("the frequency must be finite and not negative");
    frequencyHz_ = frequency;
    RecreateJoint();
}

void ConstraintMouse2D::SetDampingRatio(float ratio)
{
    if (!IsFinite2D(ratio) || ratio < 0.0f)
        return LogRefused("the damping ratio must be finite and not negative");
    dampingRatio_ = ratio;
    RecreateJoint();
}

b2Joint* ConstraintMouse2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    if (owner->GetType() != b2_dynamicBody)
    {
        LogRefused("only a dynamic body can be dragged");
        return nullptr;
    }
    // Box2D's mouse joint pulls its second body; the first only anchors it.
    b2MouseJointDef def;
    def.bodyA = other;
    def.bodyB = owner;
    def.collideConnected = collideConnected_;
    def.maxForce = maxForce_;
    // Box2D grabs the point under the target as the joint is made. A saved grab is restored by
    // building at the grabbed point and then moving the target back to where it was.
    if (!anchorSet_)
    {
        // For an unrotated owner at (10, 0) and a target of (11, 0), the stored point is (1, 0).
        localAnchor_ = ToVector2(owner->GetLocalPoint(ToB2Vec2(target_)));
        anchorSet_ = true;
    }
    // If that owner has since moved to (12, 0), the joint is made at (13, 0), which grabs (1, 0)
    // again; the target then goes back to (11, 0).
    def.target = owner->GetWorldPoint(ToB2Vec2(localAnchor_));
    // Depends on the bodies' masses: an owner of mass 2 against a static body, at 5 Hz and ratio
    // 0.7, gets a stiffness of about 1974 and a damping of about 88.
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz_, dampingRatio_, other, owner);
    auto* joint = static_cast<b2MouseJoint*>(world->CreateJoint(&def));
    if (joint)
        joint->SetTarget(ToB2Vec2(target_));
    return joint;
}

} // namespace Kelo
