// The physics samples' scenes as they really are, each against raw Bullet stepping the same bodies
// in the same process: the stress test once all 1,000 boxes have rained onto the floor among the
// triangle-mesh mushrooms (the pile still settling), and the ragdoll sample with all 27 characters
// collapsed. "Kelo" is the sample's scene update (fixed step, node write-back, collision
// bookkeeping) on the engine's defaults; "Raw" is a btDiscreteDynamicsWorld on Bullet's defaults
// holding a copy of every body (the same shapes, mass, friction, damping, thresholds, transform and
// velocity) and of every constraint. Steps of the two alternate, so load from elsewhere falls on
// both alike.
#include "harness/TestHarness.h"

#include "core/Coroutine.h"
#include "io/FileSystem.h"
#include "math/Random.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "samples/physics/PhysicsStressTest.h"
#include "scene/Scene.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

using namespace Kelo;

namespace
{

constexpr float STEP = 1.0f / 60.0f;

std::unique_ptr<TestHarness> StartSample(const char* id)
{
    // The platform's built-in seed: the scene the sample really builds.
    SetRandomSeed(DEFAULT_RANDOM_SEED);
    auto h = std::make_unique<TestHarness>(STEP);
    auto* fileSystem = new FileSystem(h->GetContext());
    fileSystem->SetProgramDir(KELO_BIN_DIR);
    h->GetContext()->RegisterSubsystem(fileSystem);
    if (!h->Start(id))
        return nullptr;
    return h;
}

/// Bullet as its documentation sets it up, holding copies of a scene's bodies and constraints.
struct RawWorld
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    std::map<const btRigidBody*, btRigidBody*> copies;

    explicit RawWorld(PhysicsWorld* source)
    {
        world.setGravity(btVector3(0.0f, source->GetGravity().y_, 0.0f));
        for (RigidBody* body : source->GetRigidBodies())
            AddCopy(body);
        for (RigidBody* body : source->GetRigidBodies())
        {
            Node* node = body->GetNode();
            if (!node)
                continue;
            for (const auto& component : node->GetComponents())
            {
                auto* constraint = dynamic_cast<Constraint*>(component.Get());
                if (constraint && constraint->GetConstraint())
                    CopyConstraint(constraint, copies);
            }
        }
    }

    /// A copy of one body in its current state (once).
    void AddCopy(RigidBody* body)
    {
        const btRigidBody* from = body->GetBody();
        if (!from || !body->IsInWorld() || copies.count(from))
            return;
        // The same shape object: Bullet shapes are shared freely between bodies and worlds.
        btCollisionShape* shape = const_cast<btCollisionShape*>(from->getCollisionShape());
        const float mass = from->getInvMass() > 0.0f ? 1.0f / from->getInvMass() : 0.0f;
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = from->getWorldTransform();
        info.m_friction = from->getFriction();
        info.m_rollingFriction = from->getRollingFriction();
        info.m_restitution = from->getRestitution();
        info.m_linearDamping = from->getLinearDamping();
        info.m_angularDamping = from->getAngularDamping();
        info.m_linearSleepingThreshold = from->getLinearSleepingThreshold();
        info.m_angularSleepingThreshold = from->getAngularSleepingThreshold();
        auto copy = std::make_unique<btRigidBody>(info);
        copy->setCollisionFlags(from->getCollisionFlags() &
                                (btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE));
        copy->setLinearVelocity(from->getLinearVelocity());
        copy->setAngularVelocity(from->getAngularVelocity());
        copy->setLinearFactor(from->getLinearFactor());
        copy->setAngularFactor(from->getAngularFactor());
        copy->setActivationState(from->getActivationState());
        const btBroadphaseProxy* proxy = from->getBroadphaseHandle();
        world.addRigidBody(copy.get(), proxy ? proxy->m_collisionFilterGroup : 1,
                           proxy ? proxy->m_collisionFilterMask : -1);
        copies[from] = copy.get();
        bodies.push_back(std::move(copy));
    }

