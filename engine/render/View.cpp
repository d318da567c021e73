#include "render/View.h"

#include "graphics/Geometry.h"
#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "graphics/ShaderProgram.h"
#include "graphics/ShaderVariation.h"
#include "graphics/Texture.h"
#include "graphics/Texture2D.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/OcclusionBuffer.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/RendererEvents.h"
#include "render/Technique.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{
const StringHash PSP_LIGHTCOLOR("LightColor");
const StringHash PSP_LIGHTPOS("LightPos");
const StringHash PSP_LIGHTDIR("LightDir");
const StringHash PSP_SPOTPARAMS("SpotParams");
const StringHash VSP_DEPTHPLANE("DepthPlane");
const StringHash PSP_LIGHTMATRICES[4] = {StringHash("LightMatrix0"), StringHash("LightMatrix1"),
                                         StringHash("LightMatrix2"), StringHash("LightMatrix3")};
const StringHash PSP_SHADOWSPLITS("ShadowSplits");
const StringHash PSP_SHADOWPARAMS("ShadowParams");
const StringHash PSP_SHADOWMAPINVSIZE("ShadowMapInvSize");
const StringHash PSP_SHADOWTEXELSIZES("ShadowTexelSizes");

/// Maps a split's clip space into its tile of the shadow map: x, y and depth to 0..1.
Matrix4 ShadowTileAdjust(const IntRect& tile, int mapWidth, int mapHeight)
{
    const float w = (float)mapWidth;
    const float h = (float)mapHeight;
    Matrix4 m = Matrix4::IDENTITY;
    m.m00_ = 0.5f * (float)tile.Width() / w;
    m.m03_ = (0.5f * (float)tile.Width() + (float)tile.left_) / w;
    m.m11_ = 0.5f * (float)tile.Height() / h;
    m.m13_ = (0.5f * (float)tile.Height() + (float)tile.top_) / h;
    m.m22_ = 0.5f;
    m.m23_ = 0.5f;
    return m;
}

/// Whether a caster's shadow, its box swept along the light's direction, can fall into a split:
/// not when one plane has the box wholly outside and the sweep only takes it farther out.
bool ShadowReachesSplit(const Frustum& split, const BoundingBox& box, const Vector3& lightDirection)
{
    const Vector3 center = box.Center();
    const Vector3 edge = center - box.min_;
    for (const Plane& plane : split.planes_)
    {
        if (plane.Distance(center) < -plane.normal_.AbsDotProduct(edge) &&
            plane.normal_.DotProduct(lightDirection) <= 0.0f)
            return false;
    }
    return true;
}

bool HasDefine(const std::string& defines, const char* name)
{
    const size_t len = std::strlen(name);
    size_t pos = 0;
    while ((pos = defines.find(name, pos)) != std::string::npos)
    {
        const bool startOk = pos == 0 || defines[pos - 1] == ' ';
        const bool endOk = pos + len == defines.size() || defines[pos + len] == ' ' || defines[pos + len] == '=';
        if (startOk && endOk)
            return true;
        pos += len;
    }
    return false;
}

const char* LightTypeDefine(LightType type)
{
    switch (type)
    {
    case LIGHT_DIRECTIONAL:
        return "DIRLIGHT";
    case LIGHT_SPOT:
        return "SPOTLIGHT";
    case LIGHT_POINT:
        return "POINTLIGHT";
    }
    return "";
}

} // namespace

void SetVariantShaderParameter(Graphics* graphics, StringHash name, const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_BOOL:
        graphics->SetShaderParameter(name, value.GetBool());
        break;
    case VAR_INT:
        graphics->SetShaderParameter(name, value.GetInt());
        break;
    case VAR_FLOAT:
    case VAR_DOUBLE:
        graphics->SetShaderParameter(name, value.GetFloat());
        break;
    case VAR_VECTOR2:
        graphics->SetShaderParameter(name, value.GetVector2());
        break;
    case VAR_VECTOR3:
        graphics->SetShaderParameter(name, value.GetVector3());
        break;
    case VAR_VECTOR4:
        graphics->SetShaderParameter(name, value.GetVector4());
        break;
    case VAR_COLOR:
        graphics->SetShaderParameter(name, value.GetColor());
        break;
    case VAR_MATRIX3:
        graphics->SetShaderParameter(name, value.GetMatrix3());
        break;
    case VAR_MATRIX3X4:
        graphics->SetShaderParameter(name, value.GetMatrix3x4());
        break;
    case VAR_MATRIX4:
        graphics->SetShaderParameter(name, value.GetMatrix4());
        break;
    default:
        break;
    }
}
View::View(Context* context) : Object(context)
{
    graphics_ = GetSubsystem<Graphics>();
    renderer_ = GetSubsystem<Renderer>();
}

View::~View() = default;

bool View::Define(RenderSurface* renderTarget, Viewport* viewport)
{
    if (!graphics_)
        graphics_ = GetSubsystem<Graphics>();
    if (!renderer_)
        renderer_ = GetSubsystem<Renderer>();
    viewport_ = viewport;
    renderTarget_ = renderTarget;
    scene_ = viewport ? viewport->GetScene() : nullptr;
    camera_ = viewport ? viewport->GetCamera() : nullptr;
    if (!graphics_ || !renderer_ || !scene_ || !camera_ || !camera_->IsEnabledEffective())
        return false;
    octree_ = scene_->GetComponent<Octree>();
    if (!octree_)
        return false;
    renderPath_ = viewport->GetRenderPath();
    if (!renderPath_)
        return false;

    if (renderTarget)
        rtSize_ = IntVector2(renderTarget->GetWidth(), renderTarget->GetHeight());
    else
        rtSize_ = graphics_->GetSize();
    viewRect_ = viewport->GetEffectiveRect(rtSize_);
    if (viewRect_.Empty())
        return false;
    drawTarget_ = renderTarget_;
    drawRect_ = viewRect_;
    // Last frame's buffers may have been let go by the renderer since.
    pathTargets_.clear();
    sceneBuffers_[0] = sceneBuffers_[1] = nullptr;
    sceneDepth_ = nullptr;
    useSceneBuffer_ = false;
    if (camera_->GetAutoAspectRatio())
        camera_->SetAspectRatioInternal((float)viewRect_.Width() / (float)viewRect_.Height());
    cullCamera_ = viewport->GetCullCamera() ? viewport->GetCullCamera() : camera_;

    // Queues for the scene passes the path draws; one queue per pass name.
    scenePasses_.clear();
    hasForwardLights_ = false;
    for (const RenderPathCommand& command : renderPath_->commands_)
    {
        if (!command.enabled_)
            continue;
        if (command.type_ == CMD_SCENEPASS)
        {
            bool known = false;
            for (const ScenePassInfo& info : scenePasses_)
                known = known || info.passIndex_ == command.passIndex_;
            if (known)
                continue;
            ScenePassInfo info;
            info.passIndex_ = command.passIndex_;
            info.sortMode_ = command.sortMode_;
            info.allowInstancing_ = command.sortMode_ != SORT_BACKTOFRONT;
            info.markToStencil_ = command.markToStencil_;
            info.vertexLights_ = command.vertexLights_;
            info.queue_ = &batchQueues_[command.passIndex_];
            scenePasses_.push_back(info);
        }
        else if (command.type_ == CMD_FORWARDLIGHTS)
        {
            hasForwardLights_ = true;
            lightPassIndex_ = command.passIndex_;
        }
    }

    materialQuality_ = renderer_->GetMaterialQuality();
    if (camera_->GetViewOverrideFlags() & VO_LOW_MATERIAL_QUALITY)
        materialQuality_ = QUALITY_LOW;
    specular_ = renderer_->GetSpecularLighting();
    viewport->SetView(this);
    frame_.camera_ = camera_;
    frame_.viewSize_ = viewRect_.Size();
    return true;
}

