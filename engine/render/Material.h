#pragma once

#include "core/Ptr.h"
#include "core/Variant.h"
#include "graphics/GraphicsDefs.h"
#include "resource/Resource.h"
#include "scene/ValueAnimation.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace Kelo
{

class Scene;
class Technique;
class Texture;

inline constexpr unsigned char DEFAULT_RENDER_ORDER = 128;

/// A technique with the material quality it needs and the view distance from which it is used.
struct TechniqueEntry
{
    SharedPtr<Technique> technique_;
    MaterialQuality qualityLevel_{QUALITY_LOW};
    float lodDistance_{0.0f};
};

/// A named shader parameter value ("MatDiffColor" sets uniform cMatDiffColor).
struct MaterialShaderParameter
{
    std::string name_;
    Variant value_;
};

/// Surface description: techniques by quality, textures per unit, shader parameters and render
/// state. XML form:
///
///     <material>
///         <technique name="Techniques/Diff.xml" quality="0" loddistance="0"/>
///         <texture unit="diffuse" name="Textures/StoneDiffuse.png"/>
///         <parameter name="MatSpecColor" value="0.3 0.3 0.3 16"/>
///         <cull value="ccw"/> <shadowcull value="ccw"/> <fill value="solid"/>
///         <depthbias constant="0" slopescaled="0"/> <renderorder value="128"/>
///         <alphatocoverage enable="false"/> <occlusion enable="true"/>
///         <shader vsdefines="" psdefines=""/>
///         <parameteranimation name="MatDiffColor" animation="Animations/X.xml" wrapmode="loop" speed="1"/>
///     </material>
///
/// Units: diffuse, normal, specular, emissive, environment, volume, custom1, custom2 (or a number).
/// A texture name ending in ".xml" is a cube map. Parameter values of 1-4 numbers become float,
/// Vector2, Vector3 or Vector4; "MatSpecColor" w is the specular power.
class Material : public Resource
{
    KELO_OBJECT(Material, Resource);

public:
    explicit Material(Context* context);
    ~Material() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;
    /// Parse from a <material> element (textures and techniques load through the cache).
    bool Load(const pugi::xml_node& root);

    void SetNumTechniques(unsigned num);
    void SetTechnique(unsigned index, Technique* technique, MaterialQuality quality = QUALITY_LOW,
                      float lodDistance = 0.0f);
    void SetTexture(unsigned unit, Texture* texture);
    void SetShaderParameter(const std::string& name, const Variant& value);
    void RemoveShaderParameter(const std::string& name);
    /// Key-frame a shader parameter; advanced by the bound scene's attribute animation update (or
    /// the frame update while no scene is bound). Null removes it.
    void SetShaderParameterAnimation(const std::string& name, ValueAnimation* animation, WrapMode wrapMode = WM_LOOP,
                                     float speed = 1.0f);
    /// The scene whose updates drive the parameter animations.
    void SetScene(Scene* scene);
    void SetCullMode(CullMode mode) { cullMode_ = mode; }
    void SetShadowCullMode(CullMode mode) { shadowCullMode_ = mode; }
    void SetFillMode(FillMode mode) { fillMode_ = mode; }
    void SetDepthBias(float constantBias, float slopeScaledBias);
    void SetRenderOrder(unsigned char order) { renderOrder_ = order; }
    void SetAlphaToCoverage(bool enable) { alphaToCoverage_ = enable; }
    void SetOcclusion(bool enable) { occlusion_ = enable; }
    void SetVertexShaderDefines(const std::string& defines);
    void SetPixelShaderDefines(const std::string& defines);
    /// A copy that can be changed without touching the shared one.
    SharedPtr<Material> Clone(const std::string& cloneName = std::string()) const;

    unsigned GetNumTechniques() const { return (unsigned)techniques_.size(); }
    const std::vector<TechniqueEntry>& GetTechniques() const { return techniques_; }
    Technique* GetTechnique(unsigned index) const;
    /// The technique to draw with: the first entry (sorted by distance, then quality, both
    /// descending) whose quality is at most the given one and whose distance is reached; else the last.
    Technique* FindTechnique(MaterialQuality quality, float lodDistance) const;
    Texture* GetTexture(unsigned unit) const;
    const std::unordered_map<unsigned, SharedPtr<Texture>>& GetTextures() const { return textures_; }
    const std::unordered_map<StringHash, MaterialShaderParameter>& GetShaderParameters() const { return parameters_; }
    const Variant& GetShaderParameter(const std::string& name) const;
    ValueAnimation* GetShaderParameterAnimation(const std::string& name) const;
    CullMode GetCullMode() const { return cullMode_; }
    CullMode GetShadowCullMode() const { return shadowCullMode_; }
    FillMode GetFillMode() const { return fillMode_; }
    float GetDepthConstantBias() const { return constantBias_; }
    float GetDepthSlopeScaledBias() const { return slopeScaledBias_; }
    unsigned char GetRenderOrder() const { return renderOrder_; }
    bool GetAlphaToCoverage() const { return alphaToCoverage_; }
    bool GetOcclusion() const { return occlusion_; }
    const std::string& GetVertexShaderDefines() const { return vertexShaderDefines_; }
    const std::string& GetPixelShaderDefines() const { return pixelShaderDefines_; }
    Scene* GetScene() const;
    /// Changes whenever a parameter or texture changes (lets the renderer skip re-applying).
    unsigned GetParametersVersion() const { return version_; }

    /// Unit from a name ("diffuse", "normal", ..., or a number); MAX_TEXTURE_UNITS if unknown.
    static unsigned ParseTextureUnitName(const std::string& name);
    /// A parameter value from its text ("1 1 1 1").
    static Variant ParseShaderParameterValue(const std::string& value);

private:
    struct ParameterAnimation
    {
        std::string name_;
        SharedPtr<ValueAnimation> animation_;
        WrapMode wrapMode_{WM_LOOP};
        float speed_{1.0f};
        float time_{0.0f};
    };

    void ResetToDefaults();
    void SortTechniques();
    void UpdateEventSubscription();
    void HandleAnimationUpdate(StringHash eventType, VariantMap& eventData);

    std::vector<TechniqueEntry> techniques_;
    std::unordered_map<unsigned, SharedPtr<Texture>> textures_;
    std::unordered_map<StringHash, MaterialShaderParameter> parameters_;
    std::vector<ParameterAnimation> animations_;
    WeakPtr<Scene> scene_;
    bool subscribed_{false};
    CullMode cullMode_{CULL_CCW};
    CullMode shadowCullMode_{CULL_CCW};
    FillMode fillMode_{FILL_SOLID};
    float constantBias_{0.0f};
    float slopeScaledBias_{0.0f};
    unsigned char renderOrder_{DEFAULT_RENDER_ORDER};
    bool alphaToCoverage_{false};
    bool occlusion_{true};
    std::string vertexShaderDefines_;
    std::string pixelShaderDefines_;
    unsigned version_{0};
    std::string loadText_;
};

} // namespace Kelo
