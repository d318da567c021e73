#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Top-down friction between two bodies: resists their relative motion and turning at a point, up
/// to a maximum force and torque. Box2D's defaults of zero would make it do nothing, so ours are 1.
class ConstraintFriction2D : public Constraint2D
{
    KELO_OBJECT(ConstraintFriction2D, Constraint2D);

public:
    static constexpr float DEFAULT_MAX_FORCE = 1.0f;
    static constexpr float DEFAULT_MAX_TORQUE = 1.0f;

    explicit ConstraintFriction2D(Context* context);
    static void RegisterObject(Context* context);

    void SetAnchor(const Vector2& worldPoint);
    Vector2 GetAnchor() const { return GetAnchorWorld(anchor_); }
    void SetMaxForce(float force);
    float GetMaxForce() const { return maxForce_; }
    void SetMaxTorque(float torque);
    float GetMaxTorque() const { return maxTorque_; }

    const Vector2& GetOwnerBodyLocalAnchor() const { return anchor_.ownerLocal_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);
    const Vector2& GetOtherBodyLocalAnchor() const { return anchor_.otherLocal_; }
    void SetOtherBodyLocalAnchor(const Vector2& point);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;
    void OnOtherBodySet() override;

private:
    SharedAnchor2D anchor_;
    float maxForce_{DEFAULT_MAX_FORCE};
    float maxTorque_{DEFAULT_MAX_TORQUE};
};

} // namespace Kelo
