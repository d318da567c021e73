/*
 * Runs a Bullet dynamics world as a scene component at a fixed step rate and carries state both
 * ways between it and the scene's nodes. Frame time is collected in an accumulator and paid out in
 * whole steps; a step applies waiting node moves, simulates, writes the bodies' new transforms to
 * their nodes and then sends collision events. Those events come from comparing the touching pairs
 * of this step with the ones of the step before, in two tables sorted by body address. Casts and
 * debug drawing apply waiting node moves first, so they see bodies where their nodes are. Event
 * handlers may destroy bodies or take the world out of its scene, so bodies are held weakly and
 * the scene is asked for again between phases.
 */
#include "physics/PhysicsWorld.h"

#include "core/Context.h"
#include "core/EventReceiverGroup.h"
#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/DynamicsWorld.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsUtils.h"
#include "physics/RigidBody.h"
#include "scene/DebugDraw.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace Kelo
{

namespace
{

/// Layer/mask test, and no pairs between two static bodies (they never need narrowphase work;
/// a terrain under a thousand static mushrooms would otherwise keep a thousand idle pairs).
class LayerFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        // Both directions must agree. With group 1, mask 2 against group 2, mask 4, the second
        // group is in the first mask, but 1 & 4 is 0, so the pair is refused.
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        // A proxy without a client object cannot be shown to be static, so its pair is kept.
        if (o0 && o1 && o0->isStaticObject() && o1->isStaticObject())
            return false;
        return true;
    }
};

class DebugDrawer : public btIDebugDraw
{
public:
    DebugDrawer(const PhysicsDebugLineCallback& addLine, bool depthTest) : addLine_(addLine), depthTest_(depthTest) {}

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override
    {
        addLine_(ToVector3(from), ToVector3(to), Color(color.x(), color.y(), color.z(), 1.0f), depthTest_);
    }
    void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                          const btVector3& color) override
    {
        (void)distance, (void)lifeTime;
        drawLine(point, point + normal * 0.1f, color);
    }
    void reportErrorWarning(const char* warning) override { KELO_LOGWARNING(std::string("Physics: ") + warning); }
    // The line callback has no way to show text, so labels are dropped.
    void draw3dText(const btVector3& location, const char* text) override { (void)location, (void)text; }
    void setDebugMode(int mode) override { mode_ = mode; }
    int getDebugMode() const override { return mode_; }

private:
    // Held by reference, so the drawer must not outlive the callback; DrawDebugGeometry keeps the
    // drawer on its stack for one draw.
    const PhysicsDebugLineCallback& addLine_;
    bool depthTest_;
    // Contact points are not in this set, and Bullet asks for that flag before it draws them.
    int mode_{DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits};
};

void AppendFloat(VariantBuffer& buffer, float value)
{
    // The raw bytes are copied in the machine's own order, the order in which FlippedNormals
    // copies them back.
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4);
    buffer.insert(buffer.end(), bytes, bytes + 4);
}

// Takes 12 bytes and leaves out Bullet's fourth component. Two vectors and two floats make a
// contact record of 12 + 12 + 4 + 4 = 32 bytes.
void AppendVector3(VariantBuffer& buffer, const btVector3& v)
{
    AppendFloat(buffer, v.x());
    AppendFloat(buffer, v.y());
    AppendFloat(buffer, v.z());
}

/// Contact records (position, normal, distance, impulse) with every normal reversed: the same
/// contacts as the other body sees them.
VariantBuffer FlippedNormals(VariantBuffer contacts)
{
    // The normal starts after the 12 bytes of the position, and records are 32 bytes apart: in a
    // buffer of 64 bytes the normals are at 12 and 44. The bound keeps an empty or shortened
    // buffer from being read past its end. The parameter is a copy, so the caller's records keep
    // their direction.
    for (size_t offset = 12; offset + 12 <= contacts.size(); offset += 32)
    {
        for (size_t k = 0; k < 3; ++k)
        {
            float v;
            // Going through a local float avoids reading the byte buffer through a float pointer,
            // which would break the aliasing rules.
            std::memcpy(&v, contacts.data() + offset + k * 4, 4);
            v = -v;
            std::memcpy(contacts.data() + offset + k * 4, &v, 4);
        }
    }
    return contacts;
}

void FillResult(PhysicsRaycastResult& result, const btVector3& point, const btVector3& normal, float fraction,
                float length, const btCollisionObject* object)
{
    result.position_ = ToVector3(point);
    result.normal_ = ToVector3(normal).Normalized();
    result.hitFraction_ = fraction;
    // The fraction is relative to the length actually cast: a hit at 0.2 of a cast of 50 units is
    // 10 units away.
    result.distance_ = fraction * length;
    result.body_ = object ? static_cast<RigidBody*>(object->getUserPointer()) : nullptr;
}

} // namespace

// Reads the fields in the order in which GatherContactPairs appends them. A variant of another
// type gives an empty list, not an error.
std::vector<PhysicsContact> ReadPhysicsContacts(const Variant& contacts)
{
    std::vector<PhysicsContact> result;
    const VariantBuffer* data = contacts.GetType() == VAR_BUFFER ? &contacts.GetBuffer() : nullptr;
    if (!data)
        return result;
    MemoryBuffer buffer(*data);
    while (!buffer.IsEof())
    {
        PhysicsContact c;
        c.position_ = buffer.ReadVector3();
        c.normal_ = buffer.ReadVector3();
        c.distance_ = buffer.ReadFloat();
        c.impulse_ = buffer.ReadFloat();
        // After a failed read the half-filled record is dropped, and the ones before it are
        // returned.
        if (buffer.HasFailed())
            break;
        result.push_back(c);
    }
    return result;
}