    void CopyConstraint(Constraint* constraint, const std::map<const btRigidBody*, btRigidBody*>& copies)
    {
        btTypedConstraint* from = constraint->GetConstraint();
        auto a = copies.find(&from->getRigidBodyA());
        auto b = copies.find(&from->getRigidBodyB());
        if (a == copies.end() || b == copies.end())
            return;
        std::unique_ptr<btTypedConstraint> copy;
        if (auto* hinge = dynamic_cast<btHingeConstraint*>(from))
        {
            auto h =
                std::make_unique<btHingeConstraint>(*a->second, *b->second, hinge->getAFrame(), hinge->getBFrame());
            h->setLimit(hinge->getLowerLimit(), hinge->getUpperLimit());
            copy = std::move(h);
        }
        else if (auto* cone = dynamic_cast<btConeTwistConstraint*>(from))
        {
            auto c =
                std::make_unique<btConeTwistConstraint>(*a->second, *b->second, cone->getAFrame(), cone->getBFrame());
            c->setLimit(cone->getSwingSpan1(), cone->getSwingSpan2(), cone->getTwistSpan());
            copy = std::move(c);
        }
        else
            return;
        world.addConstraint(copy.get(), constraint->GetDisableCollision());
        constraints.push_back(std::move(copy));
    }

