// The engine's modules in dependency order, with the set-ups that plug the optional subsystems into
// the engine's frame. The modules themselves sit below the runtime and cannot reach the Engine: the
// wiring is done here.
#include "runtime/ModuleRegistry.h"

#include "animation/AnimationModule.h"
#include "audio/Audio.h"
#include "audio/AudioModule.h"
#include "core/Context.h"
#include "graphics/GraphicsModule.h"
#ifndef KELO_NO_NAVIGATION
#include "navigation/NavigationModule.h"
#endif
#ifndef KELO_NO_NETWORK
#include "network/NetworkModule.h"
#endif
#include "physics/PhysicsModule.h"
#include "physics2d/Physics2DModule.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "resource/ResourceModule.h"
#include "runtime/Engine.h"
#include "scene/SceneModule.h"
#include "twod/TwoDModule.h"
#include "ui/UI.h"
#include "ui/UIModule.h"

namespace Kelo::ModuleRegistry
{

namespace
{

/// The renderer draws the views in the engine's render hook, debug geometry in its debug-draw hook,
/// and answers --stats.
bool SetupRender(Context* context, const EngineParameters&)
{
    Renderer* renderer = RenderModule::Setup(context);
    if (auto* engine = context->GetSubsystem<Engine>())
    {
        WeakPtr<Renderer> weak(renderer);
        engine->SetRenderHook(
            [weak]
            {
                if (Renderer* r = weak.Get())
                    r->Render();
            });
        engine->SetDebugDrawHook(
            [weak]
            {
                if (Renderer* r = weak.Get())
                    r->RenderDebugGeometry();
            });
        engine->SetRendererStatsHook(
            [weak]
            {
                Renderer* r = weak.Get();
                return r ? r->GetStatsText() : std::string();
            });
    }
    return true;
}

/// The UI draws after the 3D views and debug geometry (before screenshots and present), answers
/// the host's UI dumps, and its debug HUD shows the renderer's figures, which it gets from here.
bool SetupUI(Context* context, const EngineParameters&)
{
    UIModule::Setup(context);
    if (UI* ui = context->GetSubsystem<UI>())
    {
        ui->SetRenderFiguresProvider(
            [context]
            {
                const Renderer* renderer = context->GetSubsystem<Renderer>();
                return renderer ? renderer->GetFigures() : RenderFigures();
            });
    }
    auto* engine = context->GetSubsystem<Engine>();
    if (!engine)
        return true;
    engine->SetUIDumpHook(
        [context](const std::string& path)
        {
            UI* ui = context->GetSubsystem<UI>();
            return ui && ui->DumpXML(path);
        });
    engine->AddBeforePresentCallback(
        [context]
        {
            if (UI* ui = context->GetSubsystem<UI>())
                ui->Render();
        });
    return true;
}

/// Audio mixes into a null sink when headless; the engine's audio-dump hook records the mix.
bool SetupAudio(Context* context, const EngineParameters& params)
{
    AudioModule::Setup(context, params.mode == GraphicsMode::Headless);
    if (auto* engine = context->GetSubsystem<Engine>())
    {
        engine->SetAudioDumpHook(
            [context](const std::string& fileName)
            {
                Audio* audio = context->GetSubsystem<Audio>();
                return audio && audio->StartRecording(fileName);
            });
    }
    return true;
}

#ifndef KELO_NO_NETWORK
bool SetupNetwork(Context* context, const EngineParameters&)
{
    NetworkModule::Setup(context);
    return true;
}
#endif

} // namespace

const std::vector<ModuleEntry>& GetEngineModules()
{
    // math, core, io, window and input register no types and their subsystems are the engine's own.
    // The web build has no navigation and no UDP networking.
    static const std::vector<ModuleEntry> modules = {
        {"resource", &ResourceModule::RegisterTypes, {}, {}},
        {"scene", &SceneModule::RegisterTypes, {}, {}},
        {"graphics", &GraphicsModule::RegisterTypes, {}, {}},
        {"render", &RenderModule::RegisterTypes, &SetupRender, {}},
        {"animation", &AnimationModule::RegisterTypes, {}, {}},
        {"ui", &UIModule::RegisterTypes, &SetupUI, {}},
        {"audio", &AudioModule::RegisterTypes, &SetupAudio, {}},
        {"physics", &PhysicsModule::RegisterTypes, {}, {}},
        {"physics2d", &Physics2DModule::RegisterTypes, {}, {}},
#ifndef KELO_NO_NAVIGATION
        {"navigation", &NavigationModule::RegisterTypes, {}, {}},
#endif
#ifndef KELO_NO_NETWORK
        {"network", {}, &SetupNetwork, {}},
#endif
        {"twod", &TwoDModule::RegisterTypes, {}, {}},
    };
    return modules;
}

} // namespace Kelo::ModuleRegistry
