#pragma once

#include "graphics/GraphicsBackend.h"

#include <string>
#include <unordered_map>

namespace Kelo
{

/// Headless backend: hands out handles for every object and remembers what they are, so the whole
/// graphics API runs without a device. Shader "compilation" reads the uniform and input declarations
/// that the defines leave active, so programs report the parameters the GL backend would. Nothing
/// is drawn and nothing can be read back.
class NullBackend : public GraphicsBackend
{
public:
    NullBackend() = default;
    ~NullBackend() override = default;

    const char* GetName() const override { return "null"; }
    bool IsNull() const override { return true; }

    bool Init(void* sdlWindow, int width, int height, bool present, std::string& error) override;
    void Shutdown() override;
    void ResizeBackbuffer(int width, int height) override;
    void Present() override {}
    bool ReadBackbuffer(int, int, unsigned char*) override { return false; }

    GPUHandle CreateBuffer(BufferKind kind, unsigned size, bool dynamic, const void* data) override;
    void UpdateBuffer(BufferKind kind, GPUHandle buffer, unsigned offset, unsigned size, const void* data,
                      bool discard) override;
    void DestroyBuffer(BufferKind kind, GPUHandle buffer) override;

    GPUHandle CreateTexture(const TextureDesc& desc) override;
    bool UpdateTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, int x, int y,
                       int width, int height, const void* data) override;
    bool ReadTexture(GPUHandle, const TextureDesc&, unsigned, unsigned, void*) override { return false; }
    void GenerateMipmaps(GPUHandle, const TextureDesc&) override {}
    void SetSamplerState(GPUHandle, const TextureDesc&, const SamplerDesc&) override {}
    void DestroyTexture(GPUHandle texture, const TextureDesc& desc) override;

    GPUHandle CompileShader(ShaderType type, const std::string& source, std::string& log) override;
    void DestroyShader(GPUHandle shader) override;
    GPUHandle LinkProgram(GPUHandle vs, GPUHandle ps, ProgramReflection& reflection, std::string& log) override;
    void DestroyProgram(GPUHandle program) override;
    void UseProgram(GPUHandle program) override { currentProgram_ = program; }
    void SetUniform(int, ShaderParameterType, unsigned, const float*) override {}
    void SetSamplerUniform(int, int) override {}

    void BindTexture(unsigned, GPUHandle, TextureTarget) override {}
    void SetFramebuffer(const FramebufferDesc&) override {}
    void SetVertexAttributes(const std::vector<VertexAttributeBinding>&) override {}
    void SetIndexBuffer(GPUHandle) override {}
    void ApplyState(const PipelineState&) override {}

    void Clear(unsigned, const float*, float, unsigned, const PipelineState&) override {}
    void Draw(PrimitiveType, unsigned, unsigned) override {}
    void DrawIndexed(PrimitiveType, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) override {}

    bool HasAnisotropy() const override { return true; }
    unsigned GetMaxAnisotropy() const override { return 16; }
    unsigned GetNumObjects() const override { return (unsigned)objects_.size(); }
    std::string GetDeviceInfo() const override { return "null device (headless)"; }

    /// Bytes held by live buffers and textures.
    unsigned long long GetMemoryUse() const { return memoryUse_; }
    GPUHandle GetCurrentProgram() const { return currentProgram_; }

    /// The active uniform and input declarations of GLSL source after evaluating #ifdef-style
    /// conditionals (exposed for tests).
    static void Reflect(const std::string& source, bool vertexInputs, ProgramReflection& reflection);

private:
    enum ObjectKind
    {
        OBJ_VERTEXBUFFER,
        OBJ_INDEXBUFFER,
        OBJ_TEXTURE,
        OBJ_SHADER,
        OBJ_PROGRAM
    };
    struct Object
    {
        ObjectKind kind_{OBJ_VERTEXBUFFER};
        unsigned long long size_{0};
        ShaderType shaderType_{VS};
        std::string source_;
    };

    GPUHandle Add(Object object);

    std::unordered_map<GPUHandle, Object> objects_;
    GPUHandle nextHandle_{1};
    GPUHandle currentProgram_{0};
    unsigned long long memoryUse_{0};
};

} // namespace Kelo
