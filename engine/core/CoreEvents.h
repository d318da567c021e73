#pragma once

#include "core/Object.h"

namespace Kelo
{

/// Frame start, sent by Time::BeginFrame.
KELO_EVENT(E_BEGINFRAME, BeginFrame)
{
    KELO_PARAM(P_FRAMENUMBER, FrameNumber); // unsigned
    KELO_PARAM(P_TIMESTEP, TimeStep);       // float, seconds
}

/// Frame update: samples poll input and move their cameras here.
KELO_EVENT(E_UPDATE, Update)
{
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, seconds
}

/// After the scenes have updated: follow cameras are placed here.
KELO_EVENT(E_POSTUPDATE, PostUpdate)
{
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, seconds
}

/// Render update, before the frame is drawn.
KELO_EVENT(E_RENDERUPDATE, RenderUpdate)
{
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, seconds
}

/// After the render update: debug geometry is added here.
KELO_EVENT(E_POSTRENDERUPDATE, PostRenderUpdate)
{
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, seconds
}

/// Frame end, sent by Time::EndFrame.
KELO_EVENT(E_ENDFRAME, EndFrame)
{
}

/// One log line, sent by the Log subsystem.
KELO_EVENT(E_LOGMESSAGE, LogMessage)
{
    KELO_PARAM(P_MESSAGE, Message); // std::string: the whole line as printed ("[time] LEVEL: text")
    KELO_PARAM(P_LEVEL, Level);     // int, LogLevel
}

} // namespace Kelo
