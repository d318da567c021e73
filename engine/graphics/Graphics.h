#pragma once

#include "core/Object.h"
#include "graphics/GraphicsBackend.h"
#include "graphics/GraphicsDefs.h"
#include "math/Color.h"
#include "math/IntRect.h"
#include "math/IntVector2.h"
#include "math/Matrix3.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelo
{

class GPUObject;
class Image;
class IndexBuffer;
class RenderSurface;
class ShaderProgram;
class ShaderVariation;
class Texture;
class Texture2D;
class VertexBuffer;
class NativeWindow;

enum class GraphicsMode
{
    Window,
    Offscreen,
    Headless
};

/// The graphics device: back buffer and every draw, into the program's NativeWindow (which it opens and
/// closes with the mode). Forwards to a backend (OpenGL 3.3 core or a null backend that draws
/// nothing but keeps all objects and statistics).
class Graphics : public Object
{
    KELO_OBJECT(Graphics, Object);

public:
    explicit Graphics(Context* context);
    ~Graphics() override;

    // Creates the window and GL 3.3 core context (Window), a GL context through SDL's "offscreen"
    // video driver with no window shown (Offscreen), or nothing but the null backend (Headless).
    bool SetMode(GraphicsMode mode, int width, int height, bool fullscreen, bool resizable);
    GraphicsMode GetMode() const { return mode_; }
    bool IsHeadless() const { return mode_ == GraphicsMode::Headless; }
    /// Whether a mode has been set (a Graphics before SetMode works headless).
    bool IsInitialized() const { return initialized_; }

    /// The window drawn into (title, icon, full-screen state); it lives as long as this.
    NativeWindow* GetWindow() const { return window_; }
    /// The back buffer's size (the window's, or the headless mode's).
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    IntVector2 GetSize() const { return IntVector2(width_, height_); }
    /// Switches the shown window between full-screen and windowed; the back buffer follows.
    bool ToggleFullscreen();
    /// From the window's resizes or the scripted "resize": resizes the window (when it has
    /// another size) and the back buffer, sends E_SCREENMODE.
    void OnWindowResized(int width, int height);
    /// False when nothing can be drawn this frame.
    bool BeginFrame();
    /// Presents (copies the back buffer to the window and swaps) in NativeWindow mode.
    void EndFrame();
    bool IsInFrame() const { return inFrame_; }
    /// The last rendered frame as RGB; false headless.
    bool TakeScreenShot(Image& dest);
    void Close();

    // Shaders.
    /// A variation of Shaders/NAME.glsl; defines are space-separated. Null if the file is missing.
    ShaderVariation* GetShader(ShaderType type, const std::string& name, const std::string& defines = std::string());
    void SetShaders(ShaderVariation* vs, ShaderVariation* ps);
    ShaderProgram* GetShaderProgram() const { return shaderProgram_; }
    ShaderVariation* GetVertexShader() const { return vertexShader_; }
    ShaderVariation* GetPixelShader() const { return pixelShader_; }
    bool HasShaderParameter(StringHash param) const;
    void SetShaderParameter(StringHash param, float value);
    void SetShaderParameter(StringHash param, int value);
    void SetShaderParameter(StringHash param, bool value);
    void SetShaderParameter(StringHash param, const Vector2& value);
    void SetShaderParameter(StringHash param, const Vector3& value);
    void SetShaderParameter(StringHash param, const Vector4& value);
    void SetShaderParameter(StringHash param, const Color& value);
    void SetShaderParameter(StringHash param, const Matrix3& value);
    void SetShaderParameter(StringHash param, const Matrix3x4& value);
    void SetShaderParameter(StringHash param, const Matrix4& value);
    /// count floats; arrays of vectors or matrices are given flat (e.g. 12 floats per Matrix3x4).
    void SetShaderParameter(StringHash param, const float* data, unsigned count);
    /// Forget a program's or variation's cached programs (the variation is being released).
    void CleanupShaderPrograms(ShaderVariation* variation);
    unsigned GetNumShaderPrograms() const { return (unsigned)shaderPrograms_.size(); }

    // Geometry.
    void SetVertexBuffer(VertexBuffer* buffer);
    /// Several streams; instanceOffset (in instances) is added to every per-instance buffer.
    bool SetVertexBuffers(const std::vector<VertexBuffer*>& buffers, unsigned instanceOffset = 0);
    void SetIndexBuffer(IndexBuffer* buffer);
    VertexBuffer* GetVertexBuffer(unsigned index) const;
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
    void Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount);
    void Draw(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex, unsigned vertexCount);
    void DrawInstanced(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex,
                       unsigned vertexCount, unsigned instanceCount);

    // Textures.
    void SetTexture(unsigned index, Texture* texture);
    Texture* GetTexture(unsigned index) const;
    void SetDefaultTextureFilterMode(TextureFilterMode mode);
    TextureFilterMode GetDefaultTextureFilterMode() const { return defaultTextureFilterMode_; }
    void SetDefaultTextureAnisotropy(unsigned level);
    unsigned GetDefaultTextureAnisotropy() const { return defaultTextureAnisotropy_; }
    /// Alias of SetDefaultTextureAnisotropy.
    void SetTextureAnisotropy(unsigned level) { SetDefaultTextureAnisotropy(level); }
    void SetTextureQuality(MaterialQuality quality) { textureQuality_ = quality; }
    MaterialQuality GetTextureQuality() const { return textureQuality_; }
    /// A texture's sampling settings or the defaults changed; rebinding picks them up.
    void ResetTextureCache();

    // Fixed-function state.
    void SetBlendMode(BlendMode mode, bool alphaToCoverage = false);
    void SetColorWrite(bool enable);
    void SetCullMode(CullMode mode);
    void SetDepthBias(float constantBias, float slopeScaledBias);
    void SetDepthTest(CompareMode mode);
    void SetDepthWrite(bool enable);
    void SetFillMode(FillMode mode);
    /// rect in pixels of the current target, top-left origin.
    void SetScissorTest(bool enable, const IntRect& rect = IntRect::ZERO);
    void SetStencilTest(bool enable, CompareMode mode = CMP_ALWAYS, StencilOp pass = OP_KEEP, StencilOp fail = OP_KEEP,
                        StencilOp zFail = OP_KEEP, unsigned stencilRef = 0, unsigned compareMask = 0xffffffffu,
                        unsigned writeMask = 0xffffffffu);
    /// Clips geometry on the negative side of a world-space plane. Shaders that declare cClipPlane
    /// write gl_ClipDistance[0] = dot(cClipPlane, gl_Position); the plane is given in clip space.
    void SetClipPlane(bool enable, const Plane& clipPlane = Plane(), const Matrix3x4& view = Matrix3x4::IDENTITY,
                      const Matrix4& projection = Matrix4::IDENTITY);
    /// Back to the plain state: opaque, depth-tested and -written, back faces culled, solid, and no
    /// bias, scissor, stencil or clip plane. Drawers that set only part of the state (UI, debug
    /// geometry) start from here and leave it so.
    void ResetDrawState();
    BlendMode GetBlendMode() const { return state_.blendMode_; }
    bool GetAlphaToCoverage() const { return state_.alphaToCoverage_; }
    bool GetColorWrite() const { return state_.colorWrite_; }
    CullMode GetCullMode() const { return state_.cullMode_; }
    float GetDepthConstantBias() const { return state_.constantDepthBias_; }
    float GetDepthSlopeScaledBias() const { return state_.slopeScaledDepthBias_; }
    CompareMode GetDepthTest() const { return state_.depthTest_; }
    bool GetDepthWrite() const { return state_.depthWrite_; }
    FillMode GetFillMode() const { return state_.fillMode_; }
    bool GetScissorTest() const { return state_.scissorTest_; }
    const IntRect& GetScissorRect() const { return scissorRect_; }
    bool GetStencilTest() const { return state_.stencilTest_; }
    bool GetUseClipPlane() const { return state_.clipPlane_; }
    const Vector4& GetClipPlane() const { return clipPlane_; }

    // Render targets.
    void SetRenderTarget(unsigned index, RenderSurface* renderTarget);
    void SetRenderTarget(unsigned index, Texture2D* texture);
    void SetDepthStencil(RenderSurface* depthStencil);
    void SetDepthStencil(Texture2D* texture);
    void ResetRenderTarget(unsigned index) { SetRenderTarget(index, (RenderSurface*)nullptr); }
    void ResetDepthStencil() { SetDepthStencil((RenderSurface*)nullptr); }
    /// Back to the back buffer with a full viewport.
    void ResetRenderTargets();
    RenderSurface* GetRenderTarget(unsigned index) const;
    RenderSurface* GetDepthStencil() const { return depthStencil_; }
    /// Size of the current target (first color target, else depth-stencil, else back buffer).
    IntVector2 GetRenderTargetDimensions() const;
    /// rect in pixels of the current target, top-left origin. Clamped to the target.
    void SetViewport(const IntRect& rect);
    const IntRect& GetViewport() const { return viewport_; }
    void Clear(unsigned flags, const Color& color = Color(0.0f, 0.0f, 0.0f, 0.0f), float depth = 1.0f,
               unsigned stencil = 0);

    // Formats and capabilities.
    static TextureFormat GetAlphaFormat() { return FORMAT_R8; }
    static TextureFormat GetLuminanceFormat() { return FORMAT_R8; }
    static TextureFormat GetRGBFormat() { return FORMAT_RGB8; }
    static TextureFormat GetRGBAFormat() { return FORMAT_RGBA8; }
    static TextureFormat GetRGBAFloat16Format() { return FORMAT_RGBA16F; }
    static TextureFormat GetRGBAFloat32Format() { return FORMAT_RGBA32F; }
    static TextureFormat GetRG16Format() { return FORMAT_RG16F; }
    static TextureFormat GetFloat32Format() { return FORMAT_R32F; }
    static TextureFormat GetDepthStencilFormat() { return FORMAT_D24S8; }
    static TextureFormat GetReadableDepthFormat() { return FORMAT_D24; }
    /// 16-bit depth for shadow maps.
    static TextureFormat GetShadowMapFormat() { return FORMAT_D16; }
    /// 24-bit depth for high-resolution shadow maps.
    static TextureFormat GetHiresShadowMapFormat() { return FORMAT_D24; }
    /// Depth-only passes need no colour target in this API: FORMAT_NONE.
    static TextureFormat GetDummyColorFormat() { return FORMAT_NONE; }
    bool GetInstancingSupport() const { return true; }
    bool GetShadowMapSupport() const { return true; }
    bool GetHardwareShadowSupport() const { return true; }
    bool GetAnisotropySupport() const;
    unsigned GetMaxAnisotropy() const;
    /// Render textures are bottom-up in this API: the renderer flips Y when drawing into one.
    static bool GetRenderTargetFlipY() { return true; }
    std::string GetDeviceInfo() const;

    // Frame statistics, reset by BeginFrame.
    unsigned GetNumPrimitives() const { return numPrimitives_; }
    unsigned GetNumBatches() const { return numBatches_; }
    /// Draws skipped because no valid program or geometry was set.
    unsigned GetNumSkippedDraws() const { return numSkippedDraws_; }
    void ResetFrameStatistics();

    // Resource tracking.
    GraphicsBackend* GetBackend() const { return backend_.get(); }
    void AddGPUObject(GPUObject* object);
    void RemoveGPUObject(GPUObject* object);
    unsigned GetNumGPUObjects() const { return (unsigned)gpuObjects_.size(); }
    /// Bytes of GPU storage held by buffers and textures.
    unsigned long long GetGPUMemoryUse() const;
    /// A texture or buffer is going away: drop it from the bindings.
    void OnTextureDestroyed(Texture* texture);
    void OnVertexBufferDestroyed(VertexBuffer* buffer);
    void OnIndexBufferDestroyed(IndexBuffer* buffer);
    void OnRenderSurfaceDestroyed(RenderSurface* surface);

private:
    bool CreateWindowAndDevice(GraphicsMode mode, int width, int height, bool fullscreen, bool resizable);
    void SwitchBackend(std::unique_ptr<GraphicsBackend> backend);
    void ResetCachedState();
    void SendScreenMode();
    bool PrepareDraw(bool indexed);
    void DrawIndexed(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex,
                     unsigned vertexCount, unsigned instanceCount);
    void ApplyFramebuffer();
    void ApplyViewportToState();
    IntRect FlipRect(const IntRect& rect) const;

    std::unique_ptr<GraphicsBackend> backend_;
    GraphicsMode mode_{GraphicsMode::Headless};
    bool initialized_{false};
    SharedPtr<NativeWindow> window_;
    /// The window was made (and registered) by this Graphics, which removes it again.
    bool ownsWindow_{false};
    int width_{1024};
    int height_{768};
    bool inFrame_{false};

    PipelineState state_;
    IntRect viewport_;
    IntRect scissorRect_;
    Vector4 clipPlane_{0.0f, 0.0f, 0.0f, 0.0f};

    ShaderVariation* vertexShader_{nullptr};
    ShaderVariation* pixelShader_{nullptr};
    ShaderProgram* shaderProgram_{nullptr};
    std::map<std::pair<ShaderVariation*, ShaderVariation*>, SharedPtr<ShaderProgram>> shaderPrograms_;

    VertexBuffer* vertexBuffers_[MAX_VERTEX_STREAMS]{};
    unsigned instanceOffset_{0};
    IndexBuffer* indexBuffer_{nullptr};
    std::vector<VertexAttributeBinding> attributeBindings_;

    Texture* textures_[MAX_TEXTURE_UNITS]{};
    GPUHandle boundTextures_[MAX_TEXTURE_UNITS]{};
    TextureFilterMode defaultTextureFilterMode_{FILTER_TRILINEAR};
    unsigned defaultTextureAnisotropy_{4};
    MaterialQuality textureQuality_{QUALITY_HIGH};

    RenderSurface* renderTargets_[MAX_RENDERTARGETS]{};
    RenderSurface* depthStencil_{nullptr};
    bool framebufferDirty_{true};

    std::vector<GPUObject*> gpuObjects_;

    unsigned numPrimitives_{0};
    unsigned numBatches_{0};
    unsigned numSkippedDraws_{0};
};

} // namespace Kelo
