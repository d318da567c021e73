// The HugeObjectCount sample as it runs, headless with the real renderer (scene update, culling,
// batching and submission to the null device; no GPU): one static model per box against static
// model groups of 625, with the boxes still and spinning. The figure that matters is the cost per
// box.
#include "harness/TestHarness.h"

#include "render/Renderer.h"
#include "samples/scene3d/HugeObjectCount.h"

#include <benchmark/benchmark.h>

using namespace Kelo;

namespace
{

constexpr float DT = 1.0f / 60.0f;

void BM_HugeObjectCountFrame(benchmark::State& state)
{
    TestHarness h(DT, GraphicsMode::Headless, 1280, 720);
    h.SetOptions({"--seed", "1"});
    h.GetParameters().resourceDirs = {KELO_TEST_DATA_DIR};
    auto* app = h.Start<HugeObjectCount>();
    if (!app)
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    const bool grouped = state.range(0) != 0;
    const bool spinning = state.range(1) != 0;
    if (grouped)
    {
        app->useGroups = true;
        app->CreateScene();
    }
    app->animate = spinning;
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    // Settle buffers and the octree before measuring.
    h.Step(3);
    const size_t boxes = app->boxNodes.size();
    for (auto _ : state)
    {
        // The sample's own per-frame work, then the scene and the renderer.
        if (app->animate)
            app->AnimateObjects(DT);
        app->scene_->Update(DT);
        renderer->Update(DT);
        renderer->Render();
    }
    state.counters["boxes"] = (double)boxes;
    state.counters["drawn"] = (double)renderer->GetNumGeometries();
    // Seconds per box and frame, shown in ns.
    state.counters["perBox"] =
        benchmark::Counter((double)boxes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HugeObjectCountFrame)
    ->ArgNames({"grouped", "spinning"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
