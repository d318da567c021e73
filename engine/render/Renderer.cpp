/*
 * Decides which views are drawn each frame and lends them the resources they share. Update, run by
 * the E_RENDERUPDATE event, prepares a View for each viewport due this frame and orders them in
 * activeViews_; Render draws that list and sums the views' figures, and the debug methods walk the
 * same list. Pooled buffers, shadow maps and shadow cameras are handed out by counters that
 * restart, while updateCounter_ stamps the textures that are freed after a spell without use.
 * Default material, zone, light ramp and quad are made on first request and then kept.
 */
#include "render/Renderer.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/Geometry.h"
#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "graphics/Texture2D.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/RenderPath.h"
#include "render/RendererEvents.h"
#include "render/Technique.h"
#include "render/View.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <pugixml.hpp>

namespace Kelo
{

namespace
{
const char* DEFAULT_RENDERPATH_NAME = "RenderPaths/Forward.xml";
const char* DEFAULT_TECHNIQUE_NAME = "Techniques/NoTexture.xml";

// Used when RenderPaths/Forward.xml is missing, so that scenes still draw.
const char* BUILTIN_FORWARD_PATH = R"(<renderpath>
    <command type="clear" color="fog" depth="1.0" stencil="0"/>
    <command type="scenepass" pass="base" metadata="base"/>
    <command type="forwardlights" pass="light"/>
    <command type="scenepass" pass="postopaque"/>
    <command type="scenepass" pass="alpha" sort="backtofront" metadata="alpha"/>
    <command type="scenepass" pass="postalpha" sort="backtofront"/>
</renderpath>)";
} // namespace

Renderer::Renderer(Context* context) : Object(context), instancingBuffer_(context, GetInstanceMatrixElements(), 64)
{
    // Graphics may be absent at this point. Update and Render look for it again, and the setters
    // check for null.
    graphics_ = GetSubsystem<Graphics>();
    if (graphics_)
        textureQuality_ = graphics_->GetTextureQuality();
    SubscribeToEvent(E_RENDERUPDATE, &Renderer::HandleRenderUpdate);
}

Renderer::~Renderer() = default;

// Growing adds null slots, which Update skips; shrinking drops the renderer's references to the
// viewports at the end.
void Renderer::SetNumViewports(unsigned num)
{
    viewports_.resize(num);
}

void Renderer::SetViewport(unsigned index, Viewport* viewport)
{
    if (index >= viewports_.size())
        viewports_.resize(index + 1);
    viewports_[index] = viewport;
}

Viewport* Renderer::GetViewport(unsigned index) const
{
    return index < viewports_.size() ? viewports_[index].Get() : nullptr;
}

// Keeps at most one viewport per surface: a second call replaces it and a null viewport removes
// the entry. Surfaces are held weakly, so an entry does not keep its texture alive, whereas the
// viewport is owned.
void Renderer::SetSurfaceViewport(RenderSurface* surface, Viewport* viewport)
{
    if (!surface)
        return;
    for (auto it = surfaceViewports_.begin(); it != surfaceViewports_.end(); ++it)
    {
        if (it->first.Get() == surface)
        {
            if (viewport)
                it->second = viewport;
            else
                surfaceViewports_.erase(it);
            return;
        }
    }
    if (viewport)
        surfaceViewports_.emplace_back(WeakPtr<RenderSurface>(surface), SharedPtr<Viewport>(viewport));
}

Viewport* Renderer::GetSurfaceViewport(RenderSurface* surface) const
{
    for (const auto& [weak, viewport] : surfaceViewports_)
    {
        if (weak.Get() == surface)
            return viewport;
    }
    return nullptr;
}

void Renderer::RemoveUnusedSurfaces()
{
    // The expiry test must come first, because the second test dereferences the weak pointer. A
    // surface that outlived its texture has nothing left to draw into and goes too.
    surfaceViewports_.erase(std::remove_if(surfaceViewports_.begin(), surfaceViewports_.end(),
                                           [](const auto& e)
                                           { return e.first.Expired() || !e.first->GetParentTexture(); }),
                            surfaceViewports_.end());
}

void Renderer::SetDefaultRenderPath(RenderPath* renderPath)
{
    defaultRenderPath_ = renderPath;
}

// Loads into a new path, so that a bad file leaves the current default in use.
bool Renderer::SetDefaultRenderPath(XMLFile* file)
{
    SharedPtr<RenderPath> path(new RenderPath());
    if (!path->Load(file))
        return false;
    defaultRenderPath_ = path;
    return true;
}

