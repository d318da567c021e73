#pragma once

#include "core/Object.h"
#include "runtime/EngineParameters.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Kelo
{

/// Creates the subsystems and runs the frame loop (subsystem).
///
/// One frame: Time::BeginFrame -> E_BEGINFRAME -> Input::Update -> E_UPDATE -> every live scene's
/// Update -> coroutines -> E_POSTUPDATE -> E_RENDERUPDATE -> render hook -> E_POSTRENDERUPDATE ->
/// debug-draw hook -> before-present callbacks -> Graphics::EndFrame -> E_ENDFRAME.
class Engine : public Object
{
    KELO_OBJECT(Engine, Object);

public:
    explicit Engine(Context* context);
    ~Engine() override;

    /// Registers Log, Time and FileSystem, every module's types (runtime/ModuleRegistry.h), then
    /// ResourceCache, the coroutine scheduler, Graphics and Input, opens the graphics mode and runs
    /// the modules' set-ups. False (and one log line) on failure; Shutdown is still safe to call.
    bool Initialize(const EngineParameters& params);
    /// Runs the started modules' shut-downs (newest first), then removes the subsystems the engine
    /// registered, newest first, so that each can still reach the ones it was built on. Safe to call
    /// twice; the destructor does not do it.
    void Shutdown();
    bool IsInitialized() const { return initialized_; }

    /// Runs one frame unless exiting.
    void RunFrame();
    /// Asks the loop to stop after the current frame.
    void Exit();
    bool IsExiting() const { return exiting_; }

    /// Frames completed since Initialize.
    unsigned GetFrameCount() const { return frameCount_; }
    const EngineParameters& GetParameters() const { return params_; }
    /// The effective cap (after defaults); 0 = uncapped.
    int GetMaxFps() const { return maxFps_; }
    void SetMaxFps(int fps) { maxFps_ = fps < 0 ? 0 : fps; }
    /// Fixed step in seconds, 0 for real time.
    void SetTimeStep(std::optional<float> step) { params_.timeStep = step; }
    std::optional<float> GetTimeStep() const { return params_.timeStep; }
    void SetFrameLimit(unsigned frames) { params_.frameLimit = frames; }

    /// Wall time of each completed frame's work in milliseconds (the limiter's wait excluded).
    const std::vector<float>& GetFrameTimes() const { return frameTimes_; }

    // Hooks for later modules and the host.
    /// The renderer draws the views here (between E_RENDERUPDATE and E_POSTRENDERUPDATE).
    void SetRenderHook(std::function<void()> hook) { renderHook_ = std::move(hook); }
    /// Debug geometry queued during E_POSTRENDERUPDATE is drawn here.
    void SetDebugDrawHook(std::function<void()> hook) { debugDrawHook_ = std::move(hook); }
    /// Runs after the frame is rendered and before it is presented (screenshots of this frame).
    /// Returns an id for RemoveBeforePresentCallback.
    unsigned AddBeforePresentCallback(std::function<void()> callback);
    void RemoveBeforePresentCallback(unsigned id);
    /// Writes the UI tree as XML to the file; set by whoever creates the UI.
    void SetUIDumpHook(std::function<bool(const std::string&)> hook) { uiDumpHook_ = std::move(hook); }
    const std::function<bool(const std::string&)>& GetUIDumpHook() const { return uiDumpHook_; }
    /// The renderer's figures of the last frame as "name: value" lines; set by the renderer.
    void SetRendererStatsHook(std::function<std::string()> hook) { rendererStatsHook_ = std::move(hook); }
    const std::function<std::string()>& GetRendererStatsHook() const { return rendererStatsHook_; }
    /// Starts recording the mixer's output to a WAV file written at shutdown; set by the audio module.
    void SetAudioDumpHook(std::function<bool(const std::string&)> hook) { audioDumpHook_ = std::move(hook); }
    const std::function<bool(const std::string&)>& GetAudioDumpHook() const { return audioDumpHook_; }

private:
    void HandleExitRequested(StringHash eventType, VariantMap& eventData);
    float NextTimeStep();
    void LimitFrameRate();
    void RegisterOwned(Object* subsystem);

    EngineParameters params_;
    bool initialized_{false};
    bool exiting_{false};
    unsigned frameCount_{0};
    int maxFps_{0};
    /// Subsystem types this engine registered, in order.
    std::vector<StringHash> owned_;
    /// Shut-downs of the modules this engine started, in start order.
    std::vector<std::function<void(Context*)>> shutdowns_;
    std::vector<float> frameTimes_;
    std::chrono::steady_clock::time_point lastFrameStart_;
    bool haveLastFrame_{false};

    std::function<void()> renderHook_;
    std::function<void()> debugDrawHook_;
    std::vector<std::pair<unsigned, std::function<void()>>> beforePresent_;
    unsigned nextCallbackID_{1};
    std::function<bool(const std::string&)> uiDumpHook_;
    std::function<std::string()> rendererStatsHook_;
    std::function<bool(const std::string&)> audioDumpHook_;
};

} // namespace Kelo
