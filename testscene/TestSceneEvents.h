#pragma once

#include "core/Object.h"

namespace Kelo
{

/// Asks for a box shot from the camera: sent locally, or by a client to the server as a remote
/// event (reliable, in order).
KELO_EVENT(E_SPAWNBOX, SpawnBox)
{
    KELO_PARAM(P_POS, Pos); // Vector3: the camera's position
    KELO_PARAM(P_ROT, Rot); // Quaternion: the camera's rotation
}

} // namespace Kelo