RenderPath* Renderer::GetDefaultRenderPath()
{
    if (defaultRenderPath_)
        return defaultRenderPath_;
    // The path is stored before it is filled, so a file that is missing or bad is tried once and
    // the built-in path serves from then on.
    defaultRenderPath_ = new RenderPath();
    auto* cache = GetSubsystem<ResourceCache>();
    if (cache && cache->Exists(DEFAULT_RENDERPATH_NAME))
    {
        if (defaultRenderPath_->Load(cache->GetResource<XMLFile>(DEFAULT_RENDERPATH_NAME)))
            return defaultRenderPath_;
    }
    pugi::xml_document doc;
    doc.load_string(BUILTIN_FORWARD_PATH);
    // The path copies what it needs out of the nodes, so the document may die at the end of this
    // call.
    defaultRenderPath_->Load(doc.document_element());
    return defaultRenderPath_;
}

// A default material built earlier is given the new technique at once; one not built yet takes it
// up when first requested.
void Renderer::SetDefaultTechnique(Technique* technique)
{
    defaultTechnique_ = technique;
    if (defaultMaterial_)
        defaultMaterial_->SetTechnique(0, technique);
}

// The technique comes from SetDefaultTechnique, else from the resource cache, else from the passes
// built here, so the material has a technique even without any assets.
Material* Renderer::GetDefaultMaterial()
{
    if (defaultMaterial_)
        return defaultMaterial_;
    if (!defaultTechnique_)
    {
        auto* cache = GetSubsystem<ResourceCache>();
        if (cache && cache->Exists(DEFAULT_TECHNIQUE_NAME))
            defaultTechnique_ = cache->GetResource<Technique>(DEFAULT_TECHNIQUE_NAME);
        if (!defaultTechnique_)
        {
            // Same passes as the shipped file, so that a missing asset still leaves objects visible.
            defaultTechnique_ = new Technique(context_);
            Pass* base = defaultTechnique_->CreatePass("base");
            base->SetVertexShader("LitSolid");
            base->SetPixelShader("LitSolid");
            Pass* litBase = defaultTechnique_->CreatePass("litbase");
            litBase->SetVertexShader("LitSolid");
            litBase->SetPixelShader("LitSolid");
            litBase->SetPixelShaderDefines("AMBIENT");
            // Each light is added over a surface that the base pass has already put into the depth
            // buffer. Hence the equal test, which admits only that same surface, no depth write,
            // and additive blending. The test relies on both passes computing identical depth,
            // which is why they share a vertex shader.
            Pass* light = defaultTechnique_->CreatePass("light");
            light->SetVertexShader("LitSolid");
            light->SetPixelShader("LitSolid");
            light->SetDepthTestMode(CMP_EQUAL);
            light->SetDepthWrite(false);
            light->SetBlendMode(BLEND_ADD);
        }
    }
    defaultMaterial_ = new Material(context_);
    defaultMaterial_->SetName("DefaultMaterial");
    defaultMaterial_->SetTechnique(0, defaultTechnique_);
    return defaultMaterial_;
}

Zone* Renderer::GetDefaultZone()
{
    if (!defaultZone_)
    {
        defaultZone_ = new Zone(context_);
        // The box spans the whole usable range, so the zone fits wherever no other one applies.
        defaultZone_->SetBoundingBox(BoundingBox(Vector3(-M_LARGE_VALUE, -M_LARGE_VALUE, -M_LARGE_VALUE),
                                                 Vector3(M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE)));
        defaultZone_->SetAmbientColor(DEFAULT_AMBIENT_COLOR);
        defaultZone_->SetFogColor(DEFAULT_FOG_COLOR);
        defaultZone_->SetFogStart(DEFAULT_FOG_START);
        defaultZone_->SetFogEnd(DEFAULT_FOG_END);
    }
    return defaultZone_;
}

Texture2D* Renderer::GetDefaultLightRamp()
{
    if (!defaultLightRamp_)
    {
        // Smooth falloff to zero at the light's range.
        constexpr int size = 256;
        unsigned char data[size];
        for (int i = 0; i < size; ++i)
        {
            const float x = (float)i / (float)(size - 1);
            // An inverted smoothstep, flat at both ends: entry 0 gives 255, entry 128 gives 127
            // and entry 255 gives 0.
            const float v = 1.0f - x * x * (3.0f - 2.0f * x);
            data[i] = (unsigned char)Clamp((int)(v * 255.0f + 0.5f), 0, 255);
        }
        // Clamped addressing repeats the last texel beyond the range, so it has to be exactly zero
        // or light would leak past it.
        data[size - 1] = 0;
        defaultLightRamp_ = new Texture2D(context_);
        defaultLightRamp_->SetName("DefaultLightRamp");
        defaultLightRamp_->SetNumLevels(1);
        defaultLightRamp_->SetAddressMode(COORD_U, ADDRESS_CLAMP);
        defaultLightRamp_->SetAddressMode(COORD_V, ADDRESS_CLAMP);
        defaultLightRamp_->SetFilterMode(FILTER_BILINEAR);
        defaultLightRamp_->SetSize(size, 1, FORMAT_R8, TEXTURE_STATIC);
        defaultLightRamp_->SetData(0, 0, 0, size, 1, data);
    }
    return defaultLightRamp_;
}

