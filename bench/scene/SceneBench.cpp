/*
 * Times building, updating, saving and loading scenes with thousands of nodes, without starting a
 * renderer. Each benchmark first calls MakeContext, which registers the component types, and then
 * builds its scene with that context. The creation benchmark fills its own grid inside the timed
 * loop, while the others get 2000 spinning nodes from MakeRotatorScene before timing starts.
 * BenchModel gives the nodes a component without rendering cost, and RebuildingRotator serves as
 * the baseline for Rotator.
 */
#include "core/Context.h"
#include "framework/behaviours/Rotator.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "math/Random.h"
#include "scene/LogicComponent.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Kelo;

namespace
{

/// A component with one attribute, standing in for a model.
class BenchModel : public Component
{
    KELO_OBJECT(BenchModel, Component);

public:
    explicit BenchModel(Context* context) : Component(context) {}
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<BenchModel>("Geometry");
        KELO_COPY_BASE_ATTRIBUTES(Component);
        KELO_ATTRIBUTE("Cast Shadows", VAR_BOOL, castShadows_, false, AM_DEFAULT);
    }
    // Nothing here sets it, so it stays false in every scene built.
    bool castShadows_{};
};

/// The rotator as it was before it kept its increment: rebuilt from three angles every update.
class RebuildingRotator : public LogicComponent
{
    // Update does the whole conversion from angles to quaternion on every call, which is the cost
    // being compared. With a speed of (10, 20, 30) and a step of 1/60 s, the angles are about
    // (0.17, 0.33, 0.5) degrees.
    KELO_OBJECT(RebuildingRotator, LogicComponent);

public:
    explicit RebuildingRotator(Context* context) : LogicComponent(context) {}
    void Update(float timeStep) override
    {
        const Vector3 angles = rotationSpeed_ * timeStep;
        node_->Rotate(Quaternion(angles.x_, angles.y_, angles.z_), TS_LOCAL);
    }
    // Degrees per second about each axis. It is not registered as an attribute, so the benchmark
    // assigns it directly.
    Vector3 rotationSpeed_;
};

SharedPtr<Context> MakeContext()
{
    SharedPtr<Context> context(new Context());
    SceneModule::RegisterTypes(context);
    Rotator::RegisterObject(context);
    BenchModel::RegisterObject(context);
    context->RegisterFactory<RebuildingRotator>();
    return context;
}

