/*
 * Links a vertex and a pixel shader into a GPU program and builds the tables used to feed it. Link
 * needs both variations to have GPU objects already; it then sorts the backend's reflection into
 * parameters_, samplers_ and attributes_. Samplers get their texture units once, at link time, and
 * usedTextureUnits_ records which are taken. GetParameter and GetSamplerUnit only read those
 * tables, so they find nothing before a successful Link or after Release.
 */
#include "graphics/ShaderProgram.h"

#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/ShaderVariation.h"

#include <cctype>
#include <cstdlib>

namespace Kelo
{

ShaderProgram::ShaderProgram(Graphics* graphics, ShaderVariation* vs, ShaderVariation* ps)
    : GPUObject(graphics), vertexShader_(vs), pixelShader_(ps)
{
}

ShaderProgram::~ShaderProgram()
{
    Release();
}

void ShaderProgram::OnDeviceLost()
{
    // The handle died with the old device, so it is forgotten without a DestroyProgram call, and a
    // later Release will not pass it to the new device.
    object_ = 0;
}

void ShaderProgram::Release()
{
    if (object_)
    {
        if (GraphicsBackend* backend = GetBackend())
            backend->DestroyProgram(object_);
        object_ = 0;
    }
    // The tables describe the linked program, so they are emptied even when the handle is already
    // 0.
    parameters_.clear();
    samplers_.clear();
    attributes_.clear();
    for (bool& used : usedTextureUnits_)
        used = false;
}

// Splits an input name into a known prefix and an optional index from 0 to 7: "iTexCoord4" gives
// SEM_TEXCOORD and 4, "iPos" gives index 0. "iTexCoord8" and "iPosition" are refused, and the
// outputs are then left unwritten.
bool ShaderProgram::ParseAttributeName(const std::string& name, VertexElementSemantic& semantic, unsigned char& index)
{
    static const struct
    {
        const char* prefix_;
        VertexElementSemantic semantic_;
    } NAMES[] = {
        {"iPos", SEM_POSITION},
        {"iNormal", SEM_NORMAL},
        {"iBinormal", SEM_BINORMAL},
        {"iTangent", SEM_TANGENT},
        {"iTexCoord", SEM_TEXCOORD},
        {"iColor", SEM_COLOR},
        {"iBlendWeights", SEM_BLENDWEIGHTS},
        {"iBlendIndices", SEM_BLENDINDICES},
        {"iObjectIndex", SEM_OBJECTINDEX},
    };
    for (const auto& entry : NAMES)
    {
        const std::string prefix = entry.prefix_;
        // No prefix in the table begins another, so the first match decides and a bad remainder
        // can fail at once.
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        if (rest.empty())
            index = 0;
        else
        {
            for (char c : rest)
                if (!std::isdigit((unsigned char)c))
                    return false;
            const int value = std::atoi(rest.c_str());
            if (value > 7)
                return false;
            index = (unsigned char)value;
        }
        semantic = entry.semantic_;
        return true;
    }
    return false;
}

bool ShaderProgram::Link()
{
    // Clears the old program and its tables first, so a relink cannot mix in stale locations or
    // units.
    Release();
    GraphicsBackend* backend = GetBackend();
    if (!backend || !vertexShader_ || !pixelShader_ || !vertexShader_->GetGPUObject() || !pixelShader_->GetGPUObject())
        return false;

    ProgramReflection reflection;
    linkerOutput_.clear();
    object_ =
        backend->LinkProgram(vertexShader_->GetGPUObject(), pixelShader_->GetGPUObject(), reflection, linkerOutput_);
    if (!object_)
    {
        KELO_LOGERROR("Shader: failed to link " + vertexShader_->GetFullName() + " with " +
                      pixelShader_->GetFullName() + ": " + linkerOutput_);
        return false;
    }

    // SetSamplerUniform takes no program handle, so the program must be in use before units are
    // assigned.
    backend->UseProgram(object_);
    // Held back until the named samplers have their units; otherwise one of these could take a
    // unit that a later named sampler needs. The pointers stay valid because reflection is not
    // changed meanwhile.
    std::vector<const ShaderUniformInfo*> unknownSamplers;
    for (const ShaderUniformInfo& u : reflection.uniforms_)
    {
        std::string name = u.name_;
        // Arrays may be reported with a subscript: "cSkinMatrices[0]" loses it here and its 'c'
        // below, which gives the name behind VSP_SKINMATRICES.
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos)
            name.erase(bracket);
        if (u.type_ == SPT_SAMPLER)
        {
            const TextureUnit unit = GetTextureUnitForSampler(name);
            if (unit == MAX_TEXTURE_UNITS)
            {
                unknownSamplers.push_back(&u);
                continue;
            }
            backend->SetSamplerUniform(u.location_, unit);
            usedTextureUnits_[unit] = true;
            samplers_[name.size() > 1 && name[0] == 's' ? name.substr(1) : name] = unit;
            continue;
        }
        // "cMatDiffColor" is the parameter "MatDiffColor"; other names are kept as they are.
        if (name.size() > 1 && name[0] == 'c' && std::isupper((unsigned char)name[1]))
            name.erase(0, 1);
        ShaderParameter param;
        param.name_ = name;
        param.location_ = u.location_;
        param.type_ = u.type_;
        param.arraySize_ = u.arraySize_ ? u.arraySize_ : 1;
        parameters_[StringHash(name)] = param;
    }
    // Samplers outside the naming convention take the highest free units.
    for (const ShaderUniformInfo* u : unknownSamplers)
    {
        // The search runs down from 15, which has no named unit, so the first such sampler gets 15
        // and the next one 14 if that is free.
        int unit = MAX_TEXTURE_UNITS - 1;
        while (unit >= 0 && usedTextureUnits_[unit])
            --unit;
        if (unit < 0)
        {
            KELO_LOGWARNING("Shader: no free texture unit for sampler " + u->name_);
            continue;
        }
        backend->SetSamplerUniform(u->location_, unit);
        usedTextureUnits_[unit] = true;
        std::string name = u->name_;
        samplers_[name.size() > 1 && name[0] == 's' ? name.substr(1) : name] = (unsigned)unit;
        KELO_LOGDEBUG("Shader: sampler " + u->name_ + " outside the unit names uses unit " + std::to_string(unit));
    }

    for (const ShaderAttributeInfo& a : reflection.attributes_)
    {
        ShaderAttribute attr;
        attr.location_ = a.location_;
        // An unusable input is skipped and the link still succeeds. Built-ins starting with "gl_"
        // are skipped without a warning, since no vertex element feeds them.
        if (a.location_ < 0 || !ParseAttributeName(a.name_, attr.semantic_, attr.index_))
        {
            if (a.name_.compare(0, 3, "gl_") != 0)
                KELO_LOGWARNING("Shader: vertex input " + a.name_ + " of " + vertexShader_->GetFullName() +
                                " does not name a vertex element");
            continue;
        }
        attributes_.push_back(attr);
    }
    return true;
}

// The pointer leads into parameters_, so the next Link or Release invalidates it.
const ShaderParameter* ShaderProgram::GetParameter(StringHash param) const
{
    auto it = parameters_.find(param);
    return it != parameters_.end() ? &it->second : nullptr;
}

unsigned ShaderProgram::GetSamplerUnit(const std::string& name) const
{
    std::string key = name.size() > 1 && name[0] == 's' && std::isupper((unsigned char)name[1]) ? name.substr(1) : name;
    auto it = samplers_.find(key);
    return it != samplers_.end() ? it->second : (unsigned)MAX_TEXTURE_UNITS;
}

} // namespace Kelo
