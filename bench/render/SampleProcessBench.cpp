// Samples run as their own processes on the real GL device, offscreen, as a user meets them: the
// static scene timed from launch until it exits after its first frame, its peak resident memory
// over a longer run, and the frame time of the skeletal animation sample (100 skinned walkers
// under cascaded shadows) as the sample itself reports it. The runs of one benchmark are
// identical, so the spread between them (min against max) is what load on the machine does.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    /// What the sample printed (its --stats report).
    std::string output;
};

/// Run `kelo-samples ID --offscreen --frames N [extra]`, its standard output kept.
RunResult RunSample(const std::string& id, int frames, const std::vector<std::string>& extra = {})
{
    const std::string program = std::string(KELO_BIN_DIR) + "/kelo-samples";
    std::vector<std::string> args{program, id, "--offscreen", "--frames", std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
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
        const RunResult run = RunSample("StaticScene", frames);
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

/// The median frame time the sample reports over 120 frames of 16 ms each (the first frames,
/// which build the shaders, fall outside the median).
void BM_SkeletalAnimationOffscreenFrame(benchmark::State& state)
{
    double minMedian = 1e30, maxMedian = 0.0;
    for (auto _ : state)
    {
        const RunResult run = RunSample("SkeletalAnimation", 120, {"--dt", "0.016", "--stats"});
        const std::string key = "Frame time ms: min ";
        const size_t at = run.output.find(key);
        const size_t medianAt = at == std::string::npos ? at : run.output.find("median ", at);
        if (!run.ok || medianAt == std::string::npos)
        {
            state.SkipWithError("kelo-samples did not run or printed no frame times");
            return;
        }
        const double median = std::stod(run.output.substr(medianAt + 7));
        state.SetIterationTime(median / 1000.0);
        minMedian = std::min(minMedian, median);
        maxMedian = std::max(maxMedian, median);
    }
    state.counters["median_ms_min"] = minMedian;
    state.counters["median_ms_max"] = maxMedian;
}
BENCHMARK(BM_SkeletalAnimationOffscreenFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
