#pragma once

#include "core/Object.h"
#include "core/Ptr.h"
#include "math/IntRect.h"
#include "render/Batch.h"
#include "render/Drawable.h"
#include "render/RenderPath.h"
#include "render/ShaderParameterBinder.h"

#include <unordered_map>
#include <vector>

namespace Kelo
{

class Camera;
class Graphics;
class Light;
class Material;
class OcclusionBuffer;
class Octree;
class Renderer;
class RenderSurface;
class Scene;
class ShaderProgram;
class Technique;
class Texture;
class Texture2D;
class VertexBuffer;
class Viewport;
class Zone;

/// One viewport's work in one frame: culls the scene through the camera, assigns zones and lights,
/// builds and sorts the batch queues (Update), then runs the render path's commands (Render).
class View : public Object
{
    KELO_OBJECT(View, Object);

public:
    explicit View(Context* context);
    ~View() override;

    /// Takes the viewport's scene, camera and rectangle on the target (null = the back buffer).
    /// False when the viewport cannot be drawn (no scene, camera or octree).
    bool Define(RenderSurface* renderTarget, Viewport* viewport);
    /// Culling, lights and batches for this frame.
    void Update(const FrameInfo& frame);
    /// Draws into the target.
    void Render();

    /// After a post-process chain, gives the view's own target the scene's depth, so that
    /// depth-tested debug geometry drawn afterwards is hidden by the scene as without the chain.
    /// Does nothing for a view drawn straight into its target.
    void CopyDepthToDestination();
    /// Sets the render target, depth buffer, viewport rectangle and clip plane as the view draws:
    /// the scene buffer while a post-process chain runs, the view's own target otherwise.
    void SetGraphicsTarget();

    Graphics* GetGraphics() const { return graphics_; }
    Renderer* GetRenderer() const { return renderer_; }
    Scene* GetScene() const { return scene_; }
    Octree* GetOctree() const { return octree_; }
    Camera* GetCamera() const { return camera_; }
    Viewport* GetViewport() const { return viewport_; }
    RenderSurface* GetRenderTarget() const { return renderTarget_; }
    const IntRect& GetViewRect() const { return viewRect_; }
    const FrameInfo& GetFrameInfo() const { return frame_; }
    Zone* GetCameraZone() const { return cameraZone_; }
    const std::vector<Drawable*>& GetGeometries() const { return geometries_; }
    const std::vector<Light*>& GetLights() const { return lights_; }
    const std::vector<LightBatchQueue>& GetLightQueues() const { return lightQueues_; }
    /// The batch queue of a scene pass, or null.
    const BatchQueue* GetBatchQueue(unsigned passIndex) const;
    VertexBuffer* GetInstancingBuffer() const;

    /// Batches drawn (each instance counts), draw calls issued and primitives in the last Render.
    unsigned GetNumBatches() const { return numBatches_; }
    unsigned GetNumDrawCalls() const { return numDrawCalls_; }
    unsigned GetNumPrimitives() const { return numPrimitives_; }
    /// Batches dropped because their shaders did not compile or link.
    unsigned GetNumSkippedBatches() const { return numSkippedBatches_; }
    /// Shadow maps drawn in the last Render.
    unsigned GetNumShadowMaps() const { return numShadowMaps_; }
    /// Occluders and their triangles drawn into the occlusion buffer, and objects it hid, in the
    /// last Update.
    unsigned GetNumOccluders() const { return numOccluders_; }
    unsigned GetNumOccluderTriangles() const { return numOccluderTriangles_; }
    unsigned GetNumOccluded() const { return numOccluded_; }
    /// The occlusion buffer of the last Update (null before occlusion first ran).
    OcclusionBuffer* GetOcclusionBuffer() const { return occlusionBuffer_; }
    /// Quad commands drawn in the last Render.
    unsigned GetNumQuads() const { return numQuads_; }
    /// Texture of a render path target by name in the last Render ("viewport" = the scene buffer
    /// the chain read last), or null. For tests and tools.
    Texture2D* GetRenderTargetTexture(const std::string& name) const;

