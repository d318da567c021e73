#pragma once

#include "math/Rect.h"
#include "math/Vector2.h"
#include "scene/Component.h"

#include <memory>
#include <vector>

class b2Body;
class b2Fixture;
class b2Joint;
class b2World;

namespace Kelo
{

class CollisionShape2D;
class Constraint2D;
class RigidBody2D;

/// Closest hit of a 2D ray cast.
struct PhysicsRaycastResult2D
{
    Vector2 position_;
    Vector2 normal_;
    /// Distance from the ray's start; M_INFINITY when nothing was hit.
    float distance_{M_INFINITY};
    RigidBody2D* body_{};
    CollisionShape2D* shape_{};

    explicit operator bool() const { return body_ != nullptr; }
};

/// The 2D physics simulation of one scene (a component on the scene root), on Box2D. Advances in
/// fixed steps on the scene's subsystem update like the 3D world; each step raises
/// E_PHYSICSPRESTEP2D, runs the behaviours' FixedUpdate, simulates, moves the nodes of awake
/// bodies, raises the contact events (after the step, so handlers may create and remove bodies),
/// then E_PHYSICSPOSTSTEP2D and the behaviours' FixedPostUpdate.
///
/// Box2D stops the process on a failed assertion, so everything that reaches it from here is
/// checked first; bad input is refused with a log line and leaves the world as it was.
class PhysicsWorld2D : public Component
{
    KELO_OBJECT(PhysicsWorld2D, Component);

    friend class RigidBody2D;
    friend class CollisionShape2D;
    friend class Constraint2D;

public:
    static constexpr int DEFAULT_FPS = 60;
    static constexpr float DEFAULT_GRAVITY = -9.81f;
    static constexpr int DEFAULT_VELOCITY_ITERATIONS = 8;
    static constexpr int DEFAULT_POSITION_ITERATIONS = 3;

    explicit PhysicsWorld2D(Context* context);
    ~PhysicsWorld2D() override;

    static void RegisterObject(Context* context);

    /// Advance by a frame's time: as many fixed steps as the accumulated time allows (at most a
    /// quarter second's worth; time beyond that is dropped so a slow frame cannot snowball).
    void Update(float timeStep);
    /// One fixed step of the given length, events included.
    void Step(float timeStep);

    void SetFps(int fps);
    int GetFps() const { return fps_; }
    void SetGravity(const Vector2& gravity);
    const Vector2& GetGravity() const { return gravity_; }
    void SetVelocityIterations(int num);
    int GetVelocityIterations() const { return velocityIterations_; }
    void SetPositionIterations(int num);
    int GetPositionIterations() const { return positionIterations_; }
    void SetAllowSleeping(bool enable);
    bool GetAllowSleeping() const;
    void SetWarmStarting(bool enable);
    bool GetWarmStarting() const;
    /// Swept collision of fast bodies against static ones (and of bullets against everything).
    void SetContinuousPhysics(bool enable);
    bool GetContinuousPhysics() const;
    void SetSubStepping(bool enable);
    bool GetSubStepping() const;

    /// What DrawDebugGeometry draws.
    void SetDrawShape(bool enable) { drawShape_ = enable; }
    bool GetDrawShape() const { return drawShape_; }
    void SetDrawJoint(bool enable) { drawJoint_ = enable; }
    bool GetDrawJoint() const { return drawJoint_; }
    void SetDrawAabb(bool enable) { drawAabb_ = enable; }
    bool GetDrawAabb() const { return drawAabb_; }
    void SetDrawPair(bool enable) { drawPair_ = enable; }
    bool GetDrawPair() const { return drawPair_; }
    void SetDrawCenterOfMass(bool enable) { drawCenterOfMass_ = enable; }
    bool GetDrawCenterOfMass() const { return drawCenterOfMass_; }
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    /// Into the scene's DebugRenderer (nothing when there is none).
    void DrawDebugGeometry();

    /// Every shape crossed by the segment from start to end, nearest first. A shape counts when
    /// its category bits share a bit with collisionMask.
    void Raycast(std::vector<PhysicsRaycastResult2D>& results, const Vector2& start, const Vector2& end,
                 unsigned collisionMask = M_MAX_UNSIGNED);
    void RaycastSingle(PhysicsRaycastResult2D& result, const Vector2& start, const Vector2& end,
                       unsigned collisionMask = M_MAX_UNSIGNED);
    /// The body with a shape containing the world point (a dynamic one first), or null.
    RigidBody2D* GetRigidBody(const Vector2& point, unsigned collisionMask = M_MAX_UNSIGNED);
    /// The body under a window pixel, seen through the first viewport that shows this scene.
    RigidBody2D* GetRigidBody(int screenX, int screenY, unsigned collisionMask = M_MAX_UNSIGNED);
    /// Bodies whose shapes' bounding boxes overlap the rectangle, each once.
    void GetRigidBodies(std::vector<RigidBody2D*>& results, const Rect& aabb, unsigned collisionMask = M_MAX_UNSIGNED);

    /// Inside Box2D's step: nothing may be created or destroyed.
    bool IsLocked() const;
    /// Inside a step (from the pre-step event to the post-step event).
    bool IsSimulating() const { return simulating_; }
    unsigned GetTotalSteps() const { return totalSteps_; }
    float GetAccumulator() const { return static_cast<float>(accumulator_); }
    const std::vector<RigidBody2D*>& GetRigidBodies() const { return bodies_; }
    b2World* GetWorld() const { return world_.get(); }

    void OnSceneSet(Scene* scene) override;

private:
    class ContactListener;
    class DebugDraw;
    struct ContactRecord;

    void HandleSceneSubsystemUpdate(StringHash eventType, VariantMap& eventData);
    void WriteNodeTransforms();
    void SendContactEvents();
    void AddRigidBody(RigidBody2D* body);
    void RemoveRigidBody(RigidBody2D* body);
    /// Log and refuse when Box2D is inside its step.
    bool RefuseWhileLocked(const char* what) const;
    /// Inside Box2D's step nothing may be created or destroyed: what is removed then leaves the
    /// simulation, and what is added joins it, as soon as the step is over.
    void DeferDestroy(b2Body* body) { deferredBodies_.push_back(body); }
    void DeferDestroy(b2Fixture* fixture) { deferredFixtures_.push_back(fixture); }
    void DeferDestroy(b2Joint* joint) { deferredJoints_.push_back(joint); }
    void DeferCreate(Object* object, const char* what);
    void FlushDeferred();

    std::unique_ptr<b2World> world_;
    std::unique_ptr<ContactListener> contactListener_;
    std::vector<RigidBody2D*> bodies_;
    std::vector<ContactRecord> beginContacts_;
    std::vector<ContactRecord> endContacts_;
    std::vector<b2Body*> deferredBodies_;
    std::vector<b2Fixture*> deferredFixtures_;
    std::vector<b2Joint*> deferredJoints_;
    std::vector<WeakPtr<Object>> deferredCreations_;
    Scene* subscribedScene_{};

    Vector2 gravity_{0.0f, DEFAULT_GRAVITY};
    double accumulator_{};
    int fps_{DEFAULT_FPS};
    int velocityIterations_{DEFAULT_VELOCITY_ITERATIONS};
    int positionIterations_{DEFAULT_POSITION_ITERATIONS};
    unsigned totalSteps_{};
    bool simulating_{};
    bool applyingTransforms_{};
    bool drawShape_{true};
    bool drawJoint_{};
    bool drawAabb_{};
    bool drawPair_{};
    bool drawCenterOfMass_{};
};

} // namespace Kelo
