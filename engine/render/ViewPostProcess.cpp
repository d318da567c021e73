// The View's post-process chain: the render path's named targets, the scene buffers the quads read
// and write in turn, and the quads themselves. The scene passes live in View.cpp.
#include "render/View.h"

#include "core/StringUtils.h"
#include "graphics/Geometry.h"
#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "graphics/ShaderVariation.h"
#include "graphics/Texture2D.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <cmath>

namespace Kelo
{

namespace
{
const StringHash VIEWPORT_NAME("viewport");
const StringHash PSP_QUADFLIPY("QuadFlipY");

// An empty name counts as the viewport. That suits outputs, but a texture unit left empty must be
// filtered out before this is asked, as ReadsViewport and RenderQuad do.
bool IsViewportName(const std::string& name)
{
    return name.empty() || StringHash(ToLower(name)) == VIEWPORT_NAME;
}

bool ReadsViewport(const RenderPathCommand& command)
{
    for (const std::string& name : command.textureNames_)
    {
        if (!name.empty() && IsViewportName(name))
            return true;
    }
    return false;
}

// Only the first output decides. A false result also guarantees that outputs_[0] exists, which
// ClearTarget and RenderQuad rely on when they look the target up.
bool WritesViewport(const RenderPathCommand& command)
{
    return command.outputs_.empty() || IsViewportName(command.outputs_[0].first);
}

// Gives a path target's size in pixels, at least 1 each way. With a 1279x720 view, a divisor of 2
// gives 639.5x360, which becomes 640x360. Any other size mode takes the stored size as pixels.
IntVector2 TargetSize(const RenderTargetInfo& info, const IntRect& viewRect)
{
    float w = info.size_.x_;
    float h = info.size_.y_;
    switch (info.sizeMode_)
    {
    case SIZE_VIEWPORTDIVISOR:
        // Raising the divisor to at least 1 rules out a division by zero and keeps the target no
        // larger than the view.
        w = (float)viewRect.Width() / Max(w, 1.0f);
        h = (float)viewRect.Height() / Max(h, 1.0f);
        break;
    case SIZE_VIEWPORTMULTIPLIER:
        w = (float)viewRect.Width() * Max(w, 0.0f);
        h = (float)viewRect.Height() * Max(h, 0.0f);
        break;
    default:
        break;
    }
    // Half-size buffers of odd sizes round up so that nothing is cut off; 8192 bounds a typo.
    return IntVector2(Clamp((int)std::ceil(w), 1, 8192), Clamp((int)std::ceil(h), 1, 8192));
}
} // namespace

// Reads the batch queues, so the answer holds only once this frame's batches have been collected.
// An enabled quad is enough by itself, even one that writes only to a named target.
bool View::NeedsSceneBuffer() const
{
    for (const RenderPathCommand& command : renderPath_->commands_)
    {
        if (!command.enabled_)
            continue;
        if (command.type_ == CMD_QUAD)
            return true;
        // A pass that reads the picture drawn so far (refraction) needs it in a texture, but only
        // when it has something to draw.
        if (command.type_ == CMD_SCENEPASS && ReadsViewport(command))
        {
            const BatchQueue* queue = GetBatchQueue(command.passIndex_);
            if (queue && !queue->IsEmpty())
                return true;
        }
    }
    return false;
}

// Expects useSceneBuffer_ to be set already, and clears it again when a buffer is refused, so
// callers must read the flag again afterwards.
void View::AllocateRenderTargets()
{
    // Last Render's textures are forgotten before the early return, so that a frame without a
    // chain cannot look up stale pointers.
    pathTargets_.clear();
    sceneBuffers_[0] = sceneBuffers_[1] = nullptr;
    currentSceneBuffer_ = 0;
    if (!useSceneBuffer_)
        return;
    renderer_->ResetScreenBuffers();
    // A path may ask for the scene itself in another format ("viewport" as a target: float colour
    // for an HDR chain).
    TextureFormat sceneFormat = FORMAT_RGBA8;
    for (const RenderTargetInfo& info : renderPath_->renderTargets_)
    {
        // With several enabled "viewport" entries the last one sets the format. Their size is not
        // used, as the scene buffers take the view's size.
        if (info.enabled_ && IsViewportName(info.name_))
            sceneFormat = info.format_;
    }
    for (const RenderTargetInfo& info : renderPath_->renderTargets_)
    {
        if (!info.enabled_ || IsViewportName(info.name_) || info.cubemap_)
            continue;
        const IntVector2 size = TargetSize(info, viewRect_);
        // A persistent target belongs to this viewport alone and keeps its pixels between frames.
        const unsigned long long key = info.persistent_
                                           ? ((unsigned long long)(uintptr_t)viewport_ * 1099511628211ull) ^
                                                 StringHash(ToLower(info.name_)).Value()
                                           : 0ull;
        // The key of a persistent target mixes the viewport's address with the lower-cased name,
        // so it stays the same from frame to frame while the viewport lives, and the same name in
        // another viewport gives a different key. Other targets pass 0. If no texture comes back
        // the name stays out of the map, and quads and clears aimed at it do nothing.
        Texture2D* texture = renderer_->GetScreenBuffer(size.x_, size.y_, info.format_, info.filtered_, key);
        if (texture)
            pathTargets_[StringHash(ToLower(info.name_))] = texture;
    }
    // The chain needs two distinct textures here, because a quad samples one while it draws into
    // the other.
    for (Texture2D*& buffer : sceneBuffers_)
        buffer = renderer_->GetScreenBuffer(viewRect_.Width(), viewRect_.Height(), sceneFormat, true);
    sceneDepth_ = renderer_->GetSceneDepthStencil(viewRect_.Width(), viewRect_.Height());
    if (!sceneBuffers_[0] || !sceneBuffers_[1] || !sceneDepth_)
    {
        // Without buffers the scene still draws, only without its effects.
        useSceneBuffer_ = false;
        // FindCommandTexture searches this map without testing useSceneBuffer_, so the map has to
        // be emptied along with the flag.
        pathTargets_.clear();
    }
}

// Finds the last enabled command that touches the picture and accepts it only if it is a replacing
// quad. For a scene pass, a quad into "blur" and a replacing quad into the viewport, the result is
// 2. With a forward light command after them, the last index is 3, which is no quad, so the result
// is 4, the number of commands.
unsigned View::FindDirectOutputQuad() const
{
    const unsigned none = renderPath_->GetNumCommands();
    unsigned last = none;
    for (unsigned i = 0; i < renderPath_->commands_.size(); ++i)
    {
        const RenderPathCommand& command = renderPath_->commands_[i];
        if (!command.enabled_)
            continue;
        if (command.type_ == CMD_QUAD || command.type_ == CMD_CLEAR)
        {
            if (WritesViewport(command))
                last = i;
        }
        else if (command.type_ == CMD_SCENEPASS || command.type_ == CMD_FORWARDLIGHTS)
            last = i;
    }
    if (last == none)
        return none;
    // Only a quad that replaces the whole picture can write the target itself.
    const RenderPathCommand& command = renderPath_->commands_[last];
    // A blended quad needs the picture beneath it, and that picture is in the scene buffer, not in
    // the view's target.
    if (command.type_ == CMD_QUAD && command.blendMode_ == BLEND_REPLACE)
        return last;
    return none;
}

Texture2D* View::GetRenderTargetTexture(const std::string& name) const
{
    if (IsViewportName(name))
        return sceneBuffers_[currentSceneBuffer_];
    auto it = pathTargets_.find(StringHash(ToLower(name)));
    return it != pathTargets_.end() ? it->second : nullptr;
}

// Path targets are searched before resources, so a target hides a texture file of the same name. A
// name without a slash that matches no target gives null and never reaches the cache, which covers
// targets that are switched off.
Texture* View::FindCommandTexture(const std::string& name) const
{
    if (IsViewportName(name))
        return useSceneBuffer_ ? sceneBuffers_[currentSceneBuffer_] : nullptr;
    auto it = pathTargets_.find(StringHash(ToLower(name)));
    if (it != pathTargets_.end())
        return it->second;
    // Anything else names a texture file (a colour table, a noise texture).
    if (name.find('/') == std::string::npos)
        return nullptr;
    auto* cache = GetSubsystem<ResourceCache>();
    return cache ? cache->GetResource<Texture2D>(name) : nullptr;
}

void View::ClearTarget(const RenderPathCommand& command)
{
    // The camera's zone must have been found by now if the command clears to the fog colour.
    const Color color = command.useFogColor_ ? cameraZone_->GetFogColor() : command.clearColor_;
    if (!WritesViewport(command))
    {
        auto it = pathTargets_.find(StringHash(ToLower(command.outputs_[0].first)));
        if (it == pathTargets_.end())
            return;
        graphics_->SetRenderTarget(0, it->second->GetRenderSurface());
        graphics_->ResetDepthStencil();
        graphics_->SetViewport(IntRect(0, 0, it->second->GetWidth(), it->second->GetHeight()));
        // The depth buffer has just been detached, so only the colour flag is passed on.
        graphics_->Clear(command.clearFlags_ & CLEAR_COLOR, color);
        SetGraphicsTarget();
        return;
    }
    // DrawFullScreenQuad leaves depth writes off after an ordinary quad, and in APIs such as
    // OpenGL that mask also applies to depth clears.
    graphics_->SetDepthWrite(true);
    graphics_->Clear(command.clearFlags_, color, command.clearDepth_, command.clearStencil_);
}

// Chooses the surface in a fixed order: a named target, the view's own target, the other scene
// buffer if the quad samples the picture, else the current buffer. toDestination is meant for the
// quad that FindDirectOutputQuad picked.
void View::RenderQuad(const RenderPathCommand& command, bool toDestination)
{
    if (!useSceneBuffer_)
        return;
    const bool readsViewport = ReadsViewport(command);
    RenderSurface* target = nullptr;
    IntRect rect;
    bool swapAfter = false;
    if (!WritesViewport(command))
    {
        auto it = pathTargets_.find(StringHash(ToLower(command.outputs_[0].first)));
        // A target switched off by its tag (or never declared) is not drawn into.
        if (it == pathTargets_.end())
            return;
        target = it->second->GetRenderSurface();
        rect = IntRect(0, 0, it->second->GetWidth(), it->second->GetHeight());
    }
    else if (toDestination)
    {
        // Null here means the back buffer and leads to the ResetRenderTargets branch below. The
        // rectangle is the view's place on that target, whereas the scene buffers start at 0, 0.
        target = renderTarget_;
        rect = viewRect_;
    }
    else if (readsViewport)
    {
        // A surface cannot be sampled and drawn into at once, so the result goes to the other
        // buffer. Starting with buffer 0 current, the quad reads 0 and writes 1, then 1 becomes
        // current and the next such quad writes 0.
        Texture2D* next = sceneBuffers_[1 - currentSceneBuffer_];
        target = next->GetRenderSurface();
        rect = IntRect(0, 0, next->GetWidth(), next->GetHeight());
        swapAfter = true;
    }
    else
    {
        // Blended over the picture in place.
        target = sceneBuffers_[currentSceneBuffer_]->GetRenderSurface();
        rect = IntRect(0, 0, viewRect_.Width(), viewRect_.Height());
    }

    if (target)
    {
        graphics_->SetRenderTarget(0, target);
        // Detaches the extra colour targets an earlier pass may have left, so the quad writes to
        // this surface alone.
        for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
            graphics_->ResetRenderTarget(i);
        graphics_->ResetDepthStencil();
    }
    else
        graphics_->ResetRenderTargets();
    graphics_->SetViewport(rect);
    graphics_->SetClipPlane(false);
    // Runs before the swap, so "viewport" still resolves to the buffer holding the picture so far.
    // Unnamed units are set to null to drop textures left by earlier draws.
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        const std::string& name = command.textureNames_[unit];
        graphics_->SetTexture(unit, name.empty() ? nullptr : FindCommandTexture(name));
    }
    graphics_->SetBlendMode(command.blendMode_);
    DrawFullScreenQuad(command.vertexShaderName_, command.pixelShaderName_, command.vertexShaderDefines_,
                       command.pixelShaderDefines_, target != nullptr, &command);
    // A texture bound here may be the surface a later command draws into, so none stays bound.
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        graphics_->SetTexture(unit, nullptr);
    graphics_->SetBlendMode(BLEND_REPLACE);
    if (swapAfter)
        currentSceneBuffer_ = 1 - currentSceneBuffer_;
    // The direct output quad is the last command to touch the picture, so the view's drawing
    // target is not restored after it.
    if (!toDestination)
        SetGraphicsTarget();
}

