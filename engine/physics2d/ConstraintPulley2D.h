#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Two bodies hang from fixed ground points on one rope: what one side gains, the other loses
/// (times the ratio).
class ConstraintPulley2D : public Constraint2D
{
    KELO_OBJECT(ConstraintPulley2D, Constraint2D);

public:
    explicit ConstraintPulley2D(Context* context);
    static void RegisterObject(Context* context);

    /// World points the two rope ends run over.
    void SetOwnerBodyGroundAnchor(const Vector2& worldPoint);
    const Vector2& GetOwnerBodyGroundAnchor() const { return ownerGroundAnchor_; }
    void SetOtherBodyGroundAnchor(const Vector2& worldPoint);
    const Vector2& GetOtherBodyGroundAnchor() const { return otherGroundAnchor_; }
    /// World points on the bodies, kept in their frames.
    void SetOwnerBodyAnchor(const Vector2& worldPoint);
    void SetOtherBodyAnchor(const Vector2& worldPoint);
    /// Refused unless positive.
    void SetRatio(float ratio);
    float GetRatio() const { return ratio_; }

    const Vector2& GetOwnerBodyLocalAnchor() const { return ownerAnchor_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);
    const Vector2& GetOtherBodyLocalAnchor() const { return otherAnchor_; }
    void SetOtherBodyLocalAnchor(const Vector2& point);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;
    void OnOtherBodySet() override;

private:
    Vector2 ownerGroundAnchor_;
    Vector2 otherGroundAnchor_;
    Vector2 ownerAnchor_;
    Vector2 otherAnchor_;
    Vector2 pendingOtherWorld_;
    float ratio_{1.0f};
    bool otherPending_{};
};

} // namespace Kelo