PhysicsWorld::PhysicsWorld(Context* context) : Component(context)
{
    collisionConfig_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(collisionConfig_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world keeps plain pointers to the four parts made above, so they must exist before it
    // and stay until it is gone.
    world_ =
        std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), collisionConfig_.get());
    filter_ = std::make_unique<LayerFilter>();
    // Bullet does not take ownership of the filter; filter_ keeps it alive for as long as the pair
    // cache may call it.
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    world_->setGravity(ToBtVector3(gravity_));
    // Sleeping bodies keep Bullet's default of a bounds refresh at every step: skipping them
    // changes the order in which the broadphase finds pairs, hence the course of a pile. Static
    // bodies are refreshed only when they move (DynamicsWorld).
    world_->getDispatchInfo().m_useContinuous = true;
    // Bullet has its own copy of these settings, so the members are written into it here and again
    // in their setters.
    world_->getSolverInfo().m_splitImpulse = splitImpulse_;
    world_->getSolverInfo().m_numIterations = numIterations_;
}

PhysicsWorld::~PhysicsWorld()
{
    // Bodies and constraints may outlive the world (they belong to nodes): detach them first.
    for (Constraint* c : std::vector<Constraint*>(constraints_))
    {
        // Constraints go before bodies, because a Bullet constraint refers to the bodies it joins.
        // The loop runs over a copy of the list, so a release that calls RemoveConstraint does not
        // disturb it.
        c->ReleaseConstraint();
        c->physicsWorld_ = nullptr;
    }
    constraints_.clear();
    for (RigidBody* b : std::vector<RigidBody*>(bodies_))
    {
        b->RemoveBodyFromWorld();
        // Without this the surviving component would keep a pointer to a destroyed world.
        b->physicsWorld_ = nullptr;
    }
    bodies_.clear();
    movingBodies_.clear();
    // Destroyed by hand while the dispatcher, broadphase and solver still exist, since Bullet's
    // destructor uses the first two to clean up; this does not depend on the order in which the
    // members are declared.
    world_.reset();
}

