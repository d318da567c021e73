/*
 * Wraps one Box2D world for a scene: it turns frame time into fixed steps, runs the solver, copies
 * the results to scene nodes and sends contact events. Box2D forbids structural changes inside its
 * step, so contacts and create or destroy requests made there are queued, then handled in a set
 * order once the solver returns. Event handlers can run any code, even take the world out of its
 * scene, which is why the stepping code keeps looking up the scene and uses weak pointers. The
 * queries at the end collect their hits through Box2D callback objects and turn fixtures back into
 * shapes and bodies through the fixture user data.
 */
#include "physics2d/PhysicsWorld2D.h"

#include "core/Context.h"
#include "core/EventReceiverGroup.h"
#include "core/Log.h"
#include "physics2d/CollisionShape2D.h"
#include "physics2d/Constraint2D.h"
#include "physics2d/PhysicsDebugDraw2D.h"
#include "physics2d/PhysicsEvents2D.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/RigidBody2D.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace Kelo
{

/// What a contact callback saw, kept until the step is over.
struct PhysicsWorld2D::ContactRecord
{
    // Weak pointers, because a handler that runs before this record is sent may destroy any of
    // these objects; the event then carries null in its place.
    WeakPtr<CollisionShape2D> shapeA_;
    WeakPtr<CollisionShape2D> shapeB_;
    WeakPtr<RigidBody2D> bodyA_;
    WeakPtr<RigidBody2D> bodyB_;
    WeakPtr<Node> nodeA_;
    WeakPtr<Node> nodeB_;
    // Filled for begin contacts only; an end contact leaves it empty.
    VariantVector points_;
    Vector2 normal_;
    bool trigger_{};
};

// Box2D calls this during its step, and also when a touching fixture or body is destroyed outside
// one. It therefore only records; SendContactEvents does the sending later.
class PhysicsWorld2D::ContactListener : public b2ContactListener
{
public:
    explicit ContactListener(PhysicsWorld2D* world) : world_(world) {}

    void BeginContact(b2Contact* contact) override { Record(contact, world_->beginContacts_, true); }
    void EndContact(b2Contact* contact) override { Record(contact, world_->endContacts_, false); }

private:
    // True when someone subscribed to this event from this particular sender, or to the event from
    // any sender. Both groups must be checked, since a subscriber appears in just one of them.
    bool Listens(Object* sender, StringHash eventType) const
    {
        Context* context = world_->GetContext();
        if (EventReceiverGroup* group = context->GetEventReceivers(sender, eventType); group && !group->IsEmpty())
            return true;
        EventReceiverGroup* group = context->GetEventReceivers(eventType);
        return group && !group->IsEmpty();
    }

    // Appends one record to dest, unless a fixture has no shape attached or nobody would receive
    // the event. The subscription test happens now, so a handler added after the contact was seen
    // but before the events go out does not get it.
    void Record(b2Contact* contact, std::vector<ContactRecord>& dest, bool begin)
    {
        auto* shapeA = reinterpret_cast<CollisionShape2D*>(contact->GetFixtureA()->GetUserData().pointer);
        auto* shapeB = reinterpret_cast<CollisionShape2D*>(contact->GetFixtureB()->GetUserData().pointer);
        if (!shapeA || !shapeB)
            return;
        Node* nodeA = shapeA->GetNode();
        Node* nodeB = shapeB->GetNode();
        const StringHash worldEvent = begin ? E_PHYSICSBEGINCONTACT2D : E_PHYSICSENDCONTACT2D;
        const StringHash nodeEvent = begin ? E_NODEBEGINCONTACT2D : E_NODEENDCONTACT2D;
        // Nobody listens: a pile of bodies then pays nothing for its contacts.
        if (!Listens(world_, worldEvent) && !(nodeA && Listens(nodeA, nodeEvent)) &&
            !(nodeB && Listens(nodeB, nodeEvent)))
            return;
        ContactRecord& record = dest.emplace_back();
        record.shapeA_ = shapeA;
        record.shapeB_ = shapeB;
        record.bodyA_ = shapeA->GetRigidBody();
        record.bodyB_ = shapeB->GetRigidBody();
        record.nodeA_ = nodeA;
        record.nodeB_ = nodeB;
        // One sensor is enough to make the pair a trigger contact.
        record.trigger_ = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        if (begin)
        {
            b2WorldManifold manifold;
            contact->GetWorldManifold(&manifold);
            record.normal_ = ToVector2(manifold.normal);
            // Only the first pointCount entries of the manifold are set. Box2D gives sensor
            // contacts no points, so a trigger's list stays empty.
            for (int i = 0; i < contact->GetManifold()->pointCount; ++i)
                record.points_.emplace_back(ToVector2(manifold.points[i]));
        }
    }

    // Not owning: the world owns this listener and so outlives it.
    PhysicsWorld2D* world_;
};

// The gravity passed here equals the initial value of gravity_, so the getter and the Box2D world
// agree from the start.
PhysicsWorld2D::PhysicsWorld2D(Context* context)
    : Component(context), world_(std::make_unique<b2World>(b2Vec2(0.0f, DEFAULT_GRAVITY))),
      contactListener_(std::make_unique<ContactListener>(this))
{
    world_->SetContactListener(contactListener_.get());
}

PhysicsWorld2D::~PhysicsWorld2D()
{
    // Constraints first: Box2D destroys a body's joints with it and our constraints would dangle.
    for (RigidBody2D* body : std::vector<RigidBody2D*>(bodies_))
        for (Constraint2D* constraint : std::vector<Constraint2D*>(body->constraints_))
            constraint->ReleaseJoint();
    // Walks a copy, so a release that edits bodies_ cannot disturb the loop. The back pointer is
    // cleared last, so no body keeps a pointer to a destroyed world.
    for (RigidBody2D* body : std::vector<RigidBody2D*>(bodies_))
    {
        body->ReleaseBody();
        body->physicsWorld_ = nullptr;
    }
    // Members are destroyed in reverse order, the listener before the Box2D world, so the world
    // must let go of it first.
    world_->SetContactListener(nullptr);
}

void PhysicsWorld2D::RegisterObject(Context* context)
{
    context->RegisterFactory<PhysicsWorld2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Gravity", VAR_VECTOR2, GetGravity, SetGravity, Vector2(0.0f, DEFAULT_GRAVITY), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Physics FPS", VAR_INT, GetFps, SetFps, DEFAULT_FPS, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Velocity Iterations", VAR_INT, GetVelocityIterations, SetVelocityIterations,
                            DEFAULT_VELOCITY_ITERATIONS, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Position Iterations", VAR_INT, GetPositionIterations, SetPositionIterations,
                            DEFAULT_POSITION_ITERATIONS, AM_DEFAULT);
    // The constructor does not set sleeping, warm starting, continuous physics or sub stepping, so
    // the defaults given here repeat those of a new b2World.
    KELO_ACCESSOR_ATTRIBUTE("Allow Sleeping", VAR_BOOL, GetAllowSleeping, SetAllowSleeping, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Warm Starting", VAR_BOOL, GetWarmStarting, SetWarmStarting, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Continuous Physics", VAR_BOOL, GetContinuousPhysics, SetContinuousPhysics, true,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Sub Stepping", VAR_BOOL, GetSubStepping, SetSubStepping, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Shape", VAR_BOOL, GetDrawShape, SetDrawShape, true, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Draw Joint", VAR_BOOL, GetDrawJoint, SetDrawJoint, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Draw Aabb", VAR_BOOL, GetDrawAabb, SetDrawAabb, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Draw Pair", VAR_BOOL, GetDrawPair, SetDrawPair, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Draw CenterOfMass", VAR_BOOL, GetDrawCenterOfMass, SetDrawCenterOfMass, false, AM_FILE);
}