// Reloading touches every tracked texture, so an unchanged level returns early. The level reaches
// Graphics before the reload, so that textures loaded again meet the new setting.
void Renderer::SetTextureQuality(MaterialQuality quality)
{
    quality = (MaterialQuality)Clamp((int)quality, (int)QUALITY_LOW, (int)QUALITY_HIGH);
    if (quality == textureQuality_)
        return;
    textureQuality_ = quality;
    if (graphics_)
        graphics_->SetTextureQuality(quality);
    ReloadTextures();
}

void Renderer::ReloadTextures()
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    for (auto it = trackedTextures_.begin(); it != trackedTextures_.end();)
    {
        Texture* texture = it->second.Get();
        if (!texture)
        {
            // erase gives the next entry, so the step at the loop's end must be skipped.
            it = trackedTextures_.erase(it);
            continue;
        }
        // Only cached textures have a file to come back from.
        if (!texture->GetName().empty() && cache->GetExistingResource(texture->GetType(), texture->GetName()))
            cache->ReloadResource(texture);
        ++it;
    }
}

// The table is keyed by raw address and holds weak pointers, so tracking does not keep a texture
// alive. A texture already tracked costs one lookup; the clean-up runs only after an entry was
// added or taken over and the size is a multiple of 64.
void Renderer::TrackTexture(Texture* texture)
{
    if (!texture)
        return;
    // An entry whose texture died is taken over: a new texture may sit at the same address.
    WeakPtr<Texture>& entry = trackedTextures_[texture];
    if (entry.Get() == texture)
        return;
    entry = WeakPtr<Texture>(texture);
    // Drop dead entries now and then so that the table does not grow without bound.
    if (trackedTextures_.size() % 64 == 0)
    {
        for (auto it = trackedTextures_.begin(); it != trackedTextures_.end();)
            it = it->second.Expired() ? trackedTextures_.erase(it) : std::next(it);
    }
}

bool Renderer::IsTextureTracked(const Texture* texture) const
{
    const auto it = trackedTextures_.find(texture);
    // Finding the address is not enough: the entry may belong to a dead texture that lived there
    // before.
    return it != trackedTextures_.end() && it->second.Get() == texture;
}

void Renderer::SetMaterialQuality(MaterialQuality quality)
{
    materialQuality_ = (MaterialQuality)Clamp((int)quality, (int)QUALITY_LOW, (int)QUALITY_HIGH);
}

void Renderer::SetSpecularLighting(bool enable)
{
    specularLighting_ = enable;
}

void Renderer::SetDrawShadows(bool enable)
{
    drawShadows_ = enable;
}

// Sizes between powers of two are rounded up, so 1000 becomes 1024. The first clamp also keeps a
// negative size from turning into a huge unsigned number.
void Renderer::SetShadowMapSize(int size)
{
    // Powers of two between 64 and 4096.
    size = (int)NextPowerOfTwo((unsigned)Clamp(size, 64, 4096));
    size = Clamp(size, 64, 4096);
    // The maps are not freed here but at the start of the next Update, before new views are
    // prepared.
    if (size != shadowMapSize_)
        shadowMapsDirty_ = true;
    shadowMapSize_ = size;
}

// Format and filter mode are fixed when a map is created, so maps made under another quality
// cannot be reused.
void Renderer::SetShadowQuality(ShadowQuality quality)
{
    const auto clamped = (ShadowQuality)Clamp((int)quality, 0, NUM_SHADOWQUALITY_LEVELS - 1);
    if (clamped != shadowQuality_)
        shadowMapsDirty_ = true;
    shadowQuality_ = clamped;
}

void Renderer::SetShadowSoftness(float softness)
{
    shadowSoftness_ = Max(softness, 0.0f);
}