void PhysicsWorld::RegisterObject(Context* context)
{
    context->RegisterFactory<PhysicsWorld>("Physics");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Gravity", VAR_VECTOR3, GetGravity, SetGravity, Vector3(0.0f, DEFAULT_GRAVITY, 0.0f),
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Physics FPS", VAR_INT, GetFps, SetFps, DEFAULT_FPS, AM_DEFAULT);
    // The default of 0 is not a limit of no steps: it lets Update derive the limit from the step
    // rate.
    KELO_ACCESSOR_ATTRIBUTE("Max Substeps", VAR_INT, GetMaxSubSteps, SetMaxSubSteps, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Solver Iterations", VAR_INT, GetNumIterations, SetNumIterations, 10, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Interpolation", VAR_BOOL, GetInterpolation, SetInterpolation, true, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Split Impulse", VAR_BOOL, GetSplitImpulse, SetSplitImpulse, true, AM_FILE);
    // The fraction of a step owed at the save, so a loaded scene steps in the same rhythm.
    KELO_ACCESSOR_ATTRIBUTE("Time Accumulator", VAR_FLOAT, GetAccumulator, SetAccumulatorAttr, 0.0f,
                            AM_FILE | AM_NOEDIT);
}

void PhysicsWorld::SetFps(int fps)
{
    // Update and WriteInterpolatedTransforms divide by the rate, so zero must never be stored. The
    // time owed is kept in seconds and needs no conversion when the rate changes.
    if (fps <= 0)
    {
        KELO_LOGWARNING("Physics steps per second must be positive; keeping " + std::to_string(fps_));
        return;
    }
    fps_ = fps;
}

void PhysicsWorld::SetGravity(const Vector3& gravity)
{
    gravity_ = gravity;
    // The member and Bullet's world get the new value before the bodies are told, so a body that
    // asks either one sees the new gravity.
    world_->setGravity(ToBtVector3(gravity));
    for (RigidBody* b : bodies_)
        b->UpdateGravity();
}

void PhysicsWorld::SetInterpolation(bool enable)
{
    if (enable == interpolation_)
        return;
    interpolation_ = enable;
    // Nodes may be showing a carried-forward state, and Update stops writing them once the flag is
    // off. A fraction of 0 puts them back to the state of the last step.
    if (!enable)
        WriteInterpolatedTransforms(0.0f);
}

void PhysicsWorld::SetNumIterations(int num)
{
    // Values outside the range are moved to its ends, not refused: 0 becomes 1 and 5000 becomes
    // 1000.
    numIterations_ = std::clamp(num, 1, 1000);
    world_->getSolverInfo().m_numIterations = numIterations_;
}

void PhysicsWorld::SetSplitImpulse(bool enable)
{
    splitImpulse_ = enable;
    world_->getSolverInfo().m_splitImpulse = enable;
}

void PhysicsWorld::OnSceneSet(Scene* scene)
{
    // The old subscription goes first, so a world moved from one scene to another is not updated
    // by both.
    if (subscribedScene_)
    {
        UnsubscribeFromEvent(subscribedScene_, E_SCENESUBSYSTEMUPDATE);
        subscribedScene_ = nullptr;
    }
    if (scene)
    {
        SubscribeToEvent(scene, E_SCENESUBSYSTEMUPDATE, &PhysicsWorld::HandleSceneSubsystemUpdate);
        subscribedScene_ = scene;
        // Bodies and constraints created before the world join it now.
        for (RigidBody* b : scene->GetComponents<RigidBody>(true))
            b->OnSceneSet(scene);
        for (Constraint* c : scene->GetComponents<Constraint>(true))
            c->OnSceneSet(scene);
    }
    else
    {
        // The same teardown as in the destructor, in the same order, but the Bullet world stays
        // alive and can be used in another scene.
        for (Constraint* c : std::vector<Constraint*>(constraints_))
        {
            c->ReleaseConstraint();
            c->physicsWorld_ = nullptr;
        }
        constraints_.clear();
        for (RigidBody* b : std::vector<RigidBody*>(bodies_))
        {
            b->RemoveBodyFromWorld();
            b->physicsWorld_ = nullptr;
        }
        bodies_.clear();
        movingBodies_.clear();
        // The touching pairs are forgotten here without end events, and queued moves and joins are
        // dropped as well.
        previousPairs_.clear();
        movedBodies_.clear();
        pendingBodies_.clear();
    }
}

void PhysicsWorld::HandleSceneSubsystemUpdate(StringHash eventType, VariantMap& eventData)
{
    (void)eventType;
    // A disabled world collects no time either, so it does not catch up on the missed time when it
    // is enabled again.
    if (IsEnabledEffective())
        Update(eventData[SceneSubsystemUpdate::P_TIMESTEP].GetFloat());
}

void PhysicsWorld::Update(float timeStep)
{
    // A handler may drop the last reference to the world while this function runs. A world that
    // nobody counts gets no temporary reference, because releasing it would bring the count back
    // to zero and delete the object.
    SharedPtr<PhysicsWorld> keepAlive(Refs() > 0 ? this : nullptr);
    stepsLastUpdate_ = 0;
    // Written as a negation so that NaN is refused too. An infinite time would stay in the
    // accumulator whatever the steps took from it.
    if (!(timeStep > 0.0f) || !std::isfinite(timeStep))
        return;
    // Computed in double, like the accumulator, so that small remainders are not lost over many
    // frames. A handler that calls SetFps does not change the length of the steps in this update.
    const double fixed = 1.0 / fps_;
    // A frame time that lands a hair short of a whole step still counts as that step.
    const double tolerance = fixed * 1e-4;
    // With no limit set, one update simulates at most about a quarter of a second: 15 steps at 60
    // per second, and 13 at 50, as 12.5 is rounded up.
    const int maxSteps = maxSubSteps_ > 0 ? maxSubSteps_ : std::max(1, static_cast<int>(std::ceil(fps_ * 0.25)));
    accumulator_ += timeStep;
    // At 60 steps per second a frame of 0.04 s runs two steps of 0.0167 s and leaves about 0.0067
    // s, which is 0.4 of a step.
    while (accumulator_ + tolerance >= fixed && static_cast<int>(stepsLastUpdate_) < maxSteps)
    {
        Step(static_cast<float>(fixed));
        // A step taken on the strength of the tolerance costs slightly more than was owed; the
        // lower bound keeps that from becoming a debt.
        accumulator_ = std::max(accumulator_ - fixed, 0.0);
        ++stepsLastUpdate_;
        // A handler may have taken the world out of its scene (a scene load): stop stepping.
        if (!GetScene())
            return;
    }
    // If a whole step is still owed, the step limit was reached and the backlog is dropped, so a
    // slow frame does not burden the ones after it. At 60 per second, 0.5 s runs 15 steps and the
    // other 0.25 s is lost. A remainder below the tolerance is rounding and is cleared too.
    if (accumulator_ + tolerance >= fixed || accumulator_ < tolerance)
        accumulator_ = 0.0;

    // This picks up moves made by handlers after the last step, and moves in a frame that ran no
    // step, before the nodes are written below.
    ApplyNodeMoves();
    if (interpolation_)
        WriteInterpolatedTransforms(static_cast<float>(accumulator_ / fixed));
}

// One fixed step. The order is part of the contract with handlers: moves made before the
// simulation count in this step, and collision events find the nodes already at their new places.
void PhysicsWorld::Step(float timeStep)
{
    ApplyNodeMoves();
    {
        VariantMap data;
        data[PhysicsPreStep::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsPreStep::P_TIMESTEP] = timeStep;
        SendEvent(E_PHYSICSPRESTEP, data);
    }
    if (Scene* scene = GetScene())
        scene->FixedUpdate(timeStep);
    // The pre-step handlers or the fixed update may have removed the world from its scene, in
    // which case nothing is simulated.
    if (!GetScene())
        return;
    // Needed a second time, for what the pre-step handlers and the fixed update have just moved.
    ApplyNodeMoves();

    simulating_ = true;
    // With 0 as the number of substeps Bullet advances by exactly the time given and keeps no
    // remainder of its own; Update alone does the time keeping.
    world_->stepSimulation(timeStep, 0, timeStep);
    simulating_ = false;
    // Counted before the events go out, so the answers that CheckNodeListens stored on the bodies
    // in the last step no longer count as current.
    ++totalSteps_;

    WriteStepTransforms();
    SendCollisionEvents();
    if (!GetScene())
        return;
    {
        VariantMap data;
        data[PhysicsPostStep::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsPostStep::P_TIMESTEP] = timeStep;
        SendEvent(E_PHYSICSPOSTSTEP, data);
    }
    if (Scene* scene = GetScene())
        scene->FixedPostUpdate(timeStep);
}

void PhysicsWorld::NodeMoved(RigidBody* body)
{
    // The move is only queued here and is applied by the next ApplyNodeMoves. The weak pointer
    // allows the body to be destroyed in between.
    movedBodies_.emplace_back(body);
}

void PhysicsWorld::AddPendingBodies()
{
    // Adding a body builds its constraints, which may ask for pending bodies again.
    std::vector<WeakPtr<RigidBody>> pending;
    // The member is emptied before the walk, so a nested call finds an empty list and a body that
    // becomes pending meanwhile waits there for a later call.
    pending.swap(pendingBodies_);
    for (WeakPtr<RigidBody>& weak : pending)
        if (RigidBody* body = weak.Get())
            body->AddPendingBodyToWorld();
}

void PhysicsWorld::ApplyNodeMoves()
{
    // Pending bodies join first, so that the moves below are applied with them already in the
    // world.
    AddPendingBodies();
    // Applying a move can mark more nodes (shape rebuilds do not, but be safe about growth).
    for (size_t i = 0; i < movedBodies_.size(); ++i)
    {
        // The entry is looked up by index on each round, because a growing vector may move its
        // storage. A body that has died gives null and is skipped.
        RigidBody* body = movedBodies_[i].Get();
        if (body && body->nodeMoved_)
            body->ApplyNodeMove();
    }
    movedBodies_.clear();
}

// Rebuilds the order of bodies_ and the list movingBodies_ only when bodyListsCurrent_ is not set,
// so steps without a change of bodies cost nothing here.
void PhysicsWorld::SortBodies()
{
    if (bodyListsCurrent_)
        return;
    for (RigidBody* b : bodies_)
    {
        // Counts the nodes from the body's own up to the root: 1 for a body on the root, 2 for one
        // on its child, and 0 without a node.
        unsigned depth = 0;
        for (Node* n = b->GetNode(); n; n = n->GetParent())
            ++depth;
        b->depth_ = depth;
    }
    // Parents first, so a child's world transform is written against its parent's new one.
    std::stable_sort(bodies_.begin(), bodies_.end(),
                     [](const RigidBody* a, const RigidBody* b) { return a->depth_ < b->depth_; });
    // Filled from the sorted list, so it has the same order of parents before children. Only
    // dynamic bodies in the world are taken, as Bullet does not move the others. The test of
    // inWorld_ comes first, so body_ is not touched for a body outside the world.
    movingBodies_.clear();
    for (RigidBody* b : bodies_)
        if (b->inWorld_ && !b->body_->isStaticOrKinematicObject())
            movingBodies_.push_back(b);
    bodyListsCurrent_ = true;
}

void PhysicsWorld::WriteStepTransforms()
{
    SortBodies();
    applyingTransforms_ = true;
    for (RigidBody* b : movingBodies_)
    {
        btRigidBody* bt = b->body_.get();
        const btTransform& t = bt->getWorldTransform();
        // A body that fell asleep in this step still moved in it.
        if (!bt->isActive() && ToVector3(t.getOrigin()) == b->curPosition_)
            continue;
        // These two fields keep the exact result of the step; WriteInterpolatedTransforms returns
        // to them after it has shown a predicted state.
        b->curPosition_ = ToVector3(t.getOrigin());
        b->curRotation_ = ToQuaternion(t.getRotation());
        b->WriteNodeTransform(b->curPosition_, b->curRotation_);
    }
    applyingTransforms_ = false;
}

void PhysicsWorld::WriteInterpolatedTransforms(float t)
{
    // Nodes show the simulated state carried forward by the time owed to the next step, so a
    // frame that ends exactly on a step shows that step's state, and no frame lags a step behind.
    const float dt = t / fps_;
    // Each step already wrote the exact state; only a frame that showed a carried-forward state
    // has anything to put back.
    if (dt <= 0.0f && !extrapolated_)
        return;
    // Remembered so that the next call with nothing owed restores the exact state once, and the
    // calls after that return early.
    extrapolated_ = dt > 0.0f;
    SortBodies();
    applyingTransforms_ = true;
    for (RigidBody* b : movingBodies_)
    {
        btRigidBody* bt = b->body_.get();
        // Sleeping bodies are not predicted. They are written only if their node differs from the
        // simulated state, which spares needless node updates.
        if (dt <= 0.0f || !bt->isActive())
        {
            if (b->nodePosition_ != b->curPosition_ || b->nodeRotation_ != b->curRotation_)
                b->WriteNodeTransform(b->curPosition_, b->curRotation_);
            continue;
        }
        btTransform predicted;
        // Moves the pose along the current velocities without looking for collisions: at 3 units
        // per second, 0.0067 s adds 0.02 units. The result goes to the node alone; Bullet's
        // transform and curPosition_ stay as they are, so predictions do not add up from frame to
        // frame.
        btTransformUtil::integrateTransform(bt->getWorldTransform(), bt->getLinearVelocity(), bt->getAngularVelocity(),
                                            dt, predicted);
        b->WriteNodeTransform(ToVector3(predicted.getOrigin()), ToQuaternion(predicted.getRotation()));
    }
    applyingTransforms_ = false;
}

// An event can be received in two ways: by subscribing to this sender, or to the event type from
// whatever sender. Both are checked, and a group that exists but has become empty does not count.
bool PhysicsWorld::Listens(Object* sender, StringHash eventType) const
{
    EventReceiverGroup* group = context_->GetEventReceivers(sender, eventType);
    if (group && !group->IsEmpty())
        return true;
    group = context_->GetEventReceivers(eventType);
    return group && !group->IsEmpty();
}

void PhysicsWorld::CheckNodeListens(RigidBody* body)
{
    // A body may be in many pairs; the step number makes sure its node is asked about once per
    // step.
    if (body->listenCheckStep_ == totalSteps_)
        return;
    body->listenCheckStep_ = totalSteps_;
    Node* node = body->GetNode();
    // Start and ongoing events carry contact records while end events do not. The two flags keep
    // these needs apart, so that no contacts are copied for a node that only waits for the end.
    body->nodeWantsContacts_ = node && (Listens(node, E_NODECOLLISION) || Listens(node, E_NODECOLLISIONSTART));
    body->nodeListens_ = body->nodeWantsContacts_ || (node && Listens(node, E_NODECOLLISIONEND));
}

bool PhysicsWorld::IsReported(const btPersistentManifold* manifold)
{
    // Bullet can keep a manifold for a pair whose bounds overlap while the shapes do not touch.
    if (!manifold->getNumContacts())
        return false;
    const btCollisionObject* o0 = manifold->getBody0();
    const btCollisionObject* o1 = manifold->getBody1();
    // The event mode is mirrored in the Bullet object, so quiet pairs are skipped without
    // touching our bodies.
    const int m0 = o0->getUserIndex();
    const int m1 = o1->getUserIndex();
    // One side set to never silences the pair, whatever the other side asks for.
    if (m0 == COLLISION_NEVER || m1 == COLLISION_NEVER)
        return false;
    const void* b0 = o0->getUserPointer();
    const void* b1 = o1->getUserPointer();
    // Objects without a RigidBody behind them have nobody to report, and a body does not collide
    // with itself.
    if (!b0 || !b1 || b0 == b1)
        return false;
    // One side set to always is enough. Otherwise at least one of the two must be awake, so a pile
    // at rest stops producing events.
    return m0 == COLLISION_ALWAYS || m1 == COLLISION_ALWAYS || o0->isActive() || o1->isActive();
}

void PhysicsWorld::SendCollisionEvents()
{
    // Nobody subscribed to any collision event: the manifolds need not be looked at, and no pair
    // is remembered (a handler that subscribes later sees the touching pairs start).
    const bool anyWorldEvent = context_->HasEventReceivers(E_PHYSICSCOLLISION) ||
                               context_->HasEventReceivers(E_PHYSICSCOLLISIONSTART) ||
                               context_->HasEventReceivers(E_PHYSICSCOLLISIONEND);
    const bool anyNodeEvent = context_->HasEventReceivers(E_NODECOLLISION) ||
                              context_->HasEventReceivers(E_NODECOLLISIONSTART) ||
                              context_->HasEventReceivers(E_NODECOLLISIONEND);
    // Looking up receivers by type alone rules out most of the work before the sender is asked
    // about. The end event is left out here because it carries no contacts; it is added in the
    // line below.
    const bool worldContacts =
        anyWorldEvent && (Listens(this, E_PHYSICSCOLLISION) || Listens(this, E_PHYSICSCOLLISIONSTART));
    const bool worldListens = worldContacts || (anyWorldEvent && Listens(this, E_PHYSICSCOLLISIONEND));
    if (!worldListens && !anyNodeEvent)
    {
        previousPairs_.clear();
        return;
    }
    // Every pair holds a moving body (static pairs are filtered out); when none of them reports,
    // no pair can.
    if (!reportingMovingBodies_ && previousPairs_.empty())
        return;

    // The table of this step, sorted by pair like the previous one; both tables keep their
    // storage from step to step.
    std::vector<ContactPair> current = std::move(sparePairs_);
    // Moved into a local, so a handler that takes the world out of its scene clears the member and
    // not the table being walked.
    std::vector<ContactPair> previous = std::move(previousPairs_);
    GatherContactPairs(current, worldListens, worldContacts);
    // Handlers may remove bodies, nodes or the world itself: a phase that finds the world out of
    // its scene stops, and nothing is remembered.
    if (!SendStartAndOngoingEvents(current, previous) || !SendEndEvents(current, previous))
        return;
    previousPairs_ = std::move(current);
    // The old entries go along with the storage; GatherContactPairs clears them before it fills
    // the table again.
    sparePairs_ = std::move(previous);
}

void PhysicsWorld::GatherContactPairs(std::vector<ContactPair>& current, bool worldListens, bool worldContacts)
{
    // The manifolds of pairs someone listens to, grouped by pair: a pair of compound bodies has a
    // manifold per touching child.
    manifoldRefs_.clear();
    const int numManifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < numManifolds; ++i)
    {
        const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(i);
        if (!IsReported(manifold))
            continue;
        auto* b0 = static_cast<RigidBody*>(manifold->getBody0()->getUserPointer());
        auto* b1 = static_cast<RigidBody*>(manifold->getBody1()->getUserPointer());
        // Bullet may list the two bodies either way round. Ordering them by address gives a pair
        // the same key in every manifold and in every step.
        RigidBody* a = std::min(b0, b1);
        RigidBody* b = std::max(b0, b1);
        // A listener on the world wants every reported pair. Without one, a pair is kept only if
        // the node of either body has a subscriber.
        if (!worldListens)
        {
            CheckNodeListens(a);
            CheckNodeListens(b);
            if (!a->nodeListens_ && !b->nodeListens_)
                continue;
        }
        manifoldRefs_.push_back({a, b, i});
    }
    // Sorting puts the manifolds of a pair next to each other, in Bullet's order: (A,B,0),
    // (A,C,1), (A,B,2) becomes (A,B,0), (A,B,2), (A,C,1), which makes two pairs. It also gives the
    // table the order that the later comparison relies on.
    std::sort(manifoldRefs_.begin(), manifoldRefs_.end(),
              [](const ManifoldRef& l, const ManifoldRef& r)
              { return std::tie(l.a_, l.b_, l.index_) < std::tie(r.a_, r.b_, r.index_); });

    current.clear();
    contactData_.clear();
    for (size_t i = 0; i < manifoldRefs_.size();)
    {
        RigidBody* a = manifoldRefs_[i].a_;
        RigidBody* b = manifoldRefs_[i].b_;
        ContactPair& pair = current.emplace_back();
        // The keys are plain addresses, used for comparing only. They keep their value when a body
        // dies, so the table stays sorted, while bodyA_ and bodyB_ then read as null.
        pair.keyA_ = a;
        pair.keyB_ = b;
        pair.bodyA_ = a;
        pair.bodyB_ = b;
        pair.nodeA_ = a->GetNode();
        pair.nodeB_ = b->GetNode();
        pair.trigger_ = a->trigger_ || b->trigger_;
        // If the world listens for end events only, the first loop has not asked the nodes. Where
        // it has, these calls return at once.
        if (!worldContacts)
        {
            CheckNodeListens(a);
            CheckNodeListens(b);
        }
        pair.wanted_ = worldContacts || a->nodeWantsContacts_ || b->nodeWantsContacts_;
        // A pair stores offsets and not pointers, because the shared buffer may move its storage
        // as it grows.
        pair.contactsBegin_ = contactData_.size();
        for (; i < manifoldRefs_.size() && manifoldRefs_[i].a_ == a && manifoldRefs_[i].b_ == b; ++i)
        {
            // An unwanted pair still runs through its manifolds, because this loop is what moves
            // the index on to the next pair. Its range in the buffer stays empty.
            if (!pair.wanted_)
                continue;
            const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(manifoldRefs_[i].index_);
            // Bullet's normal points from its body 1 to its body 0; ours from B to A.
            const float sign = manifold->getBody0()->getUserPointer() == a ? 1.0f : -1.0f;
            for (int j = 0; j < manifold->getNumContacts(); ++j)
            {
                const btManifoldPoint& point = manifold->getContactPoint(j);
                // The position is the point on the surface of Bullet's body 1, whichever of our
                // two bodies that is; the sign applies to the normal alone.
                AppendVector3(contactData_, point.m_positionWorldOnB);
                AppendVector3(contactData_, point.m_normalWorldOnB * sign);
                AppendFloat(contactData_, point.m_distance1);
                AppendFloat(contactData_, point.m_appliedImpulse);
            }
        }
        pair.contactsEnd_ = contactData_.size();
    }
}

