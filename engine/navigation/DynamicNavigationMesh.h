#pragma once

#include "navigation/NavigationMesh.h"
#include "navigation/TileCacheCompressor.h"

#include <DetourTileCache.h>

#include <deque>

namespace Kelo
{

class Obstacle;

struct TileCacheDeleter
{
    void operator()(dtTileCache* p) const { dtFreeTileCache(p); }
};

/// A navigation mesh whose tiles keep their walkable layers (a tile cache), so that obstacles can
/// be cut out and put back at run time by rebuilding only the tiles they touch. Obstacle changes
/// are applied on the scene's subsystem update; requests beyond the library's queue wait in ours.
class DynamicNavigationMesh : public NavigationMesh
{
    KELO_OBJECT(DynamicNavigationMesh, NavigationMesh);

    friend class Obstacle;

public:
    static constexpr unsigned DEFAULT_MAX_OBSTACLES = 1024;
    static constexpr unsigned DEFAULT_MAX_LAYERS = 16;

    explicit DynamicNavigationMesh(Context* context);
    ~DynamicNavigationMesh() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;

    bool Build() override;
    bool Build(const BoundingBox& box) override;

    /// Applies every waiting obstacle change now (the scene update does this each frame).
    void UpdateObstacles();
    /// Obstacle requests not yet handed to the library.
    unsigned GetNumQueuedObstacleRequests() const { return static_cast<unsigned>(queue_.size()); }
    /// Whether every obstacle change has reached the mesh.
    bool IsUpToDate() const;

    void SetMaxObstacles(unsigned num) { maxObstacles_ = num ? num : 1; }
    unsigned GetMaxObstacles() const { return maxObstacles_; }
    /// Walkable layers kept per tile (floors above each other).
    void SetMaxLayers(unsigned num) { maxLayers_ = num ? (num > 255 ? 255 : num) : 1; }
    unsigned GetMaxLayers() const { return maxLayers_; }

    dtTileCache* GetTileCache() const { return tileCache_.get(); }

    VariantBuffer GetNavigationDataAttr() const override;
    void SetNavigationDataAttr(const VariantBuffer& value) override;

private:
    /// Maps the built areas to query areas and adds the off-mesh links to every tile.
    struct MeshProcess : public dtTileCacheMeshProcess
    {
        void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
        OffMeshParams links_;
    };

    struct Request
    {
        WeakPtr<Obstacle> obstacle_;
        /// Set for a removal: the handle to remove.
        unsigned removeID_{};
    };

    bool InitializeTileCache();
    void BuildTileLayers(const NavigationInput& input, int x, int z);
    /// Every enabled obstacle of the scene asks again (after a full build or a load).
    void AddSceneObstacles();
    void AddObstacle(Obstacle* obstacle);
    void RemoveObstacle(Obstacle* obstacle);
    void ObstacleChanged(Obstacle* obstacle);
    /// Hands queued requests to the library until its queue is full.
    void FlushRequests();
    void HandleSceneSubsystemUpdate(StringHash eventType, VariantMap& eventData);

    std::unique_ptr<dtTileCache, TileCacheDeleter> tileCache_;
    TileCacheCompressor compressor_;
    dtTileCacheAlloc allocator_;
    MeshProcess meshProcess_;
    std::deque<Request> queue_;
    Scene* subscribedScene_{};
    unsigned maxObstacles_{DEFAULT_MAX_OBSTACLES};
    unsigned maxLayers_{DEFAULT_MAX_LAYERS};
};

} // namespace Kelo