// The limit counts maps per size, not in total, and applies only while shadow maps are not reused.
void Renderer::SetMaxShadowMaps(int shadowMaps)
{
    maxShadowMaps_ = Max(shadowMaps, 1);
    shadowMapsDirty_ = true;
}

void Renderer::SetReuseShadowMaps(bool enable)
{
    reuseShadowMaps_ = enable;
}

void Renderer::SetMaxOccluderTriangles(int triangles)
{
    maxOccluderTriangles_ = Max(triangles, 0);
}

void Renderer::SetOcclusionBufferSize(int size)
{
    occlusionBufferSize_ = Max(size, 1);
}

void Renderer::SetOccluderSizeThreshold(float screenSize)
{
    occluderSizeThreshold_ = Max(screenSize, 0.0f);
}

void Renderer::SetDynamicInstancing(bool enable)
{
    dynamicInstancing_ = enable;
}

void Renderer::SetMinInstances(int instances)
{
    minInstances_ = Max(instances, 1);
}

void Renderer::SetMaxSortedInstances(int instances)
{
    maxSortedInstances_ = Max(instances, 0);
}

// The minimum of 1 also keeps a negative level from becoming huge in the unsigned cast.
void Renderer::SetTextureAnisotropy(int level)
{
    if (graphics_)
        graphics_->SetDefaultTextureAnisotropy((unsigned)Max(level, 1));
}

void Renderer::SetTextureFilterMode(TextureFilterMode mode)
{
    if (graphics_)
        graphics_->SetDefaultTextureFilterMode(mode);
}

int Renderer::GetTextureAnisotropy() const
{
    return graphics_ ? (int)graphics_->GetDefaultTextureAnisotropy() : 1;
}

TextureFilterMode Renderer::GetTextureFilterMode() const
{
    return graphics_ ? graphics_->GetDefaultTextureFilterMode() : FILTER_TRILINEAR;
}

void Renderer::HandleRenderUpdate(StringHash, VariantMap& eventData)
{
    Update(eventData[RenderUpdate::P_TIMESTEP].GetFloat());
}

// Prepares the frame without drawing it: restarts the pools, then updates the screen views, the
// textures due this frame and finally the textures those views turn out to show.
void Renderer::Update(float timeStep)
{
    if (!graphics_)
        graphics_ = GetSubsystem<Graphics>();
    if (!graphics_)
        return;
    lastTimeStep_ = timeStep;
    if (shadowMapsDirty_)
    {
        shadowMaps_.clear();
        shadowMapsDirty_ = false;
    }
    // Only the counters restart; the maps themselves stay for this frame's lights.
    for (auto& [size, pool] : shadowMaps_)
        pool.used_ = 0;
    numShadowCameras_ = 0;
    // The counter moves before the buffers are checked, so their age is measured against the new
    // frame.
    frame_.frameNumber_ = ++updateCounter_;
    ReleaseUnusedBuffers();
    frame_.timeStep_ = timeStep;
    frame_.camera_ = nullptr;

    activeViews_.clear();
    unsigned viewIndex = 0;
    auto prepare = [&](RenderSurface* surface, Viewport* viewport) -> View*
    {
        if (!viewport)
            return nullptr;
        // Unlinked first, so that a viewport which cannot be drawn this frame is not left with an
        // old view that another viewport may now take over.
        viewport->SetView(nullptr);
        if (viewIndex >= views_.size())
            views_.push_back(SharedPtr<View>(new View(context_)));
        View* view = views_[viewIndex];
        if (!view->Define(surface, viewport))
            return nullptr;
        // Advances only after a successful Define, so a view that failed is offered to the next
        // viewport. View objects are kept from frame to frame and their number only grows.
        ++viewIndex;
        view->Update(frame_);
        return view;
    };

    // Listeners may queue manual updates now.
    SendEvent(E_RENDERSURFACEUPDATE);
    // Runs after the event, because a listener may have released a surface.
    RemoveUnusedSurfaces();

    // The screen first: what its views show decides which textures are drawn this frame.
    std::vector<View*> screenViews;
    for (const SharedPtr<Viewport>& viewport : viewports_)
    {
        if (View* view = prepare(nullptr, viewport))
            screenViews.push_back(view);
    }

    std::vector<View*> textureViews;
    std::vector<RenderSurface*> pendingVisible;
    for (const auto& [weak, viewport] : surfaceViewports_)
    {
        RenderSurface* surface = weak.Get();
        if (!surface)
            continue;
        const RenderSurfaceUpdateMode mode = surface->GetUpdateMode();
        if (mode == SURFACE_UPDATEALWAYS || surface->IsUpdateQueued())
        {
            // Cleared before the view is prepared, so that one request leads to one draw, and a
            // request made during the update counts for the next frame.
            surface->ResetUpdateQueued();
            if (View* view = prepare(surface, viewport))
                textureViews.push_back(view);
        }
        else if (mode == SURFACE_UPDATEVISIBLE)
            pendingVisible.push_back(surface);
    }

    // A texture in visible mode is drawn when something using it was drawn in a view that reaches the
    // screen: a screen view, or the view of a texture drawn for that reason (a screen showing a
    // screen). Each surface is drawn at most once a frame.
    std::vector<View*> reaching = screenViews;
    std::unordered_set<const Texture*> shown;
    // A work list that grows while it is walked: views prepared below are appended and searched in
    // turn. It goes by index because push_back may move the elements. The walk ends early once no
    // surface is waiting.
    for (size_t next = 0; next < reaching.size() && !pendingVisible.empty(); ++next)
    {
        shown.clear();
        for (Drawable* drawable : reaching[next]->GetGeometries())
        {
            for (const SourceBatch& batch : drawable->GetBatches())
            {
                if (!batch.material_)
                    continue;
                for (const auto& [unit, texture] : batch.material_->GetTextures())
                    shown.insert(texture.Get());
            }
        }
        for (auto it = pendingVisible.begin(); it != pendingVisible.end();)
        {
            RenderSurface* surface = *it;
            if (!shown.count(surface->GetParentTexture()))
            {
                ++it;
                continue;
            }
            // Removed whether or not a view can be prepared, so each surface is tried once and
            // screens that show each other cannot loop for ever.
            it = pendingVisible.erase(it);
            if (View* view = prepare(surface, GetSurfaceViewport(surface)))
            {
                textureViews.push_back(view);
                reaching.push_back(view);
            }
        }
    }

    // Textures found later are shown by those found earlier: draw them first, the screen last.
    activeViews_.assign(textureViews.rbegin(), textureViews.rend());
    activeViews_.insert(activeViews_.end(), screenViews.begin(), screenViews.end());
    viewsReady_ = true;
}

