/*
 * Gathers the vertices Recast sends one at a time until they complete the primitive named in
 * begin(), then hands that primitive to the debug renderer.
 */
#include "navigation/NavigationDebugDraw.h"

#include "math/Color.h"
#include "render/DebugRenderer.h"

namespace Kelo
{

void NavigationDebugDraw::begin(duDebugDrawPrimitives prim, float size)
{
    primitive_ = prim;
    size_ = size;
    // Drops vertices left over from an unfinished primitive, which would otherwise become corners
    // of the first new one.
    numPending_ = 0;
}

void NavigationDebugDraw::vertex(const float x, const float y, const float z, unsigned int color)
{
    if (!debug_)
        return;
    const Vector3 v(x, y, z);
    // Recast packs colours as our Color::ToUInt does (red in the low byte).
    Color c;
    c.FromUInt(color);
    if (primitive_ == DU_DRAW_POINTS)
    {
        debug_->AddCross(v, 0.05f * size_, c, depthTest_);
        return;
    }
    // The count goes back to zero after 2, 3 or 4 vertices, so the four slots suffice. The last
    // vertex's colour is used for the whole primitive.
    pending_[numPending_++] = v;
    if (primitive_ == DU_DRAW_LINES && numPending_ == 2)
        debug_->AddLine(pending_[0], pending_[1], c, depthTest_);
    else if (primitive_ == DU_DRAW_TRIS && numPending_ == 3)
        debug_->AddTriangle(pending_[0], pending_[1], pending_[2], c, depthTest_);
    else if (primitive_ == DU_DRAW_QUADS && numPending_ == 4)
        debug_->AddPolygon(pending_[0], pending_[1], pending_[2], pending_[3], c, depthTest_);
    else
        return;
    numPending_ = 0;
}

} // namespace Kelo
