/*
 * Keeps the rendering state on the CPU and passes it to a swappable backend, either the null one
 * or OpenGL. Setters for streams, textures, targets and pipeline state mostly just record values,
 * which PrepareDraw resolves and sends right before a draw call. Shader parameters are the
 * exception: they go straight to the current program, so SetShaders has to come first. Backend
 * changes go through SwitchBackend, which releases the registered GPU objects on the old device
 * and restores them on the new one. BeginFrame clears the counters that draws add to, and EndFrame
 * presents.
 */
#include "graphics/Graphics.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/GraphicsEvents.h"
#include "graphics/IndexBuffer.h"
#include "graphics/RenderSurface.h"
#include "graphics/Shader.h"
#include "graphics/ShaderProgram.h"
#include "graphics/ShaderVariation.h"
#include "graphics/Texture2D.h"
#include "graphics/TextureCube.h"
#include "graphics/VertexBuffer.h"
#include "graphics/gl/GLBackend.h"
#include "graphics/null/NullBackend.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "window/NativeWindow.h"
#include "window/WindowEvents.h"

#include <algorithm>
#include <cstring>

namespace Kelo
{

namespace
{

// Counts whole primitives for the statistics; leftover vertices are dropped, so 10 in a triangle
// list count as 3. Strips and fans reuse two vertices, so 10 give 8.
unsigned GetPrimitiveCount(PrimitiveType type, unsigned count)
{
    switch (type)
    {
    case TRIANGLE_LIST:
        return count / 3;
    case LINE_LIST:
        return count / 2;
    case POINT_LIST:
        return count;
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        return count > 2 ? count - 2 : 0;
    case LINE_STRIP:
        return count > 1 ? count - 1 : 0;
    }
    return 0;
}

} // namespace

Graphics::Graphics(Context* context) : Object(context)
{
    window_ = context->GetSubsystem<NativeWindow>();
    if (!window_)
    {
        window_ = MakeShared<NativeWindow>(context);
        context->RegisterSubsystem(window_);
        ownsWindow_ = true;
    }
    window_->Reconfigure(width_, height_, false, false, false);
    SubscribeToEvent(window_.Get(), E_WINDOWRESIZED,
                     [this](StringHash, VariantMap& eventData)
                     {
                         using namespace WindowResized;
                         OnWindowResized(eventData[P_WIDTH].GetInt(), eventData[P_HEIGHT].GetInt());
                     });
    // Start on the null backend so that backend_ is set from the beginning: the other methods call
    // it without a null check, even before SetMode.
    backend_ = std::make_unique<NullBackend>();
    std::string error;
    backend_->Init(nullptr, width_, height_, false, error);
    ResetCachedState();
}

Graphics::~Graphics()
{
    // Free everything on the live device, then let whatever outlives us keep its CPU side only.
    shaderProgram_ = nullptr;
    shaderPrograms_.clear();
    // Release runs while the backend still lives, so handles can be freed on it. The loop walks a
    // copy because an object that unregisters meanwhile would change gpuObjects_ under the
    // iterator.
    std::vector<GPUObject*> objects = gpuObjects_;
    for (GPUObject* object : objects)
        object->Release();
    backend_->Shutdown();
    backend_.reset();
    window_->Close();
    // Objects that outlive Graphics lose their pointer to it, so their destructors do not call
    // RemoveGPUObject on a dead instance.
    for (GPUObject* object : gpuObjects_)
        object->ClearGraphics();
    gpuObjects_.clear();
    if (ownsWindow_)
        context_->RemoveSubsystem(NativeWindow::GetTypeStatic());
}

// Has three routes: an open window in the same mode is resized in place, headless mode swaps in
// the null backend, and anything else closes the old window and opens a new window and device. The
// first two always return true; the last returns false on failure and leaves the null backend
// running. Each successful route clears the render targets and then sends the screen mode event.
bool Graphics::SetMode(GraphicsMode mode, int width, int height, bool fullscreen, bool resizable)
{
    if (width <= 0 || height <= 0)
    {
        width = 1024;
        height = 768;
    }
    if (mode == GraphicsMode::Headless)
        fullscreen = false;

    // Same windowed mode again: change size and flags in place, keeping the context.
    if (window_->IsOpen() && mode == mode_ && initialized_)
    {
        window_->Reconfigure(width, height, fullscreen, resizable, mode == GraphicsMode::Window);
        width_ = window_->GetWidth();
        height_ = window_->GetHeight();
        backend_->ResizeBackbuffer(width_, height_);
        ResetRenderTargets();
        SendScreenMode();
        return true;
    }

    if (mode == GraphicsMode::Headless)
    {
        if (window_->IsOpen() || !backend_->IsNull())
        {
            SwitchBackend(std::make_unique<NullBackend>());
            window_->Close();
        }
        mode_ = mode;
        window_->Reconfigure(width, height, false, resizable, false);
        width_ = width;
        height_ = height;
        backend_->ResizeBackbuffer(width_, height_);
        initialized_ = true;
        ResetRenderTargets();
        SendScreenMode();
        return true;
    }

    if (window_->IsOpen())
    {
        SwitchBackend(std::make_unique<NullBackend>());
        window_->Close();
    }

    if (!CreateWindowAndDevice(mode, width, height, fullscreen, resizable))
    {
        // Stay usable without a device: the null backend keeps every object.
        mode_ = GraphicsMode::Headless;
        return false;
    }
    mode_ = mode;
    initialized_ = true;
    ResetRenderTargets();
    KELO_LOGINFO("Graphics: " + std::string(mode == GraphicsMode::Window ? "window" : "offscreen") + " " +
                 std::to_string(width_) + "x" + std::to_string(height_) + ", " + backend_->GetDeviceInfo());
    SendScreenMode();
    return true;
}

// Opens the window, initialises a GL backend on it and only then commits the new size and switches
// over. Until that point the current backend, width_ and height_ are untouched, so a failure only
// has to close the window and give it its old size back.
bool Graphics::CreateWindowAndDevice(GraphicsMode mode, int width, int height, bool fullscreen, bool resizable)
{
    const IntVector2 oldSize(width_, height_);
    if (!window_->Open(width, height, mode == GraphicsMode::Window, fullscreen, resizable,
                       &GLBackend::SetWindowAttributes))
    {
        window_->Reconfigure(oldSize.x_, oldSize.y_, false, resizable, false);
        return false;
    }
    width = window_->GetWidth();
    height = window_->GetHeight();

    auto backend = std::make_unique<GLBackend>();
    std::string error;
    if (!backend->Init(window_->GetHandle(), width, height, mode == GraphicsMode::Window, error))
    {
        KELO_LOGERROR("Graphics: could not create an OpenGL 3.3 core context: " + error);
        backend->Shutdown();
        window_->Close();
        window_->Reconfigure(oldSize.x_, oldSize.y_, false, resizable, false);
        return false;
    }
    // Set before SwitchBackend, because ResetCachedState builds the full-window viewport from
    // these fields.
    width_ = width;
    height_ = height;
    SwitchBackend(std::move(backend));
    return true;
}

// Objects are released while the old backend can still free their storage, and reset only once the
// new one is in place and the cached state has been cleared. Listeners get the lost event before
// the first release and the reset event after the last object is rebuilt. A GL backend must arrive
// initialised; only a null one is initialised here.
void Graphics::SwitchBackend(std::unique_ptr<GraphicsBackend> backend)
{
    SendEvent(E_DEVICELOST);
    // Programs are rebuilt on demand; every other object frees its storage on the old device and
    // recreates it on the new one from what it kept on the CPU.
    shaderProgram_ = nullptr;
    shaderPrograms_.clear();
    std::vector<GPUObject*> objects = gpuObjects_;
    for (GPUObject* object : objects)
        object->Release();
    backend_->Shutdown();
    backend_ = std::move(backend);
    if (backend_->IsNull())
    {
        std::string error;
        backend_->Init(nullptr, width_, height_, false, error);
    }
    ResetCachedState();
    objects = gpuObjects_;
    for (GPUObject* object : objects)
        object->OnDeviceReset();
    SendEvent(E_DEVICERESET);
}

void Graphics::Close()
{
    // Without a window or device there is nothing to switch, and only the mode and frame flag are
    // reset. A frame that was open gets no end-of-rendering event and no present.
    if (window_->IsOpen() || !backend_->IsNull())
    {
        SwitchBackend(std::make_unique<NullBackend>());
        window_->Close();
    }
    mode_ = GraphicsMode::Headless;
    inFrame_ = false;
}

// Forgets what the backend was last told, since a new device starts with none of it. The logical
// bindings in textures_, vertexBuffers_ and the render targets stay; zeroed handles in
// boundTextures_ and the dirty framebuffer flag make the next draw send them again. Shaders have
// to be set anew with SetShaders.
void Graphics::ResetCachedState()
{
    state_ = PipelineState();
    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        boundTextures_[i] = 0;
    attributeBindings_.clear();
    framebufferDirty_ = true;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    shaderProgram_ = nullptr;
    viewport_ = IntRect(0, 0, width_, height_);
    ApplyViewportToState();
}

bool Graphics::ToggleFullscreen()
{
    if (mode_ != GraphicsMode::Window || !window_->ToggleFullscreen())
        return false;
    // Run the resize path by hand with the new size; if a window event already delivered it, the
    // sizes match and only the screen mode event is sent again.
    const IntVector2 size = window_->GetSystemSize();
    OnWindowResized(size.x_, size.y_);
    return true;
}

void Graphics::OnWindowResized(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The backend already has this size, so back buffer and viewport stay as they are, but
    // listeners are still told because flags such as fullscreen may have changed.
    if (width == width_ && height == height_)
    {
        SendScreenMode();
        return;
    }
    // A scripted resize asks for a size the window does not have yet.
    window_->SetSize(width, height);
    width_ = width;
    height_ = height;
    backend_->ResizeBackbuffer(width_, height_);
    framebufferDirty_ = true;
    // With a texture target bound the viewport belongs to that target and must not follow the
    // window.
    if (!renderTargets_[0] && !depthStencil_)
        SetViewport(IntRect(0, 0, width_, height_));
    SendScreenMode();
}

void Graphics::SendScreenMode()
{
    using namespace ScreenMode;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_WIDTH] = width_;
    eventData[P_HEIGHT] = height_;
    eventData[P_FULLSCREEN] = window_->GetFullscreen();
    eventData[P_RESIZABLE] = window_->GetResizable();
    SendEvent(E_SCREENMODE, eventData);
}