// Draws what Update prepared and gathers the figures of this frame alone. The view list is kept
// afterwards for the debug passes.
void Renderer::Render()
{
    if (!graphics_)
        graphics_ = GetSubsystem<Graphics>();
    if (!graphics_)
        return;
    // Without a fresh Update, as when Render is called twice in a row, the views are prepared here
    // with the last time step. Clearing the flag makes every Render use newly prepared views.
    if (!viewsReady_)
        Update(lastTimeStep_);
    viewsReady_ = false;

    numViews_ = 0;
    numBatches_ = 0;
    numDrawCalls_ = 0;
    numPrimitives_ = 0;
    numGeometries_ = 0;
    numLights_ = 0;
    numShadowMaps_ = 0;
    numOccluders_ = 0;
    numOccluderTriangles_ = 0;
    numOccluded_ = 0;
    numSkippedBatches_ = 0;

    bool drewBackBuffer = false;
    for (View* view : activeViews_)
    {
        view->Render();
        ++numViews_;
        numBatches_ += view->GetNumBatches();
        numDrawCalls_ += view->GetNumDrawCalls();
        numPrimitives_ += view->GetNumPrimitives();
        numGeometries_ += (unsigned)view->GetGeometries().size();
        numLights_ += (unsigned)view->GetLights().size();
        numShadowMaps_ += view->GetNumShadowMaps();
        numSkippedBatches_ += view->GetNumSkippedBatches();
        numOccluders_ += view->GetNumOccluders();
        numOccluderTriangles_ += view->GetNumOccluderTriangles();
        numOccluded_ += view->GetNumOccluded();
        // A view without a render target draws to the window.
        drewBackBuffer = drewBackBuffer || !view->GetRenderTarget();
    }
    graphics_->ResetRenderTargets();
    if (!drewBackBuffer)
    {
        // Nothing covers the window: fill it with the default zone's fog colour (the backdrop a
        // UI-only program chooses) rather than leave last frame's pixels.
        graphics_->SetDepthWrite(true);
        // In OpenGL a depth clear obeys the depth write mask, which is why writing is switched on
        // just before.
        graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, GetDefaultZone()->GetFogColor());
    }
}