void View::BindScenePassTextures(const RenderPathCommand& command)
{
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        const std::string& name = command.textureNames_[unit];
        // Units the command does not name keep whatever is bound to them.
        if (name.empty())
            continue;
        Texture* texture = nullptr;
        if (IsViewportName(name))
        {
            if (useSceneBuffer_)
            {
                // The other buffer is free to overwrite, since the latest picture is always in the
                // current one. There is no swap, because the pass goes on drawing into the current
                // buffer and only samples the copy.
                Texture2D* copy = sceneBuffers_[1 - currentSceneBuffer_];
                graphics_->SetRenderTarget(0, copy->GetRenderSurface());
                graphics_->ResetDepthStencil();
                graphics_->SetViewport(IntRect(0, 0, copy->GetWidth(), copy->GetHeight()));
                graphics_->SetClipPlane(false);
                graphics_->SetTexture(TU_DIFFUSE, sceneBuffers_[currentSceneBuffer_]);
                graphics_->SetBlendMode(BLEND_REPLACE);
                DrawFullScreenQuad("CopyFramebuffer", "CopyFramebuffer", "", "", true, nullptr);
                // The current buffer is unbound before SetGraphicsTarget makes it the drawing
                // surface again.
                graphics_->SetTexture(TU_DIFFUSE, nullptr);
                SetGraphicsTarget();
                texture = copy;
            }
        }
        else
            texture = FindCommandTexture(name);
        graphics_->SetTexture(unit, texture);
    }
}

