#pragma once

#include "core/RefCounted.h"
#include "core/StringHash.h"
#include "graphics/GPUObject.h"
#include "graphics/GraphicsDefs.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Kelo
{

class ShaderVariation;

/// A uniform of a linked program, keyed by its name without the leading 'c'.
struct ShaderParameter
{
    std::string name_;
    int location_{-1};
    ShaderParameterType type_{SPT_UNKNOWN};
    unsigned arraySize_{1};
};

/// A vertex input of a linked program resolved to a semantic.
struct ShaderAttribute
{
    VertexElementSemantic semantic_{SEM_POSITION};
    unsigned char index_{0};
    int location_{-1};
};

/// A linked vertex + pixel shader pair. Uniforms "cName" become parameters "Name"; samplers "sName"
/// are bound to their fixed texture unit at link time; inputs "iPos", "iTexCoord1", ... map to vertex
/// element semantics.
class ShaderProgram : public RefCounted, public GPUObject
{
public:
    ShaderProgram(Graphics* graphics, ShaderVariation* vs, ShaderVariation* ps);
    ~ShaderProgram() override;

    void OnDeviceLost() override;
    void Release() override;

    /// Links the two compiled stages. False, logged, on failure.
    bool Link();
    bool IsLinked() const { return object_ != 0; }
    const std::string& GetLinkerOutput() const { return linkerOutput_; }

    ShaderVariation* GetVertexShader() const { return vertexShader_; }
    ShaderVariation* GetPixelShader() const { return pixelShader_; }
    bool HasParameter(StringHash param) const { return parameters_.find(param) != parameters_.end(); }
    const ShaderParameter* GetParameter(StringHash param) const;
    const std::unordered_map<StringHash, ShaderParameter>& GetParameters() const { return parameters_; }
    const std::vector<ShaderAttribute>& GetAttributes() const { return attributes_; }
    /// Texture unit a sampler ("DiffMap" or "sDiffMap") is bound to, MAX_TEXTURE_UNITS if none.
    unsigned GetSamplerUnit(const std::string& name) const;
    bool HasTextureUnit(unsigned unit) const { return unit < MAX_TEXTURE_UNITS && usedTextureUnits_[unit]; }

    /// Maps a vertex input name to its semantic and index. False for names outside the convention.
    static bool ParseAttributeName(const std::string& name, VertexElementSemantic& semantic, unsigned char& index);

private:
    ShaderVariation* vertexShader_;
    ShaderVariation* pixelShader_;
    std::unordered_map<StringHash, ShaderParameter> parameters_;
    std::unordered_map<std::string, unsigned> samplers_;
    std::vector<ShaderAttribute> attributes_;
    bool usedTextureUnits_[MAX_TEXTURE_UNITS]{};
    std::string linkerOutput_;
};

} // namespace Kelo