// Hands the shapes of the drawables and lights in view to their scene's DebugRenderer and draws
// nothing itself. It therefore belongs after Update, which fills the view list, and before
// RenderDebugGeometry.
void Renderer::DrawDebugGeometry(bool depthTest)
{
    for (View* view : activeViews_)
    {
        Scene* scene = view->GetScene();
        DebugRenderer* debug = scene ? scene->GetComponent<DebugRenderer>() : nullptr;
        if (!debug || !debug->IsEnabledEffective())
            continue;
        for (Drawable* drawable : view->GetGeometries())
            drawable->DrawDebugGeometry(debug, depthTest);
        for (Light* light : view->GetLights())
            light->DrawDebugGeometry(debug, depthTest);
    }
}

// Draws over the finished views, so it comes after Render. Views without an enabled DebugRenderer,
// without content or with debug drawing off in their viewport are passed over.
void Renderer::RenderDebugGeometry()
{
    if (!graphics_)
        return;
    for (View* view : activeViews_)
    {
        Scene* scene = view->GetScene();
        DebugRenderer* debug = scene ? scene->GetComponent<DebugRenderer>() : nullptr;
        Viewport* viewport = view->GetViewport();
        if (!debug || !debug->IsEnabledEffective() || !debug->HasContent() || (viewport && !viewport->GetDrawDebug()))
            continue;
        Camera* camera = view->GetCamera();
        const bool oldFlip = camera->GetFlipVertical();
        // The flip applies only to texture targets on platforms that need it. The camera belongs
        // to the scene, so its old setting is put back after drawing.
        camera->SetFlipVertical(view->GetRenderTarget() != nullptr && Graphics::GetRenderTargetFlipY());
        view->SetGraphicsTarget();
        // Depth-tested lines over a post-processed view need the scene's depth in the target.
        if (!debug->GetLines(true).empty() || !debug->GetTriangles(true).empty())
            view->CopyDepthToDestination();
        debug->Render(camera);
        camera->SetFlipVertical(oldFlip);
        // Turned off so that a clip plane left by this view does not cut the draws that follow.
        graphics_->SetClipPlane(false);
    }
    graphics_->ResetRenderTargets();
    // Sent even when no view had debug shapes, so listeners can rely on it whenever graphics
    // exist.
    SendEvent(E_ENDALLVIEWSRENDER);
}

std::string Renderer::GetStatsText() const
{
    return ToString("Views: %u\nBatches: %u\nDraw calls: %u\nTriangles: %u\nLights: %u\nShadow maps: %u\n"
                    "Occluder triangles: %u\nOccluded: %u\n",
                    numViews_, numBatches_, numDrawCalls_, numPrimitives_, numLights_, numShadowMaps_,
                    numOccluderTriangles_, numOccluded_);
}

// The index follows the drawing order, texture views before screen views, and so need not match
// the viewport's index.
View* Renderer::GetView(unsigned index) const
{
    return index < activeViews_.size() ? activeViews_[index] : nullptr;
}

VertexBuffer* Renderer::ResizeInstancingBuffer(unsigned numInstances)
{
    return instancingBuffer_.Reserve(numInstances);
}

// One surface per size, shared by everyone who asks for that size: a later user overwrites the
// depth of an earlier one. Depth that must survive within the frame comes from
// GetSceneDepthStencil.
RenderSurface* Renderer::GetDepthStencil(int width, int height)
{
    const auto key = std::make_pair(width, height);
    auto it = depthStencils_.find(key);
    if (it == depthStencils_.end())
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        texture->SetNumLevels(1);
        texture->SetSize(width, height, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL);
        it = depthStencils_.emplace(key, PooledTexture{texture, 0}).first;
    }
    it->second.lastUsed_ = updateCounter_;
    return it->second.texture_->GetRenderSurface();
}

void Renderer::ReleaseUnusedBuffers()
{
    // About a second at 60 frames: long enough not to churn while an effect is toggled.
    constexpr unsigned KEEP_FRAMES = 60;
    // A buffer last used in frame 100 is kept through frame 160 and freed in frame 161.
    auto stale = [this](unsigned lastUsed) { return lastUsed + KEEP_FRAMES < updateCounter_; };
    for (auto it = depthStencils_.begin(); it != depthStencils_.end();)
        it = stale(it->second.lastUsed_) ? depthStencils_.erase(it) : std::next(it);
    for (auto it = screenBuffers_.begin(); it != screenBuffers_.end();)
        it = stale(it->second.lastUsed_) ? screenBuffers_.erase(it) : std::next(it);
    for (auto it = persistentBuffers_.begin(); it != persistentBuffers_.end();)
        it = stale(it->second.lastUsed_) ? persistentBuffers_.erase(it) : std::next(it);
    for (auto it = sceneDepthStencils_.begin(); it != sceneDepthStencils_.end();)
    {
        // Scene depth is handed out per frame, so its count restarts here. The screen buffers'
        // count restarts in ResetScreenBuffers instead.
        it->second.used_ = 0;
        it = stale(it->second.lastUsed_) ? sceneDepthStencils_.erase(it) : std::next(it);
    }
}