const BatchQueue* View::GetBatchQueue(unsigned passIndex) const
{
    auto it = batchQueues_.find(passIndex);
    return it != batchQueues_.end() ? &it->second : nullptr;
}

VertexBuffer* View::GetInstancingBuffer() const
{
    return renderer_ ? renderer_->GetInstancingBuffer() : nullptr;
}

void View::Update(const FrameInfo& frame)
{
    frame_.frameNumber_ = frame.frameNumber_;
    frame_.timeStep_ = frame.timeStep_;
    frame_.camera_ = camera_;
    frame_.viewSize_ = viewRect_.Size();

    const unsigned maxSorted = renderer_->GetMaxSortedInstances();
    for (auto& [index, queue] : batchQueues_)
        queue.Clear(maxSorted);
    for (LightBatchQueue& lq : lightQueues_)
    {
        lq.litBaseBatches_.Clear(maxSorted);
        lq.litBatches_.Clear(maxSorted);
        lq.shadowSplits_.clear();
    }

    octree_->Update(frame_);
    GetDrawables();
    AssignZones();
    ProcessLights();
    GetBaseBatches();

    for (const ScenePassInfo& info : scenePasses_)
    {
        if (info.sortMode_ == SORT_BACKTOFRONT)
            info.queue_->SortBackToFront();
        else
            info.queue_->SortFrontToBack();
    }
    for (LightBatchQueue& lq : lightQueues_)
    {
        lq.litBaseBatches_.SortFrontToBack();
        lq.litBatches_.SortFrontToBack();
        for (ShadowBatchQueue& split : lq.shadowSplits_)
            split.shadowBatches_.SortFrontToBack();
    }
}

void View::GetDrawables()
{
    FrustumOctreeQuery query(tempDrawables_, cullCamera_->GetFrustum(),
                             DRAWABLE_GEOMETRY | DRAWABLE_LIGHT | DRAWABLE_ZONE, cullCamera_->GetViewMask());
    octree_->GetDrawables(query);

    geometries_.clear();
    lights_.clear();
    zones_.clear();
    const Vector3 cameraPos = camera_->GetNode() ? camera_->GetNode()->GetWorldPosition() : Vector3::ZERO;
    for (Drawable* drawable : tempDrawables_)
    {
        const unsigned char flags = drawable->GetDrawableFlags();
        if (flags & DRAWABLE_ZONE)
            zones_.push_back(static_cast<Zone*>(drawable));
        else if (flags & DRAWABLE_LIGHT)
        {
            auto* light = static_cast<Light*>(drawable);
            const Color color = light->GetEffectiveColor();
            if (color.r_ <= 0.0f && color.g_ <= 0.0f && color.b_ <= 0.0f)
                continue;
            if (light->GetDrawDistance() > 0.0f && light->GetLightType() != LIGHT_DIRECTIONAL && light->GetNode() &&
                (light->GetNode()->GetWorldPosition() - cameraPos).Length() >
                    light->GetDrawDistance() + light->GetRange())
                continue;
            drawable->MarkInView(frame_.frameNumber_, this);
            lights_.push_back(light);
        }
        else
        {
            drawable->UpdateBatches(frame_);
            if (drawable->GetDrawDistance() > 0.0f && drawable->GetDistance() > drawable->GetDrawDistance())
                continue;
            geometries_.push_back(drawable);
        }
    }
    // Only what survives occlusion counts as seen: lights, shadows and render textures ask.
    CullOccluded();
    for (Drawable* drawable : geometries_)
    {
        drawable->MarkInView(frame_.frameNumber_, this);
        drawable->ClearLights();
    }
    std::stable_sort(zones_.begin(), zones_.end(),
                     [](const Zone* a, const Zone* b) { return a->GetPriority() > b->GetPriority(); });
    // Directional lights first, so that they take the lit base pass of most objects.
    std::stable_sort(lights_.begin(), lights_.end(),
                     [](const Light* a, const Light* b)
                     {
                         const bool ad = a->GetLightType() == LIGHT_DIRECTIONAL;
                         const bool bd = b->GetLightType() == LIGHT_DIRECTIONAL;
                         return ad && !bd;
                     });
}

void View::CullOccluded()
{
    numOccluders_ = 0;
    numOccluderTriangles_ = 0;
    numOccluded_ = 0;
    const int maxTriangles = renderer_->GetMaxOccluderTriangles();
    if (maxTriangles <= 0 || (camera_->GetViewOverrideFlags() & VO_DISABLE_OCCLUSION))
        return;

    // Occluders large enough on screen to hide something, nearest first.
    occluders_.clear();
    const float halfViewSize = camera_->IsOrthographic() ? camera_->GetOrthoSize() * 0.5f / camera_->GetZoom()
                                                         : Tan(camera_->GetFov() * 0.5f) / camera_->GetZoom();
    const float threshold = renderer_->GetOccluderSizeThreshold();
    for (Drawable* drawable : geometries_)
    {
        if (!drawable->IsOccluder() || !drawable->GetNumOccluderTriangles())
            continue;
        const float size = drawable->GetWorldBoundingBox().Size().Length();
        const float distance = camera_->IsOrthographic() ? 1.0f : Max(drawable->GetDistance(), camera_->GetNearClip());
        if (size / (2.0f * halfViewSize * distance) >= threshold)
            occluders_.push_back(drawable);
    }
    if (occluders_.empty())
        return;
    std::sort(occluders_.begin(), occluders_.end(),
              [](const Drawable* a, const Drawable* b) { return a->GetDistance() < b->GetDistance(); });

    if (!occlusionBuffer_)
        occlusionBuffer_ = new OcclusionBuffer();
    const int width = renderer_->GetOcclusionBufferSize();
    const int height =
        Max((int)((float)width * (float)viewRect_.Height() / (float)Max(viewRect_.Width(), 1) + 0.5f), 1);
    occlusionBuffer_->SetSize(width, height);
    occlusionBuffer_->SetMaxTriangles((unsigned)maxTriangles);
    // A mirrored projection turns the winding of every triangle around.
    occlusionBuffer_->SetView(camera_->GetProjection() * camera_->GetView(),
                              camera_->GetFlipVertical() != camera_->GetReverseCulling());
    occlusionBuffer_->Clear();
    for (Drawable* occluder : occluders_)
    {
        ++numOccluders_;
        if (!occluder->DrawOcclusion(occlusionBuffer_))
            break;
    }
    occlusionBuffer_->BuildDepthHierarchy();
    numOccluderTriangles_ = occlusionBuffer_->GetNumTriangles();

    auto hidden = [this](Drawable* drawable)
    { return drawable->IsOccludee() && !occlusionBuffer_->IsVisible(drawable->GetWorldBoundingBox()); };
    const size_t before = geometries_.size();
    geometries_.erase(std::remove_if(geometries_.begin(), geometries_.end(), hidden), geometries_.end());
    numOccluded_ = (unsigned)(before - geometries_.size());
}