// The lower bound keeps the step length 1 / fps_ finite; the upper bound limits a step to no less
// than a millisecond.
void PhysicsWorld2D::SetFps(int fps)
{
    fps_ = std::clamp(fps, 1, 1000);
}

// Keeps gravity_ and the Box2D world in step; a NaN or infinite component changes neither. Box2D
// does not wake sleeping bodies for this, so they stay at rest until something else wakes them.
void PhysicsWorld2D::SetGravity(const Vector2& gravity)
{
    if (!IsFinite2D(gravity))
    {
        KELO_LOGWARNING("PhysicsWorld2D: gravity must be finite");
        return;
    }
    gravity_ = gravity;
    world_->SetGravity(ToB2Vec2(gravity));
}

// At least one iteration is kept, so the solver always does some work; the new count applies from
// the next step.
void PhysicsWorld2D::SetVelocityIterations(int num)
{
    velocityIterations_ = std::clamp(num, 1, 1000);
}

void PhysicsWorld2D::SetPositionIterations(int num)
{
    positionIterations_ = std::clamp(num, 1, 1000);
}

// The flag lives only in the Box2D world, as do the three settings below. Turning it off also
// makes Box2D wake every body.
void PhysicsWorld2D::SetAllowSleeping(bool enable)
{
    world_->SetAllowSleeping(enable);
}

