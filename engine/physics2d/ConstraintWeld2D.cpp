/*
 * Stores the settings of a weld and creates the Box2D weld joint from them in BuildJoint. Every
 * accepted change ends in RecreateJoint, apart from OnOtherBodySet, which only updates the fields.
 * Frequency and damping ratio are kept as given and turned into stiffness and damping at build
 * time, when both bodies are at hand.
 */
#include "physics2d/ConstraintWeld2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintWeld2D::ConstraintWeld2D(Context* context) : Constraint2D(context)
{
}

void ConstraintWeld2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintWeld2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Reference Angle", VAR_FLOAT, GetReferenceAngle, SetReferenceAngle, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Frequency Hz", VAR_FLOAT, GetFrequencyHz, SetFrequencyHz, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Damping Ratio", VAR_FLOAT, GetDampingRatio, SetDampingRatio, 0.0f, AM_DEFAULT);
}

void ConstraintWeld2D::SetAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    PlaceAnchor(anchor_, worldPoint);
    // Welds the bodies at the angle they have now; with an old reference the new joint would turn
    // them towards the earlier pose.
    referenceAngle_ = GetBodiesAngle();
    RecreateJoint();
}

void ConstraintWeld2D::OnOtherBodySet()
{
    PlacePendingAnchor(anchor_);
    referenceAngle_ = GetBodiesAngle();
}

void ConstraintWeld2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.ownerLocal_ = point;
    RecreateJoint();
}

void ConstraintWeld2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    anchor_.otherLocal_ = point;
    // Drops a world point still waiting for the other body, in favour of this local one.
    anchor_.pending_ = false;
    RecreateJoint();
}

void ConstraintWeld2D::SetReferenceAngle(float angle)
{
    if (!IsFinite2D(angle))
        return LogRefused("the reference angle must be finite");
    referenceAngle_ = angle;
    RecreateJoint();
}

void ConstraintWeld2D::SetFrequencyHz(float frequency)
{
    if (!IsFinite2D(frequency) || frequency < 0.0f)
        return LogRefused("the frequency must be finite and not negative");
    frequencyHz_ = frequency;
    // Rebuilds because the joint takes stiffness, not hertz, and the conversion is in BuildJoint.
    RecreateJoint();
}

void ConstraintWeld2D::SetDampingRatio(float ratio)
{
    if (!IsFinite2D(ratio) || ratio < 0.0f)
        return LogRefused("the damping ratio must be finite and not negative");
    dampingRatio_ = ratio;
    RecreateJoint();
}

b2Joint* ConstraintWeld2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    b2WeldJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.localAnchorA = ToB2Vec2(anchor_.ownerLocal_);
    def.localAnchorB = ToB2Vec2(anchor_.otherLocal_);
    def.referenceAngle = referenceAngle_;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    // At zero frequency the stiffness stays 0, which Box2D treats as a rigid angle, and the
    // damping ratio has no effect. Otherwise the bodies' rotational inertias count: with an
    // effective inertia of 1, 1 Hz and ratio 0.5 give a stiffness of about 39.5 and a damping of
    // about 6.28.
    if (frequencyHz_ > 0.0f)
        b2AngularStiffness(def.stiffness, def.damping, frequencyHz_, dampingRatio_, owner, other);
    return world->CreateJoint(&def);
}

} // namespace Kelo