void View::AssignZones()
{
    const Vector3 cameraPos = camera_->GetNode() ? camera_->GetNode()->GetWorldPosition() : Vector3::ZERO;
    cameraZone_ = nullptr;
    for (Zone* zone : zones_)
    {
        if (zone->IsInside(cameraPos))
        {
            cameraZone_ = zone;
            break;
        }
    }
    if (!cameraZone_)
        cameraZone_ = renderer_->GetDefaultZone();

    for (Drawable* drawable : geometries_)
    {
        Zone* best = nullptr;
        if (!zones_.empty())
        {
            const Vector3 center = drawable->GetWorldBoundingBox().Center();
            for (Zone* zone : zones_)
            {
                if ((zone->GetZoneMask() & drawable->GetZoneMask()) && zone->IsInside(center))
                {
                    best = zone;
                    break;
                }
            }
        }
        drawable->SetZone(best ? best : cameraZone_);
    }
}

void View::ProcessLights()
{
    if (lightQueues_.size() < lights_.size())
        lightQueues_.resize(lights_.size());
    const unsigned maxSorted = renderer_->GetMaxSortedInstances();
    unsigned used = 0;
    if (hasForwardLights_)
    {
        for (Light* light : lights_)
        {
            LightBatchQueue& lq = lightQueues_[used];
            lq.light_ = light;
            lq.shadowMap_ = nullptr;
            lq.litBaseBatches_.Clear(maxSorted);
            lq.litBatches_.Clear(maxSorted);
            lq.shadowSplits_.clear();
            if (!SetupShadows(lq))
            {
                lq.shadowMap_ = nullptr;
                lq.shadowSplits_.clear();
            }

            tempDrawables_.clear();
            if (light->GetLightType() == LIGHT_DIRECTIONAL)
                tempDrawables_ = geometries_;
            else
            {
                std::vector<Drawable*> found;
                if (light->GetLightType() == LIGHT_POINT)
                {
                    SphereOctreeQuery query(found, Sphere(light->GetNode()->GetWorldPosition(), light->GetRange()),
                                            DRAWABLE_GEOMETRY, cullCamera_->GetViewMask());
                    octree_->GetDrawables(query);
                }
                else
                {
                    FrustumOctreeQuery query(found, light->GetFrustum(), DRAWABLE_GEOMETRY, cullCamera_->GetViewMask());
                    octree_->GetDrawables(query);
                }
                for (Drawable* drawable : found)
                {
                    if (drawable->IsInView(frame_.frameNumber_, this))
                        tempDrawables_.push_back(drawable);
                }
            }

            for (Drawable* drawable : tempDrawables_)
            {
                if (!(drawable->GetLightMask() & light->GetLightMask()))
                    continue;
                if (drawable->GetMaxLights() && drawable->GetLights().size() >= drawable->GetMaxLights())
                    continue;
                drawable->AddLight(light);
                GetLitBatches(drawable, lq);
            }
            // A light that lights nothing frees its slot for the next one.
            if (!lq.litBaseBatches_.IsEmpty() || !lq.litBatches_.IsEmpty())
                ++used;
        }
    }
    // Only the used queues are drawn; shrinking keeps the others' addresses.
    lightQueues_.resize(used);
}

void View::GetLitBatches(Drawable* drawable, LightBatchQueue& lightQueue)
{
    auto alphaIt = batchQueues_.find(Technique::alphaPassIndex);
    BatchQueue* alphaQueue = alphaIt != batchQueues_.end() ? &alphaIt->second : nullptr;
    const std::vector<SourceBatch>& batches = drawable->GetBatches();
    for (unsigned i = 0; i < batches.size(); ++i)
    {
        const SourceBatch& src = batches[i];
        if (!src.geometry_ || !src.numWorldTransforms_ || src.geometry_->IsEmpty())
            continue;
        Material* material = src.material_ ? src.material_.Get() : renderer_->GetDefaultMaterial();
        Technique* technique = GetTechnique(drawable, material);
        if (!technique)
            continue;
        Pass* pass = nullptr;
        bool isBase = false;
        bool isLitAlpha = false;
        if (!drawable->HasBasePass(i))
        {
            pass = technique->GetPass(Technique::litBasePassIndex);
            isBase = pass != nullptr;
        }
        if (!pass)
            pass = technique->GetPass(lightPassIndex_);
        if (!pass)
        {
            pass = technique->GetPass(Technique::litAlphaPassIndex);
            isLitAlpha = pass != nullptr;
        }
        if (!pass || (isLitAlpha && !alphaQueue))
            continue;

        Batch batch(src);
        batch.material_ = material;
        batch.zone_ = drawable->GetZone();
        batch.lightQueue_ = &lightQueue;
        batch.pass_ = pass;
        batch.isBase_ = isBase;
        batch.renderOrder_ = material->GetRenderOrder();
        if (isBase)
            drawable->SetBasePass(i);
        if (isLitAlpha)
        {
            SetBatchShaders(batch);
            alphaQueue->batches_.push_back(batch);
        }
        else if (isBase)
            AddBatchToQueue(lightQueue.litBaseBatches_, batch, true);
        else
            AddBatchToQueue(lightQueue.litBatches_, batch, true);
    }
}

void View::GetBaseBatches()
{
    for (Drawable* drawable : geometries_)
    {
        const std::vector<SourceBatch>& batches = drawable->GetBatches();
        for (unsigned i = 0; i < batches.size(); ++i)
        {
            const SourceBatch& src = batches[i];
            if (!src.geometry_ || !src.numWorldTransforms_ || src.geometry_->IsEmpty())
                continue;
            Material* material = src.material_ ? src.material_.Get() : renderer_->GetDefaultMaterial();
            Technique* technique = GetTechnique(drawable, material);
            if (!technique)
                continue;
            for (const ScenePassInfo& info : scenePasses_)
            {
                Pass* pass = technique->GetPass(info.passIndex_);
                if (!pass)
                    continue;
                // Already drawn with its first light.
                if (info.passIndex_ == Technique::basePassIndex && drawable->HasBasePass(i))
                    continue;
                Batch batch(src);
                batch.material_ = material;
                batch.zone_ = drawable->GetZone();
                batch.pass_ = pass;
                batch.isBase_ = true;
                batch.renderOrder_ = material->GetRenderOrder();
                AddBatchToQueue(*info.queue_, batch, info.allowInstancing_);
            }
        }
    }
}

Technique* View::GetTechnique(Drawable* drawable, Material* material) const
{
    return material ? material->FindTechnique(materialQuality_, drawable->GetLodDistance()) : nullptr;
}