bool Graphics::BeginFrame()
{
    if (inFrame_)
        EndFrame();
    // Returns before any state is reset, and with inFrame_ false, so an EndFrame after a skipped
    // frame does nothing.
    if (mode_ == GraphicsMode::Window && window_->IsMinimized())
        return false;

    // Start the frame on the back buffer with no textures and the write masks open. Blend, cull,
    // depth test, depth bias and fill mode carry over from the previous frame.
    ResetRenderTargets();
    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        SetTexture(i, nullptr);
    SetColorWrite(true);
    SetDepthWrite(true);
    SetScissorTest(false);
    SetStencilTest(false);
    SetClipPlane(false);
    ResetFrameStatistics();
    inFrame_ = true;
    SendEvent(E_BEGINRENDERING);
    return true;
}

void Graphics::EndFrame()
{
    if (!inFrame_)
        return;
    // Handlers run before Present, so what they draw still lands in this frame.
    SendEvent(E_ENDRENDERING);
    backend_->Present();
    inFrame_ = false;
}

bool Graphics::TakeScreenShot(Image& dest)
{
    if (backend_->IsNull())
        return false;
    std::vector<unsigned char> rgba((size_t)width_ * height_ * 4);
    if (!backend_->ReadBackbuffer(width_, height_, rgba.data()))
        return false;
    // The image is resized only after the read succeeded, so a failed read leaves dest as it was.
    if (!dest.SetSize(width_, height_, 3))
        return false;
    unsigned char* out = dest.GetData();
    const size_t pixels = (size_t)width_ * height_;
    for (size_t i = 0; i < pixels; ++i)
    {
        // Drop alpha while packing: pixel 2 goes from bytes 8 to 10 of the source to bytes 6 to 8
        // of the image.
        out[i * 3] = rgba[i * 4];
        out[i * 3 + 1] = rgba[i * 4 + 1];
        out[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Shaders

ShaderVariation* Graphics::GetShader(ShaderType type, const std::string& name, const std::string& defines)
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
    {
        KELO_LOGERROR("Graphics: no ResourceCache to load shader " + name);
        return nullptr;
    }
    Shader* shader = cache->GetResource<Shader>("Shaders/" + name + ".glsl");
    return shader ? shader->GetVariation(type, defines) : nullptr;
}

// Finds or links the program for the pair and makes it current, caching it by the two pointers.
// When a stage is null, has the wrong type or fails to build, or when the link fails,
// shaderProgram_ stays null and PrepareDraw refuses draws until a working pair is set.
void Graphics::SetShaders(ShaderVariation* vs, ShaderVariation* ps)
{
    // An unchanged pair needs no work if it has a program or is incomplete. A full pair without a
    // program goes on to the lookup below.
    if (vs == vertexShader_ && ps == pixelShader_ && (shaderProgram_ || !vs || !ps))
        return;
    vertexShader_ = vs;
    pixelShader_ = ps;
    shaderProgram_ = nullptr;
    if (!vs || !ps)
        return;
    if (vs->GetShaderType() != VS || ps->GetShaderType() != PS)
    {
        KELO_LOGERROR("Graphics: SetShaders needs a vertex and a pixel shader variation");
        return;
    }

    auto key = std::make_pair(vs, ps);
    auto it = shaderPrograms_.find(key);
    if (it != shaderPrograms_.end())
    {
        // A failed link stays cached as an unlinked program so it is not retried every draw.
        shaderProgram_ = it->second->IsLinked() ? it->second.Get() : nullptr;
        if (shaderProgram_)
            backend_->UseProgram(shaderProgram_->GetGPUObject());
        return;
    }

    // A stage that fails to build returns before a map entry exists, so the next call for this
    // pair tries to build it again.
    if ((!vs->GetGPUObject() && !vs->Create()) || (!ps->GetGPUObject() && !ps->Create()))
        return;
    SharedPtr<ShaderProgram> program(new ShaderProgram(this, vs, ps));
    shaderPrograms_[key] = program;
    if (!program->Link())
        return;
    shaderProgram_ = program;
    backend_->UseProgram(program->GetGPUObject());
}

// Drops every program built from the variation. The map is searched by pointer, so an entry left
// behind could match a new variation that happens to get the same address.
void Graphics::CleanupShaderPrograms(ShaderVariation* variation)
{
    for (auto it = shaderPrograms_.begin(); it != shaderPrograms_.end();)
    {
        if (it->first.first == variation || it->first.second == variation)
        {
            if (shaderProgram_ == it->second.Get())
                shaderProgram_ = nullptr;
            it = shaderPrograms_.erase(it);
        }
        else
            ++it;
    }
    if (vertexShader_ == variation || pixelShader_ == variation)
    {
        vertexShader_ = nullptr;
        pixelShader_ = nullptr;
        shaderProgram_ = nullptr;
    }
}

bool Graphics::HasShaderParameter(StringHash param) const
{
    return shaderProgram_ && shaderProgram_->HasParameter(param);
}

// Writes to the current program at once and ignores parameters the program lacks. count is in
// floats, and only whole elements are sent, at most arraySize_ of them: 12 floats for a four-float
// parameter with an array size of 2 send 2 elements.
void Graphics::SetShaderParameter(StringHash param, const float* data, unsigned count)
{
    if (!shaderProgram_ || !data || !count)
        return;
    const ShaderParameter* p = shaderProgram_->GetParameter(param);
    if (!p || p->type_ == SPT_SAMPLER || p->type_ == SPT_UNKNOWN)
        return;
    const unsigned floats = GetShaderParameterFloats(p->type_);
    unsigned elements = std::min(count / floats, p->arraySize_);
    if (!elements)
    {
        // Fewer floats than one element: pad with zeros rather than read past the caller's data.
        float padded[16]{};
        std::memcpy(padded, data, sizeof(float) * std::min(count, 16u));
        backend_->SetUniform(p->location_, p->type_, 1, padded);
        return;
    }
    backend_->SetUniform(p->location_, p->type_, elements, data);
}

void Graphics::SetShaderParameter(StringHash param, float value)
{
    // Four floats are passed so that a parameter wider than a scalar gets zeros in the rest, while
    // a single scalar takes just the first.
    float v[4]{value, 0.0f, 0.0f, 0.0f};
    SetShaderParameter(param, v, 4);
}

void Graphics::SetShaderParameter(StringHash param, int value)
{
    if (!shaderProgram_)
        return;
    const ShaderParameter* p = shaderProgram_->GetParameter(param);
    if (!p)
        return;
    // An integer parameter still travels as a float through SetUniform, with SPT_INT telling the
    // backend the real type. For other types the value takes the ordinary float route.
    if (p->type_ == SPT_INT)
    {
        float v = (float)value;
        backend_->SetUniform(p->location_, SPT_INT, 1, &v);
    }
    else
        SetShaderParameter(param, (float)value);
}

void Graphics::SetShaderParameter(StringHash param, bool value)
{
    SetShaderParameter(param, value ? 1 : 0);
}

void Graphics::SetShaderParameter(StringHash param, const Vector2& value)
{
    float v[4]{value.x_, value.y_, 0.0f, 0.0f};
    SetShaderParameter(param, v, 4);
}

void Graphics::SetShaderParameter(StringHash param, const Vector3& value)
{
    float v[4]{value.x_, value.y_, value.z_, 0.0f};
    SetShaderParameter(param, v, 4);
}

void Graphics::SetShaderParameter(StringHash param, const Vector4& value)
{
    SetShaderParameter(param, value.Data(), 4);
}

void Graphics::SetShaderParameter(StringHash param, const Color& value)
{
    SetShaderParameter(param, value.Data(), 4);
}

void Graphics::SetShaderParameter(StringHash param, const Matrix3& value)
{
    if (!shaderProgram_)
        return;
    const ShaderParameter* p = shaderProgram_->GetParameter(param);
    if (!p)
        return;
    // The type declared in the shader decides how much is sent: a 3x3 parameter gets 9 floats,
    // anything else goes on as a 3x4 matrix, which is converted again if the shader wants 4x4.
    if (p->type_ == SPT_MATRIX3)
        SetShaderParameter(param, value.Data(), 9);
    else
        SetShaderParameter(param, Matrix3x4(value));
}

void Graphics::SetShaderParameter(StringHash param, const Matrix3x4& value)
{
    if (!shaderProgram_)
        return;
    const ShaderParameter* p = shaderProgram_->GetParameter(param);
    if (!p)
        return;
    if (p->type_ == SPT_MATRIX4)
    {
        Matrix4 full = value.ToMatrix4();
        SetShaderParameter(param, full.Data(), 16);
    }
    else if (p->type_ == SPT_MATRIX3)
    {
        Matrix3 rot = value.ToMatrix3();
        SetShaderParameter(param, rot.Data(), 9);
    }
    else
        SetShaderParameter(param, value.Data(), 12);
}

void Graphics::SetShaderParameter(StringHash param, const Matrix4& value)
{
    if (!shaderProgram_)
        return;
    const ShaderParameter* p = shaderProgram_->GetParameter(param);
    if (!p)
        return;
    if (p->type_ == SPT_MATRIX3X4)
        SetShaderParameter(param, value.Data(), 12); // the first three rows
    else if (p->type_ == SPT_MATRIX3)
        SetShaderParameter(param, value.ToMatrix3().Data(), 9);
    else
        SetShaderParameter(param, value.Data(), 16);
}

// ---------------------------------------------------------------------------------------------------------------------
// Geometry

void Graphics::SetVertexBuffer(VertexBuffer* buffer)
{
    // Replaces the whole set: the other streams become null and the instance offset 0.
    std::vector<VertexBuffer*> buffers{buffer};
    SetVertexBuffers(buffers, 0);
}

bool Graphics::SetVertexBuffers(const std::vector<VertexBuffer*>& buffers, unsigned instanceOffset)
{
    if (buffers.size() > MAX_VERTEX_STREAMS)
    {
        KELO_LOGERROR("Graphics: too many vertex buffers");
        return false;
    }
    // Slots past the end of the list are cleared, so no stream from an earlier draw is left to
    // match an input.
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
        vertexBuffers_[i] = i < buffers.size() ? buffers[i] : nullptr;
    instanceOffset_ = instanceOffset;
    return true;
}

VertexBuffer* Graphics::GetVertexBuffer(unsigned index) const
{
    return index < MAX_VERTEX_STREAMS ? vertexBuffers_[index] : nullptr;
}

void Graphics::SetIndexBuffer(IndexBuffer* buffer)
{
    indexBuffer_ = buffer;
}

// Sends the recorded state to the backend in the order framebuffer, pipeline state, textures,
// vertex attributes and index buffer. Returns false, before touching the backend, when there is no
// linked program or an indexed draw lacks GPU storage for its indices; callers count that as a
// skipped draw.
bool Graphics::PrepareDraw(bool indexed)
{
    if (!shaderProgram_ || !shaderProgram_->IsLinked())
        return false;
    if (indexed && (!indexBuffer_ || !indexBuffer_->GetGPUObject()))
        return false;

    ApplyFramebuffer();
    // Only a copy is flipped; state_ keeps the cull mode the caller set, so going back to the back
    // buffer needs no undoing.
    if (renderTargets_[0] || depthStencil_)
    {
        // Texture targets are drawn with a Y-flipped projection, which mirrors the winding.
        PipelineState flipped = state_;
        if (flipped.cullMode_ == CULL_CCW)
            flipped.cullMode_ = CULL_CW;
        else if (flipped.cullMode_ == CULL_CW)
            flipped.cullMode_ = CULL_CCW;
        backend_->ApplyState(flipped);
    }
    else
        backend_->ApplyState(state_);

    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        Texture* texture = textures_[i];
        GPUHandle handle = texture ? texture->GetGPUObject() : 0;
        if (texture && texture->GetParametersDirty())
            texture->UpdateParameters();
        if (handle != boundTextures_[i])
        {
            backend_->BindTexture(i, handle, texture ? texture->GetTarget() : TARGET_2D);
            boundTextures_[i] = handle;
        }
    }

    // Resolve every program input against the streams; later streams do not override earlier ones.
    attributeBindings_.clear();
    for (const ShaderAttribute& attr : shaderProgram_->GetAttributes())
    {
        for (VertexBuffer* buffer : vertexBuffers_)
        {
            // Streams without GPU storage are passed over. An input that no stream supplies gets
            // no binding, and the draw still goes ahead.
            if (!buffer || !buffer->GetGPUObject())
                continue;
            const VertexElement* element = buffer->GetElement(attr.semantic_, attr.index_);
            if (!element)
                continue;
            VertexAttributeBinding b;
            b.location_ = attr.location_;
            b.buffer_ = buffer->GetGPUObject();
            b.type_ = element->type_;
            b.stride_ = buffer->GetVertexSize();
            // Instancing starts at instanceOffset_ by shifting the attribute offset, as GL 3.3 has
            // no base-instance draw: offset 10 with a 64-byte stride moves an element at byte 16
            // to 656. Per-vertex elements are not shifted.
            b.offset_ = element->offset_ + (element->perInstance_ ? instanceOffset_ * buffer->GetVertexSize() : 0);
            b.perInstance_ = element->perInstance_;
            attributeBindings_.push_back(b);
            break;
        }
    }
    backend_->SetVertexAttributes(attributeBindings_);
    backend_->SetIndexBuffer(indexed ? indexBuffer_->GetGPUObject() : 0);

    // Disabled, the plane is set to one that keeps everything (w > 0): some drivers (llvmpipe) keep
    // clipping after GL_CLIP_DISTANCE0 is turned off.
    if (shaderProgram_->HasParameter(VSP_CLIPPLANE))
        SetShaderParameter(VSP_CLIPPLANE, state_.clipPlane_ ? clipPlane_ : Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    return true;
}

void Graphics::Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount)
{
    if (!vertexCount)
        return;
    for (VertexBuffer* buffer : vertexBuffers_)
    {
        // Subtracting instead of adding keeps the test free of unsigned wrap-around, and the first
        // comparison keeps the subtraction from going below zero. With 100 vertices, start 90 and
        // count 20 is refused because 20 exceeds the 10 left. Instance streams are not measured in
        // vertices, so they are left out.
        if (buffer && !buffer->IsInstanceData() &&
            (vertexStart > buffer->GetVertexCount() || vertexCount > buffer->GetVertexCount() - vertexStart))
        {
            KELO_LOGERROR("Graphics: draw range exceeds the vertex buffer");
            ++numSkippedDraws_;
            return;
        }
    }
    if (!PrepareDraw(false))
    {
        ++numSkippedDraws_;
        return;
    }
    backend_->Draw(type, vertexStart, vertexCount);
    numPrimitives_ += GetPrimitiveCount(type, vertexCount);
    ++numBatches_;
}

void Graphics::Draw(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex,
                    unsigned vertexCount)
{
    DrawIndexed(type, indexStart, indexCount, minVertex, vertexCount, 0);
}

void Graphics::DrawInstanced(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex,
                             unsigned vertexCount, unsigned instanceCount)
{
    // Zero instances must stop here, because DrawIndexed reads 0 as a plain, non-instanced draw.
    if (instanceCount)
        DrawIndexed(type, indexStart, indexCount, minVertex, vertexCount, instanceCount);
}

// Shared end of both indexed paths. The index range, the vertex range of each ordinary stream and,
// when instancing, the instance range of each instance stream are checked against the buffer
// sizes; the first failure logs, counts a skipped draw and sends nothing. The index values
// themselves are not read, so minVertex and vertexCount must truly cover them.
void Graphics::DrawIndexed(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex,
                           unsigned vertexCount, unsigned instanceCount)
{
    if (!indexCount)
        return;
    if (!indexBuffer_ || indexStart > indexBuffer_->GetIndexCount() ||
        indexCount > indexBuffer_->GetIndexCount() - indexStart)
    {
        KELO_LOGERROR("Graphics: draw range exceeds the index buffer");
        ++numSkippedDraws_;
        return;
    }
    for (VertexBuffer* buffer : vertexBuffers_)
    {
        if (!buffer)
            continue;
        if (buffer->IsInstanceData())
        {
            if (instanceCount && (instanceOffset_ > buffer->GetVertexCount() ||
                                  instanceCount > buffer->GetVertexCount() - instanceOffset_))
            {
                KELO_LOGERROR("Graphics: instance count exceeds the instance buffer");
                ++numSkippedDraws_;
                return;
            }
        }
        else if (minVertex > buffer->GetVertexCount() || vertexCount > buffer->GetVertexCount() - minVertex)
        {
            KELO_LOGERROR("Graphics: vertex range exceeds the vertex buffer");
            ++numSkippedDraws_;
            return;
        }
    }
    if (!PrepareDraw(true))
    {
        ++numSkippedDraws_;
        return;
    }
    backend_->DrawIndexed(type, indexStart, indexCount, indexBuffer_->GetIndexSize(), minVertex, vertexCount,
                          instanceCount);
    // A plain draw has an instance count of 0 but still counts once; 36 triangle-list indices
    // drawn for 5 instances add 60 triangles.
    numPrimitives_ += GetPrimitiveCount(type, indexCount) * std::max(instanceCount, 1u);
    ++numBatches_;
}

// ---------------------------------------------------------------------------------------------------------------------
// Textures

void Graphics::SetTexture(unsigned index, Texture* texture)
{
    if (index >= MAX_TEXTURE_UNITS)
        return;
    // Sampling a texture while rendering into it is undefined: skip such a binding.
    if (texture && texture->IsRenderTarget())
    {
        // The parent texture is compared, so a cube map is left unbound even if only one of its
        // faces is the target.
        for (RenderSurface* rt : renderTargets_)
            if (rt && rt->GetParentTexture() == texture)
                texture = nullptr;
        if (depthStencil_ && depthStencil_->GetParentTexture() == texture)
            texture = nullptr;
    }
    textures_[index] = texture;
}

Texture* Graphics::GetTexture(unsigned index) const
{
    return index < MAX_TEXTURE_UNITS ? textures_[index] : nullptr;
}

void Graphics::SetDefaultTextureFilterMode(TextureFilterMode mode)
{
    if (mode == FILTER_DEFAULT || mode == defaultTextureFilterMode_)
        return;
    // Textures pick the new default up lazily: ResetTextureCache only marks them, and PrepareDraw
    // updates those bound for the next draw.
    defaultTextureFilterMode_ = mode;
    ResetTextureCache();
}

void Graphics::SetDefaultTextureAnisotropy(unsigned level)
{
    level = std::max(level, 1u);
    if (level == defaultTextureAnisotropy_)
        return;
    defaultTextureAnisotropy_ = level;
    ResetTextureCache();
}

void Graphics::ResetTextureCache()
{
    for (GPUObject* object : gpuObjects_)
        if (Texture* texture = dynamic_cast<Texture*>(object))
            texture->SetParametersDirty();
}

bool Graphics::GetAnisotropySupport() const
{
    return backend_->HasAnisotropy();
}

unsigned Graphics::GetMaxAnisotropy() const
{
    return backend_->GetMaxAnisotropy();
}

std::string Graphics::GetDeviceInfo() const
{
    return backend_->GetDeviceInfo();
}

// ---------------------------------------------------------------------------------------------------------------------
// State

void Graphics::SetBlendMode(BlendMode mode, bool alphaToCoverage)
{
    state_.blendMode_ = mode;
    state_.alphaToCoverage_ = alphaToCoverage;
}

void Graphics::SetColorWrite(bool enable)
{
    state_.colorWrite_ = enable;
}

void Graphics::SetCullMode(CullMode mode)
{
    state_.cullMode_ = mode;
}

void Graphics::SetDepthBias(float constantBias, float slopeScaledBias)
{
    state_.constantDepthBias_ = constantBias;
    state_.slopeScaledDepthBias_ = slopeScaledBias;
}

void Graphics::SetDepthTest(CompareMode mode)
{
    state_.depthTest_ = mode;
}

void Graphics::SetDepthWrite(bool enable)
{
    state_.depthWrite_ = enable;
}

void Graphics::SetFillMode(FillMode mode)
{
    state_.fillMode_ = mode;
}

// Takes a top-left based rectangle in target pixels and clamps it to the current target, so the
// target has to be set first. An inverted rectangle collapses to zero size, which clips everything
// when enabled.
void Graphics::SetScissorTest(bool enable, const IntRect& rect)
{
    const IntVector2 size = GetRenderTargetDimensions();
    IntRect r(Clamp(rect.left_, 0, size.x_), Clamp(rect.top_, 0, size.y_), Clamp(rect.right_, 0, size.x_),
              Clamp(rect.bottom_, 0, size.y_));
    if (r.right_ < r.left_)
        r.right_ = r.left_;
    if (r.bottom_ < r.top_)
        r.bottom_ = r.top_;
    // A scissor covering the whole target clips nothing.
    if (enable && r.left_ == 0 && r.top_ == 0 && r.right_ == size.x_ && r.bottom_ == size.y_)
        enable = false;
    scissorRect_ = r;
    state_.scissorTest_ = enable;
    IntRect flipped = FlipRect(r);
    state_.scissor_[0] = flipped.left_;
    state_.scissor_[1] = flipped.top_;
    state_.scissor_[2] = r.right_ - r.left_;
    state_.scissor_[3] = r.bottom_ - r.top_;
}

void Graphics::SetStencilTest(bool enable, CompareMode mode, StencilOp pass, StencilOp fail, StencilOp zFail,
                              unsigned stencilRef, unsigned compareMask, unsigned writeMask)
{
    state_.stencilTest_ = enable;
    state_.stencilTestMode_ = mode;
    state_.stencilPass_ = pass;
    state_.stencilFail_ = fail;
    state_.stencilZFail_ = zFail;
    state_.stencilRef_ = stencilRef;
    state_.stencilCompareMask_ = compareMask;
    state_.stencilWriteMask_ = writeMask;
}

void Graphics::SetClipPlane(bool enable, const Plane& clipPlane, const Matrix3x4& view, const Matrix4& projection)
{
    state_.clipPlane_ = enable;
    if (!enable)
        return;
    // A plane p transforms to clip space as p' = inverse(M)^T p for M = projection * view.
    Matrix4 viewProj = projection * view.ToMatrix4();
    Matrix4 invTranspose = viewProj.Inverse().Transpose();
    Vector4 p(clipPlane.normal_.x_, clipPlane.normal_.y_, clipPlane.normal_.z_, clipPlane.d_);
    // Stored in clip space, so a later change of view or projection needs a new SetClipPlane call.
    clipPlane_ = invTranspose * p;
}

// Returns the pipeline state to opaque, solid drawing with depth test and writes on. Shaders,
// textures, streams, targets and viewport are left alone.
void Graphics::ResetDrawState()
{
    SetBlendMode(BLEND_REPLACE);
    SetColorWrite(true);
    SetCullMode(CULL_CCW);
    SetDepthBias(0.0f, 0.0f);
    SetDepthTest(CMP_LESSEQUAL);
    SetDepthWrite(true);
    SetFillMode(FILL_SOLID);
    SetScissorTest(false);
    SetStencilTest(false);
    SetClipPlane(false);
}

// ---------------------------------------------------------------------------------------------------------------------
// Render targets

void Graphics::SetRenderTarget(unsigned index, RenderSurface* renderTarget)
{
    if (index >= MAX_RENDERTARGETS)
        return;
    // A surface of the wrong kind is treated as null, so the slot is emptied rather than keeping
    // its old target.
    if (renderTarget && (!renderTarget->GetParentTexture() || renderTarget->GetUsage() != TEXTURE_RENDERTARGET))
    {
        KELO_LOGERROR("Graphics: render target surface is not a render-target texture");
        renderTarget = nullptr;
    }
    if (renderTargets_[index] != renderTarget)
    {
        renderTargets_[index] = renderTarget;
        framebufferDirty_ = true;
        // Mirrors the check in SetTexture, so the texture is dropped from the units whichever of
        // the two calls comes first.
        if (renderTarget)
            for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
                if (textures_[i] == renderTarget->GetParentTexture())
                    textures_[i] = nullptr;
    }
    // Slot 0 decides the target size, so setting it resets the viewport to the full target even
    // when the surface is the same. Set a custom viewport afterwards.
    if (index == 0)
        SetViewport(IntRect(0, 0, GetRenderTargetDimensions().x_, GetRenderTargetDimensions().y_));
}

void Graphics::SetRenderTarget(unsigned index, Texture2D* texture)
{
    SetRenderTarget(index, texture ? texture->GetRenderSurface() : nullptr);
}

void Graphics::SetDepthStencil(RenderSurface* depthStencil)
{
    if (depthStencil && (!depthStencil->GetParentTexture() || depthStencil->GetUsage() != TEXTURE_DEPTHSTENCIL))
    {
        KELO_LOGERROR("Graphics: depth-stencil surface is not a depth-stencil texture");
        depthStencil = nullptr;
    }
    if (depthStencil_ != depthStencil)
    {
        depthStencil_ = depthStencil;
        framebufferDirty_ = true;
        if (depthStencil)
            for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
                if (textures_[i] == depthStencil->GetParentTexture())
                    textures_[i] = nullptr;
    }
    if (!renderTargets_[0])
        SetViewport(IntRect(0, 0, GetRenderTargetDimensions().x_, GetRenderTargetDimensions().y_));
}

void Graphics::SetDepthStencil(Texture2D* texture)
{
    SetDepthStencil(texture ? texture->GetRenderSurface() : nullptr);
}

void Graphics::ResetRenderTargets()
{
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
        if (renderTargets_[i])
        {
            renderTargets_[i] = nullptr;
            framebufferDirty_ = true;
        }
    if (depthStencil_)
    {
        depthStencil_ = nullptr;
        framebufferDirty_ = true;
    }
    SetViewport(IntRect(0, 0, width_, height_));
}

RenderSurface* Graphics::GetRenderTarget(unsigned index) const
{
    return index < MAX_RENDERTARGETS ? renderTargets_[index] : nullptr;
}

// Size follows target 0, then the depth-stencil, then the back buffer; viewport and scissor
// clamping depend on this order.
IntVector2 Graphics::GetRenderTargetDimensions() const
{
    if (renderTargets_[0])
        return IntVector2(renderTargets_[0]->GetWidth(), renderTargets_[0]->GetHeight());
    if (depthStencil_)
        return IntVector2(depthStencil_->GetWidth(), depthStencil_->GetHeight());
    return IntVector2(width_, height_);
}

IntRect Graphics::FlipRect(const IntRect& rect) const
{
    // The back buffer is bottom-up, so a top-left rectangle flips. Texture targets are drawn with a
    // flipped projection by the renderer, so their rows already run top-down.
    if (renderTargets_[0] || depthStencil_)
        return rect;
    // For a height of 600, a rectangle from top 100 to bottom 300 becomes 300 to 500 counted from
    // below.
    const int h = GetRenderTargetDimensions().y_;
    return IntRect(rect.left_, h - rect.bottom_, rect.right_, h - rect.top_);
}

void Graphics::ApplyViewportToState()
{
    IntRect flipped = FlipRect(viewport_);
    state_.viewport_[0] = flipped.left_;
    state_.viewport_[1] = flipped.top_;
    state_.viewport_[2] = viewport_.right_ - viewport_.left_;
    state_.viewport_[3] = viewport_.bottom_ - viewport_.top_;
}

void Graphics::SetViewport(const IntRect& rect)
{
    const IntVector2 size = GetRenderTargetDimensions();
    IntRect r(Clamp(rect.left_, 0, size.x_), Clamp(rect.top_, 0, size.y_), Clamp(rect.right_, 0, size.x_),
              Clamp(rect.bottom_, 0, size.y_));
    // An empty rectangle is widened to one pixel where the target has room: 50 to 50 becomes 50 to
    // 51.
    if (r.right_ <= r.left_)
        r.right_ = std::min(r.left_ + 1, size.x_);
    if (r.bottom_ <= r.top_)
        r.bottom_ = std::min(r.top_ + 1, size.y_);
    viewport_ = r;
    ApplyViewportToState();
    // The scissor is relative to the same target; keep it in step.
    if (state_.scissorTest_)
        SetScissorTest(true, scissorRect_);
}

void Graphics::ApplyFramebuffer()
{
    // Target changes only set the flag, so several in a row cost one SetFramebuffer call at the
    // next draw or clear.
    if (!framebufferDirty_)
        return;
    FramebufferDesc fb;
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
    {
        RenderSurface* rt = renderTargets_[i];
        Texture* texture = rt ? rt->GetParentTexture() : nullptr;
        if (texture && texture->GetGPUObject())
        {
            fb.color_[i].texture_ = texture->GetGPUObject();
            fb.color_[i].target_ = texture->GetTarget();
            fb.color_[i].face_ = rt->GetFace();
        }
    }
    if (depthStencil_ && depthStencil_->GetParentTexture() && depthStencil_->GetParentTexture()->GetGPUObject())
    {
        Texture* texture = depthStencil_->GetParentTexture();
        fb.depth_.texture_ = texture->GetGPUObject();
        fb.depth_.target_ = texture->GetTarget();
        fb.depth_.face_ = depthStencil_->GetFace();
        fb.depthHasStencil_ = texture->GetFormat() == FORMAT_D24S8;
    }
    backend_->SetFramebuffer(fb);
    framebufferDirty_ = false;
}

void Graphics::Clear(unsigned flags, const Color& color, float depth, unsigned stencil)
{
    if (!(flags & (CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL)))
        return;
    // Flush a pending target change first, or the clear would hit the previous target.
    ApplyFramebuffer();
    backend_->Clear(flags, color.Data(), depth, stencil, state_);
}

// ---------------------------------------------------------------------------------------------------------------------
// Statistics and tracking

void Graphics::ResetFrameStatistics()
{
    numPrimitives_ = 0;
    numBatches_ = 0;
    numSkippedDraws_ = 0;
}

// Called from the GPUObject constructor, when the derived part does not exist yet, so only the
// pointer may be stored here.
void Graphics::AddGPUObject(GPUObject* object)
{
    gpuObjects_.push_back(object);
}

// Fills the gap with the last entry, which avoids shifting but changes the order: removing B from
// A, B, C, D leaves A, D, C. An unknown object is ignored.
void Graphics::RemoveGPUObject(GPUObject* object)
{
    auto it = std::find(gpuObjects_.begin(), gpuObjects_.end(), object);
    if (it != gpuObjects_.end())
    {
        *it = gpuObjects_.back();
        gpuObjects_.pop_back();
    }
}

unsigned long long Graphics::GetGPUMemoryUse() const
{
    unsigned long long total = 0;
    for (GPUObject* object : gpuObjects_)
    {
        // Storage not created yet or already released is not counted; neither are object kinds
        // other than buffers and textures.
        if (!object->GetGPUObject())
            continue;
        if (auto* vb = dynamic_cast<VertexBuffer*>(object))
            total += vb->GetDataSize();
        else if (auto* ib = dynamic_cast<IndexBuffer*>(object))
            total += ib->GetDataSize();
        else if (auto* texture = dynamic_cast<Texture*>(object))
            total += texture->GetMemoryUse();
    }
    return total;
}

// Clears the units and targets that still point at the texture; targets are found through their
// parent texture, since they hold surfaces. A cleared target marks the framebuffer dirty so that
// the next draw or clear sends a description without it.
void Graphics::OnTextureDestroyed(Texture* texture)
{
    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        if (textures_[i] == texture)
            textures_[i] = nullptr;
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
        if (renderTargets_[i] && renderTargets_[i]->GetParentTexture() == texture)
        {
            renderTargets_[i] = nullptr;
            framebufferDirty_ = true;
        }
    if (depthStencil_ && depthStencil_->GetParentTexture() == texture)
    {
        depthStencil_ = nullptr;
        framebufferDirty_ = true;
    }
}

void Graphics::OnRenderSurfaceDestroyed(RenderSurface* surface)
{
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
        if (renderTargets_[i] == surface)
        {
            renderTargets_[i] = nullptr;
            framebufferDirty_ = true;
        }
    if (depthStencil_ == surface)
    {
        depthStencil_ = nullptr;
        framebufferDirty_ = true;
    }
}

// One buffer can sit in several streams, so the whole array is searched.
void Graphics::OnVertexBufferDestroyed(VertexBuffer* buffer)
{
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
        if (vertexBuffers_[i] == buffer)
            vertexBuffers_[i] = nullptr;
}

void Graphics::OnIndexBufferDestroyed(IndexBuffer* buffer)
{
    if (indexBuffer_ == buffer)
        indexBuffer_ = nullptr;
}

} // namespace Kelo
