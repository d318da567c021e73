#pragma once

#include "math/BoundingBox.h"

#include <Recast.h>

#include <string>

#include <vector>

struct dtNavMeshCreateParams;
struct dtTileCacheCompressor;

namespace Kelo
{

struct NavigationInput;
struct NavigationInputLink;

/// What a navigation mesh is built with (world units and degrees; sizes in cells where noted).
struct NavigationBuildSettings
{
    /// Tile side in cells.
    int tileSize_{128};
    float cellSize_{0.3f};
    float cellHeight_{0.2f};
    float agentHeight_{2.0f};
    float agentRadius_{0.6f};
    float agentMaxClimb_{0.9f};
    float agentMaxSlope_{45.0f};
    /// Smallest region kept, in cells along a side.
    float regionMinSize_{8.0f};
    /// Regions smaller than this (cells along a side) merge into their neighbours.
    float regionMergeSize_{20.0f};
    float edgeMaxLength_{12.0f};
    float edgeMaxError_{1.3f};
    /// In cells; below 0.9 no detail samples are taken.
    float detailSampleDistance_{6.0f};
    /// In cell heights.
    float detailSampleMaxError_{1.0f};

    float GetTileWidth() const { return static_cast<float>(tileSize_) * cellSize_; }
};

/// Recast's build context: its errors go to our log, its timers are off.
class NavigationBuildContext : public rcContext
{
public:
    NavigationBuildContext() : rcContext(false) { enableLog(true); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override;
};

/// Recast configuration of one tile: its bounds grown by the border the agent radius needs.
rcConfig MakeTileConfig(const NavigationBuildSettings& settings, const BoundingBox& tileBounds);

/// Voxelizes the input that touches the tile, filters what the agent cannot stand on, erodes by the
/// agent's radius and marks the area boxes. Null on failure (logged by Recast).
rcCompactHeightfield* BuildCompactHeightfield(rcContext& ctx, const rcConfig& cfg, const NavigationInput& input);

/// A static tile: navigation mesh tile data allocated with dtAlloc (owned by the caller, or by the
/// mesh once added with DT_TILE_FREE_DATA). False when the tile holds no walkable ground (data
/// then stays null) or the build failed.
bool BuildNavMeshTileData(rcContext& ctx, const NavigationBuildSettings& settings, const BoundingBox& tileBounds,
                          const NavigationInput& input, int tileX, int tileZ, unsigned char*& data, int& dataSize);

/// One compressed tile cache layer (allocated with dtAlloc).
struct CompressedLayer
{
    unsigned char* data_{};
    int size_{};
};

/// The walkable layers of a tile for a tile cache, compressed; at most maxLayers.
bool BuildTileCacheLayers(rcContext& ctx, const NavigationBuildSettings& settings, const BoundingBox& tileBounds,
                          const NavigationInput& input, int tileX, int tileZ, int maxLayers,
                          dtTileCacheCompressor* compressor, std::vector<CompressedLayer>& layers);

/// Off-mesh links in the arrays dtCreateNavMeshData reads (it keeps those starting in the tile).
struct OffMeshParams
{
    std::vector<float> vertices_;
    std::vector<float> radii_;
    std::vector<unsigned short> flags_;
    std::vector<unsigned char> areas_;
    std::vector<unsigned char> directions_;
    std::vector<unsigned> userIDs_;

    void Fill(const std::vector<NavigationInputLink>& links);
    void Apply(dtNavMeshCreateParams& params) const;
};

/// Logs how far a long build has come, at most once a second, and its total time when it took
/// longer than a second; short builds stay quiet.
class BuildProgressLog
{
public:
    BuildProgressLog(const char* what, int numTiles);
    /// One more tile done.
    void Step();
    void Finish();

private:
    const char* what_;
    int numTiles_;
    int done_{};
    long long startUSec_;
    long long lastLogUSec_;
};

/// Polygon area as built (Recast's walkable area or a NavArea id) to the id queries see.
unsigned char ToQueryArea(unsigned char buildArea);

} // namespace Kelo
