#pragma once

#include "math/Color.h"
#include "math/Ray.h"
#include "math/Vector3.h"
#include "scene/Component.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btPersistentManifold;

namespace Kelo
{

class Constraint;
class DebugDraw;
class RigidBody;

/// Closest hit of a ray or sphere cast.
struct PhysicsRaycastResult
{
    Vector3 position_;
    Vector3 normal_;
    /// Distance along the ray from its origin; M_INFINITY when nothing was hit.
    float distance_{M_INFINITY};
    /// Fraction of the cast length at the hit (1 when nothing was hit).
    float hitFraction_{1.0f};
    RigidBody* body_{};

    explicit operator bool() const { return body_ != nullptr; }
};

/// Receives the debug lines of the physics world.
using PhysicsDebugLineCallback =
    std::function<void(const Vector3& start, const Vector3& end, const Color& color, bool depthTest)>;

/// The 3D physics simulation of one scene (a component on the scene root). Advances in fixed
/// steps on the scene's subsystem update; each step raises E_PHYSICSPRESTEP, runs the behaviours'
/// FixedUpdate, simulates, moves the nodes of moving bodies, raises the collision events, then
/// E_PHYSICSPOSTSTEP and the behaviours' FixedPostUpdate.
class PhysicsWorld : public Component
{
    KELO_OBJECT(PhysicsWorld, Component);

    friend class RigidBody;
    friend class Constraint;

public:
    static constexpr int DEFAULT_FPS = 60;
    static constexpr float DEFAULT_GRAVITY = -9.81f;

    explicit PhysicsWorld(Context* context);
    ~PhysicsWorld() override;

    static void RegisterObject(Context* context);

    /// Advance by a frame's time: as many fixed steps as the accumulated time allows (at most the
    /// maximum number of substeps; time beyond that is dropped so a slow frame cannot snowball).
    void Update(float timeStep);
    /// Drop the accumulated time (no step is owed).
    void ResetAccumulator() { accumulator_ = 0.0; }

    void SetFps(int fps);
    int GetFps() const { return fps_; }
    /// Most steps one Update may take; 0 (the default) means enough for a quarter second.
    void SetMaxSubSteps(int num) { maxSubSteps_ = num < 0 ? 0 : num; }
    int GetMaxSubSteps() const { return maxSubSteps_; }
    void SetGravity(const Vector3& gravity);
    const Vector3& GetGravity() const { return gravity_; }
    /// Show body transforms carried forward from the last step by the time owed to the next one
    /// (smooth motion at any frame rate). Off: nodes show the simulated state exactly.
    void SetInterpolation(bool enable);
    bool GetInterpolation() const { return interpolation_; }
    void SetNumIterations(int num);
    int GetNumIterations() const { return numIterations_; }
    /// Split contact impulses (better stacking, a little slower).
    void SetSplitImpulse(bool enable);
    bool GetSplitImpulse() const { return splitImpulse_; }

    /// Closest body hit along the ray within maxDistance whose collision layer shares a bit with
    /// collisionMask.
    void RaycastSingle(PhysicsRaycastResult& result, const Ray& ray, float maxDistance,
                       unsigned collisionMask = M_MAX_UNSIGNED);
    /// Every body hit, nearest first.
    void Raycast(std::vector<PhysicsRaycastResult>& result, const Ray& ray, float maxDistance,
                 unsigned collisionMask = M_MAX_UNSIGNED);
    /// Closest body touched by a sphere swept along the ray.
    void SphereCast(PhysicsRaycastResult& result, const Ray& ray, float radius, float maxDistance,
                    unsigned collisionMask = M_MAX_UNSIGNED);

    /// Lines of every collision shape and constraint.
    void DrawDebugGeometry(const PhysicsDebugLineCallback& addLine, bool depthTest);
    void DrawDebugGeometry(DebugDraw* debug, bool depthTest);
    /// Into the callback set with SetDebugLineCallback, else into the scene's DebugDraw (its
    /// DebugRenderer; nothing when there is neither).
    void DrawDebugGeometry(bool depthTest);
    void SetDebugLineCallback(PhysicsDebugLineCallback callback) { debugLineCallback_ = std::move(callback); }

    /// Seconds owed to the simulation (less than one step after an Update).
    float GetAccumulator() const { return static_cast<float>(accumulator_); }
    void SetAccumulatorAttr(float seconds) { accumulator_ = seconds > 0.0f ? seconds : 0.0; }
    /// Steps taken by the last Update.
    unsigned GetNumStepsLastUpdate() const { return stepsLastUpdate_; }
    /// Steps since creation.
    unsigned GetTotalSteps() const { return totalSteps_; }
    /// Inside a step (from the pre-step event to the post-step event).
    bool IsSimulating() const { return simulating_; }
    const std::vector<RigidBody*>& GetRigidBodies() const { return bodies_; }
    btDiscreteDynamicsWorld* GetWorld() const { return world_.get(); }