bool PhysicsWorld2D::GetAllowSleeping() const
{
    return world_->GetAllowSleeping();
}

void PhysicsWorld2D::SetWarmStarting(bool enable)
{
    world_->SetWarmStarting(enable);
}

bool PhysicsWorld2D::GetWarmStarting() const
{
    return world_->GetWarmStarting();
}

void PhysicsWorld2D::SetContinuousPhysics(bool enable)
{
    world_->SetContinuousPhysics(enable);
}

bool PhysicsWorld2D::GetContinuousPhysics() const
{
    return world_->GetContinuousPhysics();
}

void PhysicsWorld2D::SetSubStepping(bool enable)
{
    world_->SetSubStepping(enable);
}

bool PhysicsWorld2D::GetSubStepping() const
{
    return world_->GetSubStepping();
}

bool PhysicsWorld2D::IsLocked() const
{
    return world_->IsLocked();
}

// Returns true when the caller must give up. The text in what is a verb phrase that completes
// "cannot ... while the world is stepping".
bool PhysicsWorld2D::RefuseWhileLocked(const char* what) const
{
    if (!world_->IsLocked())
        return false;
    KELO_LOGERRORF("PhysicsWorld2D: cannot %s while the world is stepping", what);
    return true;
}

// Queues the object for FlushDeferred. The weak pointer lets it be destroyed in the meantime, in
// which case its entry is skipped.
void PhysicsWorld2D::DeferCreate(Object* object, const char* what)
{
    KELO_LOGERRORF("PhysicsWorld2D: cannot %s while the world is stepping; it is done once the step is over", what);
    deferredCreations_.emplace_back(object);
}