// Leaves the view's own target bound instead of returning to the scene buffer, so it belongs after
// the last command that draws the picture.
void View::CopyToDestination(Texture2D* source)
{
    if (renderTarget_)
    {
        graphics_->SetRenderTarget(0, renderTarget_);
        for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
            graphics_->ResetRenderTarget(i);
        graphics_->ResetDepthStencil();
    }
    else
        graphics_->ResetRenderTargets();
    graphics_->SetViewport(viewRect_);
    graphics_->SetClipPlane(false);
    graphics_->SetTexture(TU_DIFFUSE, source);
    graphics_->SetBlendMode(BLEND_REPLACE);
    DrawFullScreenQuad("CopyFramebuffer", "CopyFramebuffer", "", "", renderTarget_ != nullptr, nullptr);
    graphics_->SetTexture(TU_DIFFUSE, nullptr);
}

void View::CopyDepthToDestination()
{
    // Depth without a parent texture cannot be sampled, so there is nothing to copy from.
    if (!useSceneBuffer_ || !sceneDepth_ || !sceneDepth_->GetParentTexture())
        return;
    RenderSurface* sceneDepth = sceneDepth_;
    // These members stay changed after the copy, so later SetGraphicsTarget calls also lead to the
    // view's own target, where the debug geometry goes.
    drawTarget_ = renderTarget_;
    drawRect_ = viewRect_;
    SetGraphicsTarget();
    graphics_->SetClipPlane(false);
    // Bound only after the target has changed, so that the scene's depth is not sampled while
    // still attached for drawing.
    graphics_->SetTexture(TU_DEPTHBUFFER, sceneDepth->GetParentTexture());
    // The finished picture is already in the target, and the quad may change only its depth.
    graphics_->SetColorWrite(false);
    graphics_->SetBlendMode(BLEND_REPLACE);
    graphics_->SetDepthWrite(true);
    if (DrawFullScreenQuad("CopyFramebuffer", "CopyFramebuffer", "", "DEPTH", renderTarget_ != nullptr, nullptr))
        --numQuads_; // bookkeeping for debug drawing, not a step of the path
    graphics_->SetColorWrite(true);
    graphics_->SetTexture(TU_DEPTHBUFFER, nullptr);
}

