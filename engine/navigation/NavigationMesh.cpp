/*
 * Builds a tiled Detour navigation mesh from the scene's collected geometry, answers path and
 * point queries on it, and saves and loads its tiles. A full build collects input, lays out the
 * tile grid, sets up an empty mesh and fills it tile by tile; a build for a box redoes the tiles
 * near that box on the existing grid. Grid origin and tile counts are shared by building, tile
 * lookup and saved data, so they have to match the mesh in use. Queries snap their start to a
 * polygon through FindNearestPoint and share one filter, which also holds the area costs.
 */
#include "navigation/NavigationMesh.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "math/Random.h"
#include "navigation/NavigationDebugDraw.h"
#include "navigation/NavigationDefs.h"
#include "navigation/NavigationEvents.h"
#include "navigation/NavigationInput.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Serializable.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourDebugDraw.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{

const char* NAVIGATION_DATA_ID = "KNAV";
// Written by GetNavigationDataAttr and compared by SetNavigationDataAttr; a change to the layout
// of either needs a new number, or old data would be misread.
constexpr unsigned NAVIGATION_DATA_VERSION = 1;

// Detour takes its random source as a plain function pointer without arguments, which this wrapper
// provides.
float RandomUnit()
{
    return Random();
}

/// Whether tile data read from a file is laid out as its header claims, so that Detour, which
/// trusts it, cannot read past its end.
bool IsValidTileData(const unsigned char* data, unsigned size)
{
    if (size < sizeof(dtMeshHeader))
        return false;
    dtMeshHeader h;
    // The header is copied out because the tile may start at any byte of the file buffer, where
    // reading it in place could be misaligned.
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION)
        return false;
    // Negative counts have to go before the sum below, where the conversion to size_t would turn
    // them into huge sizes.
    if (h.polyCount < 0 || h.vertCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 ||
        h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount < 0 || h.offMeshBase < 0 ||
        h.offMeshBase > h.polyCount || h.detailMeshCount > h.polyCount)
        return false;
    // Adds up the parts in the order Detour stores them in a tile, with each part rounded up to 4
    // bytes. Bytes beyond this sum are accepted.
    const size_t expected = dtAlign4(sizeof(dtMeshHeader)) +
                            dtAlign4(sizeof(float) * 3 * static_cast<size_t>(h.vertCount)) +
                            dtAlign4(sizeof(dtPoly) * static_cast<size_t>(h.polyCount)) +
                            dtAlign4(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount)) +
                            dtAlign4(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount)) +
                            dtAlign4(sizeof(float) * 3 * static_cast<size_t>(h.detailVertCount)) +
                            dtAlign4(4 * static_cast<size_t>(h.detailTriCount)) +
                            dtAlign4(sizeof(dtBVNode) * static_cast<size_t>(h.bvNodeCount)) +
                            dtAlign4(sizeof(dtOffMeshConnection) * static_cast<size_t>(h.offMeshConCount));
    if (expected > size)
        return false;

    // Indices inside the polygons and detail meshes must stay within their arrays.
    const unsigned char* p = data + dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(sizeof(float) * 3 * h.vertCount);
    for (int i = 0; i < h.polyCount; ++i)
    {
        dtPoly poly;
        std::memcpy(&poly, p + sizeof(dtPoly) * i, sizeof(poly));
        // Checked before the loop, as verts has room for DT_VERTS_PER_POLYGON entries and the loop
        // would read on past them.
        if (poly.vertCount > DT_VERTS_PER_POLYGON)
            return false;
        for (int k = 0; k < poly.vertCount; ++k)
            if (poly.verts[k] >= h.vertCount)
                return false;
    }
    // Steps over the polygons and the links to reach the detail meshes.
    p += dtAlign4(sizeof(dtPoly) * h.polyCount) + dtAlign4(sizeof(dtLink) * h.maxLinkCount);
    for (int i = 0; i < h.detailMeshCount; ++i)
    {
        dtPolyDetail detail;
        std::memcpy(&detail, p + sizeof(dtPolyDetail) * i, sizeof(detail));
        if (static_cast<int>(detail.vertBase) + detail.vertCount > h.detailVertCount ||
            static_cast<int>(detail.triBase) + detail.triCount > h.detailTriCount)
            return false;
    }
    return true;
}

} // namespace