// Carries out what was queued while Box2D was locked, so it must run after the solver has
// returned. Each queue is swapped into a local first: a request made during the flush lands in the
// empty member queue and waits for the next flush instead of changing the list being walked.
void PhysicsWorld2D::FlushDeferred()
{
    // Joints first (a body takes its joints with it), then shapes, then bodies.
    std::vector<b2Joint*> joints;
    joints.swap(deferredJoints_);
    for (b2Joint* joint : joints)
        world_->DestroyJoint(joint);
    std::vector<b2Fixture*> fixtures;
    fixtures.swap(deferredFixtures_);
    for (b2Fixture* fixture : fixtures)
    {
        // Fetched before the fixture goes, since the fixture is the only way to its body here.
        b2Body* b = fixture->GetBody();
        auto* body = reinterpret_cast<RigidBody2D*>(b->GetUserData().pointer);
        // This runs while the fixture still exists, because destroying it can make Box2D recompute
        // the body's mass from the remaining fixtures. ApplyMass follows the destruction for the
        // same reason: the mass data may just have been replaced.
        if (body)
            body->KeepMassComputable(fixture);
        b->DestroyFixture(fixture);
        if (body)
            body->ApplyMass();
    }
    std::vector<b2Body*> bodies;
    bodies.swap(deferredBodies_);
    // Destroying a body frees its fixtures too. Had this run before the fixture loop, a queued
    // fixture of a queued body would already be freed memory there.
    for (b2Body* body : bodies)
        world_->DestroyBody(body);
    std::vector<WeakPtr<Object>> creations;
    creations.swap(deferredCreations_);
    for (const WeakPtr<Object>& weak : creations)
    {
        // Null when the object has died since it was queued; each cast then yields null as well
        // and nothing is created.
        Object* object = weak.Get();
        if (auto* body = dynamic_cast<RigidBody2D*>(object))
            body->CreateBody();
        else if (auto* shape = dynamic_cast<CollisionShape2D*>(object))
            shape->CreateFixture();
        else if (auto* constraint = dynamic_cast<Constraint2D*>(object))
            constraint->CreateJoint();
    }
}

// Moves the update subscription from the old scene to the new one. Joining a scene picks up the
// components already in it; leaving it takes every body and joint out of the simulation but keeps
// the Box2D world itself.
void PhysicsWorld2D::OnSceneSet(Scene* scene)
{
    if (subscribedScene_)
    {
        UnsubscribeFromEvent(subscribedScene_, E_SCENESUBSYSTEMUPDATE);
        subscribedScene_ = nullptr;
    }
    if (scene)
    {
        SubscribeToEvent(scene, E_SCENESUBSYSTEMUPDATE, &PhysicsWorld2D::HandleSceneSubsystemUpdate);
        subscribedScene_ = scene;
        // Bodies, shapes and constraints made before the world join it now.
        for (RigidBody2D* body : scene->GetComponents<RigidBody2D>(true))
            body->OnSceneSet(scene);
        for (Constraint2D* constraint : scene->GetComponents<Constraint2D>(true))
            constraint->OnSceneSet(scene);
    }
    else
    {
        // Joints go before bodies, as in the destructor, because Box2D destroys a body's joints
        // along with it.
        for (RigidBody2D* body : std::vector<RigidBody2D*>(bodies_))
            for (Constraint2D* constraint : std::vector<Constraint2D*>(body->constraints_))
                constraint->ReleaseJoint();
        for (RigidBody2D* body : std::vector<RigidBody2D*>(bodies_))
        {
            body->ReleaseBody();
            body->physicsWorld_ = nullptr;
        }
        bodies_.clear();
        // Cleared after the bodies are released, since destroying a touching body can itself
        // record an end contact.
        beginContacts_.clear();
        endContacts_.clear();
    }
}

// Adding a body twice has no effect, so bodies_ holds each one once.
void PhysicsWorld2D::AddRigidBody(RigidBody2D* body)
{
    if (std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end())
        bodies_.push_back(body);
}

// Does nothing for a body that is not listed; the others keep their order.
void PhysicsWorld2D::RemoveRigidBody(RigidBody2D* body)
{
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), body), bodies_.end());
}

// While the component is disabled no time is accumulated, so enabling it again does not cause a
// burst of catch-up steps.
void PhysicsWorld2D::HandleSceneSubsystemUpdate(StringHash eventType, VariantMap& eventData)
{
    (void)eventType;
    if (IsEnabledEffective())
        Update(eventData[SceneSubsystemUpdate::P_TIMESTEP].GetFloat());
}

