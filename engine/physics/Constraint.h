#pragma once

#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "scene/Component.h"

#include <memory>

class btTypedConstraint;

namespace Kelo
{

class PhysicsWorld;
class RigidBody;

enum ConstraintType
{
    CONSTRAINT_POINT = 0,
    CONSTRAINT_HINGE,
    CONSTRAINT_SLIDER,
    CONSTRAINT_CONETWIST
};

/// Joins the rigid body on its node to another body (or to the world when there is none).
/// Positions are in each body's node space, axes in each body's frame. Limits in degrees:
/// hinge x = angle limit; cone-twist x = twist span, y = swing span (high limit only); slider
/// x = linear limit, y = angular limit. Limits left at zero (both) mean no limit.
class Constraint : public Component
{
    KELO_OBJECT(Constraint, Component);

    friend class RigidBody;
    friend class PhysicsWorld;

public:
    explicit Constraint(Context* context);
    ~Constraint() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnSetEnabled() override;

    void SetConstraintType(ConstraintType type);
    ConstraintType GetConstraintType() const { return constraintType_; }
    /// Null joins the body to the world.
    void SetOtherBody(RigidBody* body);
    RigidBody* GetOtherBody() const { return otherBody_; }
    /// In the own node's space.
    void SetPosition(const Vector3& position);
    const Vector3& GetPosition() const { return position_; }
    /// Frame rotation in the own body; its X axis is the constraint axis.
    void SetRotation(const Quaternion& rotation);
    const Quaternion& GetRotation() const { return rotation_; }
    void SetAxis(const Vector3& axis);
    Vector3 GetAxis() const { return rotation_ * Vector3::RIGHT; }
    /// In the other node's space (world space without another body).
    void SetOtherPosition(const Vector3& position);
    const Vector3& GetOtherPosition() const { return otherPosition_; }
    void SetOtherRotation(const Quaternion& rotation);
    const Quaternion& GetOtherRotation() const { return otherRotation_; }
    void SetOtherAxis(const Vector3& axis);
    Vector3 GetOtherAxis() const { return otherRotation_ * Vector3::RIGHT; }
    /// Both ends at one world point. Set before or after the other body: the other end follows
    /// whichever body is connected when it is built.
    void SetWorldPosition(const Vector3& position);
    Vector3 GetWorldPosition() const;
    void SetHighLimit(const Vector2& limit);
    const Vector2& GetHighLimit() const { return highLimit_; }
    void SetLowLimit(const Vector2& limit);
    const Vector2& GetLowLimit() const { return lowLimit_; }
    /// Keep the two connected bodies from colliding with each other.
    void SetDisableCollision(bool disable);
    bool GetDisableCollision() const { return disableCollision_; }
    /// Error reduction and constraint force mixing (negative: the physics engine's default).
    void SetERP(float erp);
    float GetERP() const { return erp_; }
    void SetCFM(float cfm);
    float GetCFM() const { return cfm_; }

    RigidBody* GetOwnBody() const { return ownBody_; }
    btTypedConstraint* GetConstraint() const { return constraint_.get(); }

    unsigned GetOtherBodyNodeIDAttr() const;
    void SetOtherBodyNodeIDAttr(unsigned id);

private:
    void CreateConstraint();
    void ReleaseConstraint();
    void ApplyFrames();
    void ApplyLimits();
    void ApplyParameters();
    void MarkFramesDirty();

    std::unique_ptr<btTypedConstraint> constraint_;
    WeakPtr<RigidBody> ownBody_;
    WeakPtr<RigidBody> otherBody_;
    WeakPtr<PhysicsWorld> physicsWorld_;

    ConstraintType constraintType_{CONSTRAINT_POINT};
    Vector3 position_;
    Quaternion rotation_{Quaternion::IDENTITY};
    Vector3 otherPosition_;
    Quaternion otherRotation_{Quaternion::IDENTITY};
    /// The other axis as asked for; its frame's roll is matched to the own frame when built.
    Vector3 otherAxis_{Vector3::RIGHT};
    /// A world position given while no other body was known: placed on the other body later.
    Vector3 pendingWorldPosition_;
    Vector2 highLimit_;
    Vector2 lowLimit_;
    float erp_{-1.0f};
    float cfm_{-1.0f};
    unsigned otherBodyNodeID_{};
    bool disableCollision_{};
    bool hasPendingWorldPosition_{};
    bool otherAxisSet_{};
    bool otherBodyIDDirty_{};
    bool addedToWorld_{};
};

} // namespace Kelo