// Must give the same order as the sort in GatherContactPairs. The start and end passes walk two
// tables side by side and would miss matches in any other order.
bool PhysicsWorld::KeyLess(const ContactPair& l, const ContactPair& r)
{
    return std::tie(l.keyA_, l.keyB_) < std::tie(r.keyA_, r.keyB_);
}

// A body that has died since it was recorded reads as null, so it does not match a new body at the
// same address.
bool PhysicsWorld::SameBodies(const ContactPair& l, const ContactPair& r)
{
    // The same two bodies, not others that took over their addresses.
    return l.keyA_ == r.keyA_ && l.keyB_ == r.keyB_ && l.bodyA_ == r.bodyA_ && l.bodyB_ == r.bodyB_;
}

bool PhysicsWorld::SendStartAndOngoingEvents(std::vector<ContactPair>& current,
                                             const std::vector<ContactPair>& previous)
{
    // Both tables are sorted, so this index only moves forward and the whole comparison takes one
    // pass. With previous keys 10 and 30 and current keys 10, 20 and 30, the index stops at 30 for
    // key 20, which makes that pair a new one, and 30 is then found as ongoing.
    size_t p = 0;
    for (ContactPair& pair : current)
    {
        if (!GetScene())
            return false;
        while (p < previous.size() && KeyLess(previous[p], pair))
            ++p;
        const bool started = p >= previous.size() || !SameBodies(previous[p], pair);
        // An ongoing pair is skipped if nobody wanted its contacts when the table was built.
        if (!pair.wanted_ && !started)
            continue;
        // The event gets its own copy of the pair's part of the shared buffer.
        const VariantBuffer pairContacts(contactData_.begin() + static_cast<std::ptrdiff_t>(pair.contactsBegin_),
                                         contactData_.begin() + static_cast<std::ptrdiff_t>(pair.contactsEnd_));
        Variant contacts(pairContacts);
        // Shared by the two calls below, so the normals are reversed at most once per pair.
        Variant flipped;
        // A new pair gets its start event first and the ongoing event in the same step.
        if (started)
            SendPairEvent(pair, E_PHYSICSCOLLISIONSTART, E_NODECOLLISIONSTART, contacts, pairContacts, flipped);
        SendPairEvent(pair, E_PHYSICSCOLLISION, E_NODECOLLISION, contacts, pairContacts, flipped);
    }
    return true;
}

