#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Pulls a point of the owner body towards a target in the world, as a spring of the given
/// frequency and damping ratio with a maximum force: dragging a body with the mouse or a finger.
/// The other body only anchors the joint (any static body will do). Only a dynamic owner can be
/// dragged; the point pulled is the one under the target when the joint is built.
class ConstraintMouse2D : public Constraint2D
{
    KELO_OBJECT(ConstraintMouse2D, Constraint2D);

public:
    static constexpr float DEFAULT_FREQUENCY_HZ = 5.0f;
    static constexpr float DEFAULT_DAMPING_RATIO = 0.7f;

    explicit ConstraintMouse2D(Context* context);
    static void RegisterObject(Context* context);

    void SetTarget(const Vector2& worldPoint);
    const Vector2& GetTarget() const { return target_; }
    void SetMaxForce(float force);
    float GetMaxForce() const { return maxForce_; }
    void SetFrequencyHz(float frequency);
    float GetFrequencyHz() const { return frequencyHz_; }
    void SetDampingRatio(float ratio);
    float GetDampingRatio() const { return dampingRatio_; }

    /// The point pulled, in the owner's frame (kept so a saved grab comes back holding the same point).
    const Vector2& GetOwnerBodyLocalAnchor() const { return localAnchor_; }
    void SetOwnerBodyLocalAnchor(const Vector2& point);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;

private:
    Vector2 target_;
    Vector2 localAnchor_;
    float maxForce_{};
    float frequencyHz_{DEFAULT_FREQUENCY_HZ};
    float dampingRatio_{DEFAULT_DAMPING_RATIO};
    bool anchorSet_{};
};

} // namespace Kelo