    void OnSceneSet(Scene* scene) override;

private:
    /// A touching pair someone listens to, its bodies in address order (the table's sort key).
    struct ContactPair
    {
        RigidBody* keyA_{};
        RigidBody* keyB_{};
        WeakPtr<RigidBody> bodyA_;
        WeakPtr<RigidBody> bodyB_;
        WeakPtr<Node> nodeA_;
        WeakPtr<Node> nodeB_;
        /// Byte range of the pair's contact records in contactData_.
        size_t contactsBegin_{};
        size_t contactsEnd_{};
        bool trigger_{};
        /// Someone wants the contacts (not only the end of the touch).
        bool wanted_{};
    };
    struct ManifoldRef
    {
        RigidBody* a_;
        RigidBody* b_;
        int index_;
    };

    void HandleSceneSubsystemUpdate(StringHash eventType, VariantMap& eventData);
    void Step(float timeStep);
    /// Add pending bodies and apply node moves: the simulation then matches the scene.
    void ApplyNodeMoves();
    void AddPendingBodies();
    void WriteStepTransforms();
    void WriteInterpolatedTransforms(float t);
    void GetCollidingBodies(const RigidBody* body, std::vector<RigidBody*>& result) const;
    /// The manifold has contacts and its pair raises events (event modes, sleep).
    static bool IsReported(const btPersistentManifold* manifold);
    bool Listens(Object* sender, StringHash eventType) const;
    /// Refresh, once per step, whether anyone listens to the collision events of the body's node.
    void CheckNodeListens(RigidBody* body);
    /// Raise the collision events of the step: starts and ongoing touches, then ends.
    void SendCollisionEvents();
    /// This step's listened pairs from the manifolds into `current` (sorted by key, contacts in
    /// contactData_).
    void GatherContactPairs(std::vector<ContactPair>& current, bool worldListens, bool worldContacts);
    /// Start events of pairs not in `previous`, and the ongoing event of every wanted pair. False
    /// when a handler took the world out of its scene.
    bool SendStartAndOngoingEvents(std::vector<ContactPair>& current, const std::vector<ContactPair>& previous);
    void SendPairEvent(const ContactPair& pair, StringHash worldEvent, StringHash nodeEvent, const Variant& contacts,
                       const VariantBuffer& pairContacts, Variant& flipped);
    /// End events of pairs of `previous` that are not in `current`. False when a handler took the
    /// world out of its scene.
    bool SendEndEvents(const std::vector<ContactPair>& current, const std::vector<ContactPair>& previous);
    static bool KeyLess(const ContactPair& l, const ContactPair& r);
    static bool SameBodies(const ContactPair& l, const ContactPair& r);
    /// Put bodies_ in write order and list its moving bodies, if a body joined, left or changed
    /// kind since.
    void SortBodies();
    void BodiesChanged() { bodyListsCurrent_ = false; }
    void AddRigidBody(RigidBody* body);
    void RemoveRigidBody(RigidBody* body);
    void AddConstraint(Constraint* constraint);
    void RemoveConstraint(Constraint* constraint);
    void NodeMoved(RigidBody* body);
    bool IsApplyingTransforms() const { return applyingTransforms_; }

    std::unique_ptr<btCollisionConfiguration> collisionConfig_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btConstraintSolver> solver_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    std::vector<RigidBody*> bodies_;
    /// The dynamic bodies in the simulation, parents first: the only ones whose nodes a step or
    /// an interpolation writes (a floor of static tiles is not walked every frame).
    std::vector<RigidBody*> movingBodies_;
    std::vector<Constraint*> constraints_;
    std::vector<WeakPtr<RigidBody>> movedBodies_;
    /// Bodies that join the simulation at the next step or query, in creation order.
    std::vector<WeakPtr<RigidBody>> pendingBodies_;
    /// Listened pairs touching after the previous step, sorted, for the start and end events.
    std::vector<ContactPair> previousPairs_;
    /// Storage of the table before that, reused by the next step.
    std::vector<ContactPair> sparePairs_;
    std::vector<ManifoldRef> manifoldRefs_;
    /// Contact records of this step's pairs, one after the other.
    VariantBuffer contactData_;
    PhysicsDebugLineCallback debugLineCallback_;
    Scene* subscribedScene_{};

    Vector3 gravity_{0.0f, DEFAULT_GRAVITY, 0.0f};
    double accumulator_{};
    int fps_{DEFAULT_FPS};
    int maxSubSteps_{};
    int numIterations_{10};
    unsigned stepsLastUpdate_{};
    /// Dynamic or kinematic bodies in the simulation whose collisions are reported.
    unsigned reportingMovingBodies_{};
    unsigned totalSteps_{};
    bool interpolation_{true};
    bool splitImpulse_{true};
    bool simulating_{};
    bool applyingTransforms_{};
    /// bodies_ is in write order and movingBodies_ matches it.
    bool bodyListsCurrent_{true};
    /// The nodes show states carried forward past the last step.
    bool extrapolated_{};
};

} // namespace Kelo
