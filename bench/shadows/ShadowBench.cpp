// Cost of the cascaded sun's shadow pass over 100 casters (80 mushrooms, 20 boxes), offscreen:
// frames with shadows on against the same frames with shadows off.
#include "ShadowScenes.h"

#include <benchmark/benchmark.h>

using namespace KeloTest;

static void BM_SunFrame(benchmark::State& state)
{
    RenderEnv env("shadowbench");
    if (!env.StartGL(1280, 720))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SceneSetup s = BuildSunShadowScene(env.context_, 80, 20);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    renderer->SetDrawShadows(state.range(0) != 0);
    renderer->SetShadowQuality((ShadowQuality)state.range(1));
    s.cameraNode->SetPosition(Vector3(-30.0f, 25.0f, -60.0f));
    s.cameraNode->SetRotation(Quaternion(25.0f, 30.0f, 0.0f));
    Image image(env.context_);
    for (auto _ : state)
    {
        env.Frame(s.scene);
        // Read back so that the GPU work is inside the timing.
        env.graphics_->TakeScreenShot(image);
        env.graphics_->EndFrame();
        env.SendEndFrame();
    }
    state.counters["shadowMaps"] = (double)renderer->GetNumShadowMaps();
}
BENCHMARK(BM_SunFrame)
    ->ArgNames({"shadows", "quality"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
