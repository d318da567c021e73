/*
 * Finds a node's line target with a cross-cast, since DebugDraw is not itself a Component; a null
 * node gives null.
 */
#include "scene/DebugDraw.h"

#include "scene/Component.h"
#include "scene/Node.h"

namespace Kelo
{

DebugDraw* FindDebugDraw(const Node* node)
{
    if (!node)
        return nullptr;
    for (const SharedPtr<Component>& component : node->GetComponents())
    {
        if (auto* debug = dynamic_cast<DebugDraw*>(component.Get()))
            return debug;
    }
    return nullptr;
}

} // namespace Kelo
