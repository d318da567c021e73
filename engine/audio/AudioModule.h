#pragma once

// Plugs the audio module into the engine's start-up. This header is for programs that link the
// engine (the host, tests); the audio library itself does not depend on the engine.

#include "audio/Audio.h"
#include "core/Context.h"
#include "runtime/Engine.h"
#include "runtime/EngineParameters.h"

#include <string>

namespace Kelo
{

/// Module setup: registers the audio factories and the Audio subsystem (a null sink that still
/// mixes in headless mode, the SDL device otherwise, falling back to the null sink when there is
/// no device) and the engine's audio-dump hook.
inline bool SetupAudioModule(Context* context, const EngineParameters& params)
{
    RegisterAudioLibrary(context);
    if (!context->GetSubsystem<Audio>())
    {
        auto* audio = new Audio(context);
        context->RegisterSubsystem(audio);
        if (params.mode == GraphicsMode::Headless)
            audio->SetNullMode();
        else
            audio->SetMode(); // logs and falls back to the null sink on failure
    }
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

/// Make every Engine::Initialize in this process start audio. Call once from main (or a test)
/// before the engine starts.
inline void RegisterAudioModule()
{
    Engine::RegisterModuleSetup("audio", &SetupAudioModule);
}

} // namespace Kelo
