/*
 * Compiles one stage of a shader on demand and keeps the backend handle until release or device
 * loss. A variation has a handle, a remembered failure or neither, and Create compiles just in the
 * last case. Release and OnDeviceLost both return it to that untried state, so the next Create
 * compiles again.
 */
#include "graphics/ShaderVariation.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/Shader.h"

namespace Kelo
{

ShaderVariation::ShaderVariation(Shader* owner, ShaderType type, const std::string& defines)
    : GPUObject(owner ? owner->GetContext()->GetSubsystem<Graphics>() : nullptr), owner_(owner), type_(type),
      defines_(defines)
{
}

ShaderVariation::~ShaderVariation()
{
    Release();
}

void ShaderVariation::OnDeviceLost()
{
    // The handle went with the device, so no backend call frees it.
    object_ = 0;
    compileFailed_ = false;
}

void ShaderVariation::Release()
{
    // Graphics is told while object_ is still set, before the shader itself is destroyed.
    if (graphics_)
        graphics_->CleanupShaderPrograms(this);
    if (object_)
    {
        if (GraphicsBackend* backend = GetBackend())
            backend->DestroyShader(object_);
        object_ = 0;
    }
    compileFailed_ = false;
}

Shader* ShaderVariation::GetOwner() const
{
    return owner_.Get();
}

std::string ShaderVariation::GetFullName() const
{
    // The owner is held weakly and may be gone, so a placeholder keeps the name usable in
    // messages.
    Shader* owner = owner_.Get();
    return (owner ? owner->GetName() : std::string("(released shader)")) + "(" + (type_ == VS ? "VS" : "PS") +
           (defines_.empty() ? "" : " " + defines_) + ")";
}

bool ShaderVariation::Create()
{
    if (object_)
        return true;
    // A broken shader is reported once, not on every draw that asks for it.
    if (compileFailed_)
        return false;
    Shader* owner = owner_.Get();
    GraphicsBackend* backend = GetBackend();
    if (!owner || !backend)
    {
        compileFailed_ = true;
        return false;
    }
    compilerOutput_.clear();
    object_ = backend->CompileShader(type_, owner->GetFullSource(type_, defines_), compilerOutput_);
    if (!object_)
    {
        compileFailed_ = true;
        KELO_LOGERROR("Shader: failed to compile " + std::string(type_ == VS ? "vertex" : "pixel") + " shader " +
                      owner->GetName() + " with defines \"" + defines_ + "\": " + compilerOutput_);
        return false;
    }
    return true;
}

} // namespace Kelo