    // Called by the batches while drawing.
    bool PrepareBatch(const Batch& batch, Camera* camera, bool setModelTransform, bool allowDepthWrite);
    void OnBatchDrawn(unsigned batches, unsigned primitives);
    void OnBatchSkipped(unsigned batches);

private:
    struct ScenePassInfo
    {
        unsigned passIndex_{0};
        bool allowInstancing_{true};
        bool markToStencil_{false};
        bool vertexLights_{false};
        RenderCommandSortMode sortMode_{SORT_FRONTTOBACK};
        BatchQueue* queue_{nullptr};
    };

    /// Culls through the camera, prepares each geometry's batches, marks it seen and collects the
    /// occluders, lights and zones.
    void GetDrawables();
    /// Whether occluders may hide geometry (key 7's setting, the camera's VO_DISABLE_OCCLUSION).
    bool IsOcclusionEnabled() const;
    /// Rasterises the nearest occluders and drops the geometries they hide.
    void CullOccluded();
    void FindCameraZone();
    /// A new stamp when the zones in view, their order or state, or the camera's zone changed.
    void UpdateZoneStamp();
    /// The drawable's zone: the first zone by priority that holds its centre and shares its zone
    /// mask, else the camera's. Worked out again only after the drawable or the zones changed.
    Zone* AssignZone(Drawable* drawable);
    void ProcessLights();
    void GetLitBatches(Drawable* drawable, LightBatchQueue& lightQueue);
    void GetBaseBatches(Drawable* drawable);
    void AddBatchToQueue(BatchQueue& queue, Batch& batch, bool allowInstancing);
    void SetBatchShaders(Batch& batch);
    void PrepareInstancingBuffer();

    // Shadows (ViewShadows.cpp).
    /// Fits the light's shadow cameras, takes a shadow map and collects the casters. False when
    /// the light casts no shadow in this view.
    bool SetupShadows(LightBatchQueue& lightQueue);
    void SetupDirectionalShadowSplit(LightBatchQueue& lightQueue, unsigned index, float nearSplit, float farSplit,
                                     const IntRect& tile);
    void SetupSpotShadow(LightBatchQueue& lightQueue, const IntRect& tile);
    /// Finishes a split: the lookup matrix and its casters' batches.
    void FinishShadowSplit(LightBatchQueue& lightQueue, unsigned index, const std::vector<Drawable*>& casters);
    void GetShadowBatches(Drawable* drawable, ShadowBatchQueue& split);
    void RenderShadowMap(const LightBatchQueue& lightQueue);

    // Post-process chain (ViewPostProcess.cpp).
    /// Whether the path draws quads this frame, which sends the scene into a viewport-sized buffer.
    bool NeedsSceneBuffer() const;
    /// Takes the path's named targets and the scene buffers from the renderer for this Render.
    void AllocateRenderTargets();
    /// Index of the enabled quad that writes the final picture straight into the view's target, or
    /// the number of commands when the scene buffer is copied there at the end.
    unsigned FindDirectOutputQuad() const;
    void RenderQuad(const RenderPathCommand& command, bool toDestination);
    /// A scene pass's own textures; "viewport" (refraction) gets a copy of the picture so far,
    /// never the buffer being drawn.
    void BindScenePassTextures(const RenderPathCommand& command);
    void ClearTarget(const RenderPathCommand& command);
    /// A command's texture by name: a path target, "viewport", or a texture resource.
    Texture* FindCommandTexture(const std::string& name) const;
    /// Draws a texture over the view's rectangle of its own target (the end of a chain).
    void CopyToDestination(Texture2D* source);

