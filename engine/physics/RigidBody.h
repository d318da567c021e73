#pragma once

#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "scene/Component.h"

#include <memory>
#include <vector>

class btCompoundShape;
class btCollisionShape;
class btRigidBody;

namespace Kelo
{

class CollisionShape;
class Constraint;
class PhysicsWorld;

/// When a body raises collision events.
enum CollisionEventMode
{
    /// Never: the body's pairs are not reported at all.
    COLLISION_NEVER = 0,
    /// While at least one of the two bodies is awake.
    COLLISION_ACTIVE,
    /// In every step while touching, resting contacts included.
    COLLISION_ALWAYS
};

/// A rigid body on a node; the collision shapes on the same node make up its shape. Mass 0 makes
/// it static. The node follows the body after each step, and a direct move of the node moves the
/// body (a teleport).
class RigidBody : public Component
{
    KELO_OBJECT(RigidBody, Component);

    friend class PhysicsWorld;
    friend class CollisionShape;
    friend class Constraint;

public:
    static constexpr unsigned DEFAULT_COLLISION_LAYER = 0x1;
    static constexpr unsigned DEFAULT_COLLISION_MASK = 0xffff;

    explicit RigidBody(Context* context);
    ~RigidBody() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void OnSetEnabled() override;

    void SetMass(float mass);
    float GetMass() const { return mass_; }
    /// Move the body (and its node) to a world position.
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    void SetTransform(const Vector3& position, const Quaternion& rotation);
    /// Simulated world position and rotation (the node may show an interpolated one).
    Vector3 GetPosition() const;
    Quaternion GetRotation() const;

    void SetLinearVelocity(const Vector3& velocity);
    Vector3 GetLinearVelocity() const;
    void SetAngularVelocity(const Vector3& velocity);
    /// Radians per second about each world axis.
    Vector3 GetAngularVelocity() const;
    /// Velocity of a world point attached to the body.
    Vector3 GetVelocityAtPoint(const Vector3& position) const;
    /// Scales motion along each world axis; (0, 0, 0) locks movement.
    void SetLinearFactor(const Vector3& factor);
    const Vector3& GetLinearFactor() const { return linearFactor_; }
    /// Scales rotation about each world axis; (0, 0, 0) keeps the body from turning.
    void SetAngularFactor(const Vector3& factor);
    const Vector3& GetAngularFactor() const { return angularFactor_; }
    void SetLinearDamping(float damping);
    float GetLinearDamping() const { return linearDamping_; }
    void SetAngularDamping(float damping);
    float GetAngularDamping() const { return angularDamping_; }
    /// Speeds below which the body may fall asleep.
    void SetLinearRestThreshold(float threshold);
    float GetLinearRestThreshold() const { return linearRestThreshold_; }
    void SetAngularRestThreshold(float threshold);
    float GetAngularRestThreshold() const { return angularRestThreshold_; }
    void SetFriction(float friction);
    float GetFriction() const { return friction_; }
    void SetAnisotropicFriction(const Vector3& friction);
    const Vector3& GetAnisotropicFriction() const { return anisotropicFriction_; }
    /// Resistance to rolling (keeps spheres from rolling for ever).
    void SetRollingFriction(float friction);
    float GetRollingFriction() const { return rollingFriction_; }
    void SetRestitution(float restitution);
    float GetRestitution() const { return restitution_; }
    void SetContactProcessingThreshold(float threshold);
    float GetContactProcessingThreshold() const { return contactProcessingThreshold_; }
    /// Continuous collision for fast bodies: swept sphere radius and the motion per step above
    /// which it is used (0 disables).
    void SetCcdRadius(float radius);
    float GetCcdRadius() const { return ccdRadius_; }
    void SetCcdMotionThreshold(float threshold);
    float GetCcdMotionThreshold() const { return ccdMotionThreshold_; }
    void SetUseGravity(bool enable);
    bool GetUseGravity() const { return useGravity_; }
    /// Own gravity instead of the world's (zero vector: use the world's).
    void SetGravityOverride(const Vector3& gravity);
    const Vector3& GetGravityOverride() const { return gravityOverride_; }
    /// Kinematic: moved by its node only, pushes dynamic bodies, is not pushed.
    void SetKinematic(bool enable);
    bool IsKinematic() const { return kinematic_; }
    /// Trigger: reports collisions but exerts no forces.
    void SetTrigger(bool enable);
    bool IsTrigger() const { return trigger_; }
    void SetCollisionLayer(unsigned layer);
    unsigned GetCollisionLayer() const { return collisionLayer_; }
    void SetCollisionMask(unsigned mask);
    unsigned GetCollisionMask() const { return collisionMask_; }
    void SetCollisionLayerAndMask(unsigned layer, unsigned mask);
    void SetCollisionEventMode(CollisionEventMode mode);
    CollisionEventMode GetCollisionEventMode() const { return collisionEventMode_; }

