#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// A slider: the other body moves along an axis fixed in the owner and does not turn relative to
/// it, optionally within translation limits and driven by a motor.
class ConstraintPrismatic2D : public Constraint2D
{
    KELO_OBJECT(ConstraintPrismatic2D, Constraint2D);

public:
    explicit ConstraintPrismatic2D(Context* context);
    static void RegisterObject(Context* context);

    /// World point and world direction; kept in the bodies' frames.
    void SetAnchor(const Vector2& worldPoint);
    Vector2 GetAnchor() const { return GetAnchorWorld(anchor_); }
    void SetAxis(const Vector2& worldAxis);
    void SetEnableLimit(bool enable);
    bool GetEnableLimit() const { return enableLimit_; }
    void SetLowerTranslation(float translation);
    float GetLowerTranslation() const { return lowerTranslation_; }
    void SetUpperTranslation(float translation);
    float GetUpperTranslation() const { return upperTranslation_; }
    void SetEnableMotor(bool enable);
    bool GetEnableMotor() const { return enableMotor_; }
    void SetMaxMotorForce(float force);
    float GetMaxMotorForce() const { return maxMotorForce_; }
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return motorSpeed_; }

    const Vector2& GetOwnerBodyLocalAnchor() const { return anchor_.ownerLocal_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);
    const Vector2& GetOtherBodyLocalAnchor() const { return anchor_.otherLocal_; }
    void SetOtherBodyLocalAnchor(const Vector2& point);
    /// The axis in the owner's frame (unit length).
    const Vector2& GetLocalAxis() const { return localAxis_; }
    void SetLocalAxis(const Vector2& axis);
    float GetReferenceAngle() const { return referenceAngle_; }
    void SetReferenceAngle(float angle);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;
    void OnOtherBodySet() override;

private:
    SharedAnchor2D anchor_;
    Vector2 localAxis_{Vector2::RIGHT};
    float referenceAngle_{};
    float lowerTranslation_{};
    float upperTranslation_{};
    float maxMotorForce_{};
    float motorSpeed_{};
    bool enableLimit_{};
    bool enableMotor_{};
};

} // namespace Kelo