// Each call within a frame gives a different texture of the size, so no two callers share depth.
RenderSurface* Renderer::GetSceneDepthStencil(int width, int height)
{
    ScreenBufferPool& pool = sceneDepthStencils_[std::make_pair(Max(width, 1), Max(height, 1))];
    pool.lastUsed_ = updateCounter_;
    if (pool.used_ >= pool.buffers_.size())
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        texture->SetNumLevels(1);
        texture->SetFilterMode(FILTER_NEAREST);
        texture->SetAddressMode(COORD_U, ADDRESS_CLAMP);
        texture->SetAddressMode(COORD_V, ADDRESS_CLAMP);
        // Returns before the texture joins the pool, so a failure leaves no unusable entry and the
        // next call tries again.
        if (!texture->SetSize(Max(width, 1), Max(height, 1), Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL))
            return nullptr;
        pool.buffers_.push_back(texture);
    }
    return pool.buffers_[pool.used_++]->GetRenderSurface();
}

// Makes every pooled screen buffer available again without freeing or clearing it. Buffers handed
// out earlier may be overwritten from now on; persistent ones are not affected.
void Renderer::ResetScreenBuffers()
{
    for (auto& [key, pool] : screenBuffers_)
        pool.used_ = 0;
}

// Key 0 borrows a buffer from the pool until the next reset, with whatever content its last user
// left. Any other key owns one texture, whose content lasts as long as its size and format stay
// the same and it is not left unused too long. Returns null if the texture cannot be created.
Texture2D* Renderer::GetScreenBuffer(int width, int height, TextureFormat format, bool filtered,
                                     unsigned long long persistentKey)
{
    width = Max(width, 1);
    height = Max(height, 1);
    auto create = [&]() -> SharedPtr<Texture2D>
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        texture->SetNumLevels(1);
        texture->SetFilterMode(filtered ? FILTER_BILINEAR : FILTER_NEAREST);
        texture->SetAddressMode(COORD_U, ADDRESS_CLAMP);
        texture->SetAddressMode(COORD_V, ADDRESS_CLAMP);
        if (!texture->SetSize(width, height, format, TEXTURE_RENDERTARGET))
        {
            KELO_LOGERRORF("Renderer: could not create a %dx%d post-process buffer", width, height);
            return SharedPtr<Texture2D>();
        }
        return texture;
    };
    if (persistentKey)
    {
        PooledTexture& entry = persistentBuffers_[persistentKey];
        SharedPtr<Texture2D>& texture = entry.texture_;
        if (!texture || texture->GetWidth() != width || texture->GetHeight() != height ||
            texture->GetFormat() != format)
        {
            texture = create();
            // Its content carries over from frame to frame, so it must start defined: black.
            if (texture && graphics_)
            {
                // This clear changes the current targets and viewport, so callers should fetch
                // their buffers before they set their own targets.
                graphics_->SetRenderTarget(0, texture->GetRenderSurface());
                graphics_->ResetDepthStencil();
                graphics_->SetViewport(IntRect(0, 0, width, height));
                graphics_->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 0.0f, 0.0f));
                graphics_->ResetRenderTargets();
            }
        }
        entry.lastUsed_ = updateCounter_;
        return texture;
    }
    // The filter mode is part of the key because it is set when a texture is created, not when it
    // is handed out.
    ScreenBufferPool& pool = screenBuffers_[std::make_tuple(width, height, (int)format, filtered)];
    pool.lastUsed_ = updateCounter_;
    if (pool.used_ >= pool.buffers_.size())
    {
        SharedPtr<Texture2D> texture = create();
        if (!texture)
            return nullptr;
        pool.buffers_.push_back(texture);
    }
    return pool.buffers_[pool.used_++];
}

Geometry* Renderer::GetQuadGeometry()
{
    // The long edge runs from (3, -1) to (-1, 3) along x + y = 2, so it passes exactly through the
    // corner (1, 1) and the whole clip square is covered.
    if (!quadGeometry_)
    {
        // One triangle larger than the viewport: no seam along a diagonal, the clipper cuts it.
        const float positions[] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
        SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
        buffer->SetShadowed(true);
        buffer->SetSize(3, {VertexElement(TYPE_VECTOR3, SEM_POSITION)});
        buffer->SetData(positions);
        quadGeometry_ = new Geometry(context_);
        quadGeometry_->SetVertexBuffer(0, buffer);
        quadGeometry_->SetDrawRange(TRIANGLE_LIST, 0, 0, 0, 3);
    }
    return quadGeometry_;
}

