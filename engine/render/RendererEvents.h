#pragma once

#include "core/Object.h"

namespace Kelo
{

/// A view is about to draw (sent by the renderer).
KELO_EVENT(E_BEGINVIEWRENDER, BeginViewRender)
{
    KELO_PARAM(P_VIEW, View);       // View pointer
    KELO_PARAM(P_SURFACE, Surface); // RenderSurface pointer, null for the back buffer
    KELO_PARAM(P_SCENE, Scene);     // Scene pointer
    KELO_PARAM(P_CAMERA, Camera);   // Camera pointer
}

/// A view has drawn its render path.
KELO_EVENT(E_ENDVIEWRENDER, EndViewRender)
{
    KELO_PARAM(P_VIEW, View);
    KELO_PARAM(P_SURFACE, Surface);
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_CAMERA, Camera);
}

/// Every 3D view of the frame is complete, debug geometry included; whatever draws over them into the
/// back buffer can do so now. Sent once per drawn frame. (The UI is drawn later, just before the
/// frame is presented.)
KELO_EVENT(E_ENDALLVIEWSRENDER, EndAllViewsRender)
{
}

/// A render texture's views are about to be updated (its surface was queued or is always updated).
KELO_EVENT(E_RENDERSURFACEUPDATE, RenderSurfaceUpdate)
{
}

} // namespace Kelo
