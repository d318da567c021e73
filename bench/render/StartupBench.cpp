// What a user meets when starting a sample: the static scene sample run as its own process on the
// real GL device, offscreen, timed from launch until it exits after its first frame, and the
// process's peak resident memory over a longer run. The runs of one benchmark are identical, so
// the spread of the peak between them (min against max) is what load on the machine does to it.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace
{

struct RunResult
{
    bool ok{};
    double seconds{};
    double peakMiB{};
};

/// Run `kelo-samples StaticScene --offscreen --frames N`, its output discarded.
RunResult RunSample(int frames)
{
    const std::string program = std::string(KELO_BIN_DIR) + "/kelo-samples";
    const std::string framesArg = std::to_string(frames);
    std::vector<std::string> args{program, "StaticScene", "--offscreen", "--frames", framesArg};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void RunSampleRepeatedly(benchmark::State& state, int frames)
{
    double minPeak = 1e30, maxPeak = 0.0;
    for (auto _ : state)
    {
        const RunResult run = RunSample(frames);
        if (!run.ok)
        {
            state.SkipWithError("kelo-samples did not run (built? GL available?)");
            return;
        }
        state.SetIterationTime(run.seconds);
        minPeak = std::min(minPeak, run.peakMiB);
        maxPeak = std::max(maxPeak, run.peakMiB);
    }
    state.counters["peak_MiB_min"] = minPeak;
    state.counters["peak_MiB_max"] = maxPeak;
}

/// Launch to exit after the first frame: engine and GL start-up, logo, console, HUD, the scene
/// with its textures and shaders, one frame.
void BM_StaticSceneFirstFrame(benchmark::State& state)
{
    RunSampleRepeatedly(state, 1);
}
BENCHMARK(BM_StaticSceneFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

/// 300 frames: the peak memory of identical runs.
void BM_StaticScenePeakMemory(benchmark::State& state)
{
    RunSampleRepeatedly(state, 300);
}
BENCHMARK(BM_StaticScenePeakMemory)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace
