#include "runtime/Engine.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Coroutine.h"
#include "core/Log.h"
#include "core/Time.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "io/FileSystem.h"
#include "io/FileUtils.h"
#include "math/Random.h"
#include "resource/ResourceCache.h"
#include "runtime/ModuleRegistry.h"
#include "runtime/Platform.h"
#include "runtime/StdinReader.h"
#include "scene/Scene.h"
#include "window/NativeWindow.h"

#include <algorithm>
#include <thread>

namespace Kelo
{

Engine::Engine(Context* context) : Object(context)
{
}

Engine::~Engine() = default;

void Engine::RegisterOwned(Object* subsystem)
{
    context_->RegisterSubsystem(subsystem);
    owned_.push_back(subsystem->GetType());
}

bool Engine::Initialize(const EngineParameters& params)
{
    if (initialized_)
        return true;
    params_ = params;
    exiting_ = false;
    frameCount_ = 0;
    frameTimes_.clear();
    haveLastFrame_ = false;

    SetPlatformOverride(params.platformName);
    if (params.randomSeed)
        SetRandomSeed(*params.randomSeed);
    StdinReader::Get().Clear();
    StdinReader::Get().SetReadStdin(params.readStdin);

    // Subsystems a caller registered beforehand (a test's Log, say) are kept and not owned.
    if (!GetSubsystem<Log>())
        RegisterOwned(new Log(context_));
    if (!GetSubsystem<Time>())
        RegisterOwned(new Time(context_));
    if (!GetSubsystem<FileSystem>())
        RegisterOwned(new FileSystem(context_));
    // Scene files and the resource cache create every module's components and resources by type.
    ModuleRegistry::RegisterTypes(context_);
    if (!GetSubsystem<ResourceCache>())
        RegisterOwned(new ResourceCache(context_));
    if (!GetSubsystem<CoroutineScheduler>())
        RegisterOwned(new CoroutineScheduler(context_));
    if (!GetSubsystem<Graphics>())
        RegisterOwned(new Graphics(context_));
    if (!GetSubsystem<Input>())
        RegisterOwned(new Input(context_));

    auto* fileSystem = GetSubsystem<FileSystem>();
    auto* cache = GetSubsystem<ResourceCache>();
    for (const std::string& dir : params.resourceDirs)
    {
        std::string path = dir;
        if (path.empty() || path[0] != '/')
            path = fileSystem->GetProgramDir() + path;
        // A missing resource directory is not fatal (the cache logs it): missing assets fail one by one.
        cache->AddResourceDir(path);
    }

    auto* graphics = GetSubsystem<Graphics>();
    graphics->GetWindow()->SetTitle(params.windowTitle);
    if (!graphics->SetMode(params.mode, params.width, params.height, params.fullscreen, params.resizable))
    {
        KELO_LOGERROR("Engine: Could not open the graphics mode");
        return false;
    }

    auto* input = GetSubsystem<Input>();
    input->SetTouchEmulation(params.touchEmulation);
    SubscribeToEvent(E_EXITREQUESTED, &Engine::HandleExitRequested);

    for (const ModuleEntry& module : ModuleRegistry::GetModulesToStart())
    {
        if (module.setup)
        {
            // Record what the set-up registers so that Shutdown removes it in order.
            std::vector<StringHash> before;
            for (const auto& [type, object] : context_->GetSubsystems())
                before.push_back(type);
            const bool ok = module.setup(context_, params_);
            for (const auto& [type, object] : context_->GetSubsystems())
            {
                if (std::find(before.begin(), before.end(), type) == before.end())
                    owned_.push_back(type);
            }
            if (!ok)
            {
                KELO_LOGERROR("Engine: module failed to start: " + module.name);
                return false;
            }
        }
        if (module.shutdown)
            shutdowns_.push_back(module.shutdown);
    }

    if (params.maxFps >= 0)
        maxFps_ = params.maxFps;
    else if (params.timeStep)
        maxFps_ = 0;
    else
        maxFps_ = params.mode == GraphicsMode::Window ? 200 : 60;

    initialized_ = true;
    return true;
}

void Engine::Shutdown()
{
    UnsubscribeFromAllEvents();
    // Copied out first: a shut-down may shut the engine down again.
    const auto shutdowns = std::move(shutdowns_);
    shutdowns_.clear();
    for (auto it = shutdowns.rbegin(); it != shutdowns.rend(); ++it)
        (*it)(context_);
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
        context_->RemoveSubsystem(*it);
    owned_.clear();
    renderHook_ = nullptr;
    debugDrawHook_ = nullptr;
    beforePresent_.clear();
    uiDumpHook_ = nullptr;
    rendererStatsHook_ = nullptr;
    audioDumpHook_ = nullptr;
    SetPlatformOverride(std::string());
    StdinReader::Get().Clear();
    initialized_ = false;
}

void Engine::Exit()
{
    exiting_ = true;
}

void Engine::HandleExitRequested(StringHash, VariantMap&)
{
    Exit();
}

unsigned Engine::AddBeforePresentCallback(std::function<void()> callback)
{
    const unsigned id = nextCallbackID_++;
    beforePresent_.emplace_back(id, std::move(callback));
    return id;
}

void Engine::RemoveBeforePresentCallback(unsigned id)
{
    beforePresent_.erase(
        std::remove_if(beforePresent_.begin(), beforePresent_.end(), [id](const auto& e) { return e.first == id; }),
        beforePresent_.end());
}

float Engine::NextTimeStep()
{
    const auto now = std::chrono::steady_clock::now();
    float elapsed = 0.0f;
    if (haveLastFrame_)
        elapsed = std::chrono::duration<float>(now - lastFrameStart_).count();
    lastFrameStart_ = now;
    const bool first = !haveLastFrame_;
    haveLastFrame_ = true;

    if (params_.timeStep)
        return *params_.timeStep; // exactly as given, never clamped
    if (first)
        return maxFps_ > 0 ? 1.0f / static_cast<float>(maxFps_) : 1.0f / 60.0f;
    return std::clamp(elapsed, 0.0f, params_.maxTimeStep);
}

void Engine::LimitFrameRate()
{
    if (maxFps_ <= 0 || !haveLastFrame_)
        return;
    const auto target = lastFrameStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(1.0 / maxFps_));
    // Headless, nothing is shown: a frame that starts a sleep's overshoot late harms nothing, and
    // on a server the yield loop below is a good share of what an idle frame costs.
    if (params_.mode == GraphicsMode::Headless)
    {
        std::this_thread::sleep_until(target);
        return;
    }
    // Sleep most of the wait, then yield for the last fraction of a millisecond that a sleep may
    // overshoot. Yielding for longer costs a core's share for nothing: 2 ms of it per frame was
    // about a tenth of a core at 60 frames per second, more than an idle server does.
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= target)
            break;
        const auto left = target - now;
        if (left > std::chrono::microseconds(300))
            std::this_thread::sleep_for(left - std::chrono::microseconds(200));
        else
            std::this_thread::yield();
    }
}

