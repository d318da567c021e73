/*
 * Holds a link from its own node to an end point node, with the radius, flags, area and direction
 * that go with it. The end point is kept twice, as a weak pointer and as an id: loading sets the
 * id, ApplyAttributes resolves it in the scene, and GetEndPoint looks the id up while the pointer
 * is empty. The setters only store values and notify no mesh.
 */
#include "navigation/OffMeshConnection.h"

#include "core/Context.h"
#include "navigation/NavigationDefs.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Serializable.h"

#include <algorithm>

namespace Kelo
{

OffMeshConnection::OffMeshConnection(Context* context) : Component(context)
{
}

OffMeshConnection::~OffMeshConnection() = default;

void OffMeshConnection::RegisterObject(Context* context)
{
    context->RegisterFactory<OffMeshConnection>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Endpoint NodeID", VAR_UINT, GetEndPointIDAttr, SetEndPointIDAttr, 0u,
                            AM_DEFAULT | AM_NODEID);
    KELO_ACCESSOR_ATTRIBUTE("Radius", VAR_FLOAT, GetRadius, SetRadius, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bidirectional", VAR_BOOL, IsBidirectional, SetBidirectional, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Flags Mask", VAR_UINT, GetMask, SetMask, 1u, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Area Type", VAR_UINT, GetAreaID, SetAreaID, 1u, AM_DEFAULT);
}

void OffMeshConnection::ApplyAttributes()
{
    // The end point may be loaded after this component: resolve the id once everything exists.
    if (Scene* scene = GetScene(); scene && endPointID_)
        endPoint_ = scene->GetNode(endPointID_);
}

void OffMeshConnection::SetEndPoint(Node* node)
{
    // Pointer and id change together, so that GetEndPoint can not fall back to the id of an
    // earlier node; id 0 stands for no end point.
    endPoint_ = node;
    endPointID_ = node ? node->GetID() : 0;
}

Node* OffMeshConnection::GetEndPoint() const
{
    if (Node* node = endPoint_.Get())
        return node;
    Scene* scene = GetScene();
    return scene && endPointID_ ? scene->GetNode(endPointID_) : nullptr;
}

void OffMeshConnection::SetAreaID(unsigned id)
{
    // Ids above MAX_AREA_ID are clamped to it, not refused.
    areaID_ = std::min<unsigned>(id, MAX_AREA_ID);
}

unsigned OffMeshConnection::GetEndPointIDAttr() const
{
    Node* node = endPoint_.Get();
    return node ? node->GetID() : endPointID_;
}

void OffMeshConnection::SetEndPointIDAttr(unsigned id)
{
    endPointID_ = id;
    // A pointer left in place would hide the new id from both getters.
    endPoint_.Reset();
}

void OffMeshConnection::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    Node* end = GetEndPoint();
    if (!debug || !node_ || !end || !IsEnabledEffective())
        return;
    const Vector3 start = node_->GetWorldPosition();
    const Vector3 finish = end->GetWorldPosition();
    debug->AddSphere(Sphere(start, radius_), Color::WHITE, depthTest);
    debug->AddSphere(Sphere(finish, radius_), Color::WHITE, depthTest);
    debug->AddLine(start, finish, bidirectional_ ? Color::WHITE : Color::YELLOW, depthTest);
}

} // namespace Kelo
