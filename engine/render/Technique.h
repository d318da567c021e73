#pragma once

#include "core/Ptr.h"
#include "core/RefCounted.h"
#include "graphics/GraphicsDefs.h"
#include "graphics/ShaderVariation.h"
#include "resource/Resource.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace Kelo
{

/// How a pass is lit.
enum PassLightingMode
{
    LIGHTING_UNLIT = 0,
    LIGHTING_PERVERTEX,
    LIGHTING_PERPIXEL
};

/// One rendering pass of a technique: shaders with their defines and the fixed-function state.
/// The renderer caches the compiled shader variations per pass.
class Pass : public RefCounted
{
public:
    explicit Pass(const std::string& name);
    ~Pass() override;

    void SetBlendMode(BlendMode mode) { blendMode_ = mode; }
    void SetCullMode(int mode) { cullMode_ = mode; }
    void SetDepthTestMode(CompareMode mode) { depthTestMode_ = mode; }
    void SetLightingMode(PassLightingMode mode) { lightingMode_ = mode; }
    void SetDepthWrite(bool enable) { depthWrite_ = enable; }
    void SetAlphaToCoverage(bool enable) { alphaToCoverage_ = enable; }
    void SetVertexShader(const std::string& name);
    void SetPixelShader(const std::string& name);
    void SetVertexShaderDefines(const std::string& defines);
    void SetPixelShaderDefines(const std::string& defines);
    /// Forget the cached shader variations (shaders or settings changed).
    void ReleaseShaders();

    const std::string& GetName() const { return name_; }
    unsigned GetIndex() const { return index_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    /// -1 uses the material's cull mode.
    int GetCullMode() const { return cullMode_; }
    CompareMode GetDepthTestMode() const { return depthTestMode_; }
    PassLightingMode GetLightingMode() const { return lightingMode_; }
    bool GetDepthWrite() const { return depthWrite_; }
    bool GetAlphaToCoverage() const { return alphaToCoverage_; }
    const std::string& GetVertexShader() const { return vertexShaderName_; }
    const std::string& GetPixelShader() const { return pixelShaderName_; }
    const std::string& GetVertexShaderDefines() const { return vertexShaderDefines_; }
    const std::string& GetPixelShaderDefines() const { return pixelShaderDefines_; }

    /// Cached variations by a renderer-defined key (geometry type, light type, settings).
    struct ShaderPair
    {
        SharedPtr<ShaderVariation> vs_;
        SharedPtr<ShaderVariation> ps_;
        bool resolved_{false};
    };
    ShaderPair& GetShaders(unsigned key) { return shaders_[key]; }

private:
    std::string name_;
    unsigned index_;
    BlendMode blendMode_{BLEND_REPLACE};
    int cullMode_{-1};
    CompareMode depthTestMode_{CMP_LESSEQUAL};
    PassLightingMode lightingMode_{LIGHTING_UNLIT};
    bool depthWrite_{true};
    bool alphaToCoverage_{false};
    std::string vertexShaderName_;
    std::string pixelShaderName_;
    std::string vertexShaderDefines_;
    std::string pixelShaderDefines_;
    std::unordered_map<unsigned, ShaderPair> shaders_;
};

/// A list of passes by name ("base", "litbase", "light", "alpha", "litalpha", "shadow", or any pass a
/// render path names). XML form:
///
///     <technique vs="LitSolid" ps="LitSolid" psdefines="DIFFMAP">
///         <pass name="base"/>
///         <pass name="litbase" psdefines="AMBIENT"/>
///         <pass name="light" depthtest="equal" depthwrite="false" blend="add"/>
///     </technique>
///
/// Pass attributes: vs, ps (override the technique's), vsdefines, psdefines (added to the
/// technique's), blend (replace add multiply alpha addalpha premulalpha invdestalpha subtract
/// subtractalpha), depthtest (always equal notequal less lessequal greater greaterequal),
/// depthwrite, cull (none ccw cw), alphatocoverage, lighting (unlit pervertex perpixel; litbase,
/// light and litalpha passes default to perpixel).
class Technique : public Resource
{
    KELO_OBJECT(Technique, Resource);

public:
    explicit Technique(Context* context);
    ~Technique() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    /// Parse from a <technique> element. False (technique left empty) on bad input.
    bool Load(const pugi::xml_node& root);

    /// Create (or return) a pass by name.
    Pass* CreatePass(const std::string& name);
    void RemovePass(const std::string& name);
    void ReleaseShaders();

    bool HasPass(unsigned passIndex) const { return GetPass(passIndex) != nullptr; }
    Pass* GetPass(unsigned passIndex) const { return passIndex < passes_.size() ? passes_[passIndex].Get() : nullptr; }
    Pass* GetPass(const std::string& name) const;
    unsigned GetNumPasses() const;
    std::vector<std::string> GetPassNames() const;

    /// Process-wide index of a pass name (indices are stable for the whole run).
    static unsigned GetPassIndex(const std::string& passName);

    static unsigned basePassIndex;
    static unsigned alphaPassIndex;
    static unsigned lightPassIndex;
    static unsigned litBasePassIndex;
    static unsigned litAlphaPassIndex;
    static unsigned shadowPassIndex;

private:
    std::vector<SharedPtr<Pass>> passes_;
};

/// Parse helpers shared with materials and render paths.
BlendMode ParseBlendMode(const std::string& text, BlendMode defaultMode);
CompareMode ParseCompareMode(const std::string& text, CompareMode defaultMode);
CullMode ParseCullMode(const std::string& text, CullMode defaultMode);

} // namespace Kelo