void View::AddBatchToQueue(BatchQueue& queue, Batch& batch, bool allowInstancing)
{
    const bool canInstance = allowInstancing && renderer_->GetDynamicInstancing() &&
                             batch.geometryType_ == GEOM_STATIC && batch.geometry_->GetIndexBuffer() &&
                             batch.geometry_->GetIndexCount();
    if (!canInstance)
    {
        SetBatchShaders(batch);
        queue.batches_.push_back(batch);
        return;
    }
    const BatchGroupKey key(batch);
    auto [it, inserted] = queue.batchGroups_.try_emplace(key);
    BatchGroup& group = it->second;
    if (inserted)
    {
        group = BatchGroup(batch);
        group.geometryType_ = GEOM_STATIC;
        SetBatchShaders(group);
    }
    const size_t oldSize = group.instances_.size();
    group.AddTransforms(batch);
    const size_t minInstances = renderer_->GetMinInstances();
    // Enough copies: switch the group to the instancing shaders.
    if (oldSize < minInstances && group.instances_.size() >= minInstances)
    {
        group.geometryType_ = GEOM_INSTANCED;
        SetBatchShaders(group);
    }
}

void View::SetBatchShaders(Batch& batch)
{
    Pass* pass = batch.pass_;
    Material* material = batch.material_;
    Light* light = batch.lightQueue_ ? batch.lightQueue_->light_ : nullptr;
    const bool perPixel = light && pass->GetLightingMode() == LIGHTING_PERPIXEL;

    unsigned geometryKey = 0;
    const char* geometryDefine = "";
    switch (batch.geometryType_)
    {
    case GEOM_SKINNED:
        geometryKey = 1;
        geometryDefine = " SKINNED";
        break;
    case GEOM_INSTANCED:
        geometryKey = 2;
        geometryDefine = " INSTANCED";
        break;
    case GEOM_BILLBOARD:
        geometryKey = 3;
        geometryDefine = " BILLBOARD";
        break;
    default:
        break;
    }
    // Shadowed lights pick a variation by filter level: 0 none, 1 hard, 2 PCF, 3 wider PCF.
    const unsigned shadowKey =
        (perPixel && batch.lightQueue_->shadowMap_) ? 1u + (unsigned)renderer_->GetShadowFilterLevel() : 0u;
    unsigned key = geometryKey | ((perPixel ? 1u + (unsigned)light->GetLightType() : 0u) << 3) |
                   ((perPixel && specular_) ? 1u << 5 : 0u) | (shadowKey << 6);
    const std::string& matVS = material->GetVertexShaderDefines();
    const std::string& matPS = material->GetPixelShaderDefines();
    if (!matVS.empty() || !matPS.empty())
        key ^= StringHash(matVS + "|" + matPS).Value() << 8;

    Pass::ShaderPair& pair = pass->GetShaders(key);
    if (!pair.resolved_)
    {
        std::string vsDefines = pass->GetVertexShaderDefines() + " " + matVS + geometryDefine;
        std::string psDefines = pass->GetPixelShaderDefines() + " " + matPS;
        if (perPixel)
        {
            const std::string lightDefine = std::string(" PERPIXEL ") + LightTypeDefine(light->GetLightType());
            vsDefines += lightDefine;
            psDefines += lightDefine;
            if (specular_)
                psDefines += " SPECULAR";
            if (shadowKey)
                psDefines += " SHADOW SHADOWFILTER=" + std::to_string(shadowKey - 1);
        }
        pair.vs_ = graphics_->GetShader(VS, pass->GetVertexShader(), vsDefines);
        pair.ps_ = graphics_->GetShader(PS, pass->GetPixelShader(), psDefines);
        pair.resolved_ = true;
    }
    batch.vertexShader_ = pair.vs_;
    batch.pixelShader_ = pair.ps_;
}

void View::PrepareInstancingBuffer()
{
    if (!renderer_->GetDynamicInstancing())
        return;
    unsigned total = 0;
    for (const ScenePassInfo& info : scenePasses_)
        total += info.queue_->GetNumInstances();
    for (const LightBatchQueue& lq : lightQueues_)
    {
        total += lq.litBaseBatches_.GetNumInstances() + lq.litBatches_.GetNumInstances();
        for (const ShadowBatchQueue& split : lq.shadowSplits_)
            total += split.shadowBatches_.GetNumInstances();
    }
    if (!total)
        return;
    VertexBuffer* buffer = renderer_->ResizeInstancingBuffer(total);
    if (!buffer)
        return;
    auto* dest = static_cast<float*>(buffer->Lock(0, total, true));
    if (!dest)
        return;
    unsigned freeIndex = 0;
    for (const ScenePassInfo& info : scenePasses_)
        info.queue_->SetInstancingData(dest, freeIndex);
    for (LightBatchQueue& lq : lightQueues_)
    {
        lq.litBaseBatches_.SetInstancingData(dest, freeIndex);
        lq.litBatches_.SetInstancingData(dest, freeIndex);
        for (ShadowBatchQueue& split : lq.shadowSplits_)
            split.shadowBatches_.SetInstancingData(dest, freeIndex);
    }
    buffer->Unlock();
}

void View::SetGraphicsTarget()
{
    if (drawTarget_)
    {
        graphics_->SetRenderTarget(0, drawTarget_);
        for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
            graphics_->ResetRenderTarget(i);
        graphics_->SetDepthStencil(useSceneBuffer_ && drawTarget_ != renderTarget_
                                       ? sceneDepth_
                                       : renderer_->GetDepthStencil(drawTarget_->GetWidth(), drawTarget_->GetHeight()));
    }
    else
        graphics_->ResetRenderTargets();
    graphics_->SetViewport(drawRect_);
    if (camera_->GetUseClipping())
        graphics_->SetClipPlane(true, camera_->GetClipPlane(), camera_->GetView(), camera_->GetProjection());
    else
        graphics_->SetClipPlane(false);
}

void View::ResetParameterCache()
{
    lastCamera_ = nullptr;
    lastZone_ = nullptr;
    lastLightQueue_ = nullptr;
    lastMaterial_ = nullptr;
    lastMaterialVersion_ = 0;
}