// The caller sets the target, viewport rectangle, textures and blend mode beforehand. Depth, cull,
// fill and bias states are set here and not restored, so whatever draws next must set its own.
bool View::DrawFullScreenQuad(const std::string& vs, const std::string& ps, const std::string& vsDefines,
                              const std::string& psDefines, bool toTexture, const RenderPathCommand* command)
{
    ShaderVariation* vertexShader = graphics_->GetShader(VS, vs, vsDefines);
    ShaderVariation* pixelShader = graphics_->GetShader(PS, ps, psDefines);
    if (!vertexShader || !pixelShader || vertexShader->HasCompileFailed() || pixelShader->HasCompileFailed())
        return false;
    graphics_->SetShaders(vertexShader, pixelShader);
    if (!graphics_->GetShaderProgram())
        return false;
    // Every pixel passes, so the depth copy replaces whatever depth the target held.
    graphics_->SetDepthTest(CMP_ALWAYS);
    // Only the depth copy writes depth; every other quad leaves it alone.
    graphics_->SetDepthWrite(psDefines == "DEPTH");
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetFillMode(FILL_SOLID);
    graphics_->SetDepthBias(0.0f, 0.0f);
    // Texture rows run top-down; the back buffer's bottom-up.
    graphics_->SetShaderParameter(PSP_QUADFLIPY, toTexture ? 1.0f : -1.0f);
    graphics_->SetShaderParameter(PSP_ELAPSEDTIME, scene_ ? scene_->GetElapsedTime() : 0.0f);
    if (command)
    {
        // Set after the built-in parameters, so a command parameter with the same hash replaces
        // the built-in value.
        for (const auto& [hash, parameter] : command->shaderParameters_)
            SetVariantShaderParameter(graphics_, hash, parameter.second);
    }
    renderer_->GetQuadGeometry()->Draw(graphics_);
    ++numQuads_;
    return true;
}

} // namespace Kelo
