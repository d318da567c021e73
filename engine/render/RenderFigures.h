#pragma once

namespace Kelo
{

/// The last frame's figures of the 3D views as the renderer counts them (the UI's own draws are
/// not among them): what the debug HUD's stats panel shows. A plain record, so that the HUD gets
/// it through the engine without knowing the renderer.
struct RenderFigures
{
    unsigned batches_{0};
    unsigned drawCalls_{0};
    unsigned primitives_{0};
    unsigned lights_{0};
    unsigned shadowMaps_{0};
    unsigned occluderTriangles_{0};
    unsigned occluded_{0};
};

} // namespace Kelo