void View::Render()
{
    if (!graphics_ || !renderer_ || !renderPath_)
        return;
    ResetParameterCache();
    lastProgram_ = nullptr;
    lastTextureMaterial_ = nullptr;
    lastRampTexture_ = nullptr;
    numBatches_ = 0;
    numPrimitives_ = 0;
    numSkippedBatches_ = 0;
    numShadowMaps_ = 0;
    numQuads_ = 0;
    const unsigned drawCallsBefore = graphics_->GetNumBatches();

    // Several viewports may share a camera: give it this view's shape again.
    if (camera_->GetAutoAspectRatio())
        camera_->SetAspectRatioInternal((float)viewRect_.Width() / (float)viewRect_.Height());

    // With quads to run the scene goes into a buffer of the view's size, which the chain reads.
    useSceneBuffer_ = NeedsSceneBuffer();
    AllocateRenderTargets();
    if (useSceneBuffer_)
    {
        drawTarget_ = sceneBuffers_[currentSceneBuffer_]->GetRenderSurface();
        drawRect_ = IntRect(0, 0, viewRect_.Width(), viewRect_.Height());
    }
    else
    {
        drawTarget_ = renderTarget_;
        drawRect_ = viewRect_;
    }
    const unsigned directQuad = useSceneBuffer_ ? FindDirectOutputQuad() : renderPath_->GetNumCommands();

    // Texture targets are drawn upside down so that they sample upright.
    const bool flip = drawTarget_ != nullptr && Graphics::GetRenderTargetFlipY();
    const bool oldFlip = camera_->GetFlipVertical();
    camera_->SetFlipVertical(flip);
    SetGraphicsTarget();
    PrepareInstancingBuffer();

    {
        using namespace BeginViewRender;
        VariantMap& data = GetEventDataMap();
        data[P_VIEW] = this;
        data[P_SURFACE] = renderTarget_;
        data[P_SCENE] = scene_;
        data[P_CAMERA] = camera_;
        renderer_->SendEvent(E_BEGINVIEWRENDER, data);
    }

    for (unsigned commandIndex = 0; commandIndex < renderPath_->commands_.size(); ++commandIndex)
    {
        const RenderPathCommand& command = renderPath_->commands_[commandIndex];
        if (!command.enabled_)
            continue;
        switch (command.type_)
        {
        case CMD_CLEAR:
            ClearTarget(command);
            break;
        case CMD_SCENEPASS:
        {
            auto it = batchQueues_.find(command.passIndex_);
            if (it == batchQueues_.end() || it->second.IsEmpty())
                break;
            BindScenePassTextures(command);
            ResetParameterCache();
            lastProgram_ = nullptr;
            lastTextureMaterial_ = nullptr;
            it->second.Draw(this, camera_, true);
            break;
        }
        case CMD_QUAD:
            RenderQuad(command, commandIndex == directQuad);
            ResetParameterCache();
            lastProgram_ = nullptr;
            lastTextureMaterial_ = nullptr;
            lastRampTexture_ = nullptr;
            break;
        case CMD_FORWARDLIGHTS:
            for (const LightBatchQueue& lq : lightQueues_)
            {
                if (lq.shadowMap_)
                {
                    // Drawn just before its light, so that one map can serve every light in turn.
                    RenderShadowMap(lq);
                    SetGraphicsTarget();
                    ResetParameterCache();
                }
                lq.litBaseBatches_.Draw(this, camera_, true);
                lq.litBatches_.Draw(this, camera_, false);
            }
            break;
        case CMD_SENDEVENT:
            if (!command.eventName_.empty())
                renderer_->SendEvent(StringHash(command.eventName_));
            break;
        default:
            // Light volumes belong to deferred paths, which this renderer does not run.
            break;
        }
    }
    // The chain's last picture still sits in a scene buffer: put it into the view's rectangle.
    if (useSceneBuffer_ && directQuad >= renderPath_->GetNumCommands())
        CopyToDestination(sceneBuffers_[currentSceneBuffer_]);
    // Debug geometry and overlays draw straight into the view's own target.
    drawTarget_ = renderTarget_;
    drawRect_ = viewRect_;

    // Leave the device in a plain state for whoever draws next (debug geometry, UI).
    graphics_->SetBlendMode(BLEND_REPLACE);
    graphics_->SetDepthBias(0.0f, 0.0f);
    graphics_->SetFillMode(FILL_SOLID);
    graphics_->SetClipPlane(false);
    camera_->SetFlipVertical(oldFlip);
    numDrawCalls_ = graphics_->GetNumBatches() - drawCallsBefore;

    {
        using namespace EndViewRender;
        VariantMap& data = GetEventDataMap();
        data[P_VIEW] = this;
        data[P_SURFACE] = renderTarget_;
        data[P_SCENE] = scene_;
        data[P_CAMERA] = camera_;
        renderer_->SendEvent(E_ENDVIEWRENDER, data);
    }
}

