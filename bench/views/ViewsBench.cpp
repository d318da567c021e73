// The MultipleViewports sample as it runs: its two views with occlusion culling on (the engine's
// default, the boxes of size 3 and more as occluders) against off, headless so that only the CPU
// counts; and its frame on the GL device (llvmpipe offscreen) with bloom and FXAA on against off.
#include "harness/TestHarness.h"

#include "render/RenderPath.h"
#include "render/Renderer.h"
#include "render/View.h"
#include "render/Viewport.h"
#include "samples/render/MultipleViewports.h"

#include <benchmark/benchmark.h>

using namespace Kelo;

namespace
{

constexpr float DT = 1.0f / 60.0f;

/// The benchmark lives beside, not in, the samples' program directory: point it at their Data. The
/// random generator is process-wide: every run starts from the same seed, so that on and off
/// measure the same scene.
void UseBuildData(TestHarness& h)
{
    h.SetOptions({"--seed", "1"});
    h.GetParameters().resourceDirs = {KELO_TEST_DATA_DIR};
}

/// The renderer's CPU work for one frame of the sample (views culled, occlusion, lights, batches,
/// submission to the null device) while the camera turns, so that what is hidden changes.
void BM_MultipleViewportsOcclusion(benchmark::State& state)
{
    TestHarness h(DT, GraphicsMode::Headless, 1280, 720);
    UseBuildData(h);
    if (!h.Start("MultipleViewports"))
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    auto* app = static_cast<MultipleViewports*>(h.GetApplication());
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    renderer->SetMaxOccluderTriangles(state.range(0) ? 5000 : 0);
    h.Step(2);
    double occluded = 0.0;
    double triangles = 0.0;
    double geometries = 0.0;
    unsigned frames = 0;
    for (auto _ : state)
    {
        // A full turn every 360 frames, as a user looking around.
        app->yaw += 1.0f;
        app->cameraNode->SetRotation(Quaternion(app->pitch, app->yaw, 0.0f));
        app->scene_->Update(DT);
        renderer->Update(DT);
        renderer->Render();
        occluded += renderer->GetNumOccluded();
        triangles += renderer->GetNumOccluderTriangles();
        geometries += renderer->GetNumGeometries();
        ++frames;
    }
    state.counters["occluded"] = occluded / frames;
    state.counters["occluderTris"] = triangles / frames;
    state.counters["drawn"] = geometries / frames;
}
BENCHMARK(BM_MultipleViewportsOcclusion)->ArgName("occlusion")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// The occlusion pass alone: the front view's Update with and without it (culling, occluders
/// rasterised, every box tested), the camera still.
void BM_FrontViewUpdate(benchmark::State& state)
{
    TestHarness h(DT, GraphicsMode::Headless, 1280, 720);
    UseBuildData(h);
    if (!h.Start("MultipleViewports"))
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    renderer->SetMaxOccluderTriangles(state.range(0) ? 5000 : 0);
    h.Step(2);
    for (auto _ : state)
        renderer->Update(DT);
    state.counters["occluded"] = renderer->GetView(0) ? renderer->GetView(0)->GetNumOccluded() : 0;
}
BENCHMARK(BM_FrontViewUpdate)->ArgName("occlusion")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// A whole frame on the GL device at 1280 x 720 (both views, shadows, the UI, the present), with the
/// front view's bloom and FXAA switched as B and F do.
void BM_MultipleViewportsFrameEffects(benchmark::State& state)
{
    TestHarness h(DT, GraphicsMode::Offscreen, 1280, 720);
    UseBuildData(h);
    if (!h.Start("MultipleViewports"))
    {
        state.SkipWithError("no offscreen GL");
        return;
    }
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    RenderPath* path = renderer->GetViewport(0)->GetRenderPath();
    path->SetEnabled("Bloom", state.range(0) != 0);
    path->SetEnabled("FXAA2", state.range(0) != 0);
    h.Step(3);
    for (auto _ : state)
        h.Step(1);
    state.counters["quads"] = renderer->GetView(0) ? renderer->GetView(0)->GetNumQuads() : 0;
}
BENCHMARK(BM_MultipleViewportsFrameEffects)
    ->ArgName("effects")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

/// The same GL frame (effects off) with occlusion culling on against off: what the hidden objects
/// cost the device.
void BM_MultipleViewportsFrameOcclusion(benchmark::State& state)
{
    TestHarness h(DT, GraphicsMode::Offscreen, 1280, 720);
    UseBuildData(h);
    if (!h.Start("MultipleViewports"))
    {
        state.SkipWithError("no offscreen GL");
        return;
    }
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    renderer->SetMaxOccluderTriangles(state.range(0) ? 5000 : 0);
    h.Step(3);
    for (auto _ : state)
        h.Step(1);
    state.counters["occluded"] = renderer->GetNumOccluded();
    state.counters["batches"] = renderer->GetNumBatches();
}
BENCHMARK(BM_MultipleViewportsFrameOcclusion)
    ->ArgName("occlusion")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace
