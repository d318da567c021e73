#pragma once

#include "core/Ptr.h"
#include "graphics/GraphicsDefs.h"
#include "resource/Resource.h"

#include <string>
#include <unordered_map>

namespace Kelo
{

class ShaderVariation;

/// GLSL source holding both stages (Shaders/NAME.glsl). Each stage and define set is a
/// ShaderVariation compiled on first use with "#version 330 core", COMPILEVS or COMPILEPS, one
/// "#define X" per define, then the file with its #include "file" lines resolved from Shaders/.
class Shader : public Resource
{
    KELO_OBJECT(Shader, Resource);

public:
    explicit Shader(Context* context);
    ~Shader() override;

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    /// Source with includes resolved (no version line or defines).
    const std::string& GetSourceCode() const { return sourceCode_; }
    void SetSourceCode(const std::string& source) { sourceCode_ = source; }
    /// The variation for a stage and space-separated defines (order and repeats do not matter).
    ShaderVariation* GetVariation(ShaderType type, const std::string& defines);
    /// Full text handed to the compiler for a stage and define list.
    std::string GetFullSource(ShaderType type, const std::string& defines) const;
    /// Sorted, de-duplicated, single-space form of a define list.
    static std::string NormalizeDefines(const std::string& defines);
    unsigned GetNumVariations() const { return (unsigned)variations_[VS].size() + (unsigned)variations_[PS].size(); }

private:
    bool ProcessSource(std::string& code, const std::string& text, const std::string& fileName, int depth);

    std::string sourceCode_;
    std::unordered_map<std::string, SharedPtr<ShaderVariation>> variations_[MAX_SHADER_TYPES];
};

} // namespace Kelo