// Collects frame time and spends it in whole fixed steps. At 60 steps a second, a frame of 0.02 s
// runs one step and carries about 0.0033 s over to the next call.
void PhysicsWorld2D::Update(float timeStep)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative times.
    if (!(timeStep > 0.0f) || !std::isfinite(timeStep))
        return;
    // Handlers may drop the last reference to the world during a step. With a count of zero nobody
    // shares ownership, and a temporary reference would destroy the object on release, so none is
    // taken.
    SharedPtr<PhysicsWorld2D> keepAlive(Refs() > 0 ? this : nullptr);
    // Fixed for the whole call: a handler that changes the rate affects the next Update, not the
    // steps still to run in this one.
    const double fixed = 1.0 / fps_;
    // A frame time that lands a hair short of a whole step still counts as that step.
    const double tolerance = fixed * 1e-4;
    // A quarter second's worth, rounded up: 15 steps at 60 a second, 8 at 30, and 1 at the lowest
    // rate.
    const int maxSteps = std::max(1, static_cast<int>(std::ceil(fps_ * 0.25)));
    accumulator_ += timeStep;
    int steps = 0;
    while (accumulator_ + tolerance >= fixed && steps < maxSteps)
    {
        Step(static_cast<float>(fixed));
        // A step accepted through the tolerance can cost slightly more than was saved up, so the
        // result is held at zero.
        accumulator_ = std::max(accumulator_ - fixed, 0.0);
        ++steps;
        // A handler may have taken the world out of its scene (a scene load): stop stepping.
        if (!GetScene())
            return;
    }
    // A whole step still left means the cap was reached, and the backlog is dropped: a 1 s frame
    // at 60 steps a second runs 15 steps and discards the other 0.75 s. A remainder below the
    // tolerance is only rounding and is cleared so it cannot build up.
    if (accumulator_ + tolerance >= fixed || accumulator_ < tolerance)
        accumulator_ = 0.0;
}

// Can be called directly as well as from Update; the accumulator is not touched. Without a scene
// the solver still runs, but the fixed updates and the post-step event are left out.
void PhysicsWorld2D::Step(float timeStep)
{
    if (!(timeStep > 0.0f) || !std::isfinite(timeStep))
        return;
    {
        VariantMap data;
        data[PhysicsPreStep2D::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsPreStep2D::P_TIMESTEP] = timeStep;
        SendEvent(E_PHYSICSPRESTEP2D, data);
    }
    // Looked up after the pre-step event, whose handlers may have removed the world from its
    // scene.
    if (Scene* scene = GetScene())
        scene->FixedUpdate(timeStep);

    simulating_ = true;
    // Box2D is locked during this call and reports contacts through the listener.
    world_->Step(timeStep, velocityIterations_, positionIterations_);
    simulating_ = false;
    // Comes before the transforms and events, so queued removals are gone from the body list when
    // it is walked, and end contacts they cause are sent with this step's events.
    FlushDeferred();
    ++totalSteps_;

    // Nodes move before the contact events, so handlers see positions from the same step as the
    // contact.
    WriteNodeTransforms();
    SendContactEvents();
    if (!GetScene())
        return;
    {
        VariantMap data;
        data[PhysicsPostStep2D::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsPostStep2D::P_TIMESTEP] = timeStep;
        SendEvent(E_PHYSICSPOSTSTEP2D, data);
    }
    if (Scene* scene = GetScene())
        scene->FixedPostUpdate(timeStep);
}

// Copies simulated positions to the nodes. The flag is up only during this loop, which tells node
// moves made by the simulation apart from moves made by anyone else.
void PhysicsWorld2D::WriteNodeTransforms()
{
    applyingTransforms_ = true;
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    {
        // The solver does not move static or sleeping bodies, so a settled scene costs little
        // here.
        if (b->GetType() == b2_staticBody || !b->IsAwake())
            continue;
        if (auto* body = reinterpret_cast<RigidBody2D*>(b->GetUserData().pointer))
            body->ApplyNodeTransform();
    }
    applyingTransforms_ = false;
}

