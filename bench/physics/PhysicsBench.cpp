// Our scene (scene update, fixed steps, node write-back, collision bookkeeping) with the engine's
// defaults against raw Bullet, a step of each world in turn in one process, so that load from
// elsewhere on the machine falls on all alike. Raw Bullet runs twice: on Bullet's own defaults, and
// in our DynamicsWorld, which differs from Bullet's only in not refreshing the bounds of static
// bodies at every step. That difference changes the order in which the broadphase meets pairs, so
// a pile takes another course than on Bullet's defaults (equally valid, but not the same boxes in
// the same places): the second raw world takes exactly our course ("drift" is measured against
// it), and timing against it shows our own overhead alone.
//
// - The physics stress test's pile without rendering or mushrooms: 1,000 boxes dropped one every
//   0.1 s from (0, 100, 0) at -50 units/s onto a 500 x 1 x 500 floor, stepped at 60 Hz for 120 s.
//   The pile is still settling when the run ends: the last 10 s are reported on their own, and so
//   is how many bodies of each world are still awake. One static body: the bounds rule saves
//   nothing measurable here.
// - The scene replication server's floor: 41 x 41 static tiles with 32 balls rolling on them under
//   torque, as its clients steer them. Here the static bounds are most of an idle step.

#include "core/Context.h"
#include "math/Quaternion.h"
#include "physics/CollisionShape.h"
#include "physics/DynamicsWorld.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsUtils.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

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
        SceneModule::RegisterTypes(context);
        PhysicsModule::RegisterTypes(context);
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

/// Bullet as its documentation sets it up, nothing tuned; only gravity is the scene's. World is
/// btDiscreteDynamicsWorld (Bullet's defaults) or our DynamicsWorld (static bounds refreshed only
/// when they change).
template <class World> struct RawWorld
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    World world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    RawWorld() { world.setGravity(btVector3(0.0f, PhysicsWorld::DEFAULT_GRAVITY, 0.0f)); }
    ~RawWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }

    btRigidBody* Add(btCollisionShape& shape, float mass, const Vector3& position, float friction)
    {
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (mass > 0.0f)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(position.x_, position.y_, position.z_));
        info.m_friction = friction;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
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

template <class World> struct RawPile : RawWorld<World>
{
    btBoxShape floorShape{btVector3(250.0f, 0.5f, 250.0f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};

    RawPile() { this->Add(floorShape, 0.0f, Vector3(0.0f, -0.5f, 0.0f), 0.5f); }
    void DropBox() { this->Add(boxShape, 1.0f, DROP_POSITION, 1.0f)->setLinearVelocity(ToBtVector3(DROP_VELOCITY)); }
};

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

/// Steps three worlds in turn, rotating which goes first so that none always meets a warm cache,
/// and adds up each one's time (all steps, and those from `tailFrom` on).
struct TurnTimer
{
    Clock::duration all[3]{};
    Clock::duration tail[3]{};

    template <class A, class B, class C> void Step(int step, int tailFrom, A& a, B& b, C& c)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int which = (step + k) % 3;
            const auto t0 = Clock::now();
            which == 0 ? a.Step() : which == 1 ? b.Step() : c.Step();
            const auto spent = Clock::now() - t0;
            all[which] += spent;
            if (step >= tailFrom)
                tail[which] += spent;
        }
    }
};

/// Largest distance between our bodies and the raw world's, body by body in creation order (both
/// got the same bodies in the same order).
template <class Raw> float Drift(const PhysicsWorld* kelo, const Raw& raw)
{
    float drift = 0.0f;
    const std::vector<RigidBody*>& keloBodies = kelo->GetRigidBodies();
    for (size_t i = 0; i < keloBodies.size() && i < raw.bodies.size(); ++i)
    {
        if (raw.bodies[i]->isStaticObject())
            continue;
        const btVector3& p = raw.bodies[i]->getWorldTransform().getOrigin();
        drift = std::max(drift, (keloBodies[i]->GetPosition() - Vector3(p.x(), p.y(), p.z())).Length());
    }
    return drift;
}