NavigationMesh::NavigationMesh(Context* context) : Component(context)
{
    // Detour lets a polygon pass if it shares a flag with the include mask and none with the
    // exclude mask, so this accepts polygons that carry any flag.
    filter_.setIncludeFlags(0xffff);
    filter_.setExcludeFlags(0);
}

NavigationMesh::~NavigationMesh() = default;

void NavigationMesh::RegisterObject(Context* context)
{
    context->RegisterFactory<NavigationMesh>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    // Attribute defaults are read from a default settings object, so the numbers need not be
    // repeated here.
    const NavigationBuildSettings d;
    KELO_ACCESSOR_ATTRIBUTE("Tile Size", VAR_INT, GetTileSize, SetTileSize, d.tileSize_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Cell Size", VAR_FLOAT, GetCellSize, SetCellSize, d.cellSize_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Cell Height", VAR_FLOAT, GetCellHeight, SetCellHeight, d.cellHeight_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Agent Height", VAR_FLOAT, GetAgentHeight, SetAgentHeight, d.agentHeight_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Agent Radius", VAR_FLOAT, GetAgentRadius, SetAgentRadius, d.agentRadius_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Agent Max Climb", VAR_FLOAT, GetAgentMaxClimb, SetAgentMaxClimb, d.agentMaxClimb_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Agent Max Slope", VAR_FLOAT, GetAgentMaxSlope, SetAgentMaxSlope, d.agentMaxSlope_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Region Min Size", VAR_FLOAT, GetRegionMinSize, SetRegionMinSize, d.regionMinSize_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Region Merge Size", VAR_FLOAT, GetRegionMergeSize, SetRegionMergeSize, d.regionMergeSize_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Edge Max Length", VAR_FLOAT, GetEdgeMaxLength, SetEdgeMaxLength, d.edgeMaxLength_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Edge Max Error", VAR_FLOAT, GetEdgeMaxError, SetEdgeMaxError, d.edgeMaxError_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Detail Sample Distance", VAR_FLOAT, GetDetailSampleDistance, SetDetailSampleDistance,
                            d.detailSampleDistance_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Detail Sample Max Error", VAR_FLOAT, GetDetailSampleMaxError, SetDetailSampleMaxError,
                            d.detailSampleMaxError_, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Padding", VAR_VECTOR3, GetPadding, SetPadding, Vector3::ONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Navigation Data", VAR_BUFFER, GetNavigationDataAttr, SetNavigationDataAttr,
                            VariantBuffer(), AM_FILE | AM_NOEDIT);
}

void NavigationMesh::SetTileSize(int size)
{
    // Tile cache layers store their size in a byte.
    settings_.tileSize_ = std::clamp(size, 16, 240);
}

void NavigationMesh::SetCellSize(float size)
{
    // The grid calculation divides by the cell size, so it is kept above zero. As with the other
    // build settings, a change does not touch existing tiles; they keep their shape until built
    // again.
    settings_.cellSize_ = Max(size, 0.01f);
}

void NavigationMesh::SetCellHeight(float height)
{
    // SetupGrid divides by this height.
    settings_.cellHeight_ = Max(height, 0.01f);
}

void NavigationMesh::SetAgentHeight(float height)
{
    settings_.agentHeight_ = Max(height, 0.0f);
}

void NavigationMesh::SetAgentRadius(float radius)
{
    settings_.agentRadius_ = Max(radius, 0.0f);
}

void NavigationMesh::SetAgentMaxClimb(float climb)
{
    settings_.agentMaxClimb_ = Max(climb, 0.0f);
}