// Tells the world's listeners first, then node A, then node B. Each part checks for listeners
// before it builds its data.
void PhysicsWorld::SendPairEvent(const ContactPair& pair, StringHash worldEvent, StringHash nodeEvent,
                                 const Variant& contacts, const VariantBuffer& pairContacts, Variant& flipped)
{
    RigidBody* bodyA = pair.bodyA_;
    RigidBody* bodyB = pair.bodyB_;
    Node* nodeA = pair.nodeA_;
    Node* nodeB = pair.nodeB_;
    // A handler of an earlier pair may have destroyed one of these; the pair then gets no further
    // start or ongoing events.
    if (!bodyA || !bodyB || !nodeA || !nodeB)
        return;
    if (Listens(this, worldEvent))
    {
        VariantMap data;
        // The keys of the ongoing event also serve the start event, as both declare the same
        // parameters.
        data[PhysicsCollision::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsCollision::P_NODEA] = static_cast<RefCounted*>(nodeA);
        data[PhysicsCollision::P_NODEB] = static_cast<RefCounted*>(nodeB);
        data[PhysicsCollision::P_BODYA] = static_cast<RefCounted*>(bodyA);
        data[PhysicsCollision::P_BODYB] = static_cast<RefCounted*>(bodyB);
        data[PhysicsCollision::P_TRIGGER] = pair.trigger_;
        data[PhysicsCollision::P_CONTACTS] = contacts;
        SendEvent(worldEvent, data);
    }

    // The handlers just called may have destroyed a body or node. The plain pointers could then
    // dangle, so they are taken afresh from the pair.
    bodyA = pair.bodyA_;
    bodyB = pair.bodyB_;
    nodeA = pair.nodeA_;
    nodeB = pair.nodeB_;
    if (!bodyA || !bodyB || !nodeA || !nodeB)
        return;
    if (Listens(nodeA, nodeEvent))
    {
        VariantMap nodeData;
        nodeData[NodeCollision::P_BODY] = static_cast<RefCounted*>(bodyA);
        nodeData[NodeCollision::P_OTHERNODE] = static_cast<RefCounted*>(nodeB);
        nodeData[NodeCollision::P_OTHERBODY] = static_cast<RefCounted*>(bodyB);
        nodeData[NodeCollision::P_TRIGGER] = pair.trigger_;
        nodeData[NodeCollision::P_CONTACTS] = contacts;
        nodeA->SendEvent(nodeEvent, nodeData);
    }

    // Taken afresh once more, now because of the handlers of node A.
    bodyA = pair.bodyA_;
    bodyB = pair.bodyB_;
    nodeA = pair.nodeA_;
    nodeB = pair.nodeB_;
    if (!bodyA || !bodyB || !nodeA || !nodeB || !Listens(nodeB, nodeEvent))
        return;
    // Reversed only when node B has a listener. A type other than buffer means that it has not
    // been done yet for this pair.
    if (flipped.GetType() != VAR_BUFFER)
        flipped = FlippedNormals(pairContacts);
    VariantMap otherData;
    otherData[NodeCollision::P_BODY] = static_cast<RefCounted*>(bodyB);
    otherData[NodeCollision::P_OTHERNODE] = static_cast<RefCounted*>(nodeA);
    otherData[NodeCollision::P_OTHERBODY] = static_cast<RefCounted*>(bodyA);
    otherData[NodeCollision::P_TRIGGER] = pair.trigger_;
    otherData[NodeCollision::P_CONTACTS] = flipped;
    nodeB->SendEvent(nodeEvent, otherData);
}

