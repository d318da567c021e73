#pragma once

#include "graphics/GraphicsDefs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelo
{

/// Backend object handle; 0 is "none".
using GPUHandle = unsigned;

enum BufferKind
{
    BUFFER_VERTEX = 0,
    BUFFER_INDEX
};

enum TextureTarget
{
    TARGET_2D = 0,
    TARGET_CUBE
};

/// Storage of a texture as the backend allocates it.
struct TextureDesc
{
    TextureTarget target_{TARGET_2D};
    TextureFormat format_{FORMAT_RGBA8};
    TextureUsage usage_{TEXTURE_STATIC};
    int width_{0};
    int height_{0};
    unsigned levels_{1};
    bool sRGB_{false};
};

/// Sampling state of a texture.
struct SamplerDesc
{
    TextureFilterMode filter_{FILTER_TRILINEAR};
    TextureAddressMode address_[MAX_COORDS]{ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP};
    float borderColor_[4]{0.0f, 0.0f, 0.0f, 0.0f};
    unsigned anisotropy_{4};
    /// Depth textures: compare against the reference (hardware shadow lookup).
    bool shadowCompare_{false};
    /// Mip levels present in storage, for the minification filter.
    unsigned levels_{1};
};

/// A uniform or sampler the linked program exposes.
struct ShaderUniformInfo
{
    std::string name_;
    int location_{-1};
    ShaderParameterType type_{SPT_UNKNOWN};
    unsigned arraySize_{1};
};

/// A vertex input the linked program exposes.
struct ShaderAttributeInfo
{
    std::string name_;
    int location_{-1};
};

struct ProgramReflection
{
    std::vector<ShaderUniformInfo> uniforms_;
    std::vector<ShaderAttributeInfo> attributes_;
};

/// One enabled vertex attribute, resolved from a buffer element and a program input.
struct VertexAttributeBinding
{
    int location_{-1};
    GPUHandle buffer_{0};
    VertexElementType type_{TYPE_VECTOR3};
    unsigned stride_{0};
    unsigned offset_{0};
    bool perInstance_{false};

    bool operator==(const VertexAttributeBinding& rhs) const
    {
        return location_ == rhs.location_ && buffer_ == rhs.buffer_ && type_ == rhs.type_ && stride_ == rhs.stride_ &&
               offset_ == rhs.offset_ && perInstance_ == rhs.perInstance_;
    }
};

/// Fixed-function state applied before each draw or clear; backends diff it against what they set.
struct PipelineState
{
    BlendMode blendMode_{BLEND_REPLACE};
    bool alphaToCoverage_{false};
    bool colorWrite_{true};
    CullMode cullMode_{CULL_CCW};
    float constantDepthBias_{0.0f};
    float slopeScaledDepthBias_{0.0f};
    CompareMode depthTest_{CMP_LESSEQUAL};
    bool depthWrite_{true};
    FillMode fillMode_{FILL_SOLID};
    bool scissorTest_{false};
    /// Scissor rectangle in the backend's bottom-up target coordinates (x, y, width, height).
    int scissor_[4]{0, 0, 0, 0};
    bool stencilTest_{false};
    CompareMode stencilTestMode_{CMP_ALWAYS};
    StencilOp stencilPass_{OP_KEEP};
    StencilOp stencilFail_{OP_KEEP};
    StencilOp stencilZFail_{OP_KEEP};
    unsigned stencilRef_{0};
    unsigned stencilCompareMask_{0xffffffffu};
    unsigned stencilWriteMask_{0xffffffffu};
    bool clipPlane_{false};
    /// Viewport in the backend's bottom-up target coordinates (x, y, width, height).
    int viewport_[4]{0, 0, 0, 0};
};

/// One attachment of the current framebuffer.
struct AttachmentDesc
{
    GPUHandle texture_{0};
    TextureTarget target_{TARGET_2D};
    unsigned face_{0};

    bool operator==(const AttachmentDesc& rhs) const
    {
        return texture_ == rhs.texture_ && target_ == rhs.target_ && face_ == rhs.face_;
    }
    bool operator!=(const AttachmentDesc& rhs) const { return !(*this == rhs); }
};

/// The render targets of the next draws. All empty means the back buffer.
struct FramebufferDesc
{
    AttachmentDesc color_[MAX_RENDERTARGETS];
    AttachmentDesc depth_;
    bool depthHasStencil_{false};

    bool IsBackbuffer() const
    {
        for (const AttachmentDesc& c : color_)
            if (c.texture_)
                return false;
        return depth_.texture_ == 0;
    }
    bool operator==(const FramebufferDesc& rhs) const
    {
        for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
            if (color_[i] != rhs.color_[i])
                return false;
        return depth_ == rhs.depth_ && depthHasStencil_ == rhs.depthHasStencil_;
    }
};

/// The device-level interface that Graphics forwards to. gl/ draws with OpenGL 3.3 core; null/
/// tracks every object and draws nothing. The back buffer is an offscreen target owned by the
/// backend, so it can be read back at any time and resized without recreating the context.
class GraphicsBackend
{
public:
    virtual ~GraphicsBackend() = default;

    virtual const char* GetName() const = 0;
    virtual bool IsNull() const = 0;

    /// Creates the device for an SDL window (null: window may be null). present: the back buffer is
    /// shown in the window at Present. Returns false with a message.
    virtual bool Init(void* sdlWindow, int width, int height, bool present, std::string& error) = 0;
    virtual void Shutdown() = 0;
    virtual void ResizeBackbuffer(int width, int height) = 0;
    /// Copies the back buffer to the window and swaps (no-op without a visible window).
    virtual void Present() = 0;
    /// Reads the back buffer as top-down RGBA8 into dest (width*height*4 bytes).
    virtual bool ReadBackbuffer(int width, int height, unsigned char* dest) = 0;

    virtual GPUHandle CreateBuffer(BufferKind kind, unsigned size, bool dynamic, const void* data) = 0;
    virtual void UpdateBuffer(BufferKind kind, GPUHandle buffer, unsigned offset, unsigned size, const void* data,
                              bool discard) = 0;
    virtual void DestroyBuffer(BufferKind kind, GPUHandle buffer) = 0;

    virtual GPUHandle CreateTexture(const TextureDesc& desc) = 0;
    /// Uploads a rectangle of one level (face for cube maps). data is tightly packed.
    virtual bool UpdateTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, int x, int y,
                               int width, int height, const void* data) = 0;
    /// Reads one level back (tightly packed, format's pixel size). Null backend returns false.
    virtual bool ReadTexture(GPUHandle texture, const TextureDesc& desc, unsigned face, unsigned level, void* dest) = 0;
    virtual void GenerateMipmaps(GPUHandle texture, const TextureDesc& desc) = 0;
    virtual void SetSamplerState(GPUHandle texture, const TextureDesc& desc, const SamplerDesc& sampler) = 0;
    virtual void DestroyTexture(GPUHandle texture, const TextureDesc& desc) = 0;

    virtual GPUHandle CompileShader(ShaderType type, const std::string& source, std::string& log) = 0;
    virtual void DestroyShader(GPUHandle shader) = 0;
    virtual GPUHandle LinkProgram(GPUHandle vs, GPUHandle ps, ProgramReflection& reflection, std::string& log) = 0;
    virtual void DestroyProgram(GPUHandle program) = 0;
    virtual void UseProgram(GPUHandle program) = 0;
    /// Sets a uniform of the current program. count is the number of array elements.
    virtual void SetUniform(int location, ShaderParameterType type, unsigned count, const float* data) = 0;
    virtual void SetSamplerUniform(int location, int unit) = 0;

    virtual void BindTexture(unsigned unit, GPUHandle texture, TextureTarget target) = 0;
    virtual void SetFramebuffer(const FramebufferDesc& fb) = 0;
    virtual void SetVertexAttributes(const std::vector<VertexAttributeBinding>& bindings) = 0;
    virtual void SetIndexBuffer(GPUHandle buffer) = 0;
    virtual void ApplyState(const PipelineState& state) = 0;

    /// Clears the area of state.viewport_ of the current framebuffer.
    virtual void Clear(unsigned flags, const float* color, float depth, unsigned stencil,
                       const PipelineState& state) = 0;
    virtual void Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount) = 0;
    virtual void DrawIndexed(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned indexSize,
                             unsigned minVertex, unsigned vertexCount, unsigned instanceCount) = 0;

    virtual bool HasAnisotropy() const = 0;
    virtual unsigned GetMaxAnisotropy() const = 0;
    /// Number of live backend objects (buffers, textures, shaders, programs); for leak checks.
    virtual unsigned GetNumObjects() const = 0;
    /// Human-readable renderer and version ("llvmpipe ... / 4.5 (Core Profile)").
    virtual std::string GetDeviceInfo() const = 0;
};

} // namespace Kelo
