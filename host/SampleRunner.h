#pragma once

#include "core/Ptr.h"
#include "runtime/Application.h"
#include "runtime/EngineParameters.h"
#include "host/HostOptions.h"
#include "host/InputScript.h"
#include "host/SampleRegistry.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Kelo
{

class Context;
class Engine;
class Image;

/// Runs one application the way the host does: context and engine, Setup, Initialize, Start, the
/// frames with the input script applied at its frames, and on exit the requested dumps, Stop and
/// shutdown. kelo-samples, kelo-testscene and the in-process test harness share it.
class SampleRunner
{
public:
    explicit SampleRunner(const HostOptions& options = HostOptions());
    ~SampleRunner();
    SampleRunner(const SampleRunner&) = delete;
    SampleRunner& operator=(const SampleRunner&) = delete;

    /// The context, created on first use, so that an application can be made for it.
    Context* GetContext();
    /// Parameters given to Setup; the options are already applied. Adjust before Start.
    EngineParameters& GetParameters() { return params_; }
    /// Joysticks the script connects at frame 0 are there before the application starts, as a
    /// joystick plugged in before the program runs.
    void SetScript(const InputScript& script)
    {
        script_ = script;
        joysticksConnectedAtStart_ = false;
    }
    const InputScript& GetScript() const { return script_; }

    /// Asked at Finish whether the exit-time outputs (--screenshot, --dump-scene, --dump-ui) are
    /// written by this run; they always are without it. The launcher hands them to the sample it
    /// starts.
    void SetExitOutputsWanted(std::function<bool()> wanted) { exitOutputsWanted_ = std::move(wanted); }

    /// Makes the application and starts it. False with a message in error on failure.
    bool Start(const SampleFactory& factory, std::string& error);
    bool Start(SharedPtr<Application> application, std::string& error);

    /// Runs frame N: the script's commands for N, the frame, then its after-render commands.
    /// False once the program has ended (nothing was run).
    bool Step();
    /// Steps until the program ends.
    void Run();
    /// Exit-time outputs, Stop, engine shutdown. Returns the exit code: 0, or 1 when an output that
    /// was asked for could not be written. Idempotent.
    int Finish();

    Engine* GetEngine() const { return engine_; }
    Application* GetApplication() const { return application_; }
    /// Index of the next frame to run (frames completed so far).
    unsigned GetFrameIndex() const;
    bool IsFinished() const { return finished_; }
    /// Messages of outputs that failed (also logged).
    const std::vector<std::string>& GetFailures() const { return failures_; }

    /// "Frames: N" and frame time min/median/max, then the renderer's figures when it reports them.
    std::string FormatStats() const;

private:
    void ApplyBeforeUpdate(unsigned frame);
    void ConnectJoystick(const ScriptCommand& cmd);
    void ApplyAfterRender(unsigned frame);
    void OnBeforePresent();
    bool WriteScreenshot(const std::string& fileName);
    bool WriteScene(const std::string& fileName);
    bool WriteUI(const std::string& fileName);
    void Fail(const std::string& message);

    HostOptions options_;
    EngineParameters params_;
    InputScript script_;
    SharedPtr<Context> context_;
    Engine* engine_{nullptr};
    SharedPtr<Application> application_;
    /// Last frame captured for --screenshot.
    SharedPtr<Image> lastFrame_;
    std::map<std::string, int> scriptJoysticks_;
    std::function<bool()> exitOutputsWanted_;
    bool joysticksConnectedAtStart_{false};
    std::vector<std::string> failures_;
    bool started_{false};
    bool finished_{false};
    bool stopped_{false};
    int exitCode_{0};
};

} // namespace Kelo
