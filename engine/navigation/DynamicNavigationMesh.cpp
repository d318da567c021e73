/*
 * Builds a tiled navigation mesh through a Detour tile cache, which keeps compressed walkable
 * layers so that obstacles can be cut in and out later. A build or a load first creates the empty
 * cache and mesh, then adds the layers of each grid cell and turns them into mesh tiles. Obstacle
 * changes go into queue_, FlushRequests hands them to the library in order, and UpdateObstacles
 * drives the library until the touched tiles are rebuilt. An obstacle's mesh_ and obstacleID_ tie
 * it to this mesh and are valid for the current cache alone, so they are reset whenever the cache
 * is replaced.
 */
#include "navigation/DynamicNavigationMesh.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "navigation/NavigationDefs.h"
#include "navigation/NavigationInput.h"
#include "navigation/Obstacle.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "scene/Serializable.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <cstring>

namespace Kelo
{

namespace
{

const char* DYNAMIC_DATA_ID = "KDNV";
constexpr unsigned DYNAMIC_DATA_VERSION = 1;
/// Library updates per frame at most: each rebuilds one touched tile.
constexpr int MAX_TILE_UPDATES_PER_FRAME = 1024;

} // namespace

DynamicNavigationMesh::DynamicNavigationMesh(Context* context) : NavigationMesh(context)
{
}

// Obstacles hold the mesh weakly: they see it gone.
DynamicNavigationMesh::~DynamicNavigationMesh() = default;

void DynamicNavigationMesh::RegisterObject(Context* context)
{
    context->RegisterFactory<DynamicNavigationMesh>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(NavigationMesh);
    KELO_ACCESSOR_ATTRIBUTE("Max Obstacles", VAR_UINT, GetMaxObstacles, SetMaxObstacles, DEFAULT_MAX_OBSTACLES,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Layers", VAR_UINT, GetMaxLayers, SetMaxLayers, DEFAULT_MAX_LAYERS, AM_DEFAULT);
    // Saved after the settings above: the data needs them to be read back.
    KELO_REMOVE_ATTRIBUTE("Navigation Data");
    KELO_ACCESSOR_ATTRIBUTE("Navigation Data", VAR_BUFFER, GetNavigationDataAttr, SetNavigationDataAttr,
                            VariantBuffer(), AM_FILE | AM_NOEDIT);
}

void DynamicNavigationMesh::OnSceneSet(Scene* scene)
{
    // Drops the old scene's updates first, so a mesh that moves between scenes is not updated by
    // both.
    if (subscribedScene_)
        UnsubscribeFromEvent(subscribedScene_, E_SCENESUBSYSTEMUPDATE);
    subscribedScene_ = scene;
    if (scene)
        SubscribeToEvent(scene, E_SCENESUBSYSTEMUPDATE, &DynamicNavigationMesh::HandleSceneSubsystemUpdate);
}

// Creates an empty mesh and an empty cache of matching size from the current bounding box, grid
// and settings, so those must be set before the call. On failure neither is left behind.
bool DynamicNavigationMesh::InitializeTileCache()
{
    tileCache_.reset();
    if (!InitializeMesh(static_cast<int>(maxLayers_)))
        return false;
    dtTileCacheParams params{};
    rcVcopy(params.orig, &boundingBox_.min_.x_);
    params.cs = settings_.cellSize_;
    params.ch = settings_.cellHeight_;
    params.width = settings_.tileSize_;
    params.height = settings_.tileSize_;
    params.walkableHeight = settings_.agentHeight_;
    params.walkableRadius = settings_.agentRadius_;
    params.walkableClimb = settings_.agentMaxClimb_;
    params.maxSimplificationError = settings_.edgeMaxError_;
    // One slot for each layer of each grid cell: a grid of 4 by 3 cells with 16 layers needs 192.
    params.maxTiles = numTilesX_ * numTilesZ_ * static_cast<int>(maxLayers_);
    params.maxObstacles = static_cast<int>(maxObstacles_);
    tileCache_.reset(dtAllocTileCache());
    // The cache keeps these pointers and uses them whenever it builds a tile, which is why all
    // three are members and not locals.
    if (!tileCache_ || dtStatusFailed(tileCache_->init(&params, &allocator_, &compressor_, &meshProcess_)))
    {
        KELO_LOGERROR("Navigation: Could not set up the navigation tile cache");
        tileCache_.reset();
        ReleaseMesh();
        return false;
    }
    return true;
}

// Full build: everything is made anew, including the grid, so requests queued for the old cache
// are dropped and the obstacles are collected from the scene again.
bool DynamicNavigationMesh::Build()
{
    if (!node_)
        return false;
    NavigationInput input;
    CollectNavigationInput(node_->GetScene() ? node_->GetScene() : node_, input);
    queue_.clear();
    if (!SetupGrid(input))
    {
        KELO_LOGWARNING("Navigation mesh: no navigable geometry to build from");
        tileCache_.reset();
        ReleaseMesh();
        return false;
    }
    if (!InitializeTileCache())
        return false;
    // Has to be filled before the first tile is built, because MeshProcess applies the links
    // during each tile build. It stays filled for the rebuilds that obstacles cause later.
    // Starting from an empty object drops the links of an earlier build.
    meshProcess_.links_ = OffMeshParams();
    meshProcess_.links_.Fill(input.links_);

    BuildProgressLog progress("dynamic navigation mesh", numTilesX_ * numTilesZ_);
    for (int z = 0; z < numTilesZ_; ++z)
    {
        for (int x = 0; x < numTilesX_; ++x)
        {
            BuildTileLayers(input, x, z);
            progress.Step();
        }
    }
    progress.Finish();
    AddSceneObstacles();
    // Cuts the obstacles before the event goes out, so listeners find them in the mesh, as far as
    // the update limit of one call allows.
    UpdateObstacles();
    SendRebuiltEvent();
    return true;
}

// Rebuilds just the tiles the box touches and keeps the grid of the last full build. Without a
// cache there is no grid to fit into, so it becomes a full build.
bool DynamicNavigationMesh::Build(const BoundingBox& box)
{
    if (!tileCache_)
        return Build();
    IntVector2 from;
    IntVector2 to;
    if (!node_ || !GetTileRange(box, from, to))
        return false;
    const BoundingBox inputBounds = GetInputBounds(from, to);
    NavigationInput input;
    CollectNavigationInput(node_->GetScene() ? node_->GetScene() : node_, input, &inputBounds);
    // Sized for the most layers one cell can hold, so getTilesAt can return them all.
    std::vector<dtCompressedTileRef> refs(maxLayers_);
    for (int z = from.y_; z <= to.y_; ++z)
    {
        for (int x = from.x_; x <= to.x_; ++x)
        {
            const int n = tileCache_->getTilesAt(x, z, refs.data(), static_cast<int>(refs.size()));
            for (int i = 0; i < n; ++i)
                tileCache_->removeTile(refs[i], nullptr, nullptr);
            // The mesh tiles are removed layer by layer as well: if a cell had 3 layers and now
            // gets 1, the tiles of the other two would otherwise stay walkable. A layer without a
            // tile yields a null reference, which the library refuses without harm.
            for (unsigned layer = 0; layer < maxLayers_; ++layer)
                navMesh_->removeTile(navMesh_->getTileRefAt(x, z, static_cast<int>(layer)), nullptr, nullptr);
            BuildTileLayers(input, x, z);
        }
    }
    // Obstacles remember the tiles they cut by reference; the new tiles need them cut again.
    if (Scene* scene = GetScene())
    {
        BoundingBox rebuilt = GetTileBoundingBox(from);
        rebuilt.Merge(GetTileBoundingBox(to));
        for (Obstacle* obstacle : scene->GetComponents<Obstacle>(true))
        {
            if (obstacle->mesh_ != this || !obstacle->GetNode())
                continue;
            const Vector3 p = obstacle->GetNode()->GetWorldPosition();
            const float r = obstacle->GetRadius();
            // The obstacle stands on its node's position: radius 2 and height 3 at (10, 0, 10)
            // give a box from (8, 0, 8) to (12, 3, 12).
            const BoundingBox bounds(p - Vector3(r, 0.0f, r), p + Vector3(r, obstacle->GetHeight(), r));
            if (rebuilt.IsInside(bounds) != OUTSIDE)
                ObstacleChanged(obstacle);
        }
    }
    UpdateObstacles();
    SendAreaRebuiltEvent(box);
    return true;
}

// Compresses the layers of one cell into the cache, then builds their mesh tiles. A cell that
// yields no layers is left empty, so any old tiles there must be removed before the call.
void DynamicNavigationMesh::BuildTileLayers(const NavigationInput& input, int x, int z)
{
    NavigationBuildContext ctx;
    std::vector<CompressedLayer> layers;
    if (!BuildTileCacheLayers(ctx, settings_, GetTileBoundingBox(IntVector2(x, z)), input, x, z,
                              static_cast<int>(maxLayers_), &compressor_, layers))
        return;
    for (CompressedLayer& layer : layers)
    {
        // With this flag the cache owns the data once the call succeeds and frees it with the
        // tile. After a failure it is still ours to free.
        if (dtStatusFailed(tileCache_->addTile(layer.data_, layer.size_, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
            dtFree(layer.data_);
    }
    tileCache_->buildNavMeshTilesAt(x, z, navMesh_.get());
}

void DynamicNavigationMesh::AddSceneObstacles()
{
    Scene* scene = GetScene();
    if (!scene)
        return;
    for (Obstacle* obstacle : scene->GetComponents<Obstacle>(true))
    {
        // The old handle belongs to a cache that no longer exists. Clearing mesh_ too makes
        // AddObstacle treat the obstacle as new instead of removing it by that stale handle first.
        // Disabled obstacles stay detached.
        obstacle->obstacleID_ = 0;
        obstacle->mesh_.Reset();
        if (obstacle->IsEnabledEffective())
            AddObstacle(obstacle);
    }
}

// Ties the obstacle to this mesh and queues it. An obstacle already here is removed and added
// again, and one held by another mesh is taken out of that one first, so it is in one mesh at a
// time.
void DynamicNavigationMesh::AddObstacle(Obstacle* obstacle)
{
    if (!obstacle)
        return;
    if (obstacle->mesh_ == this)
    {
        ObstacleChanged(obstacle);
        return;
    }
    if (DynamicNavigationMesh* other = obstacle->mesh_.Get())
        other->RemoveObstacle(obstacle);
    obstacle->mesh_ = this;
    obstacle->obstacleID_ = 0;
    // Without a tile cache the next build adds every obstacle of the scene.
    if (!tileCache_)
        return;
    queue_.push_back({WeakPtr<Obstacle>(obstacle), 0});
    FlushRequests();
}

void DynamicNavigationMesh::RemoveObstacle(Obstacle* obstacle)
{
    if (!obstacle || obstacle->mesh_ != this)
        return;
    // An addition still waiting in the queue is simply dropped.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [obstacle](const Request& r) { return !r.removeID_ && r.obstacle_ == obstacle; }),
                 queue_.end());
    if (obstacle->obstacleID_ && tileCache_)
    {
        // The request carries just the handle, because the obstacle itself may be destroyed before
        // the library takes the removal.
        queue_.push_back({WeakPtr<Obstacle>(), obstacle->obstacleID_});
        FlushRequests();
    }
    obstacle->obstacleID_ = 0;
    obstacle->mesh_.Reset();
}

// A placed obstacle cannot be moved in the cache, so a change is a removal followed by an
// addition. The queue keeps that order.
void DynamicNavigationMesh::ObstacleChanged(Obstacle* obstacle)
{
    if (!obstacle || obstacle->mesh_ != this || !tileCache_)
        return;
    RemoveObstacle(obstacle);
    AddObstacle(obstacle);
}

// Works from the front of the queue and pops a request once it is dealt with, so a removal is not
// overtaken by the addition that follows it. A request whose obstacle has gone or lost its node is
// dropped.
void DynamicNavigationMesh::FlushRequests()
{
    while (tileCache_ && !queue_.empty())
    {
        Request& request = queue_.front();
        if (request.removeID_)
        {
            const dtStatus status = tileCache_->removeObstacle(request.removeID_);
            if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL))
                return;
        }
        else if (Obstacle* obstacle = request.obstacle_.Get(); obstacle && obstacle->GetNode())
        {
            // Position and size are read at hand-over, not when the request was queued, so an
            // obstacle that moved while waiting is added where it is now.
            const Vector3 pos = obstacle->GetNode()->GetWorldPosition();
            dtObstacleRef ref = 0;
            const dtStatus status =
                tileCache_->addObstacle(&pos.x_, obstacle->GetRadius(), obstacle->GetHeight(), &ref);
            // The library's queue is full: this and everything after it wait for its next update.
            if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL))
                return;
            // This failure is final for the request: it leaves the queue and obstacleID_ stays 0,
            // so a later RemoveObstacle has nothing to remove from the cache.
            if (dtStatusFailed(status))
                KELO_LOGERROR("Navigation: Navigation mesh has no room for another obstacle (at most " +
                              std::to_string(maxObstacles_) + ")");
            else
                obstacle->obstacleID_ = ref;
        }
        queue_.pop_front();
    }
}

