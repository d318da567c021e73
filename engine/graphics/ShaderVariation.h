#pragma once

#include "core/Ptr.h"
#include "core/RefCounted.h"
#include "graphics/GPUObject.h"
#include "graphics/GraphicsDefs.h"

#include <string>

namespace Kelo
{

class Shader;

/// One stage of a Shader compiled with one define set.
class ShaderVariation : public RefCounted, public GPUObject
{
public:
    ShaderVariation(Shader* owner, ShaderType type, const std::string& defines);
    ~ShaderVariation() override;

    void OnDeviceLost() override;
    void Release() override;

    /// Compiles now (done on first use otherwise). False, with the error logged, on failure.
    bool Create();

    Shader* GetOwner() const;
    ShaderType GetShaderType() const { return type_; }
    const std::string& GetDefines() const { return defines_; }
    /// "Shaders/Basic.glsl(VS VERTEXCOLOR)" style name for messages.
    std::string GetFullName() const;
    const std::string& GetCompilerOutput() const { return compilerOutput_; }
    /// Whether a compile was tried and failed; failing again is not retried until released.
    bool HasCompileFailed() const { return compileFailed_; }

private:
    WeakPtr<Shader> owner_;
    ShaderType type_;
    std::string defines_;
    std::string compilerOutput_;
    bool compileFailed_{false};
};

} // namespace Kelo
