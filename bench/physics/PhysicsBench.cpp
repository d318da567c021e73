// 1000 boxes dropped one after another onto one spot of a floor, piling up (the stress-test
// scene without rendering or mushrooms). The pile is formed once; then our physics world (scene
// update, fixed steps, node updates, collision bookkeeping) and Bullet alone are each built from
// the same pile state, bodies in the same order, and time the same number of further steps.

#include "core/Context.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsUtils.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/Scene.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Kelo;

namespace
{

constexpr int NUM_OBJECTS = 1000;
/// Steps between two drops: at 50 units per second a box falls 1.67 units in two steps, so a new
/// box never starts inside the previous one.
constexpr int DROP_INTERVAL = 2;
constexpr int SETTLE_STEPS = 300;
constexpr int WARMUP_STEPS = 30;
constexpr int TIMED_STEPS = 300;
constexpr float STEP = 1.0f / 60.0f;

struct BoxState
{
    Vector3 position;
    Quaternion rotation;
    Vector3 linearVelocity;
    Vector3 angularVelocity;
};

struct KeloPile
{
    SharedPtr<Context> context{new Context()};
    SharedPtr<Scene> scene;
    PhysicsWorld* world{};

    KeloPile()
    {
        RegisterSceneLibrary(context);
        RegisterPhysicsLibrary(context);
        scene = new Scene(context);
        world = scene->CreateComponent<PhysicsWorld>();
        Node* floor = scene->CreateChild("Floor");
        floor->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        floor->SetScale(Vector3(500.0f, 1.0f, 500.0f));
        floor->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        floor->CreateComponent<RigidBody>();
    }

    RigidBody* AddBox(const BoxState& state, CollisionEventMode mode)
    {
        Node* box = scene->CreateChild("Box");
        box->SetTransform(state.position, state.rotation);
        box->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        auto* body = box->CreateComponent<RigidBody>();
        body->SetMass(1.0f);
        body->SetFriction(1.0f);
        body->SetCollisionEventMode(mode);
        body->SetLinearVelocity(state.linearVelocity);
        body->SetAngularVelocity(state.angularVelocity);
        return body;
    }

    void Step() { scene->Update(STEP); }
};

/// The pile, formed once by dropping the boxes one after another through our world.
const std::vector<BoxState>& PileSnapshot()
{
    static std::vector<BoxState> snapshot;
    if (!snapshot.empty())
        return snapshot;
    KeloPile pile;
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < NUM_OBJECTS; ++i)
    {
        bodies.push_back(pile.AddBox({Vector3(0, 100, 0), Quaternion::IDENTITY, Vector3(0, -50, 0), Vector3::ZERO},
                                     COLLISION_NEVER));
        for (int s = 0; s < DROP_INTERVAL; ++s)
            pile.Step();
    }
    for (int s = 0; s < SETTLE_STEPS; ++s)
        pile.Step();
    for (RigidBody* b : bodies)
        snapshot.push_back(
            {b->GetPosition(), b->GetRotation().Normalized(), b->GetLinearVelocity(), b->GetAngularVelocity()});
    return snapshot;
}

/// The pair filter our world installs: layers and masks, and no pairs between static bodies.
class RawLayerFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return !(o0 && o1 && o0->isStaticObject() && o1->isStaticObject());
    }
};

struct RawPile
{
    RawLayerFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    RawPile()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Configured as our world configures Bullet, so both do the same physics work.
        world.setForceUpdateAllAabbs(false);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        Add(btVector3(250.0f, 0.5f, 250.0f), BoxState{Vector3(0, -0.5f, 0), Quaternion::IDENTITY, {}, {}}, 0.0f, 0.5f);
    }
    ~RawPile()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }

    /// A copy of one of our bodies, bit for bit.
    btRigidBody* Copy(const btRigidBody& source)
    {
        btRigidBody* body = Add(btVector3(0.5f, 0.5f, 0.5f), BoxState{}, 1.0f, 1.0f);
        world.removeRigidBody(body);
        body->setWorldTransform(source.getWorldTransform());
        body->setInterpolationWorldTransform(source.getWorldTransform());
        body->setLinearVelocity(source.getLinearVelocity());
        body->setAngularVelocity(source.getAngularVelocity());
        world.addRigidBody(body, 1, 0xffff);
        return body;
    }

    btRigidBody* Add(const btVector3& halfExtents, const BoxState& state, float mass, float friction)
    {
        shapes.push_back(std::make_unique<btBoxShape>(halfExtents));
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shapes.back()->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes.back().get(), inertia);
        info.m_startWorldTransform = btTransform(ToBtQuaternion(state.rotation), ToBtVector3(state.position));
        info.m_friction = friction;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setLinearVelocity(ToBtVector3(state.linearVelocity));
        bodies.back()->setAngularVelocity(ToBtVector3(state.angularVelocity));
        world.addRigidBody(bodies.back().get(), 1, 0xffff);
        return bodies.back().get();
    }
    void Step() { world.stepSimulation(STEP, 1, STEP); }
};

