#pragma once

#include <DebugDraw.h>

#include "math/Vector3.h"

namespace Kelo
{

class DebugRenderer;

/// Recast's debug drawing interface on top of the scene's debug renderer: points become small
/// crosses, lines and triangles go through as they are, quads as two triangles.
class NavigationDebugDraw : public duDebugDraw
{
public:
    NavigationDebugDraw(DebugRenderer* debug, bool depthTest) : debug_(debug), depthTest_(depthTest) {}

    void depthMask(bool) override {}
    void texture(bool) override {}
    void begin(duDebugDrawPrimitives prim, float size = 1.0f) override;
    void vertex(const float* pos, unsigned int color) override { vertex(pos[0], pos[1], pos[2], color); }
    void vertex(const float x, const float y, const float z, unsigned int color) override;
    void vertex(const float* pos, unsigned int color, const float*) override { vertex(pos, color); }
    void vertex(const float x, const float y, const float z, unsigned int color, const float, const float) override
    {
        vertex(x, y, z, color);
    }
    void end() override {}

private:
    DebugRenderer* debug_;
    bool depthTest_;
    duDebugDrawPrimitives primitive_{DU_DRAW_LINES};
    float size_{1.0f};
    Vector3 pending_[4];
    unsigned numPending_{};
};

} // namespace Kelo
