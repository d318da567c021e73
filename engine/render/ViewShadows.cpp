// The View's shadows: fitting each light's shadow cameras to the view, taking its shadow map,
// collecting the casters' batches, and drawing the map. Culling and the scene passes live in
// View.cpp.
#include "render/View.h"

#include "graphics/Geometry.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/Technique.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{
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

} // namespace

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
    for (unsigned i = 0; i < batches.size(); ++i)
    {
        const SourceBatch& src = batches[i];
        Material* material = nullptr;
        Technique* technique = GetBatchTechnique(drawable, src, material);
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
        // Models cast with a coarser level of detail where they have one (Drawable::GetShadowGeometry).
        if (Geometry* shadowGeometry = drawable->GetShadowGeometry(i))
            batch.geometry_ = shadowGeometry;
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
    parameters_.ResetParameters();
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

} // namespace Kelo
