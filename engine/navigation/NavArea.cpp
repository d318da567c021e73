/*
 * Holds a box and an area id as scene data: both are registered as attributes, the id is clamped
 * on its way in, and the box can be read in world space or drawn in green for debugging.
 */
#include "navigation/NavArea.h"

#include "core/Context.h"
#include "navigation/NavigationDefs.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Serializable.h"

#include <algorithm>

namespace Kelo
{

NavArea::NavArea(Context* context) : Component(context)
{
}

NavArea::~NavArea() = default;

void NavArea::RegisterObject(Context* context)
{
    context->RegisterFactory<NavArea>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Min", VAR_VECTOR3, GetBoundsMinAttr, SetBoundsMinAttr,
                            Vector3(-10.0f, -10.0f, -10.0f), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Max", VAR_VECTOR3, GetBoundsMaxAttr, SetBoundsMaxAttr,
                            Vector3(10.0f, 10.0f, 10.0f), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Area ID", VAR_UINT, GetAreaID, SetAreaID, 1u, AM_DEFAULT);
}

void NavArea::SetAreaID(unsigned id)
{
    // The template argument is spelled out because the two operands differ in type. An id of 200
    // is stored as 62.
    areaID_ = std::min<unsigned>(id, MAX_AREA_ID);
}

BoundingBox NavArea::GetWorldBoundingBox() const
{
    // Without a node there is no transform to apply, so the local box comes back unchanged.
    return node_ ? boundingBox_.Transformed(node_->GetWorldTransform()) : boundingBox_;
}

void NavArea::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug && node_ && IsEnabledEffective())
        debug->AddBoundingBox(boundingBox_, node_->GetWorldTransform(), Color(0.0f, 1.0f, 0.0f), depthTest);
}

} // namespace Kelo