/// The anchor run; a box joins every world every 0.1 s.
void BM_PileKeloVsRaw(benchmark::State& state)
{
    const auto events = static_cast<Events>(state.range(0));
    double keloAll = 0, rawAll = 0, sameAll = 0, keloLast = 0, rawLast = 0, sameLast = 0;
    int keloAwake = 0, rawAwake = 0, sameAwake = 0;
    float drift = 0.0f, driftFromDefaults = 0.0f;
    unsigned long long collisions = 0;
    for (auto _ : state)
    {
        KeloPile kelo(events);
        RawPile<btDiscreteDynamicsWorld> raw;
        RawPile<DynamicsWorld> same;
        TurnTimer timer;
        int dropped = 0;
        for (int step = 0; step < RUN_STEPS; ++step)
        {
            if (step % DROP_INTERVAL == 0 && dropped < NUM_OBJECTS)
            {
                kelo.DropBox();
                raw.DropBox();
                same.DropBox();
                ++dropped;
            }
            timer.Step(step, RUN_STEPS - LAST_STEPS, kelo, raw, same);
        }
        keloAll = Ms(timer.all[0]).count() / RUN_STEPS;
        rawAll = Ms(timer.all[1]).count() / RUN_STEPS;
        sameAll = Ms(timer.all[2]).count() / RUN_STEPS;
        keloLast = Ms(timer.tail[0]).count() / LAST_STEPS;
        rawLast = Ms(timer.tail[1]).count() / LAST_STEPS;
        sameLast = Ms(timer.tail[2]).count() / LAST_STEPS;
        keloAwake = kelo.Awake();
        rawAwake = raw.Awake();
        sameAwake = same.Awake();
        drift = Drift(kelo.world, same);
        driftFromDefaults = Drift(kelo.world, raw);
        collisions = kelo.counter ? kelo.counter->collisions_ : 0;
    }
    state.counters["kelo_ms"] = keloAll;
    state.counters["raw_ms"] = rawAll;
    state.counters["raw_same_rule_ms"] = sameAll;
    state.counters["ratio"] = keloAll / rawAll;
    state.counters["ratio_same_rule"] = keloAll / sameAll;
    state.counters["last10s_kelo_ms"] = keloLast;
    state.counters["last10s_raw_ms"] = rawLast;
    state.counters["last10s_raw_same_rule_ms"] = sameLast;
    state.counters["last10s_ratio"] = keloLast / rawLast;
    state.counters["last10s_ratio_same_rule"] = keloLast / sameLast;
    state.counters["kelo_awake"] = keloAwake;
    state.counters["raw_awake"] = rawAwake;
    state.counters["raw_same_rule_awake"] = sameAwake;
    state.counters["drift"] = drift;
    state.counters["drift_from_raw_defaults"] = driftFromDefaults;
    if (events == Events::LISTENED)
        state.counters["collision_events"] = static_cast<double>(collisions);
}

// --- the scene replication server's floor ---

constexpr int TILES_PER_SIDE = 41;
constexpr float TILE_SPACING = 20.2f;
constexpr int NUM_BALLS = 32;
constexpr float BALL_TORQUE = 3.0f;
constexpr int TILE_RUN_STEPS = 30 * FPS;

Vector3 TilePosition(int x, int z)
{
    return Vector3(static_cast<float>(x - TILES_PER_SIDE / 2) * TILE_SPACING, -0.5f,
                   static_cast<float>(z - TILES_PER_SIDE / 2) * TILE_SPACING);
}

Vector3 BallStart(int i)
{
    return Vector3(static_cast<float>(i % 8) * 5.0f - 17.5f, 5.0f, static_cast<float>(i / 8) * 5.0f - 7.5f);
}

/// Each ball turns its torque axis at 30 degrees a second from its own start, as the load
/// program's clients steer.
Vector3 BallTorque(int i, int step)
{
    const float yaw = static_cast<float>(i * 45) + static_cast<float>(step) * STEP * 30.0f;
    return Quaternion(0.0f, yaw, 0.0f) * Vector3(BALL_TORQUE, 0.0f, 0.0f);
}

struct KeloTiles
{
    SharedPtr<Context> context{new Context()};
    SharedPtr<Scene> scene;
    PhysicsWorld* world{};
    std::vector<RigidBody*> balls;
    int step{};

