#pragma once

namespace Kelo
{

class Audio;
class Context;

/// The audio module as the engine's module registry runs it.
namespace AudioModule
{
/// Registers Sound, SoundSource, SoundSource3D and SoundListener with the context.
void RegisterTypes(Context* context);
/// Registers the Audio subsystem unless the context has one: a null sink that still mixes when
/// headless, the SDL device otherwise (falling back to the null sink when there is no device).
/// Returns the context's audio.
Audio* Setup(Context* context, bool headless);
} // namespace AudioModule

} // namespace Kelo