// The counterpart of the start pass: it walks the previous table and looks in the current one, so
// what has no match has ended. Unlike the start events, these are sent even if a body or node is
// gone.
bool PhysicsWorld::SendEndEvents(const std::vector<ContactPair>& current, const std::vector<ContactPair>& previous)
{
    size_t c = 0;
    for (const ContactPair& pair : previous)
    {
        if (!GetScene())
            return false;
        // Skips the pairs that sort before this one; they are either new or already matched.
        while (c < current.size() && KeyLess(current[c], pair))
            ++c;
        if (c < current.size() && SameBodies(current[c], pair))
            continue;
        RigidBody* bodyA = pair.bodyA_;
        RigidBody* bodyB = pair.bodyB_;
        VariantMap data;
        data[PhysicsCollisionEnd::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsCollisionEnd::P_NODEA] = static_cast<RefCounted*>(pair.nodeA_.Get());
        data[PhysicsCollisionEnd::P_NODEB] = static_cast<RefCounted*>(pair.nodeB_.Get());
        data[PhysicsCollisionEnd::P_BODYA] = static_cast<RefCounted*>(bodyA);
        data[PhysicsCollisionEnd::P_BODYB] = static_cast<RefCounted*>(bodyB);
        data[PhysicsCollisionEnd::P_TRIGGER] = pair.trigger_;
        SendEvent(E_PHYSICSCOLLISIONEND, data);
        for (int side = 0; side < 2; ++side)
        {
            // Read from the pair for each side, because the world's handlers or those of the first
            // node may have destroyed the second.
            Node* node = side == 0 ? pair.nodeA_.Get() : pair.nodeB_.Get();
            if (!node)
                continue;
            VariantMap nodeData;
            nodeData[NodeCollisionEnd::P_BODY] =
                static_cast<RefCounted*>(side == 0 ? pair.bodyA_.Get() : pair.bodyB_.Get());
            nodeData[NodeCollisionEnd::P_OTHERNODE] =
                static_cast<RefCounted*>(side == 0 ? pair.nodeB_.Get() : pair.nodeA_.Get());
            nodeData[NodeCollisionEnd::P_OTHERBODY] =
                static_cast<RefCounted*>(side == 0 ? pair.bodyB_.Get() : pair.bodyA_.Get());
            nodeData[NodeCollisionEnd::P_TRIGGER] = pair.trigger_;
            node->SendEvent(E_NODECOLLISIONEND, nodeData);
        }
    }
    return true;
}

