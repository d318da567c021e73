/*
 * Hangs two bodies on one rope over two fixed world points, using a Box2D pulley joint. Ground
 * anchors stay in world space, while body anchors are kept in each body's frame; a world anchor
 * for a body not yet known waits until OnOtherBodySet. Each accepted setting asks for a rebuild,
 * and BuildJoint measures the rope afresh from where the bodies are then. Moving a body before a
 * rebuild therefore changes the rope's length.
 */
#include "physics2d/ConstraintPulley2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintPulley2D::ConstraintPulley2D(Context* context) : Constraint2D(context)
{
}

void ConstraintPulley2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintPulley2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Ground Anchor", VAR_VECTOR2, GetOwnerBodyGroundAnchor, SetOwnerBodyGroundAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Ground Anchor", VAR_VECTOR2, GetOtherBodyGroundAnchor, SetOtherBodyGroundAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Owner Body Anchor", VAR_VECTOR2, GetOwnerBodyLocalAnchor, SetOwnerBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Anchor", VAR_VECTOR2, GetOtherBodyLocalAnchor, SetOtherBodyLocalAnchor,
                            Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Ratio", VAR_FLOAT, GetRatio, SetRatio, 1.0f, AM_DEFAULT);
}

void ConstraintPulley2D::SetOwnerBodyGroundAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    ownerGroundAnchor_ = worldPoint;
    RecreateJoint();
}

void ConstraintPulley2D::SetOtherBodyGroundAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    otherGroundAnchor_ = worldPoint;
    RecreateJoint();
}

void ConstraintPulley2D::SetOwnerBodyAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    ownerAnchor_ = ToOwnerLocal(worldPoint);
    RecreateJoint();
}

void ConstraintPulley2D::SetOtherBodyAnchor(const Vector2& worldPoint)
{
    if (!IsFinite2D(worldPoint))
        return LogRefused("the anchor must be finite");
    // Without the other body there is no frame to convert into, so the world point is remembered
    // instead. A later call with the body present clears the flag and drops the remembered point.
    otherPending_ = !GetOtherBody();
    if (otherPending_)
        pendingOtherWorld_ = worldPoint;
    else
        otherAnchor_ = ToOtherLocal(worldPoint);
    RecreateJoint();
}

void ConstraintPulley2D::OnOtherBodySet()
{
    if (otherPending_)
    {
        // Converts with the body's position at this moment: for an unrotated body at (3, 1), a
        // remembered (4, 1) becomes (1, 0).
        otherAnchor_ = ToOtherLocal(pendingOtherWorld_);
        otherPending_ = false;
    }
}

void ConstraintPulley2D::SetOwnerBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    ownerAnchor_ = point;
    RecreateJoint();
}

void ConstraintPulley2D::SetOtherBodyLocalAnchor(const Vector2& point)
{
    if (!IsFinite2D(point))
        return LogRefused("the anchor must be finite");
    otherAnchor_ = point;
    // The point is already local, so a remembered world point must not replace it later.
    otherPending_ = false;
    RecreateJoint();
}

void ConstraintPulley2D::SetRatio(float ratio)
{
    // Box2D asserts on a ratio at or below its epsilon.
    if (!IsFinite2D(ratio) || ratio <= b2_epsilon)
        return LogRefused("the ratio must be positive");
    ratio_ = ratio;
    // The rope's constant depends on the ratio, so it has to be measured again along with the new
    // value.
    RecreateJoint();
}

b2Joint* ConstraintPulley2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    b2PulleyJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    // Overrides the Box2D definition's own default for pulleys, which lets the joined bodies
    // collide.
    def.collideConnected = collideConnected_;
    def.groundAnchorA = ToB2Vec2(ownerGroundAnchor_);
    def.groundAnchorB = ToB2Vec2(otherGroundAnchor_);
    def.localAnchorA = ToB2Vec2(ownerAnchor_);
    def.localAnchorB = ToB2Vec2(otherAnchor_);
    // The rope's two lengths as the bodies hang now: their weighted sum is what the joint keeps.
    def.lengthA = b2Distance(owner->GetWorldPoint(def.localAnchorA), def.groundAnchorA);
    // Needs the local anchor assigned above, since the length runs from that point in the world to
    // the ground anchor.
    def.lengthB = b2Distance(other->GetWorldPoint(def.localAnchorB), def.groundAnchorB);
    // The joint keeps lengthA + ratio * lengthB: lengths of 4 and 3 at ratio 2 give 10, so when
    // the other side grows to 4 the owner's side shortens to 2.
    def.ratio = ratio_;
    return world->CreateJoint(&def);
}

} // namespace Kelo