    KeloTiles()
    {
        SceneModule::RegisterTypes(context);
        PhysicsModule::RegisterTypes(context);
        scene = new Scene(context);
        world = scene->CreateComponent<PhysicsWorld>();
        for (int z = 0; z < TILES_PER_SIDE; ++z)
        {
            for (int x = 0; x < TILES_PER_SIDE; ++x)
            {
                Node* tile = scene->CreateChild("FloorTile");
                tile->SetPosition(TilePosition(x, z));
                tile->SetScale(Vector3(20.0f, 1.0f, 20.0f));
                tile->CreateComponent<RigidBody>()->SetFriction(1.0f);
                tile->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
            }
        }
        for (int i = 0; i < NUM_BALLS; ++i)
        {
            Node* ball = scene->CreateChild("Ball");
            ball->SetPosition(BallStart(i));
            ball->SetScale(0.5f);
            auto* body = ball->CreateComponent<RigidBody>();
            body->SetMass(1.0f);
            body->SetFriction(1.0f);
            body->SetLinearDamping(0.5f);
            body->SetAngularDamping(0.5f);
            ball->CreateComponent<CollisionShape>()->SetSphere(1.0f);
            balls.push_back(body);
        }
    }
    void Step()
    {
        for (int i = 0; i < NUM_BALLS; ++i)
            balls[i]->ApplyTorque(BallTorque(i, step));
        ++step;
        scene->Update(STEP);
    }
};

template <class World> struct RawTiles : RawWorld<World>
{
    btBoxShape tileShape{btVector3(10.0f, 0.5f, 10.0f)};
    btSphereShape ballShape{0.25f};
    std::vector<btRigidBody*> balls;
    int step{};

    RawTiles()
    {
        for (int z = 0; z < TILES_PER_SIDE; ++z)
            for (int x = 0; x < TILES_PER_SIDE; ++x)
                this->Add(tileShape, 0.0f, TilePosition(x, z), 1.0f);
        for (int i = 0; i < NUM_BALLS; ++i)
        {
            btRigidBody* ball = this->Add(ballShape, 1.0f, BallStart(i), 1.0f);
            ball->setDamping(0.5f, 0.5f);
            balls.push_back(ball);
        }
    }
    void Step()
    {
        for (int i = 0; i < NUM_BALLS; ++i)
        {
            balls[i]->activate(true);
            balls[i]->applyTorque(ToBtVector3(BallTorque(i, step)));
        }
        ++step;
        RawWorld<World>::Step();
    }
};

/// 30 s of 32 steered balls on 1,681 static tiles.
void BM_TiledFloorKeloVsRaw(benchmark::State& state)
{
    double kelo = 0, raw = 0, same = 0;
    float drift = 0.0f;
    int awake = 0;
    for (auto _ : state)
    {
        KeloTiles keloTiles;
        RawTiles<btDiscreteDynamicsWorld> rawTiles;
        RawTiles<DynamicsWorld> sameTiles;
        TurnTimer timer;
        for (int step = 0; step < TILE_RUN_STEPS; ++step)
            timer.Step(step, TILE_RUN_STEPS, keloTiles, rawTiles, sameTiles);
        kelo = Ms(timer.all[0]).count() / TILE_RUN_STEPS;
        raw = Ms(timer.all[1]).count() / TILE_RUN_STEPS;
        same = Ms(timer.all[2]).count() / TILE_RUN_STEPS;
        drift = Drift(keloTiles.world, sameTiles);
        awake = sameTiles.Awake();
    }
    state.counters["kelo_ms"] = kelo;
    state.counters["raw_ms"] = raw;
    state.counters["raw_same_rule_ms"] = same;
    state.counters["ratio"] = kelo / raw;
    state.counters["ratio_same_rule"] = kelo / same;
    state.counters["drift"] = drift;
    state.counters["balls_awake"] = awake;
}

} // namespace

BENCHMARK(BM_PileKeloVsRaw)
    ->ArgName("events")
    ->Arg(static_cast<int>(Events::DEFAULTS))
    ->Arg(static_cast<int>(Events::OFF))
    ->Arg(static_cast<int>(Events::LISTENED))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TiledFloorKeloVsRaw)->Iterations(1)->Unit(benchmark::kSecond);
