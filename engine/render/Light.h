#pragma once

#include "core/Ptr.h"
#include "math/Color.h"
#include "math/Frustum.h"
#include "math/Vector4.h"
#include "render/Drawable.h"

#include <string>

namespace Kelo
{

class Texture;

enum LightType
{
    LIGHT_DIRECTIONAL = 0,
    LIGHT_SPOT,
    LIGHT_POINT
};

inline constexpr float DEFAULT_LIGHT_RANGE = 10.0f;
inline constexpr float DEFAULT_LIGHT_FOV = 30.0f;
inline constexpr float DEFAULT_SPECULARINTENSITY = 1.0f;
inline constexpr float DEFAULT_BRIGHTNESS = 1.0f;
inline constexpr float DEFAULT_CONSTANTBIAS = 0.00002f;
inline constexpr float DEFAULT_SLOPESCALEDBIAS = 0.5f;
inline constexpr float DEFAULT_SHADOWFADESTART = 0.8f;
inline constexpr float DEFAULT_SHADOWQUANTIZE = 0.5f;
inline constexpr float DEFAULT_SHADOWMINVIEW = 3.0f;
inline constexpr float DEFAULT_SHADOWNEARFARRATIO = 0.002f;
inline constexpr float DEFAULT_SHADOWMAXEXTRUSION = 1000.0f;
inline constexpr float DEFAULT_SHADOWSPLIT = 1000.0f;
inline constexpr unsigned MAX_CASCADE_SPLITS = 4;

/// Depth bias of a light's shadow map.
struct BiasParameters
{
    BiasParameters() = default;
    BiasParameters(float constantBias, float slopeScaledBias, float normalOffset = 0.0f)
        : constantBias_(constantBias), slopeScaledBias_(slopeScaledBias), normalOffset_(normalOffset)
    {
    }
    void Validate();

    float constantBias_{DEFAULT_CONSTANTBIAS};
    float slopeScaledBias_{DEFAULT_SLOPESCALEDBIAS};
    float normalOffset_{0.0f};
};

/// Cascaded shadow map splits of a directional light: far distances of up to four cascades (0
/// ends the list), where shadows start fading (fraction of the last split) and how the bias
/// grows with the cascade.
struct CascadeParameters
{
    CascadeParameters() = default;
    CascadeParameters(float split1, float split2, float split3, float split4, float fadeStart,
                      float biasAutoAdjust = 1.0f)
        : fadeStart_(fadeStart), biasAutoAdjust_(biasAutoAdjust)
    {
        splits_[0] = split1;
        splits_[1] = split2;
        splits_[2] = split3;
        splits_[3] = split4;
    }
    void Validate();
    /// The farthest split in use.
    float GetShadowRange() const;

    float splits_[MAX_CASCADE_SPLITS]{DEFAULT_SHADOWSPLIT, 0.0f, 0.0f, 0.0f};
    float fadeStart_{DEFAULT_SHADOWFADESTART};
    float biasAutoAdjust_{1.0f};
};

/// How a directional or spot light's shadow camera is fitted to what it must cover.
struct FocusParameters
{
    FocusParameters() = default;
    FocusParameters(bool focus, bool nonUniform, bool autoSize, float quantize, float minView)
        : focus_(focus), nonUniform_(nonUniform), autoSize_(autoSize), quantize_(quantize), minView_(minView)
    {
    }
    void Validate();

    bool focus_{true};
    bool nonUniform_{true};
    bool autoSize_{true};
    float quantize_{DEFAULT_SHADOWQUANTIZE};
    float minView_{DEFAULT_SHADOWMINVIEW};
};

/// A light on a node. Directional lights shine along the node's +Z everywhere; point lights reach
/// range_ around the node; spot lights a cone of fov_ along +Z up to range_. Attenuation over the
/// range comes from the ramp texture (the renderer's default falloff when none is set); spot cones
/// fade towards their edge. Every shadow setting is kept and saved; the shadow pass reads them.
class Light : public Drawable
{
    KELO_OBJECT(Light, Drawable);

public:
    explicit Light(Context* context);
    ~Light() override;

    static void RegisterObject(Context* context);

    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;

    void SetLightType(LightType type);
    void SetColor(const Color& color);
    void SetSpecularIntensity(float intensity);
    void SetBrightness(float brightness);
    void SetRange(float range);
    void SetFov(float fov);
    void SetAspectRatio(float aspectRatio);
    void SetFadeDistance(float distance);
    void SetPerVertex(bool enable);
    void SetRampTexture(Texture* texture);
    void SetShapeTexture(Texture* texture);

    // Shadows.
    void SetShadowBias(const BiasParameters& parameters);
    void SetShadowCascade(const CascadeParameters& parameters);
    void SetShadowFocus(const FocusParameters& parameters);
    void SetShadowFadeDistance(float distance);
    void SetShadowIntensity(float intensity);
    /// Shadow map size relative to the renderer's (1 full, 0.5 half, ...).
    void SetShadowResolution(float resolution);
    void SetShadowNearFarRatio(float ratio);
    void SetShadowMaxExtrusion(float extrusion);

