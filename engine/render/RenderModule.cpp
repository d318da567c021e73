/*
 * Makes the renderer's component and resource types known to a context and creates the Renderer on
 * demand. The two entry points share nothing but the context they are given.
 */
#include "render/RenderModule.h"

#include "core/Context.h"
#include "render/BillboardSet.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/DecalSet.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/Skybox.h"
#include "render/StaticModel.h"
#include "render/StaticModelGroup.h"
#include "render/Technique.h"
#include "render/Terrain.h"
#include "render/Zone.h"

namespace Kelo::RenderModule
{

void RegisterTypes(Context* context)
{
    Octree::RegisterObject(context);
    Camera::RegisterObject(context);
    Zone::RegisterObject(context);
    Light::RegisterObject(context);
    StaticModel::RegisterObject(context);
    Skybox::RegisterObject(context);
    StaticModelGroup::RegisterObject(context);
    BillboardSet::RegisterObject(context);
    DecalSet::RegisterObject(context);
    Terrain::RegisterObject(context);
    DebugRenderer::RegisterObject(context);
    Model::RegisterObject(context);
    Material::RegisterObject(context);
    Technique::RegisterObject(context);
}

Renderer* Setup(Context* context)
{
    auto* renderer = context->GetSubsystem<Renderer>();
    if (!renderer)
    {
        // Created only when the context has no renderer yet, so a repeated call returns the first
        // one with its viewports and settings intact, and callers need not check for themselves.
        renderer = new Renderer(context);
        context->RegisterSubsystem(renderer);
    }
    return renderer;
}

} // namespace Kelo::RenderModule
