#pragma once

#include "math/Color.h"
#include "math/Vector3.h"

namespace Kelo
{

class Node;

/// Where debug lines go for one frame, in world space. The renderer's DebugRenderer implements it;
/// modules below the renderer (physics) draw their debug geometry through this alone.
class DebugDraw
{
public:
    virtual ~DebugDraw() = default;

    virtual void AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest) = 0;
};

/// The first component of the node that takes debug lines (the scene's DebugRenderer), or null.
DebugDraw* FindDebugDraw(const Node* node);

} // namespace Kelo
