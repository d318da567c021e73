/*
 * Describes a directional, spot or point light as a drawable whose bounds are the space it lights.
 * Setters that change that space call OnBoundingBoxChanged, so the world box is rebuilt from the
 * light's type, range and cone and the octree refits it. IsLit then tests boxes against the exact
 * sphere or frustum. Shadow settings sit in three parameter groups, and each write to a group,
 * whole or through a single attribute, ends in its Validate.
 */
#include "render/Light.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "graphics/TextureCube.h"
#include "math/Sphere.h"
#include "render/DebugRenderer.h"
#include "render/OctreeQuery.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"

namespace Kelo
{

namespace
{
const char* lightTypeNames[] = {"Directional", "Spot", "Point", nullptr};
// Serves both as the near plane of the spot frustum and as the lower limit of the shadow
// extrusion.
constexpr float M_MIN_NEARCLIP = 0.01f;

ResourceRef TextureRef(Texture* texture)
{
    // An empty slot becomes a Texture2D reference without a name. That equals the attribute
    // default, and LoadTexture turns it back into null.
    if (!texture)
        return ResourceRef(Texture2D::GetTypeStatic());
    return ResourceRef(texture->GetType(), texture->GetName());
}

Texture* LoadTexture(Context* context, const ResourceRef& ref)
{
    if (ref.name_.empty())
        return nullptr;
    auto* cache = context->GetSubsystem<ResourceCache>();
    if (!cache)
        return nullptr;
    // Only a cube reference is loaded as a cube; every other type is treated as a 2D texture.
    if (ref.type_ == TextureCube::GetTypeStatic())
        return cache->GetResource<TextureCube>(ref.name_);
    return cache->GetResource<Texture2D>(ref.name_);
}
} // namespace

// Clamps in place, so running it on values already in range changes nothing. The single-field
// setters rely on this when they validate the whole group.
void BiasParameters::Validate()
{
    constantBias_ = Clamp(constantBias_, -1.0f, 1.0f);
    slopeScaledBias_ = Clamp(slopeScaledBias_, -16.0f, 16.0f);
    normalOffset_ = Max(normalOffset_, 0.0f);
}

void CascadeParameters::Validate()
{
    // Negative splits become 0, but the order is left as given.
    for (float& split : splits_)
        split = Max(split, 0.0f);
    fadeStart_ = Clamp(fadeStart_, M_EPSILON, 1.0f);
    biasAutoAdjust_ = Max(biasAutoAdjust_, 0.0f);
}

float CascadeParameters::GetShadowRange() const
{
    // Takes the largest split rather than the last, since unused ones are 0: splits of 10, 50, 0,
    // 0 give 50. With all four at 0 the range is 0.
    float range = 0.0f;
    for (float split : splits_)
        range = Max(range, split);
    return range;
}

void FocusParameters::Validate()
{
    // The quantization step can be neither zero nor negative: 0 becomes 0.001.
    quantize_ = Max(quantize_, 0.001f);
    minView_ = Max(minView_, 0.0f);
}

// The flag is what lets octree queries that look for lights find this drawable.
Light::Light(Context* context) : Drawable(context, DRAWABLE_LIGHT)
{
}

Light::~Light() = default;

void Light::RegisterObject(Context* context)
{
    context->RegisterFactory<Light>("Scene");
    // Drawable registers no attributes itself, so the copy is from Component, and the drawable
    // settings a light saves, such as draw distance and view mask, are listed below.
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Light Type", GetLightTypeAttr, SetLightTypeAttr, lightTypeNames, LIGHT_POINT,
                                 AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Color", VAR_COLOR, GetColor, SetColor, Color::WHITE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Specular Intensity", VAR_FLOAT, GetSpecularIntensity, SetSpecularIntensity,
                            DEFAULT_SPECULARINTENSITY, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Brightness Multiplier", VAR_FLOAT, GetBrightness, SetBrightness, DEFAULT_BRIGHTNESS,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Range", VAR_FLOAT, GetRange, SetRange, DEFAULT_LIGHT_RANGE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Spot FOV", VAR_FLOAT, GetFov, SetFov, DEFAULT_LIGHT_FOV, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Spot Aspect Ratio", VAR_FLOAT, GetAspectRatio, SetAspectRatio, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Attenuation Texture", VAR_RESOURCEREF, GetRampTextureAttr, SetRampTextureAttr,
                            ResourceRef(Texture2D::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Light Shape Texture", VAR_RESOURCEREF, GetShapeTextureAttr, SetShapeTextureAttr,
                            ResourceRef(Texture2D::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Per Vertex", VAR_BOOL, GetPerVertex, SetPerVertex, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Cast Shadows", VAR_BOOL, GetCastShadows, SetCastShadows, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Distance", VAR_FLOAT, GetDrawDistance, SetDrawDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fade Distance", VAR_FLOAT, GetFadeDistance, SetFadeDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Distance", VAR_FLOAT, GetShadowDistance, SetShadowDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Fade Distance", VAR_FLOAT, GetShadowFadeDistance, SetShadowFadeDistance, 0.0f,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Intensity", VAR_FLOAT, GetShadowIntensity, SetShadowIntensity, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Resolution", VAR_FLOAT, GetShadowResolution, SetShadowResolution, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Focus To Scene", VAR_BOOL, GetFocusAttr, SetFocusAttr, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Non-uniform View", VAR_BOOL, GetNonUniformAttr, SetNonUniformAttr, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Auto-Reduce Size", VAR_BOOL, GetAutoSizeAttr, SetAutoSizeAttr, true, AM_DEFAULT);
    // The four splits travel as one vector. By default only the first is set, and zeros mark the
    // others as unused.
    KELO_ACCESSOR_ATTRIBUTE("CSM Splits", VAR_VECTOR4, GetCascadeSplitsAttr, SetCascadeSplitsAttr,
                            Vector4(DEFAULT_SHADOWSPLIT, 0.0f, 0.0f, 0.0f), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("CSM Fade Start", VAR_FLOAT, GetCascadeFadeStartAttr, SetCascadeFadeStartAttr,
                            DEFAULT_SHADOWFADESTART, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("CSM Bias Auto Adjust", VAR_FLOAT, GetCascadeBiasAutoAdjustAttr,
                            SetCascadeBiasAutoAdjustAttr, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("View Size Quantize", VAR_FLOAT, GetQuantizeAttr, SetQuantizeAttr, DEFAULT_SHADOWQUANTIZE,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("View Size Minimum", VAR_FLOAT, GetMinViewAttr, SetMinViewAttr, DEFAULT_SHADOWMINVIEW,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Depth Constant Bias", VAR_FLOAT, GetConstantBiasAttr, SetConstantBiasAttr,
                            DEFAULT_CONSTANTBIAS, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Depth Slope Bias", VAR_FLOAT, GetSlopeBiasAttr, SetSlopeBiasAttr, DEFAULT_SLOPESCALEDBIAS,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Normal Offset", VAR_FLOAT, GetNormalOffsetAttr, SetNormalOffsetAttr, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Near/Farclip Ratio", VAR_FLOAT, GetShadowNearFarRatio, SetShadowNearFarRatio,
                            DEFAULT_SHADOWNEARFARRATIO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Extrusion", VAR_FLOAT, GetShadowMaxExtrusion, SetShadowMaxExtrusion,
                            DEFAULT_SHADOWMAXEXTRUSION, AM_DEFAULT);
    // Masks are unsigned but the attribute is a signed int, so the default with all bits set is
    // stored as -1.
    KELO_ACCESSOR_ATTRIBUTE("View Mask", VAR_INT, GetViewMaskAttr, SetViewMaskAttr, (int)DEFAULT_VIEWMASK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Light Mask", VAR_INT, GetLightMaskAttr, SetLightMaskAttr, (int)DEFAULT_LIGHTMASK,
                            AM_DEFAULT);
}

void Light::SetLightType(LightType type)
{
    lightType_ = type;
    // The type decides which shape OnWorldBoundingBoxUpdate builds, so the old box no longer
    // applies.
    OnBoundingBoxChanged();
}

void Light::SetColor(const Color& color)
{
    color_ = color;
}

void Light::SetSpecularIntensity(float intensity)
{
    specularIntensity_ = Max(intensity, 0.0f);
}

void Light::SetBrightness(float brightness)
{
    // Stored as given, without the lower limit that specular intensity has; it scales the colour
    // in GetEffectiveColor.
    brightness_ = brightness;
}

void Light::SetRange(float range)
{
    range_ = Max(range, 0.0f);
    OnBoundingBoxChanged();
}

void Light::SetFov(float fov)
{
    // At the upper limit the half angle is 80 degrees, with a tangent of about 5.67. Towards 180
    // degrees the tangent grows without bound, and so would the frustum's width.
    fov_ = Clamp(fov, 0.0f, 160.0f);
    OnBoundingBoxChanged();
}

void Light::SetAspectRatio(float aspectRatio)
{
    // Kept above zero so that the spot frustum does not collapse or flip sideways.
    aspectRatio_ = Max(aspectRatio, M_EPSILON);
    OnBoundingBoxChanged();
}

void Light::SetFadeDistance(float distance)
{
    fadeDistance_ = Max(distance, 0.0f);
}

void Light::SetPerVertex(bool enable)
{
    perVertex_ = enable;
}

void Light::SetRampTexture(Texture* texture)
{
    rampTexture_ = texture;
}

void Light::SetShapeTexture(Texture* texture)
{
    shapeTexture_ = texture;
}

void Light::SetShadowBias(const BiasParameters& parameters)
{
    // The caller's struct is const, so the values are copied first and the copy is clamped.
    shadowBias_ = parameters;
    shadowBias_.Validate();
}

void Light::SetShadowCascade(const CascadeParameters& parameters)
{
    shadowCascade_ = parameters;
    shadowCascade_.Validate();
}

void Light::SetShadowFocus(const FocusParameters& parameters)
{
    shadowFocus_ = parameters;
    shadowFocus_.Validate();
}

void Light::SetShadowFadeDistance(float distance)
{
    shadowFadeDistance_ = Max(distance, 0.0f);
}

void Light::SetShadowIntensity(float intensity)
{
    shadowIntensity_ = Clamp(intensity, 0.0f, 1.0f);
}

void Light::SetShadowResolution(float resolution)
{
    // At least an eighth of the full resolution is kept: 0.1 becomes 0.125.
    shadowResolution_ = Clamp(resolution, 0.125f, 1.0f);
}

void Light::SetShadowNearFarRatio(float ratio)
{
    shadowNearFarRatio_ = Clamp(ratio, 0.0f, 0.5f);
}

void Light::SetShadowMaxExtrusion(float extrusion)
{
    // Shares its lower limit of 0.01 with the spot near plane, so zero or negative input still
    // leaves a small positive extrusion.
    shadowMaxExtrusion_ = Max(extrusion, M_MIN_NEARCLIP);
}

Color Light::GetEffectiveColor() const
{
    // Brightness scales only red, green and blue: a channel of 0.5 at brightness 2 gives 1. Alpha
    // is fixed at 1, whatever the stored colour holds.
    return Color(color_.r_ * brightness_, color_.g_ * brightness_, color_.b_ * brightness_, 1.0f);
}

Vector3 Light::GetDirection() const
{
    return node_ ? node_->GetWorldDirection() : Vector3::FORWARD;
}

Frustum Light::GetFrustum() const
{
    Frustum ret;
    // Built from position and rotation with a scale of 1, so a scaled node does not stretch the
    // cone and range stays in world units.
    const Matrix3x4 transform =
        node_ ? Matrix3x4(node_->GetWorldPosition(), node_->GetWorldRotation(), 1.0f) : Matrix3x4::IDENTITY;
    // The far plane is at least 0.02, twice the near plane, so a range of 0 still gives a frustum
    // with some depth.
    ret.Define(fov_, aspectRatio_, 1.0f, M_MIN_NEARCLIP, Max(range_, 2.0f * M_MIN_NEARCLIP), transform);
    return ret;
}

bool Light::IsLit(const BoundingBox& worldBox) const
{
    // Tests the light's real volume, which is tighter than its world box. For a point light at the
    // origin with range 5, a tiny box at (4, 4, 4) lies inside the world box but about 6.9 from
    // the centre, so it is not lit.
    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
        return true;
    case LIGHT_POINT:
        return Sphere(node_ ? node_->GetWorldPosition() : Vector3::ZERO, range_).IsInsideFast(worldBox) != OUTSIDE;
    case LIGHT_SPOT:
        return GetFrustum().IsInsideFast(worldBox) != OUTSIDE;
    }
    // Reached only if lightType_ holds a value outside the three cases.
    return false;
}

// Replaces the base version, which would transform boundingBox_ by the node and so let its scale
// change the lit space. The local box is not used here.
void Light::OnWorldBoundingBoxUpdate()
{
    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
        // Lights everything: a box that any query touches keeps it in the root octant.
        worldBoundingBox_.Define(Vector3(-M_LARGE_VALUE, -M_LARGE_VALUE, -M_LARGE_VALUE),
                                 Vector3(M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE));
        break;
    case LIGHT_POINT:
    {
        const Vector3 center = node_ ? node_->GetWorldPosition() : Vector3::ZERO;
        // Range 5 at (1, 2, 3) gives a box from (-4, -3, -2) to (6, 7, 8).
        const Vector3 edge(range_, range_, range_);
        worldBoundingBox_.Define(center - edge, center + edge);
        break;
    }
    case LIGHT_SPOT:
    {
        // The box encloses the frustum's corners, so it changes when the node turns, not only when
        // it moves.
        const Frustum frustum = GetFrustum();
        worldBoundingBox_.Define(frustum.vertices_, NUM_FRUSTUM_VERTICES);
        break;
    }
    }
}

// Without this override the base version would report hits on the world box, which for a
// directional light spans the whole scene.
void Light::ProcessRayQuery(const RayOctreeQuery&, std::vector<RayQueryResult>&)
{
    // Lights have no surface to hit.
}

void Light::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    // The cases below read the position straight from node_, so a light without a node draws
    // nothing.
    if (!debug || !node_)
        return;
    const Color color = GetEffectiveColor();
    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
    {
        const Vector3 start = node_->GetWorldPosition();
        // A directional light has no extent to show, so a line of 10 units from the node marks
        // where it points.
        debug->AddLine(start, start + GetDirection() * 10.0f, color, depthTest);
        break;
    }
    case LIGHT_SPOT:
        debug->AddFrustum(GetFrustum(), color, depthTest);
        break;
    case LIGHT_POINT:
        debug->AddSphere(Sphere(node_->GetWorldPosition(), range_), color, depthTest);
        break;
    }
}

ResourceRef Light::GetRampTextureAttr() const
{
    return TextureRef(rampTexture_);
}

void Light::SetRampTextureAttr(const ResourceRef& value)
{
    // A reference without a name loads as null and so clears the slot.
    SetRampTexture(LoadTexture(context_, value));
}

ResourceRef Light::GetShapeTextureAttr() const
{
    return TextureRef(shapeTexture_);
}

void Light::SetShapeTextureAttr(const ResourceRef& value)
{
    SetShapeTexture(LoadTexture(context_, value));
}

Vector4 Light::GetCascadeSplitsAttr() const
{
    // The component order has to match SetCascadeSplitsAttr, or saved splits would come back
    // swapped.
    return Vector4(shadowCascade_.splits_[0], shadowCascade_.splits_[1], shadowCascade_.splits_[2],
                   shadowCascade_.splits_[3]);
}

void Light::SetCascadeSplitsAttr(const Vector4& value)
{
    shadowCascade_.splits_[0] = value.x_;
    shadowCascade_.splits_[1] = value.y_;
    shadowCascade_.splits_[2] = value.z_;
    shadowCascade_.splits_[3] = value.w_;
    // Runs once all four are written: (10, -5, 0, 0) ends up as (10, 0, 0, 0).
    shadowCascade_.Validate();
}

void Light::SetCascadeFadeStartAttr(float value)
{
    shadowCascade_.fadeStart_ = value;
    // Holds the fade start above 0 and at most 1: 1.5 becomes 1.
    shadowCascade_.Validate();
}

void Light::SetCascadeBiasAutoAdjustAttr(float value)
{
    shadowCascade_.biasAutoAdjust_ = value;
    shadowCascade_.Validate();
}

void Light::SetQuantizeAttr(float value)
{
    shadowFocus_.quantize_ = value;
    shadowFocus_.Validate();
}

void Light::SetMinViewAttr(float value)
{
    shadowFocus_.minView_ = value;
    shadowFocus_.Validate();
}

void Light::SetConstantBiasAttr(float value)
{
    shadowBias_.constantBias_ = value;
    shadowBias_.Validate();
}

void Light::SetSlopeBiasAttr(float value)
{
    shadowBias_.slopeScaledBias_ = value;
    // Limits the slope bias to 16 either way, so 20 is stored as 16.
    shadowBias_.Validate();
}

void Light::SetNormalOffsetAttr(float value)
{
    shadowBias_.normalOffset_ = value;
    // A negative offset becomes 0; there is no upper limit.
    shadowBias_.Validate();
}

} // namespace Kelo
