#pragma once

#include "core/Context.h"
#include "runtime/Application.h"
#include "runtime/Engine.h"
#include "host/HostOptions.h"
#include "host/SampleRunner.h"

#include <memory>
#include <string>
#include <vector>

namespace Kelo
{

class Image;
class Input;
class Scene;

/// Runs one application in this process the way kelo-samples does, with a fixed time step and
/// (by default) headless. Each harness owns its own context and engine; create and destroy as
/// many as a test needs.
///
///     TestHarness h;                       // headless, dt = 1/60
///     ASSERT_TRUE(h.Start("StaticScene"));
///     h.Script("0 keydown W\n10 keyup W");  // the input-script language; frames are absolute
///     h.Step(20);
///     EXPECT_TRUE(h.LogContains("..."));
class TestHarness
{
public:
    explicit TestHarness(float timeStep = 1.0f / 60.0f, GraphicsMode mode = GraphicsMode::Headless, int width = 1280,
                         int height = 720);
    ~TestHarness();

    /// Options exactly as on the command line ("--platform", "Android", ...); call before Start.
    /// Fails the test on a bad option.
    void SetOptions(const std::vector<std::string>& args);
    /// Parameters as Setup will see them; adjust before Start.
    EngineParameters& GetParameters() { return runner_->GetParameters(); }

    /// Starts a registered sample by id (case-insensitive). False (with a test failure) if the id is
    /// unknown, the sample is not built or the engine does not start.
    bool Start(const std::string& sampleId);
    /// Starts an application made for GetContext().
    bool Start(SharedPtr<Application> application);
    /// The application stays valid until Finish (hold a SharedPtr to keep it longer).
    template <class T> T* Start()
    {
        SharedPtr<T> app(new T(GetContext()));
        return Start(SharedPtr<Application>(app)) ? app.Get() : nullptr;
    }

    /// Replaces the input script (absolute frame numbers, the file format of --input). Fails the
    /// test with the parse error and returns false on a bad script.
    bool Script(const std::string& text);
    /// Runs frames; stops early when the application ends the program. Returns frames run.
    unsigned Step(unsigned frames = 1);
    /// Runs one more frame and returns it as rendered (read before present); null headless or
    /// when the program has ended. For image tests with GraphicsMode::Offscreen.
    SharedPtr<Image> StepAndCapture();
    /// Ends the run: Stop, shutdown. Returns the exit code kelo-samples would give.
    int Finish();

    Context* GetContext() { return runner_->GetContext(); }
    Engine* GetEngine() const { return runner_->GetEngine(); }
    Application* GetApplication() const { return runner_->GetApplication(); }
    Input* GetInput();
    /// The application's dump scene (the sample's scene_).
    Scene* GetScene() const;
    /// Index of the next frame to run.
    unsigned GetFrameIndex() const { return runner_->GetFrameIndex(); }
    bool IsExiting() const;
    SampleRunner& GetRunner() { return *runner_; }

    /// Every log line since the harness was made, as printed.
    const std::vector<std::string>& GetLogLines() const;
    bool LogContains(const std::string& text) const;
    void ClearLog();

private:
    class LogCapture;

    HostOptions options_;
    std::unique_ptr<SampleRunner> runner_;
    SharedPtr<LogCapture> capture_;
};

} // namespace Kelo