TextureFormat Renderer::GetShadowMapFormat() const
{
    return shadowQuality_ == SHADOWQUALITY_SIMPLE_16BIT || shadowQuality_ == SHADOWQUALITY_PCF_16BIT
               ? Graphics::GetShadowMapFormat()
               : Graphics::GetHiresShadowMapFormat();
}

// Level 0 means unfiltered compares. GetShadowMap also picks the texture's filter mode by this
// level, so the two stay in agreement.
int Renderer::GetShadowFilterLevel() const
{
    switch (shadowQuality_)
    {
    case SHADOWQUALITY_PCF_16BIT:
        return 1;
    case SHADOWQUALITY_PCF_24BIT:
        return 2;
    default:
        return 0;
    }
}

// Returns null for an empty size, when the size's limit is reached or when creation fails, so
// callers must be ready to go without a shadow.
Texture2D* Renderer::GetShadowMap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    ShadowMapPool& pool = shadowMaps_[std::make_pair(width, height)];
    // With reuse on, every request for a size gets the same map, so each shadow must be drawn and
    // applied before the next request. With it off, each request in a frame gets its own map, up
    // to maxShadowMaps_.
    const unsigned index = reuseShadowMaps_ ? 0u : pool.used_;
    if (!reuseShadowMaps_ && index >= (unsigned)maxShadowMaps_)
        return nullptr;
    while (pool.maps_.size() <= index)
    {
        SharedPtr<Texture2D> map(new Texture2D(context_));
        map->SetNumLevels(1);
        // Hard shadows read single texels; the PCF levels let the hardware blend four compares.
        map->SetFilterMode(GetShadowFilterLevel() > 0 ? FILTER_BILINEAR : FILTER_NEAREST);
        map->SetAddressMode(COORD_U, ADDRESS_CLAMP);
        map->SetAddressMode(COORD_V, ADDRESS_CLAMP);
        // Sampling then returns the result of a depth comparison instead of the stored depth.
        map->SetShadowCompare(true);
        if (!map->SetSize(width, height, GetShadowMapFormat(), TEXTURE_DEPTHSTENCIL))
        {
            KELO_LOGERRORF("Renderer: could not create a %dx%d shadow map", width, height);
            return nullptr;
        }
        pool.maps_.push_back(map);
    }
    // The maximum makes one rule serve both modes: under reuse the count stays at 1, otherwise it
    // grows by one with each request.
    pool.used_ = Max(pool.used_, index + 1);
    return pool.maps_[index];
}

// Cameras are lent for the frame, and Update restarts the count. The nodes own them, so callers
// must not delete them.
Camera* Renderer::GetShadowCamera()
{
    if (numShadowCameras_ >= shadowCameraNodes_.size())
    {
        SharedPtr<Node> node(new Node(context_));
        node->CreateComponent<Camera>();
        shadowCameraNodes_.push_back(node);
    }
    Camera* camera = shadowCameraNodes_[numShadowCameras_++]->GetComponent<Camera>();
    // A reused camera still carries the settings of its last light, so these are put back to
    // defaults. Position, range and field of view are left for the caller to set.
    camera->SetOrthographic(false);
    camera->SetZoom(1.0f);
    camera->SetAspectRatio(1.0f);
    camera->SetProjectionOffset(Vector2::ZERO);
    return camera;
}

// Both passes live in one technique built on first use. They share the shader "Shadow" and differ
// by the ALPHAMASK define, so opaque casters skip the alpha test.
Pass* Renderer::GetDefaultShadowPass(bool alphaMask)
{
    if (!defaultShadowTechnique_)
    {
        defaultShadowTechnique_ = new Technique(context_);
        Pass* solid = defaultShadowTechnique_->CreatePass("shadow");
        solid->SetVertexShader("Shadow");
        solid->SetPixelShader("Shadow");
        // A second pass name keeps the alpha-tested variations apart.
        Pass* masked = defaultShadowTechnique_->CreatePass("shadowalphamask");
        masked->SetVertexShader("Shadow");
        masked->SetPixelShader("Shadow");
        masked->SetVertexShaderDefines("ALPHAMASK");
        masked->SetPixelShaderDefines("ALPHAMASK");
    }
    return defaultShadowTechnique_->GetPass(alphaMask ? "shadowalphamask" : "shadow");
}

} // namespace Kelo
