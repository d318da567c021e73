#pragma once

#include "graphics/GraphicsBackend.h"

#include <string>
#include <utility>
#include <vector>

namespace Kelo
{

/// OpenGL 3.3 core backend through libepoxy. One VAO holds the vertex layout, set per draw from the
/// program's inputs and the bound streams (glVertexAttribPointer, divisor 1 for instance data).
/// The back buffer is an FBO of our own: Present blits it to the window, screenshots read it.
class GLBackend : public GraphicsBackend
{
public:
    GLBackend();
    ~GLBackend() override;

    /// Context attributes to set before the SDL window is created.
    static void SetWindowAttributes();

    const char* GetName() const override { return "OpenGL"; }
    bool IsNull() const override { return false; }

    bool Init(void* sdlWindow, int width, int height, bool present, std::string& error) override;
    void Shutdown() override;
    void ResizeBackbuffer(int width, int height) override;
    void Present() override;
    bool ReadBackbuffer(int width, int height, unsigned char* dest) override;

    GPUHandle CreateBuffer(BufferKind kind, unsigned size, bool dynamic, const void* data) override;
    void UpdateBuffer(BufferKind kind, GPUHandle buffer, unsigned offset, unsigned size, const void* data,
                      bool discard) override;
    void DestroyBuffer(BufferKind kind, GPUHandle buffer) override;

    GPUHandle CreateTexture(const TextureDesc& desc) override;
    bool UpdateTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, int x, int y,
                       int width, int height, const void* data) override;
    bool ReadTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, void* dest) override;
    void GenerateMipmaps(GPUHandle texture, const TextureDesc& desc) override;
    void SetSamplerState(GPUHandle texture, const TextureDesc& desc, const SamplerDesc& sampler) override;
    void DestroyTexture(GPUHandle texture, const TextureDesc& desc) override;

    GPUHandle CompileShader(ShaderType type, const std::string& source, std::string& log) override;
    void DestroyShader(GPUHandle shader) override;
    GPUHandle LinkProgram(GPUHandle vs, GPUHandle ps, ProgramReflection& reflection, std::string& log) override;
    void DestroyProgram(GPUHandle program) override;
    void UseProgram(GPUHandle program) override;
    void SetUniform(int location, ShaderParameterType type, unsigned count, const float* data) override;
    void SetSamplerUniform(int location, int unit) override;

    void BindTexture(unsigned unit, GPUHandle texture, TextureTarget target) override;
    void SetFramebuffer(const FramebufferDesc& fb) override;
    void SetVertexAttributes(const std::vector<VertexAttributeBinding>& bindings) override;
    void SetIndexBuffer(GPUHandle buffer) override;
    void ApplyState(const PipelineState& state) override;

    void Clear(unsigned flags, const float* color, float depth, unsigned stencil, const PipelineState& state) override;
    void Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount) override;
    void DrawIndexed(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned indexSize,
                     unsigned minVertex, unsigned vertexCount, unsigned instanceCount) override;

    bool HasAnisotropy() const override { return maxAnisotropy_ > 1.0f; }
    unsigned GetMaxAnisotropy() const override { return (unsigned)maxAnisotropy_; }
    unsigned GetNumObjects() const override { return numObjects_; }
    std::string GetDeviceInfo() const override { return deviceInfo_; }

private:
    static constexpr unsigned MAX_ATTRIBUTES = 16;
    /// Unit used for uploads so the bindings the draws rely on stay untouched.
    static constexpr unsigned SCRATCH_UNIT = MAX_TEXTURE_UNITS;

    void CreateBackbuffer(int width, int height);
    void DestroyBackbuffer();
    void ActiveTexture(unsigned unit);
    void BindScratch(GPUHandle texture, TextureTarget target);
    /// The binding point buffers of a kind are uploaded through.
    unsigned GetUploadTarget(BufferKind kind);
    void BindFramebufferObject(unsigned fbo);
    void ForceState(const PipelineState& state);
    /// Wait until the frame before the one just built has been drawn, and mark this one.
    void WaitForPreviousFrame();

    void* window_{nullptr};
    /// GL sync object of the last presented frame.
    void* frameFence_{nullptr};
    void* context_{nullptr};
    bool present_{false};
    std::string deviceInfo_;
    float maxAnisotropy_{1.0f};
    unsigned numObjects_{0};

    unsigned vao_{0};
    unsigned backbufferFbo_{0};
    unsigned backbufferColor_{0};
    unsigned backbufferDepth_{0};
    int backbufferWidth_{0};
    int backbufferHeight_{0};

    std::vector<std::pair<FramebufferDesc, unsigned>> framebuffers_;
    unsigned currentFbo_{0};
    bool fboValid_{false};

    PipelineState state_;
    bool stateValid_{false};
    unsigned activeUnit_{~0u};
    GPUHandle boundTextures_[MAX_TEXTURE_UNITS + 1]{};
    TextureTarget boundTargets_[MAX_TEXTURE_UNITS + 1]{};
    GPUHandle currentProgram_{0};
    GPUHandle indexBuffer_{0};
    bool indexBufferValid_{false};
    VertexAttributeBinding attributes_[MAX_ATTRIBUTES];
    bool attributeEnabled_[MAX_ATTRIBUTES]{};
};

} // namespace Kelo