bool View::PrepareBatch(const Batch& batch, Camera* camera, bool setModelTransform, bool allowDepthWrite)
{
    if (!batch.vertexShader_ || !batch.pixelShader_ || !batch.pass_ || !batch.material_)
        return false;
    // A variation that failed to compile stays failed: skip without asking the device again.
    if (batch.vertexShader_->HasCompileFailed() || batch.pixelShader_->HasCompileFailed())
        return false;
    graphics_->SetShaders(batch.vertexShader_, batch.pixelShader_);
    ShaderProgram* program = graphics_->GetShaderProgram();
    if (!program)
        return false;
    if (program != lastProgram_)
    {
        ResetParameterCache();
        lastProgram_ = program;
    }

    const Pass* pass = batch.pass_;
    const Material* material = batch.material_;
    graphics_->SetBlendMode(pass->GetBlendMode(), pass->GetAlphaToCoverage() || material->GetAlphaToCoverage());
    graphics_->SetDepthTest(pass->GetDepthTestMode());
    graphics_->SetDepthWrite(pass->GetDepthWrite() && allowDepthWrite);
    CullMode cull = pass->GetCullMode() >= 0 ? (CullMode)pass->GetCullMode()
                    : inShadowPass_          ? material->GetShadowCullMode()
                                             : material->GetCullMode();
    if (camera->GetReverseCulling())
        cull = cull == CULL_CCW ? CULL_CW : cull == CULL_CW ? CULL_CCW : CULL_NONE;
    graphics_->SetCullMode(cull);
    graphics_->SetFillMode(camera->GetFillMode() != FILL_SOLID ? camera->GetFillMode() : material->GetFillMode());
    if (inShadowPass_)
        graphics_->SetDepthBias(shadowConstantBias_, shadowSlopeBias_);
    else
        graphics_->SetDepthBias(material->GetDepthConstantBias(), material->GetDepthSlopeScaledBias());

    if (camera != lastCamera_)
    {
        const Matrix3x4& view = camera->GetView();
        const Matrix3x4 world = camera->GetEffectiveWorldTransform();
        const Vector3 cameraPos = world.Translation();
        const Vector3 forward = (world.ToMatrix3() * Vector3::FORWARD).Normalized();
        graphics_->SetShaderParameter(VSP_VIEWPROJ, camera->GetProjection() * view);
        graphics_->SetShaderParameter(VSP_VIEW, view);
        graphics_->SetShaderParameter(VSP_VIEWINV, world);
        graphics_->SetShaderParameter(VSP_CAMERAPOS, cameraPos);
        graphics_->SetShaderParameter(VSP_DEPTHPLANE, Vector4(forward, -forward.Dot(cameraPos)));
        graphics_->SetShaderParameter(PSP_ELAPSEDTIME, scene_ ? scene_->GetElapsedTime() : 0.0f);
        graphics_->SetShaderParameter(PSP_FARCLIP, camera->GetFarClip());
        lastCamera_ = camera;
    }

    if (setModelTransform && batch.worldTransform_)
    {
        if (batch.geometryType_ == GEOM_SKINNED)
            graphics_->SetShaderParameter(VSP_SKINMATRICES, batch.worldTransform_->Data(),
                                          12 * batch.numWorldTransforms_);
        else
            graphics_->SetShaderParameter(VSP_MODEL, *batch.worldTransform_);
    }

    if (batch.zone_ != lastZone_)
    {
        const Zone* zone = batch.zone_ ? batch.zone_ : renderer_->GetDefaultZone();
        graphics_->SetShaderParameter(PSP_AMBIENTCOLOR, zone->GetAmbientColor());
        graphics_->SetShaderParameter(PSP_FOGCOLOR, zone->GetFogColor());
        const float fogStart = zone->GetFogStart();
        const float fogEnd = Max(zone->GetFogEnd(), fogStart + M_EPSILON);
        graphics_->SetShaderParameter(PSP_FOGPARAMS, Vector4(fogStart, fogEnd, 1.0f / (fogEnd - fogStart), 0.0f));
        lastZone_ = batch.zone_;
    }

    if (batch.lightQueue_ != lastLightQueue_)
    {
        if (const Light* light = batch.lightQueue_ ? batch.lightQueue_->light_ : nullptr)
        {
            const Color color = light->GetEffectiveColor();
            graphics_->SetShaderParameter(PSP_LIGHTCOLOR,
                                          Vector4(color.r_, color.g_, color.b_, light->GetSpecularIntensity()));
            const Vector3 position = light->GetNode() ? light->GetNode()->GetWorldPosition() : Vector3::ZERO;
            const float range = Max(light->GetRange(), M_EPSILON);
            graphics_->SetShaderParameter(PSP_LIGHTPOS, Vector4(position, 1.0f / range));
            graphics_->SetShaderParameter(PSP_LIGHTDIR, light->GetDirection());
            const float cosOuter = Cos(light->GetFov() * 0.5f);
            const float cosInner = Cos(light->GetFov() * 0.5f * 0.8f);
            graphics_->SetShaderParameter(PSP_SPOTPARAMS,
                                          Vector4(cosOuter, 1.0f / Max(cosInner - cosOuter, M_EPSILON), 0.0f, 0.0f));
            if (batch.lightQueue_->shadowMap_)
            {
                const LightBatchQueue& lq = *batch.lightQueue_;
                for (unsigned i = 0; i < 4; ++i)
                    graphics_->SetShaderParameter(PSP_LIGHTMATRICES[i], lq.shadowMatrices_[i]);
                graphics_->SetShaderParameter(PSP_SHADOWSPLITS, lq.shadowSplitDepths_);
                graphics_->SetShaderParameter(PSP_SHADOWPARAMS, lq.shadowParams_);
                graphics_->SetShaderParameter(PSP_SHADOWMAPINVSIZE, lq.shadowMapInvSize_);
                graphics_->SetShaderParameter(PSP_SHADOWTEXELSIZES, lq.shadowTexelSizes_);
                graphics_->SetTexture(TU_SHADOWMAP, lq.shadowMap_);
            }
            Texture* ramp = light->GetRampTexture() ? light->GetRampTexture() : renderer_->GetDefaultLightRamp();
            if (ramp != lastRampTexture_)
            {
                graphics_->SetTexture(TU_LIGHTRAMP, ramp);
                lastRampTexture_ = ramp;
            }
        }
        lastLightQueue_ = batch.lightQueue_;
    }

    if (material != lastMaterial_ || material->GetParametersVersion() != lastMaterialVersion_)
    {
        for (const auto& [name, parameter] : material->GetShaderParameters())
            SetVariantShaderParameter(graphics_, name, parameter.value_);
        lastMaterial_ = material;
        lastMaterialVersion_ = material->GetParametersVersion();
    }
    if (material != lastTextureMaterial_)
    {
        for (const auto& [unit, texture] : material->GetTextures())
            graphics_->SetTexture(unit, texture);
        lastTextureMaterial_ = material;
    }
    return true;
}

bool View::SetupShadows(LightBatchQueue& lightQueue)
{
    Light* light = lightQueue.light_;
    if (!renderer_->GetDrawShadows() || !light->GetCastShadows() || !light->GetNode() ||
        (camera_->GetViewOverrideFlags() & VO_DISABLE_SHADOWS))
        return false;
    const LightType type = light->GetLightType();
    // Point-light shadows are not drawn: those lights stay unshadowed.
    if (type == LIGHT_POINT)
        return false;

    const Vector3 cameraPos = camera_->GetNode() ? camera_->GetNode()->GetWorldPosition() : Vector3::ZERO;
    lightQueue.shadowParams_ = Vector4(Clamp(light->GetShadowIntensity(), 0.0f, 1.0f), M_LARGE_VALUE, 0.0f, 0.0f);

    if (frame_.frameNumber_ != shadowUpdateFrame_)
    {
        shadowUpdateFrame_ = frame_.frameNumber_;
        shadowCasters_.clear();
    }

    const int baseSize = Max((int)((float)renderer_->GetShadowMapSize() * light->GetShadowResolution()), 8);
    if (type == LIGHT_SPOT)
    {
        // Fade and cut-off by the light's distance from the view camera.
        const float distance = (light->GetNode()->GetWorldPosition() - cameraPos).Length();
        const float shadowDistance = light->GetShadowDistance();
        const float fadeDistance = light->GetShadowFadeDistance();
        if (shadowDistance > 0.0f && distance >= shadowDistance)
            return false;
        if (shadowDistance > 0.0f && fadeDistance > 0.0f && fadeDistance < shadowDistance && distance > fadeDistance)
            lightQueue.shadowParams_.w_ = (distance - fadeDistance) / (shadowDistance - fadeDistance);
        lightQueue.shadowMap_ = renderer_->GetShadowMap(baseSize, baseSize);
        if (!lightQueue.shadowMap_)
            return false;
        lightQueue.shadowMapInvSize_ = Vector4(1.0f / (float)baseSize, 1.0f / (float)baseSize, 0.0f, 0.0f);
        const float tanHalf = Tan(Clamp(light->GetFov(), 1.0f, 179.0f) * 0.5f);
        lightQueue.shadowTexelSizes_ = Vector4(2.0f * tanHalf / (float)baseSize, 0.0f, 0.0f, 0.0f);
        SetupSpotShadow(lightQueue, IntRect(0, 0, baseSize, baseSize));
        return true;
    }

    // Directional: cascades over the view depth, ending at the first split of 0 or the far clip.
    const CascadeParameters& cascade = light->GetShadowCascade();
    const float nearClip = camera_->GetNearClip();
    float farClip = camera_->GetFarClip();
    if (light->GetShadowDistance() > 0.0f)
        farClip = Min(farClip, light->GetShadowDistance());
    float splitNear[MAX_CASCADE_SPLITS];
    float splitFar[MAX_CASCADE_SPLITS];
    unsigned numSplits = 0;
    float nearSplit = nearClip;
    for (unsigned i = 0; i < MAX_CASCADE_SPLITS; ++i)
    {
        if (cascade.splits_[i] <= nearSplit)
            break;
        const float farSplit = Min(cascade.splits_[i], farClip);
        if (farSplit <= nearSplit)
            break;
        splitNear[numSplits] = nearSplit;
        splitFar[numSplits] = farSplit;
        ++numSplits;
        nearSplit = farSplit;
        if (farSplit >= farClip)
            break;
    }
    if (!numSplits)
        return false;

    const int width = numSplits > 1 ? baseSize * 2 : baseSize;
    const int height = numSplits > 2 ? baseSize * 2 : baseSize;
    lightQueue.shadowMap_ = renderer_->GetShadowMap(width, height);
    if (!lightQueue.shadowMap_)
        return false;
    lightQueue.shadowMapInvSize_ = Vector4(1.0f / (float)width, 1.0f / (float)height, 0.0f, 0.0f);
    lightQueue.shadowTexelSizes_ = Vector4::ZERO;

    const float shadowRange = splitFar[numSplits - 1];
    const float fadeStart = Clamp(cascade.fadeStart_, 0.0f, 1.0f) * shadowRange;
    lightQueue.shadowParams_.y_ = fadeStart;
    lightQueue.shadowParams_.z_ = 1.0f / Max(shadowRange - fadeStart, M_EPSILON);
    float depths[4] = {M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE};
    for (unsigned i = 0; i < numSplits; ++i)
    {
        depths[i] = splitFar[i];
        const IntRect tile((int)(i % 2) * baseSize, (int)(i / 2) * baseSize, (int)(i % 2) * baseSize + baseSize,
                           (int)(i / 2) * baseSize + baseSize);
        SetupDirectionalShadowSplit(lightQueue, i, splitNear[i], splitFar[i], tile);
    }
    lightQueue.shadowSplitDepths_ = Vector4(depths[0], depths[1], depths[2], depths[3]);
    Vector4& texels = lightQueue.shadowTexelSizes_;
    for (unsigned i = numSplits; i < 4; ++i)
        (i == 1   ? texels.y_
         : i == 2 ? texels.z_
                  : texels.w_) = numSplits == 1   ? texels.x_
                                 : numSplits == 2 ? texels.y_
                                                  : texels.z_;
    for (unsigned i = numSplits; i < 4; ++i)
        lightQueue.shadowMatrices_[i] = lightQueue.shadowMatrices_[numSplits - 1];
    return true;
}