void NavigationMesh::SetAgentMaxSlope(float degrees)
{
    settings_.agentMaxSlope_ = std::clamp(degrees, 0.0f, 90.0f);
}

// Costs live in the query filter and not in the tiles, so a change affects the next query without
// a rebuild. Ids from DT_MAX_AREAS up are ignored, and a negative cost becomes 0.
void NavigationMesh::SetAreaCost(unsigned areaID, float cost)
{
    if (areaID < DT_MAX_AREAS)
        filter_.setAreaCost(static_cast<int>(areaID), Max(cost, 0.0f));
}

float NavigationMesh::GetAreaCost(unsigned areaID) const
{
    return areaID < DT_MAX_AREAS ? filter_.getAreaCost(static_cast<int>(areaID)) : 1.0f;
}

// Sets the grid's box and tile counts from the input's bounds, and returns false without touching
// them when the input has no geometry.
bool NavigationMesh::SetupGrid(const NavigationInput& input)
{
    if (!input.bounds_.Defined())
        return false;
    boundingBox_ = BoundingBox(input.bounds_.min_ - padding_, input.bounds_.max_ + padding_);
    // Recast rounds a surface up to the next cell boundary, a whole cell when it lies exactly on
    // one: the lowest ground (usually the floor everything stands on) is put just under a boundary,
    // so that the mesh lies on it instead of a cell above it.
    const float cellsBelow = std::ceil(Max(padding_.y_, 0.0f) / settings_.cellHeight_);
    // With a padding of 1 and a cell height of 0.5, cellsBelow is 2 and the grid starts 2.99
    // cells, or 1.495, under the lowest ground. Rounded up to 3 cells, the surface ends up 0.005
    // above that ground.
    boundingBox_.min_.y_ = input.bounds_.min_.y_ - (cellsBelow + 0.99f) * settings_.cellHeight_;
    int w = 0;
    int h = 0;
    rcCalcGridSize(&boundingBox_.min_.x_, &boundingBox_.max_.x_, settings_.cellSize_, &w, &h);
    // Rounds up so that a partly filled last tile counts: 130 cells with a tile size of 128 give
    // (130 + 127) / 128 = 2 tiles.
    numTilesX_ = (w + settings_.tileSize_ - 1) / settings_.tileSize_;
    numTilesZ_ = (h + settings_.tileSize_ - 1) / settings_.tileSize_;
    return numTilesX_ > 0 && numTilesZ_ > 0;
}

// Replaces the current mesh with an empty one that has room for tilesPerCell tiles at each grid
// place. SetupGrid or loaded data must have set the grid first. On failure the old mesh is gone
// and none takes its place.
bool NavigationMesh::InitializeMesh(int tilesPerCell)
{
    ReleaseMesh();
    const unsigned maxTiles = NextPowerOfTwo(static_cast<unsigned>(numTilesX_ * numTilesZ_ * tilesPerCell));
    unsigned tileBits = 0;
    while ((1u << tileBits) < maxTiles)
        ++tileBits;
    // Polygon references are 32 bits: what the tiles do not take goes to polygons, leaving 10 for
    // the salt that tells a rebuilt tile's references from the old ones.
    if (tileBits > 14)
    {
        KELO_LOGERROR("Navigation: Navigation mesh has too many tiles (" + std::to_string(numTilesX_ * numTilesZ_) +
                      "); use a larger tile size");
        return false;
    }
    dtNavMeshParams params{};
    rcVcopy(params.orig, &boundingBox_.min_.x_);
    params.tileWidth = settings_.GetTileWidth();
    params.tileHeight = settings_.GetTileWidth();
    params.maxTiles = static_cast<int>(maxTiles);
    // Tile and polygon bits share 22 bits. A grid of 10 by 7 needs 70 tiles, rounded up to 128, so
    // 7 bits go to tiles and 15 to polygons, or 32768 per tile. At the limit of 14 tile bits, 256
    // polygons per tile remain.
    params.maxPolys = 1 << (22 - tileBits);

    navMesh_.reset(dtAllocNavMesh());
    query_.reset(dtAllocNavMeshQuery());
    if (!navMesh_ || !query_ || dtStatusFailed(navMesh_->init(&params)) ||
        dtStatusFailed(query_->init(navMesh_.get(), MAX_QUERY_NODES)))
    {
        KELO_LOGERROR("Navigation: Could not set up the navigation mesh");
        ReleaseMesh();
        return false;
    }
    return true;
}

