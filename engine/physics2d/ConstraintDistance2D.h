#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Keeps two anchor points, one on each body, at a distance: rigid, or a spring of the given
/// frequency and damping ratio around that distance.
class ConstraintDistance2D : public Constraint2D
{
    KELO_OBJECT(ConstraintDistance2D, Constraint2D);

public:
    explicit ConstraintDistance2D(Context* context);
    static void RegisterObject(Context* context);

    /// World points, kept in the frame of their body.
    void SetOwnerBodyAnchor(const Vector2& worldPoint);
    Vector2 GetOwnerBodyAnchor() const;
    void SetOtherBodyAnchor(const Vector2& worldPoint);
    /// 0 (the default): the anchors' distance when the joint is first built.
    void SetLength(float length);
    float GetLength() const { return length_; }
    /// Hertz; 0 keeps the distance rigid.
    void SetFrequencyHz(float frequency);
    float GetFrequencyHz() const { return frequencyHz_; }
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return dampingRatio_; }

    const Vector2& GetOwnerBodyLocalAnchor() const { return ownerAnchor_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);
    const Vector2& GetOtherBodyLocalAnchor() const { return otherAnchor_; }
    void SetOtherBodyLocalAnchor(const Vector2& point);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;
    void OnOtherBodySet() override;

private:
    Vector2 ownerAnchor_;
    Vector2 otherAnchor_;
    Vector2 pendingOtherWorld_;
    float length_{};
    float frequencyHz_{};
    float dampingRatio_{};
    bool otherPending_{};
};

} // namespace Kelo
