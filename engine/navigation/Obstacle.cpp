/*
 * Keeps a cylinder registered with the DynamicNavigationMesh of its scene. Entering a scene or
 * being enabled leads to Join; leaving the scene, being disabled or being destroyed leads to
 * Leave; node movement and new sizes go through Refresh. The weak mesh_ pointer decides whether
 * there is a mesh to tell, so the mesh may be destroyed first.
 */
#include "navigation/Obstacle.h"

#include "core/Context.h"
#include "navigation/DynamicNavigationMesh.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Serializable.h"

namespace Kelo
{

Obstacle::Obstacle(Context* context) : Component(context)
{
}

Obstacle::~Obstacle()
{
    Leave();
}

void Obstacle::RegisterObject(Context* context)
{
    context->RegisterFactory<Obstacle>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Radius", VAR_FLOAT, GetRadius, SetRadius, 5.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Height", VAR_FLOAT, GetHeight, SetHeight, 5.0f, AM_DEFAULT);
}

void Obstacle::OnNodeSet(Node* node)
{
    // OnMarkedDirty depends on this registration: without it a moved node would not reach Refresh.
    if (node)
        node->AddListener(this);
}

void Obstacle::OnSceneSet(Scene* scene)
{
    if (scene)
        Join(scene);
    else
        Leave();
}

void Obstacle::OnMarkedDirty(Node*)
{
    Refresh();
}

void Obstacle::OnSetEnabled()
{
    if (IsEnabledEffective())
        Join(GetScene());
    else
        Leave();
}

void Obstacle::SetRadius(float radius)
{
    // Zero, negative and NaN values fail this test and leave the old radius in place.
    if (radius > 0.0f)
    {
        radius_ = radius;
        Refresh();
    }
}

void Obstacle::SetHeight(float height)
{
    if (height > 0.0f)
    {
        height_ = height;
        Refresh();
    }
}

void Obstacle::Join(Scene* scene)
{
    if (!scene || !IsEnabledEffective())
        return;
    if (auto* mesh = scene->GetComponent<DynamicNavigationMesh>())
        mesh->AddObstacle(this);
}

void Obstacle::Leave()
{
    // The mesh is told while obstacleID_ is still set. Clearing both members afterwards makes a
    // second Leave do nothing.
    if (DynamicNavigationMesh* mesh = mesh_.Get())
        mesh->RemoveObstacle(this);
    mesh_.Reset();
    obstacleID_ = 0;
}

void Obstacle::Refresh()
{
    if (DynamicNavigationMesh* mesh = mesh_.Get())
        mesh->ObstacleChanged(this);
}

void Obstacle::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug || !node_ || !IsEnabledEffective())
        return;
    const Vector3 base = node_->GetWorldPosition();
    const Color color(0.0f, 1.0f, 1.0f);
    debug->AddCircle(base, Vector3::UP, radius_, color, 32, depthTest);
    debug->AddCircle(base + Vector3(0.0f, height_, 0.0f), Vector3::UP, radius_, color, 32, depthTest);
}

void Obstacle::DrawDebugGeometry(bool depthTest)
{
    if (Scene* scene = GetScene())
        DrawDebugGeometry(scene->GetComponent<DebugRenderer>(), depthTest);
}

} // namespace Kelo