void NavigationMesh::ReleaseMesh()
{
    // The query holds a pointer to the mesh, so it goes first.
    query_.reset();
    navMesh_.reset();
}

bool NavigationMesh::Build()
{
    if (!node_)
        return false;
    NavigationInput input;
    // A node outside a scene serves as the root itself, so its own subtree is used.
    CollectNavigationInput(node_->GetScene() ? node_->GetScene() : node_, input);
    if (!SetupGrid(input))
    {
        KELO_LOGWARNING("Navigation mesh: no navigable geometry to build from");
        ReleaseMesh();
        return false;
    }
    if (!InitializeMesh(1))
        return false;

    BuildProgressLog progress("navigation mesh", numTilesX_ * numTilesZ_);
    for (int z = 0; z < numTilesZ_; ++z)
    {
        for (int x = 0; x < numTilesX_; ++x)
        {
            // The result is not looked at, because a tile without walkable ground is normal and
            // just leaves its place empty. Build can thus return true with some tiles missing.
            BuildTile(input, x, z);
            progress.Step();
        }
    }
    progress.Finish();
    SendRebuiltEvent();
    return true;
}

// Rebuilds the tiles a box affects. The grid stays as the last full build or load set it, so
// geometry beyond its edge is not covered; without a mesh this becomes a full build.
bool NavigationMesh::Build(const BoundingBox& box)
{
    if (!navMesh_)
        return Build();
    if (!node_)
        return false;
    IntVector2 from;
    IntVector2 to;
    if (!GetTileRange(box, from, to))
        return false;
    // Covers the whole tile range and not just the changed box, since a rebuilt tile starts from
    // nothing and needs its unchanged geometry too.
    const BoundingBox inputBounds = GetInputBounds(from, to);
    NavigationInput input;
    CollectNavigationInput(node_->GetScene() ? node_->GetScene() : node_, input, &inputBounds);
    for (int z = from.y_; z <= to.y_; ++z)
        for (int x = from.x_; x <= to.x_; ++x)
            BuildTile(input, x, z);
    // Reports the caller's box, which can be smaller than the area of the tiles that were rebuilt.
    SendAreaRebuiltEvent(box);
    return true;
}

bool NavigationMesh::BuildTile(const NavigationInput& input, int x, int z)
{
    // The old tile goes first because Detour refuses to add a tile where one already stands. If
    // the new build yields no data, the place stays empty instead of keeping outdated ground.
    navMesh_->removeTile(navMesh_->getTileRefAt(x, z, 0), nullptr, nullptr);
    NavigationBuildContext ctx;
    unsigned char* data = nullptr;
    int size = 0;
    if (!BuildNavMeshTileData(ctx, settings_, GetTileBoundingBox(IntVector2(x, z)), input, x, z, data, size))
        return false;
    // On success the mesh owns the data and frees it with the tile, as DT_TILE_FREE_DATA asks. On
    // failure ownership stays here, hence the dtFree below.
    if (dtStatusFailed(navMesh_->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr)))
    {
        dtFree(data);
        KELO_LOGERROR("Navigation mesh: could not add tile " + std::to_string(x) + "," + std::to_string(z));
        return false;
    }
    return true;
}

