#include "navigation/NavigationDebugDraw.h"

#include "math/Color.h"
#include "render/DebugRenderer.h"

namespace Kelo
{

void NavigationDebugDraw::begin(duDebugDrawPrimitives prim, float size)
{
    primitive_ = prim;
    size_ = size;
    numPending_ = 0;
}

void NavigationDebugDraw::vertex(const float x, const float y, const float z, unsigned int color)
{
    if (!debug_)
        return;
    const Vector3 v(x, y, z);
    switch (primitive_)
    {
    case DU_DRAW_POINTS:
    {
        Color c;
        c.FromUInt(color);
        debug_->AddCross(v, 0.05f * size_, c, depthTest_);
    }
    break;
    case DU_DRAW_LINES:
        pending_[numPending_++] = v;
        if (numPending_ == 2)
        {
            debug_->AddLine(pending_[0], pending_[1], color, depthTest_);
            numPending_ = 0;
        }
        break;
    case DU_DRAW_TRIS:
        pending_[numPending_++] = v;
        if (numPending_ == 3)
        {
            Color c;
            c.FromUInt(color);
            debug_->AddTriangle(pending_[0], pending_[1], pending_[2], c, depthTest_);
            numPending_ = 0;
        }
        break;
    case DU_DRAW_QUADS:
        pending_[numPending_++] = v;
        if (numPending_ == 4)
        {
            Color c;
            c.FromUInt(color);
            debug_->AddPolygon(pending_[0], pending_[1], pending_[2], pending_[3], c, depthTest_);
            numPending_ = 0;
        }
        break;
    }
}

} // namespace Kelo
