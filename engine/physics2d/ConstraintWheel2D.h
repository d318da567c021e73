#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// A wheel on a suspension: the other body (the wheel) turns freely about the anchor and slides
/// along an axis fixed in the owner (the chassis) against a spring; a motor can drive the wheel.
/// The spring is given as a frequency and a damping ratio.
class ConstraintWheel2D : public Constraint2D
{
    KELO_OBJECT(ConstraintWheel2D, Constraint2D);

public:
    explicit ConstraintWheel2D(Context* context);
    static void RegisterObject(Context* context);

    void SetAnchor(const Vector2& worldPoint);
    Vector2 GetAnchor() const { return GetAnchorWorld(anchor_); }
    void SetAxis(const Vector2& worldAxis);
    void SetEnableMotor(bool enable);
    bool GetEnableMotor() const { return enableMotor_; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return maxMotorTorque_; }
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return motorSpeed_; }
    /// Hertz; 0 makes the suspension rigid.
    void SetFrequencyHz(float frequency);
    float GetFrequencyHz() const { return frequencyHz_; }
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return dampingRatio_; }

    const Vector2& GetOwnerBodyLocalAnchor() const { return anchor_.ownerLocal_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);
    const Vector2& GetOtherBodyLocalAnchor() const { return anchor_.otherLocal_; }
    void SetOtherBodyLocalAnchor(const Vector2& point);
    const Vector2& GetLocalAxis() const { return localAxis_; }
    void SetLocalAxis(const Vector2& axis);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;
    void OnOtherBodySet() override;

private:
    SharedAnchor2D anchor_;
    Vector2 localAxis_{Vector2::UP};
    float maxMotorTorque_{};
    float motorSpeed_{};
    float frequencyHz_{2.0f};
    float dampingRatio_{0.7f};
    bool enableMotor_{};
};

} // namespace Kelo
