#pragma once

#include "math/Vector2.h"
#include "scene/Component.h"

#include <vector>

class b2Body;
class b2Joint;
class b2World;

namespace Kelo
{

class PhysicsWorld2D;
class RigidBody2D;
struct SharedAnchor2D;

/// Joins the 2D rigid body on its node (the owner) to another body. The kinds derive from it
/// (ConstraintRevolute2D and the rest); each keeps its parameters as attributes, anchors in the
/// frames of the bodies they belong to, so a saved scene comes back joined the same way. The other
/// body is saved by its node's id and found again after a load.
///
/// The joint is built once both bodies are in the world; a change of parameters builds it again.
/// What Box2D would refuse (a body joined to itself, a joint while the world steps, bad limits)
/// is refused here with a log line.
class Constraint2D : public Component
{
    KELO_OBJECT(Constraint2D, Component);

    friend class RigidBody2D;
    friend class PhysicsWorld2D;

public:
    explicit Constraint2D(Context* context);
    ~Constraint2D() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnSetEnabled() override;

    void SetOtherBody(RigidBody2D* body);
    RigidBody2D* GetOtherBody() const { return otherBody_; }
    RigidBody2D* GetOwnerBody() const { return ownerBody_; }
    /// Let the two joined bodies collide with each other (Box2D's default: they do not).
    void SetCollideConnected(bool enable);
    bool GetCollideConnected() const { return collideConnected_; }

    b2Joint* GetJoint() const { return joint_; }

    /// Constraints built on this one (gears): released before it, built again after it.
    void AddDependent(Constraint2D* constraint);
    void RemoveDependent(Constraint2D* constraint);

    unsigned GetOtherBodyNodeIDAttr() const;
    void SetOtherBodyNodeIDAttr(unsigned id);

protected:
    /// Create the Box2D joint between the two bodies (both exist and differ), or log why not and
    /// return null.
    virtual b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) = 0;
    /// The other body was set from code: anchors given in world coordinates can be placed on it.
    virtual void OnOtherBodySet() {}
    /// Build the joint again with the current parameters (not during a load: the load builds it).
    void RecreateJoint();
    void LogRefused(const char* why) const;
    /// A world point in the frame of the owner or the other body (as Box2D's bodies see them).
    Vector2 ToOwnerLocal(const Vector2& worldPoint) const;
    Vector2 ToOtherLocal(const Vector2& worldPoint) const;
    /// The other body's angle minus the owner's, in radians (a joint's reference angle).
    float GetBodiesAngle() const;
    void PlaceAnchor(SharedAnchor2D& anchor, const Vector2& worldPoint) const;
    /// On OnOtherBodySet: an anchor that waited for the other body is placed on it.
    void PlacePendingAnchor(SharedAnchor2D& anchor) const;
    Vector2 GetAnchorWorld(const SharedAnchor2D& anchor) const;
    static bool Loading();

    b2Joint* joint_{};
    bool collideConnected_{};

private:
    void CreateJoint();
    void ReleaseJoint();
    void AttachOtherBody(RigidBody2D* body);

    WeakPtr<RigidBody2D> ownerBody_;
    WeakPtr<RigidBody2D> otherBody_;
    WeakPtr<PhysicsWorld2D> physicsWorld_;
    std::vector<WeakPtr<Constraint2D>> dependents_;
    unsigned otherBodyNodeID_{};
    bool otherBodyIDDirty_{};
};

/// One anchor point shared by both bodies of a joint: given in world coordinates, kept in each
/// body's frame. Given before the other body is known, it is placed on that body once it is set.
struct SharedAnchor2D
{
    Vector2 ownerLocal_;
    Vector2 otherLocal_;
    Vector2 pendingWorld_;
    bool pending_{};
};

} // namespace Kelo