// Sends the recorded contacts, all begins before all ends. Records left over when a handler
// removes the world are dropped with the local lists.
void PhysicsWorld2D::SendContactEvents()
{
    if (beginContacts_.empty() && endContacts_.empty())
        return;
    WeakPtr<PhysicsWorld2D> self(this);
    std::vector<ContactRecord> begins;
    std::vector<ContactRecord> ends;
    // Handlers may cause new contact records, for example by destroying a touching body. Those go
    // into the emptied member lists and wait for the next call, so the lists walked here never
    // grow.
    begins.swap(beginContacts_);
    ends.swap(endContacts_);

    // Sends one contact to the world's listeners first, then to each node. End events use the
    // begin event's keys too, and carry the same data without points and normal.
    auto send = [this](ContactRecord& r, bool begin)
    {
        VariantMap data;
        data[PhysicsBeginContact2D::P_WORLD] = static_cast<RefCounted*>(this);
        data[PhysicsBeginContact2D::P_BODYA] = static_cast<RefCounted*>(r.bodyA_.Get());
        data[PhysicsBeginContact2D::P_BODYB] = static_cast<RefCounted*>(r.bodyB_.Get());
        data[PhysicsBeginContact2D::P_NODEA] = static_cast<RefCounted*>(r.nodeA_.Get());
        data[PhysicsBeginContact2D::P_NODEB] = static_cast<RefCounted*>(r.nodeB_.Get());
        data[PhysicsBeginContact2D::P_SHAPEA] = static_cast<RefCounted*>(r.shapeA_.Get());
        data[PhysicsBeginContact2D::P_SHAPEB] = static_cast<RefCounted*>(r.shapeB_.Get());
        data[PhysicsBeginContact2D::P_TRIGGER] = r.trigger_;
        if (begin)
        {
            data[PhysicsBeginContact2D::P_CONTACTS] = r.points_;
            data[PhysicsBeginContact2D::P_NORMAL] = r.normal_;
        }
        SendEvent(begin ? E_PHYSICSBEGINCONTACT2D : E_PHYSICSENDCONTACT2D, data);

        const StringHash nodeEvent = begin ? E_NODEBEGINCONTACT2D : E_NODEENDCONTACT2D;
        for (int side = 0; side < 2; ++side)
        {
            // Checked just before sending, because the world's handlers, or those of the first
            // node, may have destroyed this one.
            WeakPtr<Node> node = side == 0 ? r.nodeA_ : r.nodeB_;
            if (!node)
                continue;
            VariantMap nodeData;
            nodeData[NodeBeginContact2D::P_BODY] =
                static_cast<RefCounted*>(side == 0 ? r.bodyA_.Get() : r.bodyB_.Get());
            // Each node gets the contact from its own side: for side 0 the other node is B, for
            // side 1 it is A.
            nodeData[NodeBeginContact2D::P_OTHERNODE] =
                static_cast<RefCounted*>(side == 0 ? r.nodeB_.Get() : r.nodeA_.Get());
            nodeData[NodeBeginContact2D::P_OTHERBODY] =
                static_cast<RefCounted*>(side == 0 ? r.bodyB_.Get() : r.bodyA_.Get());
            nodeData[NodeBeginContact2D::P_SHAPE] =
                static_cast<RefCounted*>(side == 0 ? r.shapeA_.Get() : r.shapeB_.Get());
            nodeData[NodeBeginContact2D::P_OTHERSHAPE] =
                static_cast<RefCounted*>(side == 0 ? r.shapeB_.Get() : r.shapeA_.Get());
            nodeData[NodeBeginContact2D::P_TRIGGER] = r.trigger_;
            if (begin)
                nodeData[NodeBeginContact2D::P_CONTACTS] = r.points_;
            node->SendEvent(nodeEvent, nodeData);
        }
    };

    for (ContactRecord& r : begins)
    {
        send(r, true);
        // A handler may have destroyed the world or taken it out of its scene. The weak pointer is
        // tested first, since GetScene may only be called on a living world.
        if (!self || !GetScene())
            return;
    }
    for (ContactRecord& r : ends)
    {
        send(r, false);
        if (!self || !GetScene())
            return;
    }
}