// Gives the inclusive range of tiles whose build can see the box, clamped to the grid. Returns
// false for an undefined box, a missing grid or a box that lies outside it.
bool NavigationMesh::GetTileRange(const BoundingBox& box, IntVector2& from, IntVector2& to) const
{
    if (!box.Defined() || numTilesX_ <= 0)
        return false;
    // A tile's build reaches into its neighbours by the border: those tiles see the change too.
    const rcConfig cfg = MakeTileConfig(settings_, GetTileBoundingBox(IntVector2(0, 0)));
    const float border = static_cast<float>(cfg.borderSize) * settings_.cellSize_;
    const float tw = settings_.GetTileWidth();
    // floor matters left of the grid: a box whose far edge falls at -0.5 tiles gives x1 = -1 and
    // an empty range, while a plain cast would give 0 and rebuild the first tile for nothing.
    const int x0 = static_cast<int>(std::floor((box.min_.x_ - border - boundingBox_.min_.x_) / tw));
    const int x1 = static_cast<int>(std::floor((box.max_.x_ + border - boundingBox_.min_.x_) / tw));
    const int z0 = static_cast<int>(std::floor((box.min_.z_ - border - boundingBox_.min_.z_) / tw));
    const int z1 = static_cast<int>(std::floor((box.max_.z_ + border - boundingBox_.min_.z_) / tw));
    from = IntVector2(std::max(x0, 0), std::max(z0, 0));
    to = IntVector2(std::min(x1, numTilesX_ - 1), std::min(z1, numTilesZ_ - 1));
    return from.x_ <= to.x_ && from.y_ <= to.y_;
}

BoundingBox NavigationMesh::GetInputBounds(const IntVector2& from, const IntVector2& to) const
{
    BoundingBox bounds = GetTileBoundingBox(from);
    bounds.Merge(GetTileBoundingBox(to));
    const rcConfig cfg = MakeTileConfig(settings_, bounds);
    // Height is left open, so sources are kept or dropped by x and z alone, even if they now reach
    // above or below the old grid.
    bounds.min_ = Vector3(cfg.bmin[0], -M_INFINITY, cfg.bmin[2]);
    bounds.max_ = Vector3(cfg.bmax[0], M_INFINITY, cfg.bmax[2]);
    return bounds;
}

// The result is not clamped: positions outside the grid give negative indices or ones past the
// last tile. The z index is stored in y_.
IntVector2 NavigationMesh::GetTileIndex(const Vector3& position) const
{
    const float tw = settings_.GetTileWidth();
    return IntVector2(static_cast<int>(std::floor((position.x_ - boundingBox_.min_.x_) / tw)),
                      static_cast<int>(std::floor((position.z_ - boundingBox_.min_.z_) / tw)));
}

BoundingBox NavigationMesh::GetTileBoundingBox(const IntVector2& tile) const
{
    const float tw = settings_.GetTileWidth();
    // With a tile width of 10 and a grid starting at -20 on both axes, tile (2, 1) spans 0 to 10
    // in x and -10 to 0 in z. In height it spans the whole grid.
    const Vector3 min(boundingBox_.min_.x_ + tw * static_cast<float>(tile.x_), boundingBox_.min_.y_,
                      boundingBox_.min_.z_ + tw * static_cast<float>(tile.y_));
    return BoundingBox(min, Vector3(min.x_ + tw, boundingBox_.max_.y_, min.z_ + tw));
}

// Returns vertices, polygon corners and area ids of the tiles at one grid place, joined as raw
// bytes. Without headers or sizes this cannot be loaded again; SetNavigationDataAttr expects a
// different layout.
std::vector<unsigned char> NavigationMesh::GetTileData(const IntVector2& tile) const
{
    std::vector<unsigned char> out;
    if (!navMesh_)
        return out;
    const dtMeshTile* tiles[32];
    const int n = navMesh_->getTilesAt(tile.x_, tile.y_, tiles, 32);
    for (int i = 0; i < n; ++i)
    {
        if (!tiles[i]->header)
            continue;
        // Only the geometry: the link part changes when neighbours connect.
        const dtMeshHeader& h = *tiles[i]->header;
        const unsigned char* verts = reinterpret_cast<const unsigned char*>(tiles[i]->verts);
        out.insert(out.end(), verts, verts + sizeof(float) * 3 * h.vertCount);
        for (int p = 0; p < h.polyCount; ++p)
        {
            const dtPoly& poly = tiles[i]->polys[p];
            out.insert(out.end(), reinterpret_cast<const unsigned char*>(poly.verts),
                       reinterpret_cast<const unsigned char*>(poly.verts + poly.vertCount));
            out.push_back(poly.getArea());
        }
    }
    return out;
}