int CountActive(btDiscreteDynamicsWorld* world)
{
    int n = 0;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i)
        n += world->getCollisionObjectArray()[i]->isActive();
    return n;
}

void KeloStep(benchmark::State& state, CollisionEventMode mode)
{
    KeloPile pile;
    for (const BoxState& box : PileSnapshot())
        pile.AddBox(box, mode);
    for (int s = 0; s < WARMUP_STEPS; ++s)
        pile.Step();
    for (auto _ : state)
        pile.Step();
    state.counters["awake_at_end"] = CountActive(pile.world->GetWorld());
}

void BM_KeloWorldStep(benchmark::State& state)
{
    KeloStep(state, COLLISION_NEVER);
}

void BM_KeloWorldStepWithCollisionEvents(benchmark::State& state)
{
    KeloStep(state, COLLISION_ACTIVE);
}

void BM_RawBulletStep(benchmark::State& state)
{
    KeloPile kelo;
    RawPile pile;
    for (const BoxState& box : PileSnapshot())
        pile.Copy(*kelo.AddBox(box, COLLISION_NEVER)->GetBody());
    for (int s = 0; s < WARMUP_STEPS; ++s)
        pile.Step();
    for (auto _ : state)
        pile.Step();
    state.counters["awake_at_end"] = CountActive(&pile.world);
}

/// Both worlds in one loop, a step of each in turn, so that load from elsewhere on the machine
/// falls on both alike; reports each one's time per step and their ratio.
void BM_KeloVsRawInterleaved(benchmark::State& state)
{
    KeloPile kelo;
    std::vector<RigidBody*> keloBoxes;
    for (const BoxState& box : PileSnapshot())
        keloBoxes.push_back(kelo.AddBox(box, COLLISION_NEVER));
    kelo.Step();
    RawPile raw;
    for (RigidBody* box : keloBoxes)
        raw.Copy(*box->GetBody());
    for (int s = 0; s < WARMUP_STEPS; ++s)
    {
        kelo.Step();
        raw.Step();
    }
    state.counters["awake_at_start"] = CountActive(kelo.world->GetWorld());
    using Clock = std::chrono::steady_clock;
    Clock::duration keloTime{}, rawTime{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        kelo.Step();
        const auto t1 = Clock::now();
        raw.Step();
        const auto t2 = Clock::now();
        keloTime += t1 - t0;
        rawTime += t2 - t1;
    }
    const double steps = static_cast<double>(state.iterations());
    const double keloMs = std::chrono::duration<double, std::milli>(keloTime).count() / steps;
    const double rawMs = std::chrono::duration<double, std::milli>(rawTime).count() / steps;
    // Both ran the same bodies in the same order: the piles should not have drifted apart.
    float drift = 0.0f;
    const std::vector<RigidBody*>& keloBodies = kelo.world->GetRigidBodies();
    for (size_t i = 1; i < keloBodies.size() && i < raw.bodies.size(); ++i)
        drift = std::max(
            drift, (keloBodies[i]->GetPosition() - ToVector3(raw.bodies[i]->getWorldTransform().getOrigin())).Length());
    state.counters["drift"] = drift;
    state.counters["kelo_ms"] = keloMs;
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio"] = keloMs / rawMs;
}

} // namespace

BENCHMARK(BM_KeloWorldStep)->Iterations(TIMED_STEPS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBulletStep)->Iterations(TIMED_STEPS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeloWorldStepWithCollisionEvents)->Iterations(TIMED_STEPS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeloVsRawInterleaved)->Iterations(TIMED_STEPS)->Unit(benchmark::kMillisecond);