void PhysicsWorld2D::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug)
        return;
    PhysicsDebugDraw2D draw(debug, depthTest);
    unsigned flags = 0;
    if (drawShape_)
        flags |= b2Draw::e_shapeBit;
    if (drawJoint_)
        flags |= b2Draw::e_jointBit;
    if (drawAabb_)
        flags |= b2Draw::e_aabbBit;
    if (drawPair_)
        flags |= b2Draw::e_pairBit;
    if (drawCenterOfMass_)
        flags |= b2Draw::e_centerOfMassBit;
    draw.SetFlags(flags);
    world_->SetDebugDraw(&draw);
    world_->DebugDraw();
    // The drawer is a local object, so the Box2D world must not keep its address after this
    // function returns.
    world_->SetDebugDraw(nullptr);
}

// A scene without a DebugRenderer passes null on, which the other overload ignores.
void PhysicsWorld2D::DrawDebugGeometry()
{
    if (Scene* scene = GetScene())
        DrawDebugGeometry(scene->GetComponent<DebugRenderer>(), false);
}

namespace
{

// Gathers ray hits for both ray casts. Box2D reports fixtures in no particular distance order, and
// the value returned from each report tells it how to go on.
class RaycastCollector : public b2RayCastCallback
{
public:
    RaycastCollector(std::vector<PhysicsRaycastResult2D>& results, const Vector2& start, unsigned mask, bool closest)
        : results_(results), start_(start), mask_(mask), closest_(closest)
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        // Returning -1 makes Box2D ignore this fixture and continue with the ray unchanged.
        if (!(fixture->GetFilterData().categoryBits & mask_))
            return -1.0f;
        auto* shape = reinterpret_cast<CollisionShape2D*>(fixture->GetUserData().pointer);
        if (!shape)
            return -1.0f;
        PhysicsRaycastResult2D hit;
        hit.position_ = ToVector2(point);
        hit.normal_ = ToVector2(normal);
        hit.distance_ = (hit.position_ - start_).Length();
        hit.shape_ = shape;
        hit.body_ = shape->GetRigidBody();
        if (closest_)
        {
            // Returning the fraction cuts the ray off at this hit, so any later report is no
            // farther and may simply replace it. After hits at 0.8 and then 0.3 of the length, a
            // fixture at 0.5 is no longer reported.
            results_.assign(1, hit);
            return fraction;
        }
        results_.push_back(hit);
        // Keeps the full length, so farther fixtures are still reported.
        return 1.0f;
    }

private:
    std::vector<PhysicsRaycastResult2D>& results_;
    Vector2 start_;
    unsigned mask_;
    bool closest_;
};

} // namespace

void PhysicsWorld2D::Raycast(std::vector<PhysicsRaycastResult2D>& results, const Vector2& start, const Vector2& end,
                             unsigned collisionMask)
{
    // Emptied before the checks, so rejected input gives no hits rather than old ones.
    results.clear();
    // Box2D asserts on a ray of zero length.
    if (!IsFinite2D(start) || !IsFinite2D(end) || (end - start).LengthSquared() <= 0.0f)
        return;
    RaycastCollector collector(results, start, collisionMask, false);
    world_->RayCast(&collector, ToB2Vec2(start), ToB2Vec2(end));
    // Needed because hits arrive in tree order. Box2D tests each edge of a chain separately, so
    // one chain shape can be listed several times at different distances.
    std::sort(results.begin(), results.end(),
              [](const PhysicsRaycastResult2D& a, const PhysicsRaycastResult2D& b)
              { return a.distance_ < b.distance_; });
}

void PhysicsWorld2D::RaycastSingle(PhysicsRaycastResult2D& result, const Vector2& start, const Vector2& end,
                                   unsigned collisionMask)
{
    // Reset first, so a miss or rejected input leaves an infinite distance and a result that tests
    // false.
    result = PhysicsRaycastResult2D();
    if (!IsFinite2D(start) || !IsFinite2D(end) || (end - start).LengthSquared() <= 0.0f)
        return;
    std::vector<PhysicsRaycastResult2D> results;
    RaycastCollector collector(results, start, collisionMask, true);
    world_->RayCast(&collector, ToB2Vec2(start), ToB2Vec2(end));
    if (!results.empty())
        result = results.front();
}

