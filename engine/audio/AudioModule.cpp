/*
 * Connects audio to a context: RegisterTypes registers its object types, and Setup creates the
 * Audio subsystem and starts its output.
 */
#include "audio/AudioModule.h"

#include "audio/Audio.h"
#include "audio/Sound.h"
#include "audio/SoundListener.h"
#include "audio/SoundSource.h"
#include "audio/SoundSource3D.h"
#include "core/Context.h"

namespace Kelo::AudioModule
{

void RegisterTypes(Context* context)
{
    Sound::RegisterObject(context);
    SoundSource::RegisterObject(context);
    SoundSource3D::RegisterObject(context);
    SoundListener::RegisterObject(context);
}

Audio* Setup(Context* context, bool headless)
{
    auto* audio = context->GetSubsystem<Audio>();
    // An existing Audio is returned as it is, whatever headless says, so a second call does not
    // close its device or end its recording.
    if (!audio)
    {
        audio = new Audio(context);
        context->RegisterSubsystem(audio);
        if (headless)
            audio->SetNullMode();
        else
            audio->SetMode(); // logs and falls back to the null sink on failure
    }
    return audio;
}

} // namespace Kelo::AudioModule