void Engine::RunFrame()
{
    if (!initialized_ || exiting_)
        return;

    LimitFrameRate();
    const float timeStep = NextTimeStep();
    const auto workStart = std::chrono::steady_clock::now();

    auto* time = GetSubsystem<Time>();
    auto* input = GetSubsystem<Input>();
    auto* graphics = GetSubsystem<Graphics>();

    time->BeginFrame(timeStep); // sends E_BEGINFRAME

    StdinReader::Get().Poll();
    if (input)
        input->Update();

    {
        VariantMap& eventData = GetEventDataMap();
        eventData[Update::P_TIMESTEP] = timeStep;
        SendEvent(E_UPDATE, eventData);
    }
    Scene::UpdateAll(context_, timeStep);
    if (auto* scheduler = GetSubsystem<CoroutineScheduler>())
        scheduler->Update(timeStep);
    {
        VariantMap& eventData = GetEventDataMap();
        eventData[PostUpdate::P_TIMESTEP] = timeStep;
        SendEvent(E_POSTUPDATE, eventData);
    }

    {
        VariantMap& eventData = GetEventDataMap();
        eventData[RenderUpdate::P_TIMESTEP] = timeStep;
        SendEvent(E_RENDERUPDATE, eventData);
    }
    const bool drawing = graphics && graphics->BeginFrame();
    if (drawing && renderHook_)
        renderHook_();
    {
        VariantMap& eventData = GetEventDataMap();
        eventData[PostRenderUpdate::P_TIMESTEP] = timeStep;
        SendEvent(E_POSTRENDERUPDATE, eventData);
    }
    if (drawing && debugDrawHook_)
        debugDrawHook_();
    // Copy: a callback may remove itself.
    const auto callbacks = beforePresent_;
    for (const auto& [id, callback] : callbacks)
        callback();
    if (drawing)
        graphics->EndFrame();

    time->EndFrame(); // sends E_ENDFRAME

    ++frameCount_;
    frameTimes_.push_back(
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - workStart).count());
    if (params_.frameLimit && frameCount_ >= params_.frameLimit)
        exiting_ = true;
}

} // namespace Kelo
