#pragma once

#include "core/Variant.h"
#include "math/BoundingBox.h"
#include "math/IntVector2.h"
#include "navigation/NavigationTileBuilder.h"
#include "scene/Component.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <memory>
#include <vector>

namespace Kelo
{

struct NavigationInput;

struct DetourMeshDeleter
{
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct DetourQueryDeleter
{
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};

/// A tiled navigation mesh over the geometry marked Navigable in its scene (a component on the
/// scene root; the mesh lives in world space). Built in full or tile by tile inside a box; queried
/// for nearest points, paths, surface moves, ray casts and random points. The built tiles are
/// saved as an attribute, so a loaded scene needs no rebuild.
class NavigationMesh : public Component
{
    KELO_OBJECT(NavigationMesh, Component);

public:
    /// Longest polygon corridor a path query follows.
    static constexpr int MAX_POLYS = 2048;
    /// Search nodes of the path query.
    static constexpr int MAX_QUERY_NODES = 2048;
    /// Half extents within which FindPath snaps its ends to the mesh by default.
    static constexpr Vector3 DEFAULT_PATH_EXTENTS{2.0f, 2.0f, 2.0f};

    explicit NavigationMesh(Context* context);
    ~NavigationMesh() override;

    static void RegisterObject(Context* context);

    /// The mesh's polygons and links into a debug renderer.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    /// Into the scene's DebugRenderer (nothing when there is none).
    void DrawDebugGeometry(bool depthTest);

    /// Builds every tile from the scene's navigable geometry. False (logged) when there is none or
    /// the library fails.
    virtual bool Build();
    /// Rebuilds only the tiles whose area (with the agent border) touches the box; builds in full
    /// when nothing is built yet.
    virtual bool Build(const BoundingBox& box);
    bool IsBuilt() const { return navMesh_ != nullptr; }

    /// The mesh point nearest to point within the extents (half sizes of the search box); the
    /// point itself when no polygon lies in range.
    Vector3 FindNearestPoint(const Vector3& point, const Vector3& extents = Vector3::ONE,
                             dtPolyRef* nearestRef = nullptr) const;
    /// Where a walker from start towards end ends up sliding along the surface (start when start
    /// is off the mesh).
    Vector3 MoveAlongSurface(const Vector3& start, const Vector3& end, const Vector3& extents = Vector3::ONE,
                             int maxVisited = 3) const;
    /// The corners of the way from start to end (both snapped to the mesh within extents), start
    /// first. Empty when either end is off the mesh or end cannot be reached from start. The
    /// default search reaches out of the hole a walker stands in under a low overhang.
    void FindPath(std::vector<Vector3>& dest, const Vector3& start, const Vector3& end,
                  const Vector3& extents = DEFAULT_PATH_EXTENTS) const;
    /// A random point on the mesh (the origin when nothing is built).
    Vector3 GetRandomPoint() const;
    /// A random mesh point reachable from center within radius (center when off the mesh).
    Vector3 GetRandomPointInCircle(const Vector3& center, float radius, const Vector3& extents = Vector3::ONE) const;
    /// Walks a straight line along the surface from start towards end; the point where a wall
    /// stops it, or end when nothing does. hitNormal gets the wall's normal (zero without a hit).
    Vector3 Raycast(const Vector3& start, const Vector3& end, const Vector3& extents = Vector3::ONE,
                    Vector3* hitNormal = nullptr) const;

    /// Cost factor of walking an area (1 by default) for this mesh's queries.
    void SetAreaCost(unsigned areaID, float cost);
    float GetAreaCost(unsigned areaID) const;

