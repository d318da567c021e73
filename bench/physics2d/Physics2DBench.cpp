// The 2D physics sample's pile, twenty times over and without sprites: 1,000 alternating balls
// (radius 0.16) and boxes (0.32) in twenty columns of fifty, 0.4 apart with a little jitter, fall
// onto a static 64 x 0.32 ground box and pile up, stepped at 60 Hz for 10 s. Our scene (scene
// update, fixed steps, node write-back, contact bookkeeping) with the engine's defaults runs
// against raw Box2D on its own defaults with the same bodies created in the same order, a step of
// each in turn in one process. The piles are still settling when the run ends: the last 4 s are
// reported on their own, with how many bodies are still awake.

#include "core/Context.h"
#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionCircle2D.h"
#include "physics2d/Physics2DModule.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <box2d/box2d.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Kelo;

namespace
{

constexpr int COLUMNS = 20;
constexpr int PER_COLUMN = 50;
constexpr int FPS = 60;
constexpr float STEP = 1.0f / FPS;
constexpr int RUN_STEPS = 10 * FPS;
constexpr int LAST_STEPS = 4 * FPS;

/// Where body i of column c starts; the jitter is a fixed pattern so both worlds get the same.
Vector2 StartOf(int column, int i)
{
    const float jitter = 0.1f * (float)(((column * 7 + i * 13) % 21) - 10) / 10.0f;
    return Vector2(-28.5f + 3.0f * column + jitter, 5.0f + 0.4f * (float)(i + 1));
}

struct KeloPile
{
    SharedPtr<Context> context{new Context()};
    SharedPtr<Scene> scene;
    PhysicsWorld2D* world{};
    std::vector<RigidBody2D*> bodies;

    KeloPile()
    {
        SceneModule::RegisterTypes(context);
        Physics2DModule::RegisterTypes(context);
        scene = new Scene(context);
        world = scene->CreateComponent<PhysicsWorld2D>();
        Node* ground = scene->CreateChild("Ground");
        ground->SetPosition(Vector3(0.0f, -3.0f, 0.0f));
        ground->SetScale(Vector3(200.0f, 1.0f, 0.0f));
        ground->CreateComponent<RigidBody2D>();
        auto* groundShape = ground->CreateComponent<CollisionBox2D>();
        groundShape->SetSize(Vector2(0.32f, 0.32f));
        groundShape->SetFriction(0.5f);
        for (int c = 0; c < COLUMNS; ++c)
            for (int i = 0; i < PER_COLUMN; ++i)
            {
                const Vector2 p = StartOf(c, i);
                Node* node = scene->CreateChild("RigidBody");
                node->SetPosition(Vector3(p.x_, p.y_, 0.0f));
                auto* body = node->CreateComponent<RigidBody2D>();
                body->SetBodyType(BT_DYNAMIC);
                CollisionShape2D* shape = nullptr;
                if (i % 2)
                {
                    auto* box = node->CreateComponent<CollisionBox2D>();
                    box->SetSize(Vector2(0.32f, 0.32f));
                    shape = box;
                }
                else
                {
                    auto* circle = node->CreateComponent<CollisionCircle2D>();
                    circle->SetRadius(0.16f);
                    shape = circle;
                }
                shape->SetDensity(1.0f);
                shape->SetFriction(0.5f);
                shape->SetRestitution(0.1f);
                bodies.push_back(body);
            }
    }

    void Step() { scene->Update(STEP); }
    int Awake() const
    {
        int n = 0;
        for (RigidBody2D* body : bodies)
            n += body->IsAwake();
        return n;
    }
};

/// Box2D as its manual sets it up: a world with gravity, bodies from definitions, fixtures with
/// the sample's material, Step with 8 velocity and 3 position iterations.
struct RawPile
{
    b2World world{b2Vec2(0.0f, PhysicsWorld2D::DEFAULT_GRAVITY)};
    std::vector<b2Body*> bodies;

    RawPile()
    {
        b2BodyDef groundDef;
        groundDef.position.Set(0.0f, -3.0f);
        b2Body* ground = world.CreateBody(&groundDef);
        b2PolygonShape groundBox;
        groundBox.SetAsBox(32.0f, 0.16f);
        b2FixtureDef groundFixture;
        groundFixture.shape = &groundBox;
        groundFixture.friction = 0.5f;
        ground->CreateFixture(&groundFixture);
        b2PolygonShape box;
        box.SetAsBox(0.16f, 0.16f);
        b2CircleShape circle;
        circle.m_radius = 0.16f;
        for (int c = 0; c < COLUMNS; ++c)
            for (int i = 0; i < PER_COLUMN; ++i)
            {
                const Vector2 p = StartOf(c, i);
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(p.x_, p.y_);
                b2Body* body = world.CreateBody(&def);
                b2FixtureDef fixture;
                fixture.shape = i % 2 ? static_cast<b2Shape*>(&box) : static_cast<b2Shape*>(&circle);
                fixture.density = 1.0f;
                fixture.friction = 0.5f;
                fixture.restitution = 0.1f;
                body->CreateFixture(&fixture);
                bodies.push_back(body);
            }
    }

    void Step() { world.Step(STEP, 8, 3); }
    int Awake() const
    {
        int n = 0;
        for (const b2Body* body : bodies)
            n += body->IsAwake();
        return n;
    }
};

using Clock = std::chrono::steady_clock;

void BM_Pile2DKeloVsRaw(benchmark::State& state)
{
    double keloAll = 0, rawAll = 0, keloLast = 0, rawLast = 0;
    int keloAwake = 0, rawAwake = 0;
    float drift = 0.0f;
    for (auto _ : state)
    {
        KeloPile kelo;
        RawPile raw;
        Clock::duration keloTime{}, rawTime{}, keloTail{}, rawTail{};
        for (int step = 0; step < RUN_STEPS; ++step)
        {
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
        // The same bodies in the same order: how far apart the two piles ended.
        drift = 0.0f;
        for (size_t i = 0; i < kelo.bodies.size(); ++i)
            drift = std::max(drift, (kelo.bodies[i]->GetPosition() -
                                     Vector2(raw.bodies[i]->GetPosition().x, raw.bodies[i]->GetPosition().y))
                                        .Length());
    }
    state.counters["kelo_ms"] = keloAll;
    state.counters["raw_ms"] = rawAll;
    state.counters["ratio"] = keloAll / rawAll;
    state.counters["last4s_kelo_ms"] = keloLast;
    state.counters["last4s_raw_ms"] = rawLast;
    state.counters["last4s_ratio"] = keloLast / rawLast;
    state.counters["kelo_awake"] = keloAwake;
    state.counters["raw_awake"] = rawAwake;
    state.counters["drift"] = drift;
}

} // namespace

BENCHMARK(BM_Pile2DKeloVsRaw)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