void PhysicsWorld::RaycastSingle(PhysicsRaycastResult& result, const Ray& ray, float maxDistance,
                                 unsigned collisionMask)
{
    // Reset before the checks, so a miss or a refused distance leaves a default result and not an
    // old hit.
    result = PhysicsRaycastResult();
    if (!(maxDistance > 0.0f))
        return;
    ApplyNodeMoves();
    // The limit gives an unbounded cast a finite end point. The hit fraction refers to this length
    // and not to maxDistance.
    const float length = std::min(maxDistance, 1e7f);
    const btVector3 from = ToBtVector3(ray.origin_);
    const btVector3 to = ToBtVector3(ray.origin_ + ray.direction_ * length);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    // With all group bits set, the ray passes the mask of a body that accepts anything at all, so
    // the choice is left to collisionMask.
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = static_cast<int>(collisionMask);
    world_->rayTest(from, to, callback);
    if (callback.hasHit())
        FillResult(result, callback.m_hitPointWorld, callback.m_hitNormalWorld, callback.m_closestHitFraction, length,
                   callback.m_collisionObject);
}

void PhysicsWorld::Raycast(std::vector<PhysicsRaycastResult>& result, const Ray& ray, float maxDistance,
                           unsigned collisionMask)
{
    result.clear();
    // Written as a negation, so NaN is refused as well. The list has been cleared by then and
    // stays empty.
    if (!(maxDistance > 0.0f))
        return;
    ApplyNodeMoves();
    const float length = std::min(maxDistance, 1e7f);
    const btVector3 from = ToBtVector3(ray.origin_);
    const btVector3 to = ToBtVector3(ray.origin_ + ray.direction_ * length);
    btCollisionWorld::AllHitsRayResultCallback callback(from, to);
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = static_cast<int>(collisionMask);
    world_->rayTest(from, to, callback);
    for (int i = 0; i < callback.m_collisionObjects.size(); ++i)
    {
        PhysicsRaycastResult hit;
        FillResult(hit, callback.m_hitPointWorld[i], callback.m_hitNormalWorld[i], callback.m_hitFractions[i], length,
                   callback.m_collisionObjects[i]);
        result.push_back(hit);
    }
    // Bullet reports hits in the order in which it finds them, so the nearest one comes first only
    // after this sort.
    std::sort(result.begin(), result.end(),
              [](const PhysicsRaycastResult& a, const PhysicsRaycastResult& b) { return a.distance_ < b.distance_; });
}

