#pragma once

#include "core/Object.h"
#include "core/Ptr.h"
#include "graphics/GraphicsDefs.h"
#include "graphics/TransientVertexBuffer.h"
#include "render/Drawable.h"
#include "render/RenderFigures.h"

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Kelo
{

class Camera;
class Geometry;
class Graphics;
class Material;
class Node;
class Pass;
class RenderPath;
class RenderSurface;
class Technique;
class Texture;
class Texture2D;
class VertexBuffer;
class View;
class Viewport;
class XMLFile;
class Zone;

/// Shadow map quality levels, from low quality with 16-bit depth to high quality with 24-bit depth.
enum ShadowQuality
{
    SHADOWQUALITY_SIMPLE_16BIT = 0,
    SHADOWQUALITY_SIMPLE_24BIT,
    SHADOWQUALITY_PCF_16BIT,
    SHADOWQUALITY_PCF_24BIT,
};

/// Number of shadow quality levels (the next level after the last wraps to the first).
inline constexpr int NUM_SHADOWQUALITY_LEVELS = 4;
inline constexpr int DEFAULT_SHADOWMAPSIZE = 1024;
inline constexpr int DEFAULT_MAX_OCCLUDER_TRIANGLES = 5000;
inline constexpr int DEFAULT_MIN_INSTANCES = 2;
inline constexpr int DEFAULT_MAX_SORTED_INSTANCES = 1000;

/// The renderer (subsystem): viewport slots drawn in slot order (a later one over an earlier one),
/// one view per viewport per frame, the default render path, zone and material, the rendering
/// settings and the frame counters.
///
/// Frame: Update (on E_RENDERUPDATE) culls and batches every view; Render (the engine's render hook)
/// draws them; RenderDebugGeometry (the engine's debug-draw hook) draws each scene's DebugRenderer
/// over its views and then sends E_ENDALLVIEWSRENDER. The UI is not drawn on that event: the engine
/// draws it afterwards, before the frame is presented.
class Renderer : public Object
{
    KELO_OBJECT(Renderer, Object);

public:
    explicit Renderer(Context* context);
    ~Renderer() override;

    // Viewports.
    void SetNumViewports(unsigned num);
    void SetViewport(unsigned index, Viewport* viewport);
    unsigned GetNumViewports() const { return (unsigned)viewports_.size(); }
    Viewport* GetViewport(unsigned index) const;
    /// Draw a viewport into a render texture every frame (null removes it).
    void SetSurfaceViewport(RenderSurface* surface, Viewport* viewport);
    Viewport* GetSurfaceViewport(RenderSurface* surface) const;
    /// Forget surfaces whose textures are gone.
    void RemoveUnusedSurfaces();

    // Defaults.
    void SetDefaultRenderPath(RenderPath* renderPath);
    bool SetDefaultRenderPath(XMLFile* file);
    /// "RenderPaths/Forward.xml", or a built-in forward path when that file is missing.
    RenderPath* GetDefaultRenderPath();
    void SetDefaultTechnique(Technique* technique);
    /// Lit, untextured white; drawn where a batch has no material.
    Material* GetDefaultMaterial();
    /// Used where no zone covers the camera: ambient 0.1 grey, black fog from 250 to 1000.
    Zone* GetDefaultZone();
    /// Distance attenuation for lights without their own ramp texture.
    Texture2D* GetDefaultLightRamp();

    // Settings.
    /// Mip levels skipped when textures load (low 2, medium 1, high 0 by default); loaded textures reload.
    void SetTextureQuality(MaterialQuality quality);
    /// Chooses techniques: each material uses its best technique not above this quality.
    void SetMaterialQuality(MaterialQuality quality);
    void SetSpecularLighting(bool enable);
    void SetDrawShadows(bool enable);
    void SetShadowMapSize(int size);
    void SetShadowQuality(ShadowQuality quality);
    void SetShadowSoftness(float softness);
    void SetMaxShadowMaps(int shadowMaps);
    void SetReuseShadowMaps(bool enable);
    /// Triangles rasterised into the occlusion buffer per view; 0 switches occlusion culling off.
    void SetMaxOccluderTriangles(int triangles);
    void SetOcclusionBufferSize(int size);
    void SetOccluderSizeThreshold(float screenSize);
    /// One draw call for many objects sharing model, material and pass.
    void SetDynamicInstancing(bool enable);
    void SetMinInstances(int instances);
    void SetMaxSortedInstances(int instances);
    void SetTextureAnisotropy(int level);
    void SetTextureFilterMode(TextureFilterMode mode);

    MaterialQuality GetTextureQuality() const { return textureQuality_; }
    MaterialQuality GetMaterialQuality() const { return materialQuality_; }
    bool GetSpecularLighting() const { return specularLighting_; }
    bool GetDrawShadows() const { return drawShadows_; }
    int GetShadowMapSize() const { return shadowMapSize_; }
    ShadowQuality GetShadowQuality() const { return shadowQuality_; }
    float GetShadowSoftness() const { return shadowSoftness_; }
    int GetMaxShadowMaps() const { return maxShadowMaps_; }
    bool GetReuseShadowMaps() const { return reuseShadowMaps_; }
    int GetMaxOccluderTriangles() const { return maxOccluderTriangles_; }
    int GetOcclusionBufferSize() const { return occlusionBufferSize_; }
    float GetOccluderSizeThreshold() const { return occluderSizeThreshold_; }
    bool GetDynamicInstancing() const { return dynamicInstancing_; }
    int GetMinInstances() const { return minInstances_; }
    int GetMaxSortedInstances() const { return maxSortedInstances_; }
    int GetTextureAnisotropy() const;
    TextureFilterMode GetTextureFilterMode() const;

    // The frame.
    /// Prepare the views of every viewport (culling, lights, batches).
    void Update(float timeStep);
    /// Draw the views prepared by Update (running Update first if it has not run since the last draw).
    void Render();
    /// Queue the renderer's debug geometry of what the views show (bounding boxes, light volumes,
    /// skeletons of animated models) into each scene's DebugRenderer.
    void DrawDebugGeometry(bool depthTest);
    /// Draw each scene's queued debug geometry over its views, then send E_ENDALLVIEWSRENDER.
    void RenderDebugGeometry();

    // Frame counters of the last drawn frame.
    unsigned GetNumViews() const { return numViews_; }
    /// Batches drawn (each instance counts once).
    unsigned GetNumBatches() const { return numBatches_; }
    /// Draw calls the views issued (an instanced group is one).
    unsigned GetNumDrawCalls() const { return numDrawCalls_; }
    unsigned GetNumPrimitives() const { return numPrimitives_; }
    unsigned GetNumGeometries() const { return numGeometries_; }
    unsigned GetNumLights() const { return numLights_; }
    unsigned GetNumShadowMaps() const { return numShadowMaps_; }
    /// Occluders and occluder triangles drawn into the views' occlusion buffers, objects they hid.
    unsigned GetNumOccluders() const { return numOccluders_; }
    unsigned GetNumOccluderTriangles() const { return numOccluderTriangles_; }
    unsigned GetNumOccluded() const { return numOccluded_; }
    unsigned GetNumSkippedBatches() const { return numSkippedBatches_; }
    /// "Batches: N" style lines for --stats and the debug HUD.
    std::string GetStatsText() const;
    /// The figures the debug HUD shows, in one record.
    RenderFigures GetFigures() const
    {
        return {numBatches_,    numDrawCalls_,         numPrimitives_, numLights_,
                numShadowMaps_, numOccluderTriangles_, numOccluded_};
    }

    // For the views.
    const FrameInfo& GetFrameInfo() const { return frame_; }
    View* GetView(unsigned index) const;
    const std::vector<View*>& GetActiveViews() const { return activeViews_; }
    VertexBuffer* GetInstancingBuffer() const { return instancingBuffer_.GetBuffer(); }
    /// Grows the shared instance stream to hold at least numInstances.
    VertexBuffer* ResizeInstancingBuffer(unsigned numInstances);
    /// A depth-stencil surface for drawing into textures of a size.
    RenderSurface* GetDepthStencil(int width, int height);
    /// Forgets which screen buffers the previous view took (views draw one after another, so each
    /// may use the whole pool).
    void ResetScreenBuffers();
    /// A colour render texture for a post-process step, clamped at the edges. Buffers taken since the
    /// last ResetScreenBuffers are distinct; a persistent key (non-zero) always returns the same
    /// texture while its size and format stay, so that it keeps its content across frames (it
    /// starts black). Changes the render target when it creates one.
    Texture2D* GetScreenBuffer(int width, int height, TextureFormat format, bool filtered,
                               unsigned long long persistentKey = 0);
    /// A depth-stencil for a view's scene buffer. Distinct for every call within a frame, so that
    /// each post-processed view keeps its scene's depth until debug geometry has been drawn.
    RenderSurface* GetSceneDepthStencil(int width, int height);
    /// One triangle covering the viewport in clip space (positions only), for quad commands.
    Geometry* GetQuadGeometry();
    /// Textures to reload when the texture quality changes.
    void TrackTexture(Texture* texture);
    bool IsTextureTracked(const Texture* texture) const;
    /// A depth texture (comparison sampling) for a shadow map of this frame, in the format of the
    /// current shadow quality. With shadow map reuse every light gets the same map of a size (each
    /// light's map is drawn just before the light); without, each call takes another map and null
    /// comes back once maxShadowMaps of that size are in use.
    Texture2D* GetShadowMap(int width, int height);
    /// A camera for one shadow map split, valid until the next Update.
    Camera* GetShadowCamera();
    /// Depth format of the current shadow quality (16-bit for the low levels, 24-bit for the high).
    TextureFormat GetShadowMapFormat() const;
    /// Filtering of the current shadow quality: 0 hard, 1 PCF, 2 wider PCF.
    int GetShadowFilterLevel() const;
    /// The shadow pass used by techniques that define none (opaque geometry casts by default).
    Pass* GetDefaultShadowPass(bool alphaMask);

private:
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);
    void ReloadTextures();

    Graphics* graphics_{nullptr};
    std::vector<SharedPtr<Viewport>> viewports_;
    std::vector<std::pair<WeakPtr<RenderSurface>, SharedPtr<Viewport>>> surfaceViewports_;
    std::vector<SharedPtr<View>> views_;
    std::vector<View*> activeViews_;
    SharedPtr<RenderPath> defaultRenderPath_;
    SharedPtr<Technique> defaultTechnique_;
    SharedPtr<Material> defaultMaterial_;
    SharedPtr<Zone> defaultZone_;
    SharedPtr<Texture2D> defaultLightRamp_;
    TransientVertexBuffer instancingBuffer_;
    /// A texture kept between frames with the frame that last used it: buffers of sizes no longer
    /// asked for (a resized window, an effect switched off) are let go after a while.
    struct PooledTexture
    {
        SharedPtr<Texture2D> texture_;
        unsigned lastUsed_{0};
    };
    std::map<std::pair<int, int>, PooledTexture> depthStencils_;
    struct ScreenBufferPool
    {
        std::vector<SharedPtr<Texture2D>> buffers_;
        unsigned used_{0};
        unsigned lastUsed_{0};
    };
    /// By width, height, format and filtering.
    std::map<std::tuple<int, int, int, bool>, ScreenBufferPool> screenBuffers_;
    std::map<unsigned long long, PooledTexture> persistentBuffers_;
    /// By width and height; counted per frame.
    std::map<std::pair<int, int>, ScreenBufferPool> sceneDepthStencils_;
    void ReleaseUnusedBuffers();
    SharedPtr<Geometry> quadGeometry_;
    struct ShadowMapPool
    {
        std::vector<SharedPtr<Texture2D>> maps_;
        unsigned used_{0};
    };
    std::map<std::pair<int, int>, ShadowMapPool> shadowMaps_;
    /// Size or quality changed: the pool is rebuilt at the next Update (not mid-frame).
    bool shadowMapsDirty_{false};
    std::vector<SharedPtr<Node>> shadowCameraNodes_;
    unsigned numShadowCameras_{0};
    SharedPtr<Technique> defaultShadowTechnique_;
    /// Textures the quality settings reload, by address. The weak pointer tells a live entry from a
    /// dead texture whose address a new one may have been given since.
    std::unordered_map<const Texture*, WeakPtr<Texture>> trackedTextures_;
    FrameInfo frame_;
    unsigned updateCounter_{0};
    bool viewsReady_{false};
    float lastTimeStep_{0.0f};

    MaterialQuality textureQuality_{QUALITY_HIGH};
    MaterialQuality materialQuality_{QUALITY_HIGH};
    bool specularLighting_{true};
    bool drawShadows_{true};
    int shadowMapSize_{DEFAULT_SHADOWMAPSIZE};
    ShadowQuality shadowQuality_{SHADOWQUALITY_PCF_16BIT};
    float shadowSoftness_{1.0f};
    int maxShadowMaps_{1};
    bool reuseShadowMaps_{true};
    int maxOccluderTriangles_{DEFAULT_MAX_OCCLUDER_TRIANGLES};
    int occlusionBufferSize_{256};
    float occluderSizeThreshold_{0.025f};
    bool dynamicInstancing_{true};
    int minInstances_{DEFAULT_MIN_INSTANCES};
    int maxSortedInstances_{DEFAULT_MAX_SORTED_INSTANCES};

    unsigned numViews_{0};
    unsigned numBatches_{0};
    unsigned numDrawCalls_{0};
    unsigned numPrimitives_{0};
    unsigned numGeometries_{0};
    unsigned numLights_{0};
    unsigned numShadowMaps_{0};
    unsigned numOccluders_{0};
    unsigned numOccluderTriangles_{0};
    unsigned numOccluded_{0};
    unsigned numSkippedBatches_{0};
};

} // namespace Kelo