    LightType GetLightType() const { return lightType_; }
    const Color& GetColor() const { return color_; }
    float GetSpecularIntensity() const { return specularIntensity_; }
    float GetBrightness() const { return brightness_; }
    /// Colour times brightness: what the shaders receive.
    Color GetEffectiveColor() const;
    float GetRange() const { return range_; }
    float GetFov() const { return fov_; }
    float GetAspectRatio() const { return aspectRatio_; }
    float GetFadeDistance() const { return fadeDistance_; }
    bool GetPerVertex() const { return perVertex_; }
    Texture* GetRampTexture() const { return rampTexture_; }
    Texture* GetShapeTexture() const { return shapeTexture_; }
    const BiasParameters& GetShadowBias() const { return shadowBias_; }
    const CascadeParameters& GetShadowCascade() const { return shadowCascade_; }
    const FocusParameters& GetShadowFocus() const { return shadowFocus_; }
    float GetShadowFadeDistance() const { return shadowFadeDistance_; }
    float GetShadowIntensity() const { return shadowIntensity_; }
    float GetShadowResolution() const { return shadowResolution_; }
    float GetShadowNearFarRatio() const { return shadowNearFarRatio_; }
    float GetShadowMaxExtrusion() const { return shadowMaxExtrusion_; }

    /// World-space cone of a spot light.
    Frustum GetFrustum() const;
    /// World-space direction the light shines in.
    Vector3 GetDirection() const;
    /// Whether the light can reach a world-space box.
    bool IsLit(const BoundingBox& worldBox) const;

    // Attribute accessors.
    int GetLightTypeAttr() const { return (int)lightType_; }
    void SetLightTypeAttr(int value) { SetLightType((LightType)Clamp(value, 0, 2)); }
    ResourceRef GetRampTextureAttr() const;
    void SetRampTextureAttr(const ResourceRef& value);
    ResourceRef GetShapeTextureAttr() const;
    void SetShapeTextureAttr(const ResourceRef& value);
    Vector4 GetCascadeSplitsAttr() const;
    void SetCascadeSplitsAttr(const Vector4& value);
    float GetCascadeFadeStartAttr() const { return shadowCascade_.fadeStart_; }
    void SetCascadeFadeStartAttr(float value);
    float GetCascadeBiasAutoAdjustAttr() const { return shadowCascade_.biasAutoAdjust_; }
    void SetCascadeBiasAutoAdjustAttr(float value);
    bool GetFocusAttr() const { return shadowFocus_.focus_; }
    void SetFocusAttr(bool value) { shadowFocus_.focus_ = value; }
    bool GetNonUniformAttr() const { return shadowFocus_.nonUniform_; }
    void SetNonUniformAttr(bool value) { shadowFocus_.nonUniform_ = value; }
    bool GetAutoSizeAttr() const { return shadowFocus_.autoSize_; }
    void SetAutoSizeAttr(bool value) { shadowFocus_.autoSize_ = value; }
    float GetQuantizeAttr() const { return shadowFocus_.quantize_; }
    void SetQuantizeAttr(float value);
    float GetMinViewAttr() const { return shadowFocus_.minView_; }
    void SetMinViewAttr(float value);
    float GetConstantBiasAttr() const { return shadowBias_.constantBias_; }
    void SetConstantBiasAttr(float value);
    float GetSlopeBiasAttr() const { return shadowBias_.slopeScaledBias_; }
    void SetSlopeBiasAttr(float value);
    float GetNormalOffsetAttr() const { return shadowBias_.normalOffset_; }
    void SetNormalOffsetAttr(float value);
    int GetViewMaskAttr() const { return (int)viewMask_; }
    void SetViewMaskAttr(int value) { viewMask_ = (unsigned)value; }
    int GetLightMaskAttr() const { return (int)lightMask_; }
    void SetLightMaskAttr(int value) { lightMask_ = (unsigned)value; }

protected:
    void OnWorldBoundingBoxUpdate() override;

    LightType lightType_{LIGHT_POINT};
    Color color_{Color::WHITE};
    float specularIntensity_{DEFAULT_SPECULARINTENSITY};
    float brightness_{DEFAULT_BRIGHTNESS};
    float range_{DEFAULT_LIGHT_RANGE};
    float fov_{DEFAULT_LIGHT_FOV};
    float aspectRatio_{1.0f};
    float fadeDistance_{0.0f};
    bool perVertex_{false};
    SharedPtr<Texture> rampTexture_;
    SharedPtr<Texture> shapeTexture_;
    BiasParameters shadowBias_;
    CascadeParameters shadowCascade_;
    FocusParameters shadowFocus_;
    float shadowFadeDistance_{0.0f};
    float shadowIntensity_{0.0f};
    float shadowResolution_{1.0f};
    float shadowNearFarRatio_{DEFAULT_SHADOWNEARFARRATIO};
    float shadowMaxExtrusion_{DEFAULT_SHADOWMAXEXTRUSION};
};

} // namespace Kelo
