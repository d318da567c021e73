// Cost of the frame loop itself: an application that does nothing, headless, fixed step.
#include "core/Context.h"
#include "core/Log.h"
#include "host/SampleRegistry.h"
#include "host/SampleRunner.h"
#include "input/Input.h"

#include <benchmark/benchmark.h>

using namespace Kelo;

namespace
{
HostOptions HeadlessOptions()
{
    HostOptions o;
    o.headless = true;
    o.dt = 0.016f;
    return o;
}
} // namespace

/// One frame of the empty application.
static void BM_EmptyHeadlessFrame(benchmark::State& state)
{
    Log::SetQuiet(true);
    SampleRunner runner(HeadlessOptions());
    runner.GetParameters().readStdin = false;
    std::string error;
    if (!runner.Start(SampleRegistry::Default().Find("_Empty")->factory, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        runner.Step();
    runner.Finish();
    Log::SetQuiet(false);
}
BENCHMARK(BM_EmptyHeadlessFrame);

/// Start-up, 1000 frames and shutdown: what "--frames 1000 --dt 0.016 --headless" costs in-process.
static void BM_ThousandFrameRun(benchmark::State& state)
{
    Log::SetQuiet(true);
    for (auto _ : state)
    {
        HostOptions o = HeadlessOptions();
        o.frames = 1000;
        SampleRunner runner(o);
        runner.GetParameters().readStdin = false;
        std::string error;
        runner.Start(SampleRegistry::Default().Find("_Empty")->factory, error);
        runner.Run();
        benchmark::DoNotOptimize(runner.Finish());
    }
    Log::SetQuiet(false);
}
BENCHMARK(BM_ThousandFrameRun)->Unit(benchmark::kMillisecond);

/// Input::Update with a frame's worth of injected keys, mouse motion and a touch.
static void BM_InputUpdateBusyFrame(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    auto* input = new Input(context);
    context->RegisterSubsystem(input);
    input->InjectTouchBegin(1, 10, 10);
    input->Update();
    int i = 0;
    for (auto _ : state)
    {
        input->InjectKeyDown(KEY_W);
        input->InjectKeyUp(KEY_A);
        input->InjectMouseMove(3, -2);
        input->InjectTouchMove(1, 10 + (i & 7), 10);
        input->Update();
        benchmark::DoNotOptimize(input->GetKeyPress(KEY_W));
        ++i;
    }
}
BENCHMARK(BM_InputUpdateBusyFrame);