void DynamicNavigationMesh::UpdateObstacles()
{
    if (!tileCache_ || !navMesh_)
        return;
    for (int i = 0; i < MAX_TILE_UPDATES_PER_FRAME; ++i)
    {
        // Repeated in each pass because the library's update empties its own request queue and
        // makes room for ours. An obstacle across 4 tiles takes 4 passes; what the limit cuts off
        // continues in the next call.
        FlushRequests();
        bool upToDate = false;
        tileCache_->update(0.0f, navMesh_.get(), &upToDate);
        if (upToDate && queue_.empty())
            return;
    }
}

bool DynamicNavigationMesh::IsUpToDate() const
{
    if (!tileCache_)
        return queue_.empty();
    // Looks at each obstacle slot up to the maximum, used or not, so the cost grows with the Max
    // Obstacles setting.
    for (int i = 0; i < tileCache_->getObstacleCount(); ++i)
    {
        const dtTileCacheObstacle* ob = tileCache_->getObstacle(i);
        if (ob->state == DT_OBSTACLE_PROCESSING || ob->state == DT_OBSTACLE_REMOVING)
            return false;
    }
    return queue_.empty();
}

void DynamicNavigationMesh::HandleSceneSubsystemUpdate(StringHash, VariantMap&)
{
    // While the component is disabled, obstacle changes are still queued and handed over, but the
    // tiles wait to be rebuilt until it is enabled again.
    if (IsEnabledEffective())
        UpdateObstacles();
}