    /// Forces and torques act during the next step only (apply them again in each FixedUpdate).
    void ApplyForce(const Vector3& force);
    void ApplyForce(const Vector3& force, const Vector3& position);
    void ApplyTorque(const Vector3& torque);
    void ApplyImpulse(const Vector3& impulse);
    /// The position is relative to the body's centre, in world orientation.
    void ApplyImpulse(const Vector3& impulse, const Vector3& position);
    void ApplyTorqueImpulse(const Vector3& torque);
    void ResetForces();
    /// Wake the body up.
    void Activate();
    /// Awake (simulated in this step).
    bool IsActive() const;
    /// Remove from the world and add again (refreshes cached contacts and filters).
    void ReAddBodyToWorld();
    /// In the simulation (or joining it at the next step).
    bool IsInWorld() const { return inWorld_ || addPending_; }

    /// Bodies whose collisions with this one were reported in the last step.
    void GetCollidingBodies(std::vector<RigidBody*>& result) const;

    PhysicsWorld* GetPhysicsWorld() const;
    btRigidBody* GetBody() const { return body_.get(); }
    btCompoundShape* GetCompoundShape() const { return compound_.get(); }

    /// Offsets of the simulated state from the node (interpolation), kept in scene files so a
    /// loaded body continues from its exact simulated state.
    Vector3 GetPhysicsPositionOffsetAttr() const;
    void SetPhysicsPositionOffsetAttr(const Vector3& offset);
    Quaternion GetPhysicsRotationOffsetAttr() const;
    void SetPhysicsRotationOffsetAttr(const Quaternion& offset);

private:
    void AddBodyToWorld();
    void AddPendingBodyToWorld();
    void RemoveBodyFromWorld();
    void UpdateShape();
    void UpdateMass();
    void UpdateGravity();
    void UpdateFlags();
    void ApplyNodeMove();
    void SetBodyTransform(const Vector3& position, const Quaternion& rotation);
    void ReleaseConstraints();
    void RebuildConstraints();
    void WriteNodeTransform(const Vector3& position, const Quaternion& rotation);
    void ShapeChanged();
    void AddConstraintRef(Constraint* constraint);
    /// Keep the world's count of moving bodies that report collisions current.
    void UpdateReportingCount();
    void RemoveConstraintRef(Constraint* constraint);

    std::unique_ptr<btCompoundShape> compound_;
    std::unique_ptr<btRigidBody> body_;
    /// The shape the body uses: the compound, or the single child directly when it has no offset.
    btCollisionShape* activeShape_{};
    WeakPtr<PhysicsWorld> physicsWorld_;
    std::vector<Constraint*> constraints_;

    Vector3 curPosition_;
    Quaternion curRotation_{Quaternion::IDENTITY};
    /// The node's world transform as we last wrote or read it; a different one is a user move.
    Vector3 nodePosition_;
    Quaternion nodeRotation_{Quaternion::IDENTITY};
    Vector3 nodeScale_{Vector3::ONE};
    Vector3 pendingPositionOffset_;
    Quaternion pendingRotationOffset_{Quaternion::IDENTITY};

    Vector3 linearFactor_{Vector3::ONE};
    Vector3 angularFactor_{Vector3::ONE};
    Vector3 anisotropicFriction_{Vector3::ONE};
    Vector3 gravityOverride_{Vector3::ZERO};
    float mass_{};
    float linearDamping_{};
    float angularDamping_{};
    float linearRestThreshold_{0.8f};
    float angularRestThreshold_{1.0f};
    float friction_{0.5f};
    float rollingFriction_{};
    float restitution_{};
    float contactProcessingThreshold_{1e30f};
    float ccdRadius_{};
    float ccdMotionThreshold_{};
    unsigned collisionLayer_{DEFAULT_COLLISION_LAYER};
    unsigned collisionMask_{DEFAULT_COLLISION_MASK};
    CollisionEventMode collisionEventMode_{COLLISION_ACTIVE};
    bool useGravity_{true};
    bool kinematic_{};
    bool trigger_{};
    bool inWorld_{};
    bool addPending_{};
    bool countedAsReporting_{};
    bool nodeMoved_{};
    bool hasPendingOffset_{};
    unsigned depth_{};
    /// Whether the node has collision listeners, as checked by the world in the step numbered.
    unsigned listenCheckStep_{~0u};
    bool nodeListens_{};
    bool nodeWantsContacts_{};
};

} // namespace Kelo