    ~RawWorld()
    {
        for (auto& c : constraints)
            world.removeConstraint(c.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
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

/// Contact points the last step kept, a measure of the narrowphase and solver work of a pile.
int ContactPoints(btDynamicsWorld* world)
{
    int n = 0;
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
        n += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
    return n;
}

int AwakeIn(PhysicsWorld* world)
{
    int n = 0;
    for (RigidBody* body : world->GetRigidBodies())
        n += body->GetMass() > 0.0f && body->IsActive();
    return n;
}

using Clock = std::chrono::steady_clock;

/// Steps the sample's scene and the raw copy in turn and reports both.
void StepSideBySide(benchmark::State& state, Scene* scene, RawWorld& raw, int steps)
{
    auto* world = scene->GetComponent<PhysicsWorld>();
    state.counters["start_kelo_awake"] = AwakeIn(world);
    state.counters["start_raw_awake"] = raw.Awake();
    double keloContacts = 0.0, rawContacts = 0.0;
    Clock::duration keloTime{}, rawTime{};
    for (auto _ : state)
    {
        for (int step = 0; step < steps; ++step)
        {
            const bool keloFirst = step % 2 == 0;
            const auto t0 = Clock::now();
            keloFirst ? scene->Update(STEP) : raw.Step();
            const auto t1 = Clock::now();
            keloFirst ? raw.Step() : scene->Update(STEP);
            const auto t2 = Clock::now();
            keloTime += keloFirst ? t1 - t0 : t2 - t1;
            rawTime += keloFirst ? t2 - t1 : t1 - t0;
            keloContacts += ContactPoints(world->GetWorld());
            rawContacts += ContactPoints(&raw.world);
        }
    }
    using Ms = std::chrono::duration<double, std::milli>;
    const double total = static_cast<double>(state.iterations()) * steps;
    const double kelo = Ms(keloTime).count() / total;
    const double rawMs = Ms(rawTime).count() / total;
    state.counters["kelo_ms"] = kelo;
    state.counters["raw_ms"] = rawMs;
    state.counters["ratio"] = kelo / rawMs;
    // The two piles diverge (contact order, rounding): their mean contact counts show how much
    // of a difference in time is a difference in work.
    state.counters["kelo_contacts"] = keloContacts / total;
    state.counters["raw_contacts"] = rawContacts / total;
    state.counters["bodies"] = static_cast<double>(raw.bodies.size());
    state.counters["constraints"] = static_cast<double>(raw.constraints.size());
    // How far apart the two piles ended (bodies are in the same order in both worlds).
    float drift = 0.0f;
    const std::vector<RigidBody*>& keloBodies = world->GetRigidBodies();
    for (size_t i = 0; i < keloBodies.size() && i < raw.bodies.size(); ++i)
    {
        const btVector3& p = raw.bodies[i]->getWorldTransform().getOrigin();
        drift = std::max(drift, (keloBodies[i]->GetPosition() - Vector3(p.x(), p.y(), p.z())).Length());
    }
    state.counters["drift"] = drift;
    state.counters["kelo_awake"] = AwakeIn(world);
    state.counters["raw_awake"] = raw.Awake();
}

/// The sample's scene with its rain driven here, at the sample's rate (a box every 0.1 s): each new
/// box joins the raw world in the same state and at the same point as ours, before the step both
/// then take, so the two piles grow alike. Once all 1,000 boxes are down (a little over 100 s), the
/// next ten seconds are measured.
void BM_StressTestPileKeloVsRaw(benchmark::State& state)
{
    auto h = StartSample("PhysicsStressTest");
    if (!h)
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    Scene* scene = h->GetScene();
    auto* world = scene->GetComponent<PhysicsWorld>();
    // The sample's coroutine made the first box; the rest come from the loop below.
    h->GetContext()->GetSubsystem<CoroutineScheduler>()->StopAll();
    RawWorld raw(world);
    constexpr int STEPS_PER_BOX = 6;
    int made = 1;
    for (int step = 0; step < 6060; ++step)
    {
        if (step % STEPS_PER_BOX == STEPS_PER_BOX - 1 && made < PhysicsStressTest::NUM_OBJECTS)
        {
            raw.AddCopy(PhysicsStressTest::CreateFallingBox(scene)->GetComponent<RigidBody>());
            ++made;
        }
        scene->Update(STEP);
        raw.Step();
    }
    int boxes = 0;
    for (const auto& child : scene->GetChildren())
        boxes += child->GetName() == "Box" ? 1 : 0;
    state.counters["boxes"] = boxes;
    StepSideBySide(state, scene, raw, 600);
}

/// Every one of the 27 characters knocked over by a ball at once; stepped while they fall and settle
/// (arg 0) and once they lie at rest (arg 1).
void BM_RagdollsCollapsedKeloVsRaw(benchmark::State& state)
{
    auto h = StartSample("Ragdolls");
    if (!h)
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    Scene* scene = h->GetScene();
    std::vector<Node*> jacks;
    for (const auto& child : scene->GetChildren())
        if (child->GetName() == "Jack")
            jacks.push_back(child.Get());
    for (Node* jack : jacks)
    {
        Node* ball = scene->CreateChild("Sphere");
        ball->SetPosition(jack->GetPosition() + Vector3(0.0f, 1.2f, -0.6f));
        ball->SetScale(0.25f);
        auto* body = ball->CreateComponent<RigidBody>();
        body->SetMass(1.0f);
        body->SetRollingFriction(0.15f);
        ball->CreateComponent<CollisionShape>()->SetSphere(1.0f);
        body->SetLinearVelocity(Vector3(0.0f, 0.0f, 8.0f));
    }
    h->Step(state.range(0) ? 900 : 5);
    int fallen = 0;
    for (Node* jack : jacks)
        fallen += jack->GetComponent<RigidBody>() ? 0 : 1;
    state.counters["fallen"] = fallen;
    // The copy starts without Bullet's cached contacts: a second of warming for both.
    RawWorld raw(scene->GetComponent<PhysicsWorld>());
    for (int i = 0; i < 60; ++i)
    {
        scene->Update(STEP);
        raw.Step();
    }
    StepSideBySide(state, scene, raw, 300);
}

} // namespace

BENCHMARK(BM_StressTestPileKeloVsRaw)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RagdollsCollapsedKeloVsRaw)->ArgName("rested")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
