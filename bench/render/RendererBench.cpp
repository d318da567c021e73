// Frames of the 2,000 spinning boxes in fog (and of the 200 mushrooms): headless, where only the
// CPU work counts (scene update, culling, lights, batching, instance data, draw submission to the
// null device), and offscreen on the real GL device.
#include "RendererTestUtils.h"

#include <benchmark/benchmark.h>

using namespace KeloTest;

namespace
{

constexpr float DT = 1.0f / 60.0f;

/// Scene update plus the renderer's view update (culling, zones, lights, batch queues).
void BM_BoxSceneUpdateCullBatch(benchmark::State& state)
{
    RenderEnv env("bench_update");
    env.StartHeadless(1280, 720);
    SceneSetup s = BuildBoxScene(env.context_, 2000);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    renderer->SetDynamicInstancing(state.range(0) != 0);
    for (auto _ : state)
    {
        s.scene->Update(DT);
        renderer->Update(DT);
        renderer->Render();
    }
    state.counters["batches"] = renderer->GetNumBatches();
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
}
BENCHMARK(BM_BoxSceneUpdateCullBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

/// The same with the camera turning, so that culling and instance data change every frame.
void BM_BoxSceneTurningCamera(benchmark::State& state)
{
    RenderEnv env("bench_turn");
    env.StartHeadless(1280, 720);
    SceneSetup s = BuildBoxScene(env.context_, 2000);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    for (auto _ : state)
    {
        s.cameraNode->Yaw(1.0f);
        s.scene->Update(DT);
        renderer->Update(DT);
        renderer->Render();
    }
    state.counters["batches"] = renderer->GetNumBatches();
}
BENCHMARK(BM_BoxSceneTurningCamera)->Unit(benchmark::kMillisecond);

/// Worst case: the camera backs off until all 2,000 boxes are in view, each lit by a light.
void BM_BoxSceneAllVisible(benchmark::State& state)
{
    RenderEnv env("bench_all");
    env.StartHeadless(1280, 720);
    SceneSetup s = BuildBoxScene(env.context_, 2000);
    s.camera->SetFarClip(1000.0f);
    s.cameraNode->SetPosition(Vector3(0.0f, 0.0f, -400.0f));
    s.cameraNode->GetComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    renderer->SetDynamicInstancing(state.range(0) != 0);
    for (auto _ : state)
    {
        s.scene->Update(DT);
        renderer->Update(DT);
        renderer->Render();
    }
    state.counters["batches"] = renderer->GetNumBatches();
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
}
BENCHMARK(BM_BoxSceneAllVisible)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MushroomSceneHeadless(benchmark::State& state)
{
    RenderEnv env("bench_mushrooms");
    env.StartHeadless(1280, 720);
    SceneSetup s = BuildMushroomScene(env.context_, 200);
    s.cameraNode->SetPosition(Vector3(0.0f, 30.0f, -60.0f));
    s.cameraNode->LookAt(Vector3::ZERO);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    for (auto _ : state)
    {
        renderer->Update(DT);
        renderer->Render();
    }
    state.counters["batches"] = renderer->GetNumBatches();
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
}
BENCHMARK(BM_MushroomSceneHeadless)->Unit(benchmark::kMillisecond);

/// A whole offscreen frame on GL (llvmpipe without a GPU), read back so the GPU work is counted.
void BM_BoxSceneOffscreenFrame(benchmark::State& state)
{
    RenderEnv env("bench_gl");
    if (!env.StartGL(1280, 720))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SceneSetup s = BuildBoxScene(env.context_, 2000);
    // Among the boxes, so the point light shows.
    s.cameraNode->SetPosition(s.objects[0]->GetPosition() + Vector3(0.0f, 0.0f, -4.0f));
    s.cameraNode->LookAt(s.objects[0]->GetPosition());
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    Image image(env.context_);
    for (auto _ : state)
    {
        env.Frame(s.scene, DT);
        env.graphics_->TakeScreenShot(image);
        env.graphics_->EndFrame();
    }
    state.counters["batches"] = renderer->GetNumBatches();
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
}
BENCHMARK(BM_BoxSceneOffscreenFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MushroomSceneOffscreenFrame(benchmark::State& state)
{
    RenderEnv env("bench_gl_mushrooms");
    if (!env.StartGL(1280, 720))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SceneSetup s = BuildMushroomScene(env.context_, 200);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    Image image(env.context_);
    for (auto _ : state)
    {
        env.Frame(s.scene, DT);
        env.graphics_->TakeScreenShot(image);
        env.graphics_->EndFrame();
    }
    state.counters["batches"] = renderer->GetNumBatches();
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
}
BENCHMARK(BM_MushroomSceneOffscreenFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