// The library calls this for each tile just before creating its mesh data, also when an obstacle
// causes the rebuild, so areas, flags and links are set the same way each time.
void DynamicNavigationMesh::MeshProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                                                 unsigned short* polyFlags)
{
    for (int i = 0; i < params->polyCount; ++i)
    {
        polyAreas[i] = ToQueryArea(polyAreas[i]);
        polyFlags[i] = WALKABLE_POLY_FLAG;
    }
    links_.Apply(*params);
}

// Writes a header with the box and grid size, then each layer as its size followed by its bytes.
// There is no layer count: the reader goes on to the end of the buffer. Obstacles are not part of
// the data; they are added from the scene after loading.
VariantBuffer DynamicNavigationMesh::GetNavigationDataAttr() const
{
    if (!tileCache_)
        return VariantBuffer();
    VectorBuffer out;
    out.WriteFileID(DYNAMIC_DATA_ID);
    out.WriteUInt(DYNAMIC_DATA_VERSION);
    out.WriteBoundingBox(boundingBox_);
    out.WriteInt(numTilesX_);
    out.WriteInt(numTilesZ_);
    const dtTileCache* cache = tileCache_.get();
    for (int i = 0; i < cache->getTileCount(); ++i)
    {
        const dtCompressedTile* tile = cache->getTile(i);
        // The count covers all slots of the cache, and a free slot has no header.
        if (!tile || !tile->header || !tile->dataSize)
            continue;
        out.WriteUInt(static_cast<unsigned>(tile->dataSize));
        out.Write(tile->data, static_cast<unsigned>(tile->dataSize));
    }
    return out.GetBuffer();
}