void View::SetupDirectionalShadowSplit(LightBatchQueue& lightQueue, unsigned index, float nearSplit, float farSplit,
                                       const IntRect& tile)
{
    Light* light = lightQueue.light_;
    lightQueue.shadowSplits_.emplace_back();
    ShadowBatchQueue& split = lightQueue.shadowSplits_.back();
    split.shadowBatches_.Clear(renderer_->GetMaxSortedInstances());
    split.nearSplit_ = nearSplit;
    split.farSplit_ = farSplit;
    split.shadowViewport_ = tile;

    // The split's bounding sphere keeps its size however the camera turns, so the map's texel
    // size stays fixed; snapping the centre to whole texels then keeps the shadow edges still.
    const Frustum splitFrustum = camera_->GetSplitFrustum(nearSplit, farSplit);
    Vector3 center = Vector3::ZERO;
    for (const Vector3& v : splitFrustum.vertices_)
        center += v;
    center *= 1.0f / (float)NUM_FRUSTUM_VERTICES;
    float radius = 0.0f;
    for (const Vector3& v : splitFrustum.vertices_)
        radius = Max(radius, (v - center).Length());
    const float quantize = Max(light->GetShadowFocus().quantize_, 0.01f);
    radius = std::ceil(radius / quantize) * quantize;

    const int tileSize = tile.Width();
    // A margin of two texels on each side keeps filter taps inside the tile.
    const float viewSize = 2.0f * radius * (float)tileSize / (float)Max(tileSize - 4, 1);
    const float texel = viewSize / (float)tileSize;
    Vector4& texels = lightQueue.shadowTexelSizes_;
    (index == 0 ? texels.x_ : index == 1 ? texels.y_ : index == 2 ? texels.z_ : texels.w_) = texel;

    Quaternion rotation;
    const Vector3 direction = light->GetDirection();
    if (!rotation.FromLookRotation(direction, Abs(direction.y_) > 0.99f ? Vector3::FORWARD : Vector3::UP))
        rotation = Quaternion::IDENTITY;
    const Quaternion inverse = rotation.Inverse();
    Vector3 lightCenter = inverse * center;
    lightCenter.x_ = std::floor(lightCenter.x_ / texel + 0.5f) * texel;
    lightCenter.y_ = std::floor(lightCenter.y_ / texel + 0.5f) * texel;

    // Casters may stand far behind the split towards the light.
    const float half = viewSize * 0.5f;
    const float backZ = lightCenter.z_ - radius - light->GetShadowMaxExtrusion();
    const float frontZ = lightCenter.z_ + radius;
    const Matrix3x4 lightRotation(Vector3::ZERO, rotation, 1.0f);
    Frustum volume;
    volume.Define(BoundingBox(Vector3(lightCenter.x_ - half, lightCenter.y_ - half, backZ),
                              Vector3(lightCenter.x_ + half, lightCenter.y_ + half, frontZ)),
                  lightRotation);
    std::vector<Drawable*> casters;
    FrustumOctreeQuery query(casters, volume, DRAWABLE_GEOMETRY, cullCamera_->GetViewMask());
    octree_->GetDrawables(query);

    // Fit the depth range to the nearest caster for the best depth resolution.
    const Matrix3x4 toLight(Vector3::ZERO, inverse, 1.0f);
    float minZ = lightCenter.z_ - radius;
    for (Drawable* drawable : casters)
    {
        if (drawable->GetCastShadows())
            minZ = Min(minZ, drawable->GetWorldBoundingBox().Transformed(toLight).min_.z_);
    }
    minZ = Max(minZ, backZ) - 0.1f;

    // The split's bounding sphere holds many casters whose shadow falls nowhere in the split
    // (behind the camera, beside the view). A caster's shadow must reach the split's slice of the
    // view and, seen from the light, overlap what the view shows inside the split. The depth
    // range above is fitted before, so that the map's depths stay what they were.
    BoundingBox splitBox;
    for (const Vector3& v : splitFrustum.vertices_)
        splitBox.Merge(v);
    BoundingBox receivers;
    for (Drawable* drawable : geometries_)
    {
        BoundingBox box = drawable->GetWorldBoundingBox();
        box.Clip(splitBox);
        receivers.Merge(box);
    }
    const BoundingBox footprint = receivers.Transformed(toLight);
    casters.erase(std::remove_if(casters.begin(), casters.end(),
                                 [&](Drawable* drawable)
                                 {
                                     const BoundingBox& world = drawable->GetWorldBoundingBox();
                                     if (!ShadowReachesSplit(splitFrustum, world, direction))
                                         return true;
                                     const BoundingBox box = world.Transformed(toLight);
                                     return !footprint.Defined() || box.max_.x_ < footprint.min_.x_ ||
                                            box.min_.x_ > footprint.max_.x_ || box.max_.y_ < footprint.min_.y_ ||
                                            box.min_.y_ > footprint.max_.y_ || box.min_.z_ > footprint.max_.z_;
                                 }),
                  casters.end());

    Camera* shadowCamera = renderer_->GetShadowCamera();
    Node* node = shadowCamera->GetNode();
    node->SetWorldRotation(rotation);
    node->SetWorldPosition(rotation * Vector3(lightCenter.x_, lightCenter.y_, minZ));
    shadowCamera->SetOrthographic(true);
    shadowCamera->SetOrthoSize(viewSize);
    shadowCamera->SetNearClip(0.0f);
    shadowCamera->SetFarClip(Max(frontZ - minZ, 0.2f));
    split.shadowCamera_ = shadowCamera;

    const BiasParameters& bias = light->GetShadowBias();
    split.constantBias_ = bias.constantBias_;
    split.slopeScaledBias_ = bias.slopeScaledBias_;
    FinishShadowSplit(lightQueue, index, casters);
}

