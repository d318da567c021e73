// 10,000 live 2D particles per frame: the emitter's simulation alone, and simulated and drawn
// (headless: the CPU work of culling, vertex writing and submission; GL: with Mesa's upload and
// draw). The same 10,000 quads as moving sprites are BM_MovingSprites_Headless beside it.
#include "RendererTestUtils.h"

#include "io/MemoryBuffer.h"
#include "twod/ParticleEffect2D.h"
#include "twod/ParticleEmitter2D.h"
#include "twod/Renderer2D.h"
#include "twod/TwoDModule.h"

#include <benchmark/benchmark.h>

using namespace KeloTest;

namespace
{
constexpr float DT = 1.0f / 60.0f;

/// The sun of the Particles2D sample with room for 10,000 particles over its life span.
const char* const EFFECT = R"(<particleEmitterConfig>
<texture name="sun.png"/>
<sourcePositionVariance x="200" y="150"/>
<speed value="90"/><speedVariance value="40"/>
<particleLifeSpan value="2"/><particleLifespanVariance value="0"/>
<angle value="90"/><angleVariance value="360"/>
<gravity x="0" y="-20"/>
<radialAcceleration value="-60"/><tangentialAcceleration value="20"/>
<startColor red="1" green="0.5" blue="0.12" alpha="0.32"/>
<finishColor red="1" green="0.18" blue="0.02" alpha="0"/>
<maxParticles value="10000"/>
<startParticleSize value="30"/><startParticleSizeVariance value="10"/>
<finishParticleSize value="10"/>
<duration value="-1"/><emitterType value="0"/>
<blendFuncSource value="770"/><blendFuncDestination value="1"/>
</particleEmitterConfig>)";

struct ParticleScene
{
    SharedPtr<Scene> scene;
    SharedPtr<Viewport> viewport;
    ParticleEmitter2D* emitter{};
};

ParticleScene Build(RenderEnv& env)
{
    TwoDModule::RegisterTypes(env.context_);
    env.WriteFile("Kelo2D/bench.pex", EFFECT);
    ParticleScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    Node* cameraNode = s.scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthoSize(720.0f * PIXEL_SIZE);
    s.emitter = s.scene->CreateChild("Emitter")->CreateComponent<ParticleEmitter2D>();
    s.emitter->SetEffect(env.cache_->GetResource<ParticleEffect2D>("Kelo2D/bench.pex"));
    s.viewport = new Viewport(env.context_, s.scene, camera);
    env.GetRenderer()->SetViewport(0, s.viewport);
    SetRandomSeed(1);
    // Three seconds: the emitter is full, every particle dying is replaced.
    for (int i = 0; i < 180; ++i)
        s.scene->Update(DT);
    return s;
}

void RunFrames(benchmark::State& state, RenderEnv& env, ParticleScene& s, bool draw)
{
    Renderer* renderer = env.GetRenderer();
    for (auto _ : state)
    {
        s.scene->Update(DT);
        if (!draw)
            continue;
        env.graphics_->BeginFrame();
        renderer->Update(DT);
        renderer->Render();
        env.graphics_->EndFrame();
    }
    state.counters["particles"] = s.emitter->GetNumParticles();
    if (draw)
        state.counters["drawcalls"] = renderer->GetNumDrawCalls();
}

/// Emission, motion, death of 10,000 particles and their quads: no drawing.
void BM_Particles10k_Simulate(benchmark::State& state)
{
    RenderEnv env("bench_particles_sim");
    env.StartHeadless(1280, 720);
    ParticleScene s = Build(env);
    for (auto _ : state)
    {
        s.scene->Update(DT);
        benchmark::DoNotOptimize(s.emitter->GetSourceBatches2D().data());
    }
    state.counters["particles"] = s.emitter->GetNumParticles();
}
BENCHMARK(BM_Particles10k_Simulate)->Unit(benchmark::kMillisecond);

/// Simulated and drawn, headless.
void BM_Particles10k_Headless(benchmark::State& state)
{
    RenderEnv env("bench_particles_headless");
    env.StartHeadless(1280, 720);
    ParticleScene s = Build(env);
    RunFrames(state, env, s, true);
}
BENCHMARK(BM_Particles10k_Headless)->Unit(benchmark::kMillisecond);

/// Simulated and drawn by GL offscreen.
void BM_Particles10k_GL(benchmark::State& state)
{
    RenderEnv env("bench_particles_gl");
    if (!env.StartGL(1280, 720))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ParticleScene s = Build(env);
    RunFrames(state, env, s, true);
}
BENCHMARK(BM_Particles10k_GL)->Unit(benchmark::kMillisecond);
} // namespace