unsigned NavigationMesh::GetNumPolygons() const
{
    unsigned count = 0;
    if (!navMesh_)
        return 0;
    // Detour makes the const overload of getTile public, so the mesh is read through a pointer to
    // const.
    const dtNavMesh* mesh = navMesh_.get();
    for (int i = 0; i < mesh->getMaxTiles(); ++i)
        if (const dtMeshTile* tile = mesh->getTile(i); tile && tile->header)
            count += static_cast<unsigned>(tile->header->polyCount);
    return count;
}

// Returns the point itself when no polygon lies within the extents, so callers that need to know
// must look at nearestRef, which is then 0. The other queries use it this way.
Vector3 NavigationMesh::FindNearestPoint(const Vector3& point, const Vector3& extents, dtPolyRef* nearestRef) const
{
    if (nearestRef)
        *nearestRef = 0;
    if (!query_)
        return point;
    dtPolyRef ref = 0;
    Vector3 nearest = point;
    // The extents reach this far to both sides of the point. Detour reads three floats from each
    // address, which relies on x_, y_ and z_ being adjacent.
    query_->findNearestPoly(&point.x_, &extents.x_, &filter_, &ref, &nearest.x_);
    if (nearestRef)
        *nearestRef = ref;
    return ref ? nearest : point;
}

Vector3 NavigationMesh::MoveAlongSurface(const Vector3& start, const Vector3& end, const Vector3& extents,
                                         int maxVisited) const
{
    dtPolyRef startRef = 0;
    const Vector3 from = FindNearestPoint(start, extents, &startRef);
    if (!startRef)
        return start;
    Vector3 result = from;
    // At least one slot is kept, so that data() points to real storage even for a maxVisited of 0
    // or less.
    std::vector<dtPolyRef> visited(static_cast<size_t>(std::max(maxVisited, 1)));
    int numVisited = 0;
    query_->moveAlongSurface(startRef, &from.x_, &end.x_, &filter_, &result.x_, visited.data(), &numVisited,
                             static_cast<int>(visited.size()));
    return result;
}

void NavigationMesh::FindPath(std::vector<Vector3>& dest, const Vector3& start, const Vector3& end,
                              const Vector3& extents) const
{
    // Cleared before anything can fail, so an empty dest tells the caller that no way was found.
    dest.clear();
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    const Vector3 from = FindNearestPoint(start, extents, &startRef);
    const Vector3 to = FindNearestPoint(end, extents, &endRef);
    if (!startRef || !endRef)
        return;

    // A path that needs more than MAX_POLYS polygons is cut short and does not end in endRef, so
    // the test below rejects it as well.
    dtPolyRef polys[MAX_POLYS];
    int numPolys = 0;
    const dtStatus status = query_->findPath(startRef, endRef, &from.x_, &to.x_, &filter_, polys, &numPolys, MAX_POLYS);
    // Detour answers an unreachable end with the way to the nearest reachable polygon; that is not
    // a way to the end, so it counts as none.
    if (dtStatusFailed(status) || numPolys == 0 || polys[numPolys - 1] != endRef)
        return;

    float corners[MAX_POLYS * 3];
    int numCorners = 0;
    // Pulls the polygon corridor tight into corner points. The path runs between the snapped
    // points, so its ends can differ from the start and end passed in.
    query_->findStraightPath(&from.x_, &to.x_, polys, numPolys, corners, nullptr, nullptr, &numCorners, MAX_POLYS);
    dest.reserve(static_cast<size_t>(numCorners));
    for (int i = 0; i < numCorners; ++i)
        dest.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
}

