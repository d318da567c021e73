#pragma once

#include "core/Ptr.h"
#include "math/IntVector2.h"
#include "render/Drawable.h"

#include <vector>

namespace Kelo
{

class Geometry;
class Terrain;
class VertexBuffer;

/// One square of a terrain: its own vertices (full detail), the terrain's shared index lists, and
/// the level and stitching the terrain chose for the current camera. Lives on a temporary child
/// node of the terrain and is never saved.
class TerrainPatch : public Drawable
{
    KELO_OBJECT(TerrainPatch, Drawable);

public:
    explicit TerrainPatch(Context* context);
    ~TerrainPatch() override;

    static void RegisterObject(Context* context);

    void UpdateBatches(const FrameInfo& frame) override;
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;
    Geometry* GetLodGeometry(unsigned batchIndex, unsigned level) override;
    unsigned GetNumOccluderTriangles() override;
    bool DrawOcclusion(OcclusionBuffer* buffer) override;

    /// Called by the terrain while building: the patch's grid position, vertices and bounds.
    void Initialize(Terrain* owner, const IntVector2& coordinates, VertexBuffer* vertices, const BoundingBox& box,
                    std::vector<float> lodErrors);
    void SetMaterial(Material* material);
    void SetOcclusionLodLevel(unsigned level) { occlusionLodLevel_ = level; }
    /// Level and stitch mask for the camera being prepared (set by the terrain).
    void SetLod(unsigned level, unsigned stitchMask);

    Terrain* GetOwner() const { return owner_; }
    const IntVector2& GetCoordinates() const { return coordinates_; }
    unsigned GetLodLevel() const { return lodLevel_; }
    unsigned GetStitchMask() const { return stitchMask_; }
    /// Height error of each level against full detail (node space).
    const std::vector<float>& GetLodErrors() const { return lodErrors_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    /// The geometry of a level and stitch mask (made on first use).
    Geometry* GetGeometry(unsigned level, unsigned stitchMask);

private:
    WeakPtr<Terrain> owner_;
    IntVector2 coordinates_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    std::vector<SharedPtr<Geometry>> geometries_;
    std::vector<float> lodErrors_;
    unsigned lodLevel_{0};
    unsigned stitchMask_{0};
    unsigned occlusionLodLevel_{M_MAX_UNSIGNED};
};

} // namespace Kelo