void View::SetupSpotShadow(LightBatchQueue& lightQueue, const IntRect& tile)
{
    Light* light = lightQueue.light_;
    lightQueue.shadowSplits_.emplace_back();
    ShadowBatchQueue& split = lightQueue.shadowSplits_.back();
    split.shadowBatches_.Clear(renderer_->GetMaxSortedInstances());
    split.shadowViewport_ = tile;

    Camera* shadowCamera = renderer_->GetShadowCamera();
    Node* node = shadowCamera->GetNode();
    node->SetWorldPosition(light->GetNode()->GetWorldPosition());
    node->SetWorldRotation(light->GetNode()->GetWorldRotation());
    const float range = Max(light->GetRange(), 0.01f);
    shadowCamera->SetOrthographic(false);
    shadowCamera->SetFov(Clamp(light->GetFov(), 1.0f, 179.0f));
    shadowCamera->SetAspectRatio(Max(light->GetAspectRatio(), 0.01f));
    // Farther out for better depth resolution where nothing stands close to the light.
    shadowCamera->SetNearClip(Max(range * light->GetShadowNearFarRatio(), 0.01f));
    shadowCamera->SetFarClip(range);
    split.shadowCamera_ = shadowCamera;
    split.nearSplit_ = shadowCamera->GetNearClip();
    split.farSplit_ = range;

    const BiasParameters& bias = light->GetShadowBias();
    split.constantBias_ = bias.constantBias_;
    split.slopeScaledBias_ = bias.slopeScaledBias_;

    std::vector<Drawable*> casters;
    FrustumOctreeQuery query(casters, shadowCamera->GetFrustum(), DRAWABLE_GEOMETRY, cullCamera_->GetViewMask());
    octree_->GetDrawables(query);
    FinishShadowSplit(lightQueue, 0, casters);
}

void View::FinishShadowSplit(LightBatchQueue& lightQueue, unsigned index, const std::vector<Drawable*>& casters)
{
    ShadowBatchQueue& split = lightQueue.shadowSplits_.back();
    Camera* shadowCamera = split.shadowCamera_;
    // Texture targets are drawn flipped: the lookup goes through the same flipped projection.
    shadowCamera->SetFlipVertical(Graphics::GetRenderTargetFlipY());
    const Texture2D* map = lightQueue.shadowMap_;
    lightQueue.shadowMatrices_[index] = ShadowTileAdjust(split.shadowViewport_, map->GetWidth(), map->GetHeight()) *
                                        shadowCamera->GetProjection() * shadowCamera->GetView();

    Light* light = lightQueue.light_;
    for (Drawable* drawable : casters)
    {
        if (!drawable->GetCastShadows() || !(drawable->GetShadowMask() & light->GetLightMask()))
            continue;
        if (!drawable->IsInView(frame_.frameNumber_, this) &&
            std::find(shadowCasters_.begin(), shadowCasters_.end(), drawable) == shadowCasters_.end())
        {
            // Outside the view it has not been prepared this frame.
            drawable->UpdateBatches(frame_);
            shadowCasters_.push_back(drawable);
        }
        if (drawable->GetShadowDistance() > 0.0f && drawable->GetDistance() > drawable->GetShadowDistance())
            continue;
        GetShadowBatches(drawable, split);
    }
}

void View::GetShadowBatches(Drawable* drawable, ShadowBatchQueue& split)
{
    const std::vector<SourceBatch>& batches = drawable->GetBatches();
    for (const SourceBatch& src : batches)
    {
        if (!src.geometry_ || !src.numWorldTransforms_ || src.geometry_->IsEmpty())
            continue;
        Material* material = src.material_ ? src.material_.Get() : renderer_->GetDefaultMaterial();
        Technique* technique = GetTechnique(drawable, material);
        if (!technique)
            continue;
        Pass* pass = technique->GetPass(Technique::shadowPassIndex);
        if (!pass)
        {
            // Opaque techniques cast through the built-in depth pass; transparent ones do not cast.
            Pass* lit = technique->GetPass(Technique::litBasePassIndex);
            Pass* base = technique->GetPass(Technique::basePassIndex);
            Pass* reference = lit ? lit : base;
            if (!reference)
                continue;
            const bool alphaMask = HasDefine(reference->GetPixelShaderDefines(), "ALPHAMASK") ||
                                   HasDefine(material->GetPixelShaderDefines(), "ALPHAMASK");
            pass = renderer_->GetDefaultShadowPass(alphaMask);
            if (!pass)
                continue;
        }
        Batch batch(src);
        batch.material_ = material;
        batch.zone_ = nullptr;
        batch.lightQueue_ = nullptr;
        batch.pass_ = pass;
        batch.isBase_ = true;
        batch.renderOrder_ = material->GetRenderOrder();
        AddBatchToQueue(split.shadowBatches_, batch, true);
    }
}

void View::RenderShadowMap(const LightBatchQueue& lightQueue)
{
    Texture2D* map = lightQueue.shadowMap_;
    graphics_->SetTexture(TU_SHADOWMAP, nullptr);
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
        graphics_->ResetRenderTarget(i);
    graphics_->SetDepthStencil(map);
    graphics_->SetClipPlane(false);
    graphics_->SetViewport(IntRect(0, 0, map->GetWidth(), map->GetHeight()));
    graphics_->SetColorWrite(false);
    graphics_->SetDepthWrite(true);
    graphics_->Clear(CLEAR_DEPTH);

    // glPolygonOffset units are steps of the depth format: turn the bias into steps of this map.
    const float biasScale = map->GetFormat() == FORMAT_D16 ? 65535.0f / 16777215.0f : 1.0f;
    ResetParameterCache();
    inShadowPass_ = true;
    for (const ShadowBatchQueue& split : lightQueue.shadowSplits_)
    {
        if (split.shadowBatches_.IsEmpty())
            continue;
        graphics_->SetViewport(split.shadowViewport_);
        shadowConstantBias_ = split.constantBias_ * biasScale;
        shadowSlopeBias_ = split.slopeScaledBias_;
        split.shadowBatches_.Draw(this, split.shadowCamera_, true);
    }
    inShadowPass_ = false;
    graphics_->SetColorWrite(true);
    graphics_->SetDepthBias(0.0f, 0.0f);
    ++numShadowMaps_;
}

void View::OnBatchDrawn(unsigned batches, unsigned primitives)
{
    numBatches_ += batches;
    numPrimitives_ += primitives;
}

void View::OnBatchSkipped(unsigned batches)
{
    numSkippedBatches_ += batches;
}

} // namespace Kelo
