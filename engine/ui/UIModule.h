#pragma once

// Plugs the UI into the engine's frame. Header-only on purpose: the UI module itself does not link
// the engine module (which sits above every module); whoever starts the engine includes this.

#include "core/Context.h"
#include "runtime/Engine.h"
#include "runtime/EngineParameters.h"
#include "ui/UI.h"

namespace Kelo
{

/// Module setup: registers the UI subsystem, draws it after the 3D views and debug geometry (before
/// screenshots and present), and answers the host's UI dumps.
inline bool SetupUIModule(Context* context, const EngineParameters&)
{
    if (!context->GetSubsystem<UI>())
        context->RegisterSubsystem(new UI(context));
    Engine* engine = context->GetSubsystem<Engine>();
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

/// Adds the UI to every engine started from now on (call once, before Engine::Initialize).
inline void RegisterUIModule()
{
    Engine::RegisterModuleSetup("ui", &SetupUIModule);
}

} // namespace Kelo