    /// A quad over the current viewport rectangle with the command's parameters. False when its
    /// shaders are missing or do not compile.
    bool DrawFullScreenQuad(const std::string& vs, const std::string& ps, const std::string& vsDefines,
                            const std::string& psDefines, bool toTexture, const RenderPathCommand* command);
    /// The material and technique a source batch draws with; null when it draws nothing.
    Technique* GetBatchTechnique(Drawable* drawable, const SourceBatch& src, Material*& material) const;
    Technique* GetTechnique(Drawable* drawable, Material* material) const;

    Graphics* graphics_{nullptr};
    Renderer* renderer_{nullptr};
    Scene* scene_{nullptr};
    Octree* octree_{nullptr};
    Camera* camera_{nullptr};
    Camera* cullCamera_{nullptr};
    Viewport* viewport_{nullptr};
    RenderPath* renderPath_{nullptr};
    RenderSurface* renderTarget_{nullptr};
    Zone* cameraZone_{nullptr};
    IntRect viewRect_;
    IntVector2 rtSize_;
    FrameInfo frame_;
    MaterialQuality materialQuality_{QUALITY_HIGH};
    bool specular_{true};

    /// A geometry's in-view mark before this view marked it, given back if occlusion hides it.
    struct ViewMark
    {
        unsigned frameNumber_;
        View* view_;
    };

    std::vector<Drawable*> tempDrawables_;
    std::vector<ViewMark> previousMarks_;
    /// What the zone assignment depends on, this update and the one that took the stamp.
    struct ZoneKey
    {
        Zone* zone_;
        unsigned revision_;
        unsigned zoneMask_;
        bool operator==(const ZoneKey& rhs) const = default;
    };
    std::vector<ZoneKey> zoneKeys_;
    std::vector<ZoneKey> lastZoneKeys_;
    Zone* lastCameraZone_{nullptr};
    unsigned zoneStamp_{0};
    /// The last light drew the base batches along with its own (ProcessLights).
    bool baseBatchesDone_{false};
    BatchQueue* alphaQueue_{nullptr};
    std::vector<Drawable*> geometries_;
    std::vector<Light*> lights_;
    std::vector<Zone*> zones_;
    std::vector<LightBatchQueue> lightQueues_;
    std::unordered_map<unsigned, BatchQueue> batchQueues_;
    std::vector<ScenePassInfo> scenePasses_;
    bool hasForwardLights_{false};
    unsigned lightPassIndex_{0};

    /// What the current program has been given, to skip repeated uploads.
    ShaderParameterBinder parameters_;

    unsigned numBatches_{0};
    unsigned numDrawCalls_{0};
    unsigned numPrimitives_{0};
    unsigned numSkippedBatches_{0};
    unsigned numShadowMaps_{0};
    unsigned numQuads_{0};
    unsigned numOccluders_{0};
    unsigned numOccluderTriangles_{0};
    unsigned numOccluded_{0};
    SharedPtr<OcclusionBuffer> occlusionBuffer_;
    std::vector<Drawable*> occluders_;

    // Post-process state of the current Render. The scene draws into sceneBuffers_[current] while
    // a chain runs; a quad that reads "viewport" writes the other one and they swap.
    std::unordered_map<StringHash, Texture2D*> pathTargets_;
    /// The scene buffers' depth, kept until the frame's debug geometry is drawn.
    RenderSurface* sceneDepth_{nullptr};
    Texture2D* sceneBuffers_[2]{};
    unsigned currentSceneBuffer_{0};
    bool useSceneBuffer_{false};
    /// Where SetGraphicsTarget points: the scene buffer or the view's target.
    RenderSurface* drawTarget_{nullptr};
    IntRect drawRect_;

    // While a shadow map draws: the split's bias replaces the materials'.
    bool inShadowPass_{false};
    float shadowConstantBias_{0.0f};
    float shadowSlopeBias_{0.0f};
    std::vector<Drawable*> shadowCasters_;
    unsigned shadowUpdateFrame_{0};
};

} // namespace Kelo
