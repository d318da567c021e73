#pragma once

#include "core/Ptr.h"
#include "graphics/GraphicsDefs.h"
#include "render/Drawable.h"
#include "twod/Drawable2D.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelo
{

class Camera;
class Geometry;
class IndexBuffer;
class Material;
class Technique;
class Texture2D;
class VertexBuffer;

/// Draws every 2D drawable of its scene. To the views it is one drawable that is always in view;
/// for each camera it collects the 2D drawables inside the frustum, sorts them by layer, order in
/// layer, distance (far first) and material, writes their quads into one dynamic vertex buffer
/// and hands the views one batch per run of neighbouring quads that share a material (texture and
/// blend mode). The batches go to the alpha pass in this order, after the opaque 3D geometry and
/// depth tested against it, so 2D and 3D share one scene either way round.
class Renderer2D : public Drawable
{
    KELO_OBJECT(Renderer2D, Drawable);

public:
    explicit Renderer2D(Context* context);
    ~Renderer2D() override;

    static void RegisterObject(Context* context);

    void UpdateBatches(const FrameInfo& frame) override;
    /// Rays pass through: its bounds are the whole world, and the sprites answer for themselves.
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;

    /// The shared unlit, vertex-coloured material for a texture and blend mode.
    Material* GetMaterial(Texture2D* texture, BlendMode blendMode);

    /// 2D drawables drawn and batches made for the last camera updated (for tests and statistics).
    unsigned GetNumDrawables() const { return lastNumDrawables_; }
    unsigned GetNumBatches2D() const { return (unsigned)batches_.size(); }
    /// The drawables of the last camera updated, in draw order.
    const std::vector<Drawable2D*>& GetDrawOrder() const { return drawOrder_; }

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    /// What one camera draws: kept per camera so that several views can render the same frame.
    struct ViewBatchInfo
    {
        unsigned frameNumber_{0xffffffffu};
        IntVector2 viewSize_;
        SharedPtr<VertexBuffer> vertexBuffer_;
        std::vector<SharedPtr<Geometry>> geometries_;
        std::vector<SourceBatch> batches_;
    };

    void BuildBatches(Camera* camera, ViewBatchInfo& info);
    void EnsureIndexCapacity(unsigned numQuads);
    Technique* GetTechnique(BlendMode blendMode);

    std::unordered_map<Camera*, ViewBatchInfo> viewInfos_;
    SharedPtr<IndexBuffer> indexBuffer_;
    unsigned indexQuadCapacity_{0};
    std::map<std::pair<Texture2D*, BlendMode>, SharedPtr<Material>> materials_;
    std::map<BlendMode, SharedPtr<Technique>> techniques_;

    // Scratch reused every frame.
    struct SortEntry
    {
        uint64_t key_;
        uintptr_t material_;
        unsigned index_;
    };
    std::vector<Drawable*> queryResult_;
    std::vector<Drawable2D*> candidates_;
    std::vector<float> distances_;
    std::vector<SortEntry> sortEntries_;
    std::vector<Drawable2D*> drawOrder_;
    unsigned lastNumDrawables_{0};
};

} // namespace Kelo