Vector3 NavigationMesh::GetRandomPoint() const
{
    if (!query_)
        return Vector3::ZERO;
    dtPolyRef ref = 0;
    Vector3 point;
    // A failed draw and a missing mesh both give zero.
    if (dtStatusFailed(query_->findRandomPoint(&filter_, RandomUnit, &ref, &point.x_)) || !ref)
        return Vector3::ZERO;
    return point;
}

Vector3 NavigationMesh::GetRandomPointInCircle(const Vector3& center, float radius, const Vector3& extents) const
{
    dtPolyRef startRef = 0;
    const Vector3 from = FindNearestPoint(center, extents, &startRef);
    if (!startRef)
        return center;
    // Detour picks a polygon that touches the circle and a point anywhere in it, which may lie
    // outside the circle; a few draws almost always land inside.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        dtPolyRef ref = 0;
        Vector3 point = from;
        // The distance is measured flat, from the snapped centre, so a slope does not push a point
        // out of the circle by its height.
        if (dtStatusSucceed(query_->findRandomPointAroundCircle(startRef, &from.x_, radius, &filter_, RandomUnit, &ref,
                                                                &point.x_)) &&
            ref && Vector3(point.x_ - from.x_, 0.0f, point.z_ - from.z_).Length() <= radius)
            return point;
    }
    // Otherwise walk from the centre towards a random point of the circle: reachable and inside.
    const float angle = Random(360.0f);
    // The square root spreads points evenly over the area: a draw of 0.25 gives half the radius,
    // so a quarter of the points fall in the inner half, which has a quarter of the area.
    const float distance = radius * std::sqrt(Random());
    const Vector3 target = from + Vector3(Cos(angle) * distance, 0.0f, Sin(angle) * distance);
    Vector3 result = from;
    dtPolyRef visited[16];
    int numVisited = 0;
    query_->moveAlongSurface(startRef, &from.x_, &target.x_, &filter_, &result.x_, visited, &numVisited, 16);
    return result;
}

// Walks a straight line over the mesh and returns where a border stops it, or end if nothing does.
// hitNormal stays zero unless the ray is stopped.
Vector3 NavigationMesh::Raycast(const Vector3& start, const Vector3& end, const Vector3& extents,
                                Vector3* hitNormal) const
{
    if (hitNormal)
        *hitNormal = Vector3::ZERO;
    dtPolyRef startRef = 0;
    const Vector3 from = FindNearestPoint(start, extents, &startRef);
    if (!startRef)
        return end;
    float t = FLT_MAX;
    Vector3 normal;
    dtPolyRef polys[MAX_POLYS];
    int numPolys = 0;
    query_->raycast(startRef, &from.x_, &end.x_, &filter_, &t, &normal.x_, polys, &numPolys, MAX_POLYS);
    // Detour reports a hit as a fraction of the way and a free ray as FLT_MAX. From x = 0 to x =
    // 10, a t of 0.25 gives a hit at x = 2.5.
    if (t > 1.0f)
        return end;
    if (hitNormal)
        *hitNormal = normal;
    return from.Lerp(end, t);
}

void NavigationMesh::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug || !navMesh_ || !IsEnabledEffective())
        return;
    NavigationDebugDraw draw(debug, depthTest);
    duDebugDrawNavMesh(&draw, *navMesh_, DU_DRAWNAVMESH_OFFMESHCONS);
}

void NavigationMesh::DrawDebugGeometry(bool depthTest)
{
    if (Scene* scene = GetScene())
        DrawDebugGeometry(scene->GetComponent<DebugRenderer>(), depthTest);
}

void NavigationMesh::SendRebuiltEvent()
{
    VariantMap& data = GetEventDataMap();
    data[NavigationMeshRebuilt::P_NODE] = node_;
    data[NavigationMeshRebuilt::P_MESH] = this;
    SendEvent(E_NAVIGATION_MESH_REBUILT, data);
}