    // Build settings; they take effect at the next build.
    void SetTileSize(int size);
    int GetTileSize() const { return settings_.tileSize_; }
    void SetCellSize(float size);
    float GetCellSize() const { return settings_.cellSize_; }
    void SetCellHeight(float height);
    float GetCellHeight() const { return settings_.cellHeight_; }
    void SetAgentHeight(float height);
    float GetAgentHeight() const { return settings_.agentHeight_; }
    void SetAgentRadius(float radius);
    float GetAgentRadius() const { return settings_.agentRadius_; }
    void SetAgentMaxClimb(float climb);
    float GetAgentMaxClimb() const { return settings_.agentMaxClimb_; }
    void SetAgentMaxSlope(float degrees);
    float GetAgentMaxSlope() const { return settings_.agentMaxSlope_; }
    void SetRegionMinSize(float size) { settings_.regionMinSize_ = Max(size, 0.0f); }
    float GetRegionMinSize() const { return settings_.regionMinSize_; }
    void SetRegionMergeSize(float size) { settings_.regionMergeSize_ = Max(size, 0.0f); }
    float GetRegionMergeSize() const { return settings_.regionMergeSize_; }
    void SetEdgeMaxLength(float length) { settings_.edgeMaxLength_ = Max(length, 0.0f); }
    float GetEdgeMaxLength() const { return settings_.edgeMaxLength_; }
    void SetEdgeMaxError(float error) { settings_.edgeMaxError_ = Max(error, 0.1f); }
    float GetEdgeMaxError() const { return settings_.edgeMaxError_; }
    void SetDetailSampleDistance(float distance) { settings_.detailSampleDistance_ = Max(distance, 0.0f); }
    float GetDetailSampleDistance() const { return settings_.detailSampleDistance_; }
    void SetDetailSampleMaxError(float error) { settings_.detailSampleMaxError_ = Max(error, 0.0f); }
    float GetDetailSampleMaxError() const { return settings_.detailSampleMaxError_; }
    /// Added on every side of the geometry's bounds when the mesh's bounds are fixed by a full build.
    void SetPadding(const Vector3& padding) { padding_ = padding; }
    const Vector3& GetPadding() const { return padding_; }
    const NavigationBuildSettings& GetSettings() const { return settings_; }

    /// Bounds fixed by the last full build (or load).
    const BoundingBox& GetBoundingBox() const { return boundingBox_; }
    IntVector2 GetNumTiles() const { return IntVector2(numTilesX_, numTilesZ_); }
    /// Tile holding a world position (may lie outside the grid).
    IntVector2 GetTileIndex(const Vector3& position) const;
    BoundingBox GetTileBoundingBox(const IntVector2& tile) const;
    /// The built data of a tile's polygons (empty when the tile holds none); for comparisons.
    std::vector<unsigned char> GetTileData(const IntVector2& tile) const;
    /// Polygons across all tiles.
    unsigned GetNumPolygons() const;

    dtNavMesh* GetDetourNavMesh() const { return navMesh_.get(); }
    dtNavMeshQuery* GetDetourQuery() const { return query_.get(); }
    const dtQueryFilter* GetQueryFilter() const { return &filter_; }

    /// Every built tile, for the scene file.
    virtual VariantBuffer GetNavigationDataAttr() const;
    virtual void SetNavigationDataAttr(const VariantBuffer& value);

protected:
    /// Fixes the bounds and tile grid from the input; false when it holds no geometry.
    bool SetupGrid(const NavigationInput& input);
    /// A new empty Detour mesh and query for the current grid with room for tilesPerCell tiles a cell.
    bool InitializeMesh(int tilesPerCell);
    void ReleaseMesh();
    /// Tiles whose build area touches the box, clamped to the grid; false when none.
    bool GetTileRange(const BoundingBox& box, IntVector2& from, IntVector2& to) const;
    /// Build bounds of a range of tiles grown by the build border: the geometry they need.
    BoundingBox GetInputBounds(const IntVector2& from, const IntVector2& to) const;
    void SendRebuiltEvent();
    void SendAreaRebuiltEvent(const BoundingBox& box);

    NavigationBuildSettings settings_;
    Vector3 padding_{Vector3::ONE};
    BoundingBox boundingBox_;
    int numTilesX_{};
    int numTilesZ_{};
    std::unique_ptr<dtNavMesh, DetourMeshDeleter> navMesh_;
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query_;
    dtQueryFilter filter_;

private:
    bool BuildTile(const NavigationInput& input, int x, int z);
};

} // namespace Kelo
