// The physics stress test's pile without rendering or mushrooms: 1,000 boxes dropped one every
// 0.1 s from (0, 100, 0) at -50 units/s onto a 500 x 1 x 500 floor, stepped at 60 Hz for 120 s.
// Our scene (scene update, fixed steps, node write-back, collision bookkeeping) with the engine's
// defaults runs against raw Bullet on Bullet's own defaults, a step of each in turn in one
// process, so that load from elsewhere on the machine falls on both alike. The pile is still
// settling when the run ends: the last 10 s are reported on their own, and so is how many bodies
// of each world are still awake.

#include "core/Context.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsEvents.h"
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
constexpr int FPS = 60;
constexpr float STEP = 1.0f / FPS;
/// One box every 0.1 s.
constexpr int DROP_INTERVAL = FPS / 10;
constexpr int RUN_STEPS = 120 * FPS;
constexpr int LAST_STEPS = 10 * FPS;
const Vector3 DROP_POSITION(0.0f, 100.0f, 0.0f);
const Vector3 DROP_VELOCITY(0.0f, -50.0f, 0.0f);

/// How our scene's boxes report collisions.
enum class Events
{
    /// The engine's default mode, nobody listening (the stress test sample).
    DEFAULTS,
    /// Every box set to raise none (what the sample asks for).
    OFF,
    /// The default mode with a world-wide collision handler subscribed.
    LISTENED,
};

class CollisionCounter : public Object
{
    KELO_OBJECT(CollisionCounter, Object);

public:
    explicit CollisionCounter(Context* context) : Object(context) {}
    void Listen(PhysicsWorld* world)
    {
        SubscribeToEvent(world, E_PHYSICSCOLLISION, [this](StringHash, VariantMap&) { ++collisions_; });
    }
    unsigned long long collisions_{};
};

struct KeloPile
{
    SharedPtr<Context> context{new Context()};
    SharedPtr<Scene> scene;
    SharedPtr<CollisionCounter> counter;
    PhysicsWorld* world{};
    Events events;

    explicit KeloPile(Events mode) : events(mode)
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
        if (mode == Events::LISTENED)
        {
            counter = new CollisionCounter(context);
            counter->Listen(world);
        }
    }

    void DropBox()
    {
        Node* box = scene->CreateChild("Box");
        box->SetPosition(DROP_POSITION);
        box->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        auto* body = box->CreateComponent<RigidBody>();
        body->SetMass(1.0f);
        body->SetFriction(1.0f);
        if (events == Events::OFF)
            body->SetCollisionEventMode(COLLISION_NEVER);
        body->SetLinearVelocity(DROP_VELOCITY);
    }

    void Step() { scene->Update(STEP); }
    int Awake() const
    {
        int n = 0;
        for (RigidBody* body : world->GetRigidBodies())
            n += body->GetMass() > 0.0f && body->IsActive();
        return n;
    }
};

/// Bullet as its documentation sets it up, nothing tuned; only gravity is the scene's.
struct RawPile
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(250.0f, 0.5f, 250.0f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    RawPile()
    {
        world.setGravity(btVector3(0.0f, PhysicsWorld::DEFAULT_GRAVITY, 0.0f));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &floorShape);
        info.m_startWorldTransform.setOrigin(btVector3(0.0f, -0.5f, 0.0f));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    ~RawPile()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }

    void DropBox()
    {
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(DROP_POSITION.x_, DROP_POSITION.y_, DROP_POSITION.z_));
        info.m_friction = 1.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setLinearVelocity(btVector3(DROP_VELOCITY.x_, DROP_VELOCITY.y_, DROP_VELOCITY.z_));
        world.addRigidBody(bodies.back().get());
    }

    void Step() { world.stepSimulation(STEP, 1, STEP); }
    int Awake() const
    {
        int n = 0;
        for (const auto& body : bodies)
            n += !body->isStaticObject() && body->isActive();
        return n;
    }
};

using Clock = std::chrono::steady_clock;

/// The anchor run, a step of each world in turn; a box joins both worlds every 0.1 s.
void BM_PileKeloVsRaw(benchmark::State& state)
{
    const auto events = static_cast<Events>(state.range(0));
    double keloAll = 0, rawAll = 0, keloLast = 0, rawLast = 0;
    int keloAwake = 0, rawAwake = 0;
    float drift = 0.0f;
    unsigned long long collisions = 0;
    for (auto _ : state)
    {
        KeloPile kelo(events);
        RawPile raw;
        Clock::duration keloTime{}, rawTime{}, keloTail{}, rawTail{};
        int dropped = 0;
        for (int step = 0; step < RUN_STEPS; ++step)
        {
            if (step % DROP_INTERVAL == 0 && dropped < NUM_OBJECTS)
            {
                kelo.DropBox();
                raw.DropBox();
                ++dropped;
            }
            // Alternate which world goes first, so that neither always meets a warm cache.
            const bool keloFirst = step % 2 == 0;
            const auto t0 = Clock::now();
            keloFirst ? kelo.Step() : raw.Step();
            const auto t1 = Clock::now();
            keloFirst ? raw.Step() : kelo.Step();
            const auto t2 = Clock::now();
            const auto keloStep = keloFirst ? t1 - t0 : t2 - t1;
            const auto rawStep = keloFirst ? t2 - t1 : t1 - t0;
            keloTime += keloStep;
            rawTime += rawStep;
            if (step >= RUN_STEPS - LAST_STEPS)
            {
                keloTail += keloStep;
                rawTail += rawStep;
            }
        }
        using Ms = std::chrono::duration<double, std::milli>;
        keloAll = Ms(keloTime).count() / RUN_STEPS;
        rawAll = Ms(rawTime).count() / RUN_STEPS;
        keloLast = Ms(keloTail).count() / LAST_STEPS;
        rawLast = Ms(rawTail).count() / LAST_STEPS;
        keloAwake = kelo.Awake();
        rawAwake = raw.Awake();
        // Both worlds got the same bodies in the same order: how far apart the piles ended.
        drift = 0.0f;
        const std::vector<RigidBody*>& keloBodies = kelo.world->GetRigidBodies();
        for (size_t i = 1; i < keloBodies.size() && i < raw.bodies.size(); ++i)
        {
            const btVector3& p = raw.bodies[i]->getWorldTransform().getOrigin();
            drift = std::max(drift, (keloBodies[i]->GetPosition() - Vector3(p.x(), p.y(), p.z())).Length());
        }
        collisions = kelo.counter ? kelo.counter->collisions_ : 0;
    }
    state.counters["kelo_ms"] = keloAll;
    state.counters["raw_ms"] = rawAll;
    state.counters["ratio"] = keloAll / rawAll;
    state.counters["last10s_kelo_ms"] = keloLast;
    state.counters["last10s_raw_ms"] = rawLast;
    state.counters["last10s_ratio"] = keloLast / rawLast;
    state.counters["kelo_awake"] = keloAwake;
    state.counters["raw_awake"] = rawAwake;
    state.counters["drift"] = drift;
    if (events == Events::LISTENED)
        state.counters["collision_events"] = static_cast<double>(collisions);
}

} // namespace

BENCHMARK(BM_PileKeloVsRaw)
    ->ArgName("events")
    ->Arg(static_cast<int>(Events::DEFAULTS))
    ->Arg(static_cast<int>(Events::OFF))
    ->Arg(static_cast<int>(Events::LISTENED))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