void NavigationMesh::SendAreaRebuiltEvent(const BoundingBox& box)
{
    VariantMap& data = GetEventDataMap();
    data[NavigationAreaRebuilt::P_NODE] = node_;
    data[NavigationAreaRebuilt::P_MESH] = this;
    data[NavigationAreaRebuilt::P_BOUNDSMIN] = box.min_;
    data[NavigationAreaRebuilt::P_BOUNDSMAX] = box.max_;
    SendEvent(E_NAVIGATION_AREA_REBUILT, data);
}

// Writes id, version, grid and then size and raw bytes of the tiles in use, in the order
// SetNavigationDataAttr reads them. The build settings are not part of it.
VariantBuffer NavigationMesh::GetNavigationDataAttr() const
{
    if (!navMesh_)
        return VariantBuffer();
    VectorBuffer out;
    out.WriteFileID(NAVIGATION_DATA_ID);
    out.WriteUInt(NAVIGATION_DATA_VERSION);
    out.WriteBoundingBox(boundingBox_);
    out.WriteInt(numTilesX_);
    out.WriteInt(numTilesZ_);
    const dtNavMesh* mesh = navMesh_.get();
    for (int i = 0; i < mesh->getMaxTiles(); ++i)
    {
        const dtMeshTile* tile = mesh->getTile(i);
        if (!tile || !tile->header || !tile->dataSize)
            continue;
        out.WriteUInt(static_cast<unsigned>(tile->dataSize));
        out.Write(tile->data, static_cast<unsigned>(tile->dataSize));
    }
    return out.GetBuffer();
}

// Replaces the mesh with saved tiles. Tile size and cell size must be set before, since
// InitializeMesh takes the tile width from the settings and not from this data.
void NavigationMesh::SetNavigationDataAttr(const VariantBuffer& value)
{
    // Released first, so empty or unreadable data leaves the component without a mesh instead of
    // with the old one.
    ReleaseMesh();
    if (value.empty())
        return;
    MemoryBuffer in(value);
    if (in.ReadFileID() != NAVIGATION_DATA_ID || in.ReadUInt() != NAVIGATION_DATA_VERSION)
    {
        KELO_LOGERROR("Navigation: Navigation mesh data is not in a known format; the mesh needs a rebuild");
        return;
    }
    boundingBox_ = in.ReadBoundingBox();
    numTilesX_ = in.ReadInt();
    numTilesZ_ = in.ReadInt();
    // The product is taken in long long because two large ints could overflow. Its limit of 16384
    // matches the 14 tile bits of InitializeMesh: 100 by 100 tiles pass, 200 by 100 do not.
    if (in.HasFailed() || !boundingBox_.Defined() || numTilesX_ <= 0 || numTilesZ_ <= 0 ||
        numTilesX_ * static_cast<long long>(numTilesZ_) > (1 << 14) || !InitializeMesh(1))
    {
        KELO_LOGERROR("Navigation: Navigation mesh data is damaged; the mesh needs a rebuild");
        ReleaseMesh();
        return;
    }
    while (!in.IsEof())
    {
        // The size is compared with the bytes that remain before the tile is looked at, and the
        // tile is checked in place before memory is taken for it.
        const unsigned size = in.ReadUInt();
        if (in.HasFailed() || size > in.GetSize() - in.GetPosition() ||
            !IsValidTileData(value.data() + in.GetPosition(), size))
        {
            KELO_LOGERROR("Navigation: Navigation mesh data is damaged; the mesh needs a rebuild");
            ReleaseMesh();
            return;
        }
        // Detour releases the block through dtFree once it owns it, so it has to come from
        // dtAlloc.
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(size), DT_ALLOC_PERM));
        in.Read(data, size);
        // A tile Detour turns down is freed and left out, and loading goes on with the next.
        if (dtStatusFailed(navMesh_->addTile(data, static_cast<int>(size), DT_TILE_FREE_DATA, 0, nullptr)))
            dtFree(data);
    }
    // Listeners are told as after a full build, since the polygon references they may hold belong
    // to the old mesh.
    SendRebuiltEvent();
}

} // namespace Kelo