void PhysicsWorld::SphereCast(PhysicsRaycastResult& result, const Ray& ray, float radius, float maxDistance,
                              unsigned collisionMask)
{
    result = PhysicsRaycastResult();
    // A radius of zero or less, or NaN, gives no hit; it does not fall back to a ray.
    if (!(maxDistance > 0.0f) || !(radius > 0.0f))
        return;
    ApplyNodeMoves();
    const float length = std::min(maxDistance, 1e7f);
    // Needed only during the sweep and not added to the world, so it can live on the stack.
    btSphereShape sphere(radius);
    const btVector3 from = ToBtVector3(ray.origin_);
    const btVector3 to = ToBtVector3(ray.origin_ + ray.direction_ * length);
    btCollisionWorld::ClosestConvexResultCallback callback(from, to);
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = static_cast<int>(collisionMask);
    world_->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                            btTransform(btQuaternion::getIdentity(), to), callback);
    // The distance is how far the centre travels before the sphere touches, while the position is
    // the point of contact. A sphere of radius 0.5 sent straight at a wall 10 units away gives
    // about 9.5, with the position on the wall.
    if (callback.hasHit())
        FillResult(result, callback.m_hitPointWorld, callback.m_hitNormalWorld, callback.m_closestHitFraction, length,
                   callback.m_hitCollisionObject);
}

void PhysicsWorld::DrawDebugGeometry(const PhysicsDebugLineCallback& addLine, bool depthTest)
{
    if (!addLine)
        return;
    ApplyNodeMoves();
    DebugDrawer drawer(addLine, depthTest);
    world_->setDebugDrawer(&drawer);
    world_->debugDrawWorld();
    // The drawer is a local, so Bullet must forget it before this function returns.
    world_->setDebugDrawer(nullptr);
}

void PhysicsWorld::DrawDebugGeometry(DebugDraw* debug, bool depthTest)
{
    if (!debug)
        return;
    // The lambda lives until the inner call returns, which covers the time the drawer refers to
    // it.
    DrawDebugGeometry([debug](const Vector3& start, const Vector3& end, const Color& color, bool depth)
                      { debug->AddLine(start, end, color, depth); },
                      depthTest);
}

void PhysicsWorld::DrawDebugGeometry(bool depthTest)
{
    // A callback that has been set takes precedence over the scene's own debug drawing. With
    // neither a callback nor a scene, nothing is drawn.
    if (debugLineCallback_)
        DrawDebugGeometry(debugLineCallback_, depthTest);
    else if (Scene* scene = GetScene())
        DrawDebugGeometry(FindDebugDraw(scene), depthTest);
}

void PhysicsWorld::GetCollidingBodies(const RigidBody* body, std::vector<RigidBody*>& result) const
{
    // From the manifolds of the last step: the pair table holds only pairs someone listens to.
    const int numManifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < numManifolds; ++i)
    {
        const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(i);
        const void* b0 = manifold->getBody0()->getUserPointer();
        const void* b1 = manifold->getBody1()->getUserPointer();
        // Applies the same rules as the events, so a touching pair that is silenced or wholly
        // asleep is not listed.
        if ((b0 != body && b1 != body) || !IsReported(manifold))
            continue;
        auto* other = static_cast<RigidBody*>(const_cast<void*>(b0 == body ? b1 : b0));
        // Compound bodies can share several manifolds, so each body is added once. The list is not
        // cleared first: entries the caller left in it stay and count as already found.
        if (std::find(result.begin(), result.end(), other) == result.end())
            result.push_back(other);
    }
}

void PhysicsWorld::AddRigidBody(RigidBody* body)
{
    // Adding a body twice does nothing, so it cannot be stepped through or removed twice.
    if (std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end())
    {
        // The place at the end is temporary, as SortBodies later orders the list by depth.
        bodies_.push_back(body);
        BodiesChanged();
    }
}

void PhysicsWorld::RemoveRigidBody(RigidBody* body)
{
    auto it = std::find(bodies_.begin(), bodies_.end(), body);
    if (it != bodies_.end())
        bodies_.erase(it);
    // Called even if the body was not in the list, unlike in AddRigidBody.
    BodiesChanged();
    // Its pairs stay in the pair table: their end events still go out, with null pointers for it.
}

void PhysicsWorld::AddConstraint(Constraint* constraint)
{
    // Kept free of duplicates, because RemoveConstraint erases a single entry.
    if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end())
        constraints_.push_back(constraint);
}

void PhysicsWorld::RemoveConstraint(Constraint* constraint)
{
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    // A constraint that is not in the list is ignored, so removing it twice does no harm.
    if (it != constraints_.end())
        constraints_.erase(it);
}

} // namespace Kelo
