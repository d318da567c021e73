#pragma once

#include "math/Vector2.h"
#include "scene/Component.h"

#include <vector>

class b2Body;
class b2Fixture;

namespace Kelo
{

class CollisionShape2D;
class Constraint2D;
class PhysicsWorld2D;

enum BodyType2D
{
    BT_STATIC = 0,
    BT_KINEMATIC,
    BT_DYNAMIC
};

/// A 2D rigid body on a node; the 2D collision shapes on the same node make up its shape. The
/// node follows the body after each step (x, y and the roll angle; z is kept), and a direct move
/// of the node moves the body. Mass and inertia come from the shapes' densities unless set.
class RigidBody2D : public Component
{
    KELO_OBJECT(RigidBody2D, Component);

    friend class PhysicsWorld2D;
    friend class CollisionShape2D;
    friend class Constraint2D;

public:
    explicit RigidBody2D(Context* context);
    ~RigidBody2D() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void OnSetEnabled() override;

    void SetBodyType(BodyType2D type);
    BodyType2D GetBodyType() const { return bodyType_; }
    /// Mass, inertia (about the mass centre) and mass centre (in the body's frame) set by hand:
    /// they replace the shapes' unless UseFixtureMass is on.
    void SetMass(float mass);
    float GetMass() const;
    void SetInertia(float inertia);
    float GetInertia() const;
    void SetMassCenter(const Vector2& center);
    Vector2 GetMassCenter() const;
    void SetUseFixtureMass(bool enable);
    bool GetUseFixtureMass() const { return useFixtureMass_; }
    void SetLinearDamping(float damping);
    float GetLinearDamping() const { return linearDamping_; }
    void SetAngularDamping(float damping);
    float GetAngularDamping() const { return angularDamping_; }
    void SetAllowSleep(bool enable);
    bool IsAllowSleep() const { return allowSleep_; }
    void SetFixedRotation(bool enable);
    bool IsFixedRotation() const { return fixedRotation_; }
    /// Continuous collision against dynamic bodies too.
    void SetBullet(bool enable);
    bool IsBullet() const { return bullet_; }
    void SetGravityScale(float scale);
    float GetGravityScale() const { return gravityScale_; }
    void SetAwake(bool enable);
    bool IsAwake() const;
    void SetLinearVelocity(const Vector2& velocity);
    Vector2 GetLinearVelocity() const;
    /// Radians per second, counter-clockwise.
    void SetAngularVelocity(float velocity);
    float GetAngularVelocity() const;

    /// Forces act during the next step only; points are in world coordinates.
    void ApplyForce(const Vector2& force, const Vector2& point, bool wake = true);
    void ApplyForceToCenter(const Vector2& force, bool wake = true);
    void ApplyTorque(float torque, bool wake = true);
    void ApplyLinearImpulse(const Vector2& impulse, const Vector2& point, bool wake = true);
    void ApplyLinearImpulseToCenter(const Vector2& impulse, bool wake = true);
    void ApplyAngularImpulse(float impulse, bool wake = true);

    /// Simulated position and angle (degrees) of the body's origin.
    Vector2 GetPosition() const;
    float GetAngle() const;
    /// Body frame <-> world, as Box2D sees them (no node scale).
    Vector2 GetWorldPoint(const Vector2& localPoint) const;
    Vector2 GetLocalPoint(const Vector2& worldPoint) const;

    PhysicsWorld2D* GetPhysicsWorld() const { return physicsWorld_; }
    b2Body* GetBody() const { return body_; }
    const std::vector<Constraint2D*>& GetConstraints() const { return constraints_; }

private:
    void CreateBody();
    void ReleaseBody();
    void ApplyMass();
    /// Box2D computes the mass again without the fixture as it goes; where the shapes left could
    /// not give a positive inertia (see CheckBodyMass2D) the body stops turning instead.
    void KeepMassComputable(b2Fixture* leaving);
    void ApplyNodeTransform();
    void AddConstraint(Constraint2D* constraint);
    void RemoveConstraint(Constraint2D* constraint);
    /// The body's transform as the node shows it (position x, y and roll in radians).
    void GetNodeTransform(Vector2& position, float& angle) const;

    b2Body* body_{};
    WeakPtr<PhysicsWorld2D> physicsWorld_;
    std::vector<Constraint2D*> constraints_;

    BodyType2D bodyType_{BT_STATIC};
    float mass_{};
    float inertia_{};
    Vector2 massCenter_;
    float linearDamping_{};
    float angularDamping_{};
    float gravityScale_{1.0f};
    /// Kept for bodies not yet in a world (Box2D holds them once the body exists).
    Vector2 linearVelocity_;
    float angularVelocity_{};
    bool awake_{true};
    bool useFixtureMass_{true};
    bool allowSleep_{true};
    bool fixedRotation_{};
    bool bullet_{};
};

} // namespace Kelo