namespace
{

// Collects the bodies of fixtures found by a box query, each body once even if several of its
// shapes match. With a point given, the fixture must also contain that point.
class AabbCollector : public b2QueryCallback
{
public:
    AabbCollector(unsigned mask, const b2Vec2* point) : mask_(mask), point_(point) {}

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!(fixture->GetFilterData().categoryBits & mask_))
            return true;
        // The exact test after the coarse box search. Edges and chains enclose no area, so Box2D
        // never finds a point inside them.
        if (point_ && !fixture->TestPoint(*point_))
            return true;
        auto* shape = reinterpret_cast<CollisionShape2D*>(fixture->GetUserData().pointer);
        RigidBody2D* body = shape ? shape->GetRigidBody() : nullptr;
        if (body && std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end())
            bodies_.push_back(body);
        // True continues the query; false would end it at the first match.
        return true;
    }

    std::vector<RigidBody2D*> bodies_;

private:
    unsigned mask_;
    // Not owned, and null for a plain box query; the point must outlive the query.
    const b2Vec2* point_;
};

} // namespace

RigidBody2D* PhysicsWorld2D::GetRigidBody(const Vector2& point, unsigned collisionMask)
{
    if (!IsFinite2D(point))
        return nullptr;
    const b2Vec2 p = ToB2Vec2(point);
    AabbCollector collector(collisionMask, &p);
    b2AABB box;
    // A tiny box is enough to find candidates, since TestPoint then decides with the exact point.
    const b2Vec2 d(0.001f, 0.001f);
    box.lowerBound = p - d;
    box.upperBound = p + d;
    world_->QueryAABB(&collector, box);
    // A crate in front of a static background is thus picked whatever order Box2D found them in.
    // Without a dynamic body, the first one found is returned.
    for (RigidBody2D* body : collector.bodies_)
        if (body->GetBodyType() == BT_DYNAMIC)
            return body;
    return collector.bodies_.empty() ? nullptr : collector.bodies_.front();
}

RigidBody2D* PhysicsWorld2D::GetRigidBody(int screenX, int screenY, unsigned collisionMask)
{
    auto* renderer = GetSubsystem<Renderer>();
    if (!renderer)
        return nullptr;
    for (unsigned i = 0; i < renderer->GetNumViewports(); ++i)
    {
        Viewport* viewport = renderer->GetViewport(i);
        if (!viewport || viewport->GetScene() != GetScene() || !viewport->GetCamera())
            continue;
        const Vector3 world = viewport->ScreenToWorldPoint(screenX, screenY, 0.0f);
        // The first matching viewport decides, even if no body lies under the pixel; later
        // viewports are not tried.
        return GetRigidBody(Vector2(world.x_, world.y_), collisionMask);
    }
    return nullptr;
}

// Box2D compares against its stored boxes, which are slightly enlarged, so a body just outside the
// rectangle can be included.
void PhysicsWorld2D::GetRigidBodies(std::vector<RigidBody2D*>& results, const Rect& aabb, unsigned collisionMask)
{
    results.clear();
    if (!IsFinite2D(aabb.min_) || !IsFinite2D(aabb.max_))
        return;
    AabbCollector collector(collisionMask, nullptr);
    b2AABB box;
    // Box2D needs the lower corner first, so swapped corners are put in order: (2, 5) and (0, 1)
    // become (0, 1) and (2, 5).
    box.lowerBound = ToB2Vec2(VectorMin(aabb.min_, aabb.max_));
    box.upperBound = ToB2Vec2(VectorMax(aabb.min_, aabb.max_));
    world_->QueryAABB(&collector, box);
    results = std::move(collector.bodies_);
}

} // namespace Kelo
