#pragma once

#include "core/Object.h"

namespace Kelo
{

/// The window or back buffer size or the full-screen state changed.
KELO_EVENT(E_SCREENMODE, ScreenMode)
{
    KELO_PARAM(P_WIDTH, Width);
    KELO_PARAM(P_HEIGHT, Height);
    KELO_PARAM(P_FULLSCREEN, Fullscreen);
    KELO_PARAM(P_RESIZABLE, Resizable);
}

/// Sent by BeginFrame once the frame's drawing can start.
KELO_EVENT(E_BEGINRENDERING, BeginRendering)
{
}

/// Sent by EndFrame before presenting.
KELO_EVENT(E_ENDRENDERING, EndRendering)
{
}

/// The graphics device was replaced (mode switch or Close): GPU contents without a CPU copy are gone.
KELO_EVENT(E_DEVICELOST, DeviceLost)
{
}

/// A new device is ready after E_DEVICELOST; GPU objects have been recreated.
KELO_EVENT(E_DEVICERESET, DeviceReset)
{
}

} // namespace Kelo
