/*
 * Declares a weld component that keeps one shared anchor, the relative angle to hold and the
 * softness of that angle. The fields are the lasting state, and BuildJoint makes a Box2D joint
 * from them. World placement also captures the current angle, while the local accessors restore
 * saved values one by one.
 */
#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Glues two bodies together at a point; with a frequency above zero the angle gives like a
/// spring (frequency and damping ratio).
class ConstraintWeld2D : public Constraint2D
{
    KELO_OBJECT(ConstraintWeld2D, Constraint2D);

public:
    explicit ConstraintWeld2D(Context* context);
    static void RegisterObject(Context* context);

    void SetAnchor(const Vector2& worldPoint);
    Vector2 GetAnchor() const { return GetAnchorWorld(anchor_); }
    void SetFrequencyHz(float frequency);
    float GetFrequencyHz() const { return frequencyHz_; }
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return dampingRatio_; }

    const Vector2& GetOwnerBodyLocalAnchor() const { return anchor_.ownerLocal_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);
    const Vector2& GetOtherBodyLocalAnchor() const { return anchor_.otherLocal_; }
    void SetOtherBodyLocalAnchor(const Vector2& point);
    float GetReferenceAngle() const { return referenceAngle_; }
    void SetReferenceAngle(float angle);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;
    void OnOtherBodySet() override;

private:
    SharedAnchor2D anchor_;
    float referenceAngle_{};
    // Zero, the default, means a rigid angle; dampingRatio_ counts only above that.
    float frequencyHz_{};
    float dampingRatio_{};
};

} // namespace Kelo
