#pragma once

#include "core/StringHash.h"

namespace Kelo
{

// Sound types: every source has one, and the mixer scales it by that type's master gain and then by
// the overall master gain.
static constexpr const char* SOUND_MASTER = "Master";
static constexpr const char* SOUND_EFFECT = "Effect";
static constexpr const char* SOUND_AMBIENT = "Ambient";
static constexpr const char* SOUND_VOICE = "Voice";
static constexpr const char* SOUND_MUSIC = "Music";

static constexpr StringHash SOUND_MASTER_HASH{"Master"};
static constexpr StringHash SOUND_EFFECT_HASH{"Effect"};

/// What a sound source does to itself once its playback has ended.
enum AutoRemoveMode
{
    REMOVE_DISABLED = 0,
    REMOVE_COMPONENT,
    REMOVE_NODE
};

/// Output rate used unless an application asks for another.
static constexpr int DEFAULT_MIX_RATE = 44100;
/// Device buffer length in milliseconds: long enough not to starve while a frame stalls briefly.
static constexpr int DEFAULT_BUFFER_MSEC = 50;

} // namespace Kelo
