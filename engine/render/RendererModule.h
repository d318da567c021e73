#pragma once

// Glue between the renderer and the engine's frame loop. Header-only on purpose: the graphics
// library sits below the engine and cannot link it, so this is compiled only by code that links
// the engine module too (the host, the framework, tests).

#include "core/Context.h"
#include "runtime/Engine.h"
#include "render/Renderer.h"

namespace Kelo
{

/// Creates the Renderer subsystem (unless one exists) and routes the engine's render, debug-draw
/// and --stats hooks to it. For use as an engine module setup.
inline bool SetupRendererModule(Context* context, const EngineParameters&)
{
    auto* renderer = context->GetSubsystem<Renderer>();
    if (!renderer)
    {
        renderer = new Renderer(context);
        context->RegisterSubsystem(renderer);
    }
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

/// Registers SetupRendererModule with every Engine::Initialize of the process. Call once from
/// main (or a test) before the engine starts.
inline void RegisterRendererModule()
{
    Engine::RegisterModuleSetup("renderer", &SetupRendererModule);
}

} // namespace Kelo
