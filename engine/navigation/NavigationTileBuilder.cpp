/*
 * Turns the scene geometry around one navigation tile into Detour data by way of Recast.
 * MakeTileConfig converts the settings to cells, and BuildCompactHeightfield voxelizes, filters,
 * erodes and marks areas. From there BuildNavMeshTileData goes on through regions, contours and
 * polygons to a finished mesh tile, while BuildTileCacheLayers cuts the same heightfield into
 * compressed layers. Intermediate results are freed on every return path; the output buffers pass
 * to the caller. OffMeshParams and BuildProgressLog supply the link arrays and the timed log
 * lines.
 */
#include "navigation/NavigationTileBuilder.h"

#include "core/Log.h"
#include "navigation/NavigationDefs.h"
#include "navigation/NavigationInput.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace Kelo
{

namespace
{

// Recast objects must go back through their own rcFree functions, so each kind gets a deleter for
// unique_ptr. That lets the build steps below return early without leaking.
struct HeightfieldDeleter
{
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter
{
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter
{
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter
{
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter
{
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
struct LayerSetDeleter
{
    void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};

// Boxes that merely touch count as overlapping. Height is tested too, so geometry wholly above or
// below the tile's vertical range is skipped.
bool Overlaps(const BoundingBox& a, const float* bmin, const float* bmax)
{
    return !(a.max_.x_ < bmin[0] || a.min_.x_ > bmax[0] || a.max_.y_ < bmin[1] || a.min_.y_ > bmax[1] ||
             a.max_.z_ < bmin[2] || a.min_.z_ > bmax[2]);
}

/// Recast sees only surfaces, so the ground under a closed solid (a box standing on the floor)
/// stays walkable inside it and forms an island that walkers snap into. Ground that a flat
/// underside rests on is covered: it is made unwalkable.
void ClearCoveredGround(const rcConfig& cfg, const NavigationInput& input, rcHeightfield& solid)
{
    // The undersides are flat: each covers the cells whose centres it contains, at one height,
    // quantized the way Recast quantizes span tops.
    const float ics = 1.0f / cfg.cs;
    const float ich = 1.0f / cfg.ch;
    for (const NavigationInputMesh& mesh : input.meshes_)
    {
        if (mesh.undersides_.empty() || !Overlaps(mesh.bounds_, cfg.bmin, cfg.bmax))
            continue;
        const float* verts = mesh.vertices_.data();
        // Each entry is the position in triangles_ of a triangle's first index, not a triangle
        // number, hence t, t + 1 and t + 2 below.
        for (const int t : mesh.undersides_)
        {
            const float* v[3] = {verts + mesh.triangles_[t] * 3, verts + mesh.triangles_[t + 1] * 3,
                                 verts + mesh.triangles_[t + 2] * 3};
            // Height above the heightfield's floor, taken as the mean of the corners. With a cell
            // height of 0.25, y = 1.1 gives low 4 and high 5; y = 1.0 falls exactly on a step,
            // where floor and ceil are both 4, and low + 1 still makes high 5.
            const float y = (v[0][1] + v[1][1] + v[2][1]) / 3.0f - cfg.bmin[1];
            const int low = static_cast<int>(std::floor(y * ich));
            const int high = std::max(static_cast<int>(std::ceil(y * ich)), low + 1);
            float minX = v[0][0];
            float maxX = v[0][0];
            float minZ = v[0][2];
            float maxZ = v[0][2];
            for (const float* p : v)
            {
                minX = std::min(minX, p[0]);
                maxX = std::max(maxX, p[0]);
                minZ = std::min(minZ, p[2]);
                maxZ = std::max(maxZ, p[2]);
            }
            // Clamping to the grid keeps the span lookup in range when the triangle reaches past
            // the tile. A triangle wholly outside leaves the first index above the last, so the
            // loops do not run.
            const int x0 = std::max(static_cast<int>(std::floor((minX - cfg.bmin[0]) * ics)), 0);
            const int x1 = std::min(static_cast<int>(std::floor((maxX - cfg.bmin[0]) * ics)), cfg.width - 1);
            const int z0 = std::max(static_cast<int>(std::floor((minZ - cfg.bmin[2]) * ics)), 0);
            const int z1 = std::min(static_cast<int>(std::floor((maxZ - cfg.bmin[2]) * ics)), cfg.height - 1);
            // Edge functions of the triangle in x-z, either winding.
            auto edge = [](const float* a, const float* b, float px, float pz)
            { return (b[0] - a[0]) * (pz - a[2]) - (b[2] - a[2]) * (px - a[0]); };
            for (int z = z0; z <= z1; ++z)
            {
                const float pz = cfg.bmin[2] + (static_cast<float>(z) + 0.5f) * cfg.cs;
                for (int x = x0; x <= x1; ++x)
                {
                    const float px = cfg.bmin[0] + (static_cast<float>(x) + 0.5f) * cfg.cs;
                    const float e0 = edge(v[0], v[1], px, pz);
                    const float e1 = edge(v[1], v[2], px, pz);
                    const float e2 = edge(v[2], v[0], px, pz);
                    // The cell's centre is inside when the three edge values share a sign. Zero
                    // counts as inside, so a centre on the edge between two triangles is not
                    // missed by both.
                    if (!((e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f)))
                        continue;
                    for (rcSpan* span = solid.spans[x + z * cfg.width]; span; span = span->next)
                    {
                        const int top = static_cast<int>(span->smax);
                        // Ground up to one climb below the underside counts as covered, which
                        // allows for a small gap. With low 4, high 5 and a climb of 2, tops from 2
                        // to 5 are cleared; higher surfaces in the column, such as the solid's own
                        // top, stay walkable.
                        if (span->area != RC_NULL_AREA && top >= low - cfg.walkableClimb && top <= high)
                            span->area = RC_NULL_AREA;
                    }
                }
            }
        }
    }
}

/// The area id Recast builds with: 0 would mean "not walkable" there.
unsigned char ToBuildArea(unsigned char areaID)
{
    return areaID == DEFAULT_AREA_ID ? RC_WALKABLE_AREA : areaID;
}

} // namespace

// Warnings and progress messages from Recast are dropped; only errors reach the engine log.
void NavigationBuildContext::doLog(const rcLogCategory category, const char* msg, const int len)
{
    if (category == RC_LOG_ERROR)
        KELO_LOGERROR("Navigation build: " + std::string(msg, static_cast<size_t>(len)));
}

namespace
{
// The steady clock does not jump when the system time is changed, so differences between two
// readings are true durations.
long long NowUSec()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The last log time starts at the start time, so nothing is logged in the first second. startUSec_
// must be declared before lastLogUSec_, because members are initialized in declaration order.
BuildProgressLog::BuildProgressLog(const char* what, int numTiles)
    : what_(what), numTiles_(numTiles), startUSec_(NowUSec()), lastLogUSec_(startUSec_)
{
}

void BuildProgressLog::Step()
{
    ++done_;
    const long long now = NowUSec();
    // At most one line a second, and none for the last tile, which is left to Finish. With tiles
    // of 0.3 s each, the first line comes after the fourth tile, at 1.2 s.
    if (now - lastLogUSec_ >= 1000000 && done_ < numTiles_)
    {
        lastLogUSec_ = now;
        KELO_LOGINFO(std::string("Navigation: Building ") + what_ + ": " + std::to_string(done_) + " of " +
                     std::to_string(numTiles_) + " tiles");
    }
}

void BuildProgressLog::Finish()
{
    const long long took = NowUSec() - startUSec_;
    // Builds shorter than a second stay silent. The seconds are cut to four characters rather than
    // rounded: 2.345678 prints as 2.34.
    if (took >= 1000000)
        KELO_LOGINFO(std::string("Navigation: Built ") + what_ + ": " + std::to_string(numTiles_) + " tiles in " +
                     std::to_string(static_cast<double>(took) / 1e6).substr(0, 4) + " s");
}

// Undoes ToBuildArea once Recast is done. RC_WALKABLE_AREA is taken by the default area during the
// build, so a custom area with that id would come back as the default one.
unsigned char ToQueryArea(unsigned char buildArea)
{
    return buildArea == RC_WALKABLE_AREA ? DEFAULT_AREA_ID : buildArea;
}

// The cell counts come from the settings and the bounds from tileBounds, so tileBounds must span
// exactly tileSize_ cells in x and z for the two to agree.
rcConfig MakeTileConfig(const NavigationBuildSettings& s, const BoundingBox& tileBounds)
{
    rcConfig cfg{};
    cfg.cs = s.cellSize_;
    cfg.ch = s.cellHeight_;
    cfg.walkableSlopeAngle = s.agentMaxSlope_;
    // Height and radius round up and climb rounds down, so quantizing never grants the agent more
    // room or reach than its settings. With cells of 0.3 by 0.2, a height of 1.9 becomes 10, a
    // climb of 0.9 becomes 4 and a radius of 0.5 becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight_ / s.cellHeight_));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb_ / s.cellHeight_));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius_ / s.cellSize_));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength_ / s.cellSize_);
    cfg.maxSimplificationError = s.edgeMaxError_;
    // The settings give the side of a square in cells while Recast wants its area: a size of 8
    // becomes 64 cells.
    cfg.minRegionArea = static_cast<int>(s.regionMinSize_ * s.regionMinSize_);
    cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize_ * s.regionMergeSize_);
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize_;
    // Enough border that the erosion at the tile's edge sees the neighbours' geometry.
    cfg.borderSize = cfg.walkableRadius + 3;
    // The border lies on both sides: a tile of 128 cells with a radius of 2 has a border of 5 and
    // a grid 138 cells wide.
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    // A distance under 0.9 cells becomes 0, which turns off Recast's extra height samples; larger
    // values are scaled from cells to world units.
    cfg.detailSampleDist = s.detailSampleDistance_ < 0.9f ? 0.0f : s.cellSize_ * s.detailSampleDistance_;
    cfg.detailSampleMaxError = s.cellHeight_ * s.detailSampleMaxError_;

    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    // Only x and z grow by the border; the vertical range stays that of the tile.
    cfg.bmin[0] = tileBounds.min_.x_ - border;
    cfg.bmin[1] = tileBounds.min_.y_;
    cfg.bmin[2] = tileBounds.min_.z_ - border;
    cfg.bmax[0] = tileBounds.max_.x_ + border;
    cfg.bmax[1] = tileBounds.max_.y_;
    cfg.bmax[2] = tileBounds.max_.z_ + border;
    return cfg;
}

// Returns a heightfield the caller must free with rcFreeCompactHeightfield, or null when a Recast
// step fails.
rcCompactHeightfield* BuildCompactHeightfield(rcContext& ctx, const rcConfig& cfg, const NavigationInput& input)
{
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return nullptr;

    std::vector<unsigned char> areas;
    for (const NavigationInputMesh& mesh : input.meshes_)
    {
        if (!Overlaps(mesh.bounds_, cfg.bmin, cfg.bmax))
            continue;
        const int numVertices = static_cast<int>(mesh.vertices_.size() / 3);
        const int numTriangles = static_cast<int>(mesh.triangles_.size() / 3);
        // Reset for each mesh, because rcMarkWalkableTriangles writes only the triangles that are
        // flat enough. Values left from the previous mesh would make steep triangles walkable.
        // Steep ones are still rasterized, as obstacles.
        areas.assign(static_cast<size_t>(numTriangles), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, mesh.vertices_.data(), numVertices,
                                mesh.triangles_.data(), numTriangles, areas.data());
        if (!rcRasterizeTriangles(&ctx, mesh.vertices_.data(), numVertices, mesh.triangles_.data(), areas.data(),
                                  numTriangles, *solid, cfg.walkableClimb))
            return nullptr;
    }

    // Has to come before the filters: the low-hanging filter passes walkability from a span to the
    // one above it, and covered ground must not pass on any.
    ClearCoveredGround(cfg, input, *solid);
    // Runs ahead of the other two filters because it can make spans walkable, while they only take
    // walkability away. Run last, it could restore spans they had rejected.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return nullptr;
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        return nullptr;
    // Areas are marked after the erosion. rcMarkBoxArea leaves unwalkable spans alone, so an area
    // cannot bring back the eroded margin along walls. Where boxes overlap, the later entry in
    // areas_ wins.
    for (const NavigationInputArea& area : input.areas_)
    {
        if (!Overlaps(area.bounds_, cfg.bmin, cfg.bmax))
            continue;
        rcMarkBoxArea(&ctx, &area.bounds_.min_.x_, &area.bounds_.max_.x_, ToBuildArea(area.areaID_), *chf);
    }
    return chf.release();
}

// On success the caller owns data, which Detour allocated and dtFree releases. False covers both a
// failed step and a tile with nothing walkable; data is then null and dataSize 0.
bool BuildNavMeshTileData(rcContext& ctx, const NavigationBuildSettings& settings, const BoundingBox& tileBounds,
                          const NavigationInput& input, int tileX, int tileZ, unsigned char*& data, int& dataSize)
{
    data = nullptr;
    dataSize = 0;
    const rcConfig cfg = MakeTileConfig(settings, tileBounds);
    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(BuildCompactHeightfield(ctx, cfg, input));
    if (!chf)
        return false;
    // The watershed regions are grown from the distance field, so it must be built first. Passing
    // the border size keeps the border cells out of the regions: they shape the erosion but yield
    // no polygons.
    if (!rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        return false;

    std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return false;
    // Nothing walkable is left in this tile, so the polygon steps are skipped without logging an
    // error.
    if (cset->nconts == 0)
        return false;
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return false;
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return false;
    if (pmesh->npolys == 0)
        return false;

    // Recast leaves the polygon flags at zero, and a dtQueryFilter rejects polygons that share no
    // flag with its include mask. Without this step queries would find nothing.
    for (int i = 0; i < pmesh->npolys; ++i)
    {
        pmesh->areas[i] = ToQueryArea(pmesh->areas[i]);
        pmesh->flags[i] = WALKABLE_POLY_FLAG;
    }

    // Must stay alive until dtCreateNavMeshData returns, since params only points into its arrays.
    // Every link of the input is offered to the tile; Detour stores those that start inside it.
    OffMeshParams links;
    links.Fill(input.links_);
    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    links.Apply(params);
    // These three are in world units, unlike the cell counts of the same names in cfg.
    params.walkableHeight = settings.agentHeight_;
    params.walkableRadius = settings.agentRadius_;
    params.walkableClimb = settings.agentMaxClimb_;
    params.tileX = tileX;
    // Detour calls the second grid axis y; here it is the tile's z.
    params.tileY = tileZ;
    params.tileLayer = 0;
    // The polygon mesh's bounds are used instead of cfg's because Recast has already taken the
    // border off them.
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    if (!dtCreateNavMeshData(&params, &data, &dataSize))
    {
        KELO_LOGERROR("Navigation build: could not create the data of tile " + std::to_string(tileX) + "," +
                      std::to_string(tileZ));
        return false;
    }
    return true;
}

// On success each entry of layers holds a buffer the caller must release with dtFree or hand on. A
// tile with nothing walkable can succeed with an empty list. Entries already in layers are dropped
// without being freed, so their buffers must have been taken over before the call.
bool BuildTileCacheLayers(rcContext& ctx, const NavigationBuildSettings& settings, const BoundingBox& tileBounds,
                          const NavigationInput& input, int tileX, int tileZ, int maxLayers,
                          dtTileCacheCompressor* compressor, std::vector<CompressedLayer>& layers)
{
    layers.clear();
    const rcConfig cfg = MakeTileConfig(settings, tileBounds);
    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(BuildCompactHeightfield(ctx, cfg, input));
    if (!chf)
        return false;
    std::unique_ptr<rcHeightfieldLayerSet, LayerSetDeleter> lset(rcAllocHeightfieldLayerSet());
    if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset))
        return false;

    // Layers beyond maxLayers are left out: with 6 found and a limit of 4, layers 0 to 3 are kept.
    const int count = std::min(lset->nlayers, maxLayers);
    for (int i = 0; i < count; ++i)
    {
        const rcHeightfieldLayer& layer = lset->layers[i];
        dtTileCacheLayerHeader header{};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tileX;
        header.ty = tileZ;
        header.tlayer = i;
        rcVcopy(header.bmin, layer.bmin);
        rcVcopy(header.bmax, layer.bmax);
        // The header stores these sizes in single bytes. A layer is as wide as the tile without
        // its border, so the tile size must not exceed 255 cells.
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        CompressedLayer out;
        if (dtStatusFailed(dtBuildTileCacheLayer(compressor, &header, layer.heights, layer.areas, layer.cons,
                                                 &out.data_, &out.size_)))
        {
            // The buffers of the earlier layers have no other owner yet, so they are freed here
            // and the caller gets either all layers or none.
            for (CompressedLayer& l : layers)
                dtFree(l.data_);
            layers.clear();
            return false;
        }
        layers.push_back(out);
    }
    return true;
}

// Appends one entry per link to parallel arrays, with six floats per link in vertices_. Area ids
// go in unconverted, because links skip Recast and reach Detour directly.
void OffMeshParams::Fill(const std::vector<NavigationInputLink>& links)
{
    for (const NavigationInputLink& link : links)
    {
        vertices_.insert(vertices_.end(),
                         {link.start_.x_, link.start_.y_, link.start_.z_, link.end_.x_, link.end_.y_, link.end_.z_});
        radii_.push_back(link.radius_);
        flags_.push_back(link.flags_);
        areas_.push_back(link.areaID_);
        directions_.push_back(link.bidirectional_ ? DT_OFFMESH_CON_BIDIR : 0);
        // The id is the link's position, read before the push: the third link gets 2.
        userIDs_.push_back(static_cast<unsigned>(userIDs_.size()));
    }
}

// Copies no data: params points into this object's vectors, so the object must outlive its use and
// must not be filled again in between. Without links, params is left as it was.
void OffMeshParams::Apply(dtNavMeshCreateParams& params) const
{
    if (radii_.empty())
        return;
    params.offMeshConVerts = vertices_.data();
    params.offMeshConRad = radii_.data();
    params.offMeshConFlags = flags_.data();
    params.offMeshConAreas = areas_.data();
    params.offMeshConDir = directions_.data();
    params.offMeshConUserID = userIDs_.data();
    params.offMeshConCount = static_cast<int>(radii_.size());
}

} // namespace Kelo