// Replaces the current mesh with the saved one. An empty value just clears it. Layers are checked
// one by one before the cache gets them, and a bad one discards those already loaded, so no
// partial mesh remains.
void DynamicNavigationMesh::SetNavigationDataAttr(const VariantBuffer& value)
{
    tileCache_.reset();
    ReleaseMesh();
    queue_.clear();
    if (value.empty())
        return;
    MemoryBuffer in(value);
    auto damaged = [this]
    {
        KELO_LOGERROR("Navigation: Navigation mesh data is damaged; the mesh needs a rebuild");
        tileCache_.reset();
        ReleaseMesh();
    };
    if (in.ReadFileID() != DYNAMIC_DATA_ID || in.ReadUInt() != DYNAMIC_DATA_VERSION)
    {
        KELO_LOGERROR("Navigation: Navigation mesh data is not in a known format; the mesh needs a rebuild");
        return;
    }
    boundingBox_ = in.ReadBoundingBox();
    numTilesX_ = in.ReadInt();
    numTilesZ_ = in.ReadInt();
    // Bounds the grid before memory is sized from it: 128 by 128 cells is exactly 16384 and
    // passes, 129 by 128 is 16512 and fails. The wider type keeps the product of two large numbers
    // from overflowing. The cache is set up last, once the values have passed.
    if (in.HasFailed() || !boundingBox_.Defined() || numTilesX_ <= 0 || numTilesZ_ <= 0 ||
        numTilesX_ * static_cast<long long>(numTilesZ_) > (1 << 14) || !InitializeTileCache())
    {
        damaged();
        return;
    }
    const int layerSize = settings_.tileSize_;
    while (!in.IsEof())
    {
        const unsigned size = in.ReadUInt();
        // The size must cover at least the header copied below and must not run past the end of
        // the buffer.
        if (in.HasFailed() || size < sizeof(dtTileCacheLayerHeader) || size > in.GetSize() - in.GetPosition())
        {
            damaged();
            return;
        }
        dtTileCacheLayerHeader header;
        // Copied out because the bytes in the buffer need not be aligned for the header type. The
        // read position does not move, so the full layer, header included, is read afterwards.
        std::memcpy(&header, value.data() + in.GetPosition(), sizeof(header));
        // The layer's grid must be the one this mesh builds, so decompressing it stays in bounds.
        if (header.magic != DT_TILECACHE_MAGIC || header.version != DT_TILECACHE_VERSION || header.tx < 0 ||
            header.tx >= numTilesX_ || header.ty < 0 || header.ty >= numTilesZ_ || header.tlayer < 0 ||
            header.tlayer >= static_cast<int>(maxLayers_) || header.width != layerSize || header.height != layerSize)
        {
            damaged();
            return;
        }
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(size), DT_ALLOC_PERM));
        in.Read(data, size);
        // Ownership passes to the cache on success, as in BuildTileLayers.
        if (dtStatusFailed(tileCache_->addTile(data, static_cast<int>(size), DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
            dtFree(data);
    }
    for (int z = 0; z < numTilesZ_; ++z)
        for (int x = 0; x < numTilesX_; ++x)
            tileCache_->buildNavMeshTilesAt(x, z, navMesh_.get());
    // The obstacles are handed over here, but their tiles are recut by the next UpdateObstacles.
    AddSceneObstacles();
    SendRebuiltEvent();
}

} // namespace Kelo