/// The huge-object-count layout: a 250 x 250 grid plus the rest, 63,001 nodes.
void BM_Create63001NodesWithComponents(benchmark::State& state)
{
    SharedPtr<Context> context = MakeContext();
    for (auto _ : state)
    {
        SharedPtr<Scene> scene(new Scene(context));
        for (int i = 0; i < 63001; ++i)
        {
            Node* node = scene->CreateChild("Box");
            // The column is the remainder and the row the quotient, so index 251 lands at x = 1, z
            // = 1. The last index, 63000, sits alone at x = 0 in row 252.
            node->SetPosition(Vector3(static_cast<float>(i % 250), 0.0f, static_cast<float>(i / 250)));
            node->CreateComponent<BenchModel>();
        }
        benchmark::DoNotOptimize(scene.Get());
        // The scene is released here, with the clock stopped. Left to the end of the loop body,
        // its destruction would be counted as creation time.
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Create63001NodesWithComponents)->Unit(benchmark::kMillisecond);

// Positions fall within 100 units of the origin on each axis. No seed is set, so two calls in a
// row give scenes of equal size and speed but with different placements.
SharedPtr<Scene> MakeRotatorScene(Context* context, int count)
{
    SharedPtr<Scene> scene(new Scene(context));
    for (int i = 0; i < count; ++i)
    {
        Node* node = scene->CreateChild("Box");
        node->SetPosition(Vector3(Random(200.0f) - 100.0f, Random(200.0f) - 100.0f, Random(200.0f) - 100.0f));
        node->SetRotation(Quaternion(Random(360.0f), Random(360.0f), Random(360.0f)));
        node->CreateComponent<BenchModel>();
        node->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
    }
    return scene;
}

// The step is fixed at 1/60 s, so the work does not depend on how long an iteration takes.
// Building the scene stays outside the loop.
void BM_UpdateScene2000Rotators(benchmark::State& state)
{
    SharedPtr<Context> context = MakeContext();
    SharedPtr<Scene> scene = MakeRotatorScene(context, 2000);
    for (auto _ : state)
        scene->Update(1.0f / 60.0f);
}
BENCHMARK(BM_UpdateScene2000Rotators)->Unit(benchmark::kMicrosecond);

/// The same scene with today's Rotator and with the one that rebuilt its increment, an update of
/// each in turn in one process.
void BM_Update2000RotatorsCachedVsRebuilt(benchmark::State& state)
{
    SharedPtr<Context> context = MakeContext();
    SharedPtr<Scene> cached = MakeRotatorScene(context, 2000);
    SharedPtr<Scene> rebuilt = MakeRotatorScene(context, 2000);
    // Only components are swapped, so the child list being walked does not change. The speed must
    // match the one in MakeRotatorScene, or the two scenes would turn differently.
    for (Node* node : rebuilt->GetChildren())
    {
        node->RemoveComponent<Rotator>();
        node->CreateComponent<RebuildingRotator>()->rotationSpeed_ = Vector3(10.0f, 20.0f, 30.0f);
    }
    using Clock = std::chrono::steady_clock;
    // The benchmark's own time covers both updates together, so the two shares are summed
    // separately here. Alternating them within an iteration spreads any drift in machine load over
    // both.
    Clock::duration cachedTime{}, rebuiltTime{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        cached->Update(1.0f / 60.0f);
        const auto t1 = Clock::now();
        rebuilt->Update(1.0f / 60.0f);
        // The reading t1 ends the first interval and starts the second, so no update time falls
        // between them.
        cachedTime += t1 - t0;
        rebuiltTime += Clock::now() - t1;
    }
    // Turns the totals into mean microseconds per update of one whole scene, not per node.
    const double n = static_cast<double>(state.iterations());
    state.counters["cached_us"] = std::chrono::duration<double, std::micro>(cachedTime).count() / n;
    state.counters["rebuilt_us"] = std::chrono::duration<double, std::micro>(rebuiltTime).count() / n;
}
BENCHMARK(BM_Update2000RotatorsCachedVsRebuilt)->Unit(benchmark::kMicrosecond);

void BM_Save2000NodeScene(benchmark::State& state)
{
    SharedPtr<Context> context = MakeContext();
    SharedPtr<Scene> scene = MakeRotatorScene(context, 2000);
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A fresh buffer per iteration keeps the output from piling up, and its growth is part of
        // the measured cost.
        VectorBuffer buffer;
        scene->SaveXML(buffer);
        bytes = buffer.GetBuffer().size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Save2000NodeScene)->Unit(benchmark::kMillisecond);

void BM_Load2000NodeScene(benchmark::State& state)
{
    SharedPtr<Context> context = MakeContext();
    SharedPtr<Scene> scene = MakeRotatorScene(context, 2000);
    VectorBuffer buffer;
    scene->SaveXML(buffer);
    // Saving happens once, before timing. The target is empty only for the first load, as later
    // iterations load into the same scene again.
    SharedPtr<Scene> target(new Scene(context));
    for (auto _ : state)
    {
        // A new reader per iteration starts at the beginning of the saved bytes, which buffer
        // keeps alive.
        MemoryBuffer source(buffer.GetBuffer());
        target->LoadXML(source);
    }
}
BENCHMARK(BM_Load2000NodeScene)->Unit(benchmark::kMillisecond);

// The time is the sum of a save and a load through one file, and the load goes back into the scene
// that was just saved.
void BM_SaveLoad2000NodeSceneFile(benchmark::State& state)
{
    SharedPtr<Context> context = MakeContext();
    SharedPtr<Scene> scene = MakeRotatorScene(context, 2000);
    std::string file = "/tmp/kelo_scene_bench/Data/Scenes/Bench.xml";
    for (auto _ : state)
    {
        scene->SaveXML(file);
        scene->LoadXML(file);
    }
}
BENCHMARK(BM_SaveLoad2000NodeSceneFile)->Unit(benchmark::kMillisecond);

} // namespace
