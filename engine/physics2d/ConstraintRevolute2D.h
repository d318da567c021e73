/*
 * Declares a hinge component that holds its settings itself, so they outlast any single Box2D
 * joint and can be set before one exists. World-space calls place the shared anchor, while the
 * local getters and setters serve the registered attributes. BuildJoint reads the fields whenever
 * a joint is made.
 */
#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// A hinge: both bodies turn about one shared point, optionally within angle limits and driven by
/// a motor. Angles in radians.
class ConstraintRevolute2D : public Constraint2D
{
    KELO_OBJECT(ConstraintRevolute2D, Constraint2D);

public:
    explicit ConstraintRevolute2D(Context* context);
    static void RegisterObject(Context* context);

    /// World point; kept in both bodies' frames.
    void SetAnchor(const Vector2& worldPoint);
    Vector2 GetAnchor() const { return GetAnchorWorld(anchor_); }
    void SetEnableLimit(bool enable);
    bool GetEnableLimit() const { return enableLimit_; }
    /// Refused unless lower <= upper.
    void SetLimits(float lowerAngle, float upperAngle);
    // Unlike SetLimits, accepts a value above the upper angle for the time being; the order is
    // checked in BuildJoint.
    void SetLowerAngle(float angle);
    float GetLowerAngle() const { return lowerAngle_; }
    void SetUpperAngle(float angle);
    float GetUpperAngle() const { return upperAngle_; }
    void SetEnableMotor(bool enable);
    bool GetEnableMotor() const { return enableMotor_; }
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return motorSpeed_; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return maxMotorTorque_; }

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
    // Angle of the other body relative to the owner at which the hinge reads zero; both limits are
    // measured from it.
    float referenceAngle_{};
    float lowerAngle_{};
    float upperAngle_{};
    float motorSpeed_{};
    float maxMotorTorque_{};
    bool enableLimit_{};
    bool enableMotor_{};
};

} // namespace Kelo
