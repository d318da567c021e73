#pragma once

#include "core/Object.h"

namespace Kelo
{

/// A sound source reached the end of its sound or was stopped (sent by the source's node, on the
/// main thread, before any automatic removal).
KELO_EVENT(E_SOUNDFINISHED, SoundFinished)
{
    KELO_PARAM(P_NODE, Node);               // Node pointer
    KELO_PARAM(P_SOUNDSOURCE, SoundSource); // SoundSource pointer
    KELO_PARAM(P_SOUND, Sound);             // Sound pointer
}

} // namespace Kelo
