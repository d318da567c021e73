#pragma once

#include "core/Object.h"

namespace Kelo
{

/// The window's size changed (the user or the system resized it): the graphics device follows.
KELO_EVENT(E_WINDOWRESIZED, WindowResized)
{
    KELO_PARAM(P_WIDTH, Width);
    KELO_PARAM(P_HEIGHT, Height);
}

} // namespace Kelo
