#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Drives the other body towards an offset and an angle relative to the owner, with limited force
/// and torque (an animated platform, a held object).
class ConstraintMotor2D : public Constraint2D
{
    KELO_OBJECT(ConstraintMotor2D, Constraint2D);

public:
    explicit ConstraintMotor2D(Context* context);
    static void RegisterObject(Context* context);

    /// Where the other body is held, in the owner's frame.
    void SetLinearOffset(const Vector2& offset);
    const Vector2& GetLinearOffset() const { return linearOffset_; }
    /// Radians.
    void SetAngularOffset(float offset);
    float GetAngularOffset() const { return angularOffset_; }
    void SetMaxForce(float force);
    float GetMaxForce() const { return maxForce_; }
    void SetMaxTorque(float torque);
    float GetMaxTorque() const { return maxTorque_; }
    /// 0 to 1: how much of the position error is corrected per step.
    void SetCorrectionFactor(float factor);
    float GetCorrectionFactor() const { return correctionFactor_; }

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;

private:
    Vector2 linearOffset_;
    float angularOffset_{};
    float maxForce_{1.0f};
    float maxTorque_{1.0f};
    float correctionFactor_{0.3f};
};

} // namespace Kelo
