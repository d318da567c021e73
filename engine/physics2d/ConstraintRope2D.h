#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// A rope: the two anchors may come as close as they like but never further apart than the
/// maximum length. Anchors are given relative to their own body (the node's origin, unscaled).
/// Built on Box2D's distance joint with only its maximum length acting (Box2D 2.4 has no rope).
class ConstraintRope2D : public Constraint2D
{
    KELO_OBJECT(ConstraintRope2D, Constraint2D);

public:
    explicit ConstraintRope2D(Context* context);
    static void RegisterObject(Context* context);

    void SetOwnerBodyAnchor(const Vector2& localPoint);
    const Vector2& GetOwnerBodyAnchor() const { return ownerAnchor_; }
    void SetOtherBodyAnchor(const Vector2& localPoint);
    const Vector2& GetOtherBodyAnchor() const { return otherAnchor_; }
    /// Refused at or below Box2D's linear slop (the joint would turn rigid).
    void SetMaxLength(float length);
    float GetMaxLength() const { return maxLength_; }

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;

private:
    Vector2 ownerAnchor_;
    Vector2 otherAnchor_;
    float maxLength_{1.0f};
};

} // namespace Kelo
