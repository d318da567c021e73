// Navigation against the raw library, in one process on the same input: the full build of the
// Navigation sample's mesh and a rebuild of the tiles one new mushroom touches, the dynamic mesh's
// update after one obstacle is added (and removed),
// 1,000 path queries, and a 100-agent crowd kept walking. "Engine" runs our components with their
// defaults; "Raw" runs the Recast/Detour call sequence directly, on the library's own defaults.
#include "harness/TestHarness.h"

#include "io/FileSystem.h"
#include "math/Random.h"
#include "navigation/CrowdAgent.h"
#include "navigation/CrowdManager.h"
#include "navigation/DynamicNavigationMesh.h"
#include "navigation/NavigationInput.h"
#include "navigation/NavigationMesh.h"
#include "navigation/Obstacle.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <DetourCrowd.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCache.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace Kelo;

namespace
{

// One step length for the harness and both crowds, so that engine and raw agents cover the same
// simulated time per iteration.
constexpr float DT = 1.0f / 60.0f;

/// A sample started headless from the build's data.
std::unique_ptr<TestHarness> StartSample(const char* id)
{
    // Every start from the platform's built-in seed: the scene the sample really builds.
    SetRandomSeed(DEFAULT_RANDOM_SEED);
    // The file system is registered before Start, so the program directory is already set when the
    // sample begins to load its data.
    auto h = std::make_unique<TestHarness>(DT);
    auto* fileSystem = new FileSystem(h->GetContext());
    fileSystem->SetProgramDir(KELO_BIN_DIR);
    h->GetContext()->RegisterSubsystem(fileSystem);
    if (!h->Start(id))
        return nullptr;
    // Past start-up: the crowd sample's hundred obstacles are in.
    h->Step(2);
    return h;
}

// --- The raw Recast build of one static tile, as the library's documentation lays it out. -------

bool RawBuildTile(const NavigationInput& input, const NavigationBuildSettings& s, const BoundingBox& bounds, int tx,
                  int tz, dtNavMesh& mesh)
{
    // False turns off the library's logging and timers, which would otherwise add to the measured
    // time.
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize_;
    cfg.ch = s.cellHeight_;
    cfg.walkableSlopeAngle = s.agentMaxSlope_;
    // Recast wants these sizes in whole cells. Height and radius round up and climb rounds down,
    // so the mesh never promises more room than the agent needs. A radius of 0.5 with cells of 0.3
    // is 1.67, hence 2 cells; a climb of 0.9 with a cell height of 0.2 is 4.5, hence 4.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight_ / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb_ / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius_ / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength_ / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError_;
    // The settings give the side of a square region, while Recast compares areas in cells: a size
    // of 8 becomes 64.
    cfg.minRegionArea = static_cast<int>(s.regionMinSize_ * s.regionMinSize_);
    cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize_ * s.regionMergeSize_);
    // Six is the largest polygon Detour accepts; dtCreateNavMeshData refuses more.
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize_;
    // The tile is built with a margin of its neighbours' ground, so that erosion and contours at
    // the edge see what lies beyond it. A radius of 2 cells gives a border of 5, and a tile of 128
    // cells then becomes a field 138 wide.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.width;
    cfg.detailSampleDist = cfg.cs * s.detailSampleDistance_;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError_;
    const float tw = s.GetTileWidth();
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    // The tile's own square, widened by the border on all four sides; the height range is that of
    // the whole mesh. With a minimum of -50, a tile width of 32, a border of 1.5 and tx = 1, x
    // runs from -19.5 to 15.5.
    cfg.bmin[0] = bounds.min_.x_ + tw * static_cast<float>(tx) - border;
    cfg.bmin[1] = bounds.min_.y_;
    cfg.bmin[2] = bounds.min_.z_ + tw * static_cast<float>(tz) - border;
    cfg.bmax[0] = bounds.min_.x_ + tw * static_cast<float>(tx + 1) + border;
    cfg.bmax[1] = bounds.max_.y_;
    cfg.bmax[2] = bounds.min_.z_ + tw * static_cast<float>(tz + 1) + border;

    rcHeightfield* solid = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    std::vector<unsigned char> areas;
    for (const NavigationInputMesh& m : input.meshes_)
    {
        // The usual chunked input: only the pieces whose bounds touch the tile.
        if (m.bounds_.max_.x_ < cfg.bmin[0] || m.bounds_.min_.x_ > cfg.bmax[0] || m.bounds_.max_.z_ < cfg.bmin[2] ||
            m.bounds_.min_.z_ > cfg.bmax[2])
            continue;
        const int nv = static_cast<int>(m.vertices_.size() / 3);
        const int nt = static_cast<int>(m.triangles_.size() / 3);
        // Zero is Recast's unwalkable area. The marking below only raises triangles that are flat
        // enough, so the buffer has to be cleared for each mesh or steep triangles would inherit
        // old marks.
        areas.assign(static_cast<size_t>(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, m.vertices_.data(), nv, m.triangles_.data(), nt,
                                areas.data());
        // Areas are stored in the spans as they are rasterized, so the marking has to come first.
        // All meshes go into the same heightfield.
        rcRasterizeTriangles(&ctx, m.vertices_.data(), nv, m.triangles_.data(), areas.data(), nt, *solid,
                             cfg.walkableClimb);
    }
    // This filter can make spans walkable again, while the next two only take walkability away.
    // Run after them, it would undo part of the ledge filter's work.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    // The compact field is the open space above the solid spans. It holds all that the later steps
    // need, so the solid field can be freed right after it.
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
    rcFreeHeightField(solid);
    // Pulls the walkable area in by the agent's radius, so that a path along the mesh edge keeps
    // the agent's body clear of walls. It must precede the distance field and regions, which are
    // computed from the remaining area.
    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    // Needs the distance field from the line above. The border cells are set apart here, so they
    // shape the tile without becoming polygons of it.
    rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    // Samples heights from the compact field, which is why that field is kept until after this
    // call.
    rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    bool added = false;
    // A tile without walkable ground yields no polygons; nothing is added and the result is false.
    if (pmesh->npolys > 0)
    {
        // rcBuildPolyMesh leaves the flags at zero, and a default dtQueryFilter skips polygons
        // with no flag set. Without this loop the mesh would exist, but queries would find nothing
        // on it.
        for (int i = 0; i < pmesh->npolys; ++i)
            pmesh->flags[i] = 1;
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
        // Unlike the build configuration, Detour takes these three in world units, not in cells.
        params.walkableHeight = s.agentHeight_;
        params.walkableRadius = s.agentRadius_;
        params.walkableClimb = s.agentMaxClimb_;
        params.tileX = tx;
        // Detour calls the second grid axis y; it is the world's z.
        params.tileY = tz;
        // The polygon mesh's bounds already have the border removed, unlike cfg.bmin and cfg.bmax,
        // and so match the tile's real square.
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        // With DT_TILE_FREE_DATA an added tile owns its buffer, and the navigation mesh frees it
        // along with the tile.
        if (dtCreateNavMeshData(&params, &data, &size))
            added = dtStatusSucceed(mesh.addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
    }
    // The tile data is a packed copy, so both source meshes can go whether or not a tile was made.
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
    return added;
}

void BM_FullBuild_Engine(benchmark::State& state)
{
    auto h = StartSample("Navigation");
    auto* mesh = h->GetScene()->GetComponent<NavigationMesh>();
    for (auto _ : state)
        mesh->Build();
    // The tile and polygon counts stand beside those of the raw build, to show whether both did
    // comparable work.
    state.counters["tiles"] = mesh->GetNumTiles().x_ * mesh->GetNumTiles().y_;
    state.counters["polys"] = mesh->GetNumPolygons();
}
BENCHMARK(BM_FullBuild_Engine)->Unit(benchmark::kMillisecond);

void BM_FullBuild_Raw(benchmark::State& state)
{
    auto h = StartSample("Navigation");
    auto* engineMesh = h->GetScene()->GetComponent<NavigationMesh>();
    // The same triangles and grid, collected once.
    NavigationInput input;
    // Collected ahead of the loop, so the raw time covers building tiles and not gathering
    // triangles.
    CollectNavigationInput(h->GetScene(), input);
    const NavigationBuildSettings s = engineMesh->GetSettings();
    // Grid and bounds come from the mesh the sample has built, so tile (x, z) covers the same
    // ground in both benchmarks.
    const BoundingBox bounds = engineMesh->GetBoundingBox();
    const IntVector2 tiles = engineMesh->GetNumTiles();
    unsigned polys = 0;
    for (auto _ : state)
    {
        // Every iteration starts from an empty mesh, and its allocation and release are timed with
        // the build.
        dtNavMesh* mesh = dtAllocNavMesh();
        dtNavMeshParams params{};
        rcVcopy(params.orig, &bounds.min_.x_);
        params.tileWidth = s.GetTileWidth();
        params.tileHeight = s.GetTileWidth();
        // The grid has to fit in 64 tiles. With 32-bit references, 64 tiles take 6 bits and 65,536
        // polygons take 16, which leaves exactly the 10 salt bits that init demands; raising
        // either limit would make it fail.
        params.maxTiles = 64;
        params.maxPolys = 1 << 16;
        mesh->init(&params);
        for (int z = 0; z < tiles.y_; ++z)
            for (int x = 0; x < tiles.x_; ++x)
                RawBuildTile(input, s, bounds, x, z, *mesh);
        // Reset each pass, so the counter reports one build and not the sum of all iterations.
        polys = 0;
        // Slots that hold no tile have a null header and are passed over. The cast to const
        // selects the public getTile; the other overload is private.
        for (int i = 0; i < mesh->getMaxTiles(); ++i)
            if (const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh)->getTile(i); t && t->header)
                polys += static_cast<unsigned>(t->header->polyCount);
        dtFreeNavMesh(mesh);
    }
    state.counters["tiles"] = tiles.x_ * tiles.y_;
    state.counters["polys"] = polys;
}
BENCHMARK(BM_FullBuild_Raw)->Unit(benchmark::kMillisecond);

// --- The Navigation sample's middle click: a mushroom added and only its tiles rebuilt. ----------

/// A mushroom like the sample's at (12, 0, 12), and the world box its model covers.
BoundingBox AddMushroom(Scene* scene)
{
    Node* node = scene->CreateChild("Mushroom");
    node->SetPosition(Vector3(12.0f, 0.0f, 12.0f));
    node->SetScale(2.2f);
    auto* model = node->CreateComponent<StaticModel>();
    model->SetModel(scene->GetContext()->GetSubsystem<ResourceCache>()->GetResource<Model>("Models/Mushroom.mdl"));
    return model->GetWorldBoundingBox();
}

void BM_PartialRebuild_Engine(benchmark::State& state)
{
    auto h = StartSample("Navigation");
    auto* mesh = h->GetScene()->GetComponent<NavigationMesh>();
    // The mushroom is added once, outside the loop, so each iteration rebuilds the same tiles from
    // unchanged geometry.
    const BoundingBox box = AddMushroom(h->GetScene());
    for (auto _ : state)
        mesh->Build(box);
}
BENCHMARK(BM_PartialRebuild_Engine)->Unit(benchmark::kMillisecond);

void BM_PartialRebuild_Raw(benchmark::State& state)
{
    auto h = StartSample("Navigation");
    auto* mesh = h->GetScene()->GetComponent<NavigationMesh>();
    const BoundingBox box = AddMushroom(h->GetScene());
    NavigationInput input;
    // Collected after the mushroom is in the scene, or the rebuilt tiles would lack it.
    CollectNavigationInput(h->GetScene(), input);
    const NavigationBuildSettings s = mesh->GetSettings();
    // The tiles whose build border reaches the box, as the engine picks them.
    const float border = (std::ceil(s.agentRadius_ / s.cellSize_) + 3.0f) * s.cellSize_;
    // The box is widened sideways only. With a radius of 0.5 and cells of 0.3, the border is (2 +
    // 3) * 0.3 = 1.5 units. In the resulting indices y_ is the row along z.
    const IntVector2 from = mesh->GetTileIndex(box.min_ - Vector3(border, 0.0f, border));
    const IntVector2 to = mesh->GetTileIndex(box.max_ + Vector3(border, 0.0f, border));
    // The raw rebuild works in place on the engine's own Detour mesh.
    dtNavMesh* navMesh = mesh->GetDetourNavMesh();
    int tiles = 0;
    for (auto _ : state)
    {
        tiles = 0;
        // The widened box may reach past the edge of the grid, so the range is clamped: a first
        // row of -1 becomes 0.
        for (int z = Max(from.y_, 0); z <= Min(to.y_, mesh->GetNumTiles().y_ - 1); ++z)
        {
            for (int x = Max(from.x_, 0); x <= Min(to.x_, mesh->GetNumTiles().x_ - 1); ++x)
            {
                // Detour refuses a tile where one already stands, so the old one has to go before
                // RawBuildTile adds its replacement. The null outputs mean that the old data is
                // not wanted back.
                navMesh->removeTile(navMesh->getTileRefAt(x, z, 0), nullptr, nullptr);
                RawBuildTile(input, s, mesh->GetBoundingBox(), x, z, *navMesh);
                ++tiles;
            }
        }
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_PartialRebuild_Raw)->Unit(benchmark::kMillisecond);

// --- One obstacle added to the crowd sample's dynamic mesh, its tiles rebuilt, then removed. ------

void BM_ObstacleRebuild_Engine(benchmark::State& state)
{
    auto h = StartSample("CrowdNavigation");
    Scene* scene = h->GetScene();
    auto* mesh = scene->GetComponent<DynamicNavigationMesh>();
    Node* node = scene->CreateChild("BenchObstacle");
    node->SetPosition(Vector3(10.0f, 0.0f, -10.0f));
    auto* obstacle = node->CreateComponent<Obstacle>();
    obstacle->SetRadius(2.0f);
    // Disabled before the first update, so the check below starts from a mesh without this
    // obstacle.
    obstacle->SetEnabled(false);
    mesh->UpdateObstacles();
    // The obstacle must really cut the mesh, or there is nothing to measure.
    obstacle->SetEnabled(true);
    mesh->UpdateObstacles();
    // The search box reaches just 0.1 units sideways, well inside the radius of 2. Getting the
    // same position back is taken as a cut; a different point is taken as mesh still lying under
    // the obstacle's centre.
    if (mesh->FindNearestPoint(node->GetPosition(), Vector3(0.1f, 1.0f, 0.1f)) != node->GetPosition())
        state.SkipWithError("the obstacle does not cut the mesh");
    obstacle->SetEnabled(false);
    mesh->UpdateObstacles();
    // An iteration covers both the adding and the removal, and leaves the obstacle disabled as it
    // found it.
    for (auto _ : state)
    {
        obstacle->SetEnabled(true);
        mesh->UpdateObstacles();
        obstacle->SetEnabled(false);
        mesh->UpdateObstacles();
    }
}
BENCHMARK(BM_ObstacleRebuild_Engine)->Unit(benchmark::kMicrosecond);

void BM_ObstacleRebuild_Raw(benchmark::State& state)
{
    auto h = StartSample("CrowdNavigation");
    auto* mesh = h->GetScene()->GetComponent<DynamicNavigationMesh>();
    // Uses the sample's own tile cache and mesh, so the obstacles already placed there are part of
    // the rebuilt tiles.
    dtTileCache* cache = mesh->GetTileCache();
    dtNavMesh* navMesh = mesh->GetDetourNavMesh();
    const float pos[3] = {10.0f, 0.0f, -10.0f};
    for (auto _ : state)
    {
        dtObstacleRef ref = 0;
        // A cylinder standing on pos: radius 2, reaching from y = 0 to y = 5. The call only queues
        // a request; the mesh changes in update.
        cache->addObstacle(pos, 2.0f, 5.0f, &ref);
        // One update call rebuilds at most one tile, so it is repeated until nothing is pending.
        // An obstacle touching four tiles takes four calls.
        bool upToDate = false;
        while (!upToDate)
            cache->update(0.0f, navMesh, &upToDate);
        // Removal is queued as well and needs its own round of updates. Finishing it here keeps
        // obstacles from piling up over the iterations.
        cache->removeObstacle(ref);
        upToDate = false;
        while (!upToDate)
            cache->update(0.0f, navMesh, &upToDate);
    }
}
BENCHMARK(BM_ObstacleRebuild_Raw)->Unit(benchmark::kMicrosecond);

// --- 1,000 path queries between fixed mesh points of the Navigation sample. ----------------------

std::vector<std::pair<Vector3, Vector3>> QueryPairs(const NavigationMesh* mesh)
{
    // A fixed seed, so that the engine and raw benchmarks query the same points. C++ leaves the
    // order of the two calls below open, so another compiler may swap start and end within a pair.
    SetRandomSeed(1234);
    std::vector<std::pair<Vector3, Vector3>> pairs;
    for (int i = 0; i < 1000; ++i)
        pairs.emplace_back(mesh->GetRandomPoint(), mesh->GetRandomPoint());
    return pairs;
}

void BM_PathQueries_Engine(benchmark::State& state)
{
    auto h = StartSample("Navigation");
    auto* mesh = h->GetScene()->GetComponent<NavigationMesh>();
    const auto pairs = QueryPairs(mesh);
    std::vector<Vector3> path;
    size_t corners = 0;
    for (auto _ : state)
    {
        // Counts a single pass over the pairs. The total can be held against the raw benchmark's,
        // as a sign that both find similar paths.
        corners = 0;
        for (const auto& [a, b] : pairs)
        {
            mesh->FindPath(path, a, b);
            corners += path.size();
        }
        benchmark::DoNotOptimize(corners);
    }
    state.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(BM_PathQueries_Engine)->Unit(benchmark::kMillisecond);

void BM_PathQueries_Raw(benchmark::State& state)
{
    auto h = StartSample("Navigation");
    auto* mesh = h->GetScene()->GetComponent<NavigationMesh>();
    const auto pairs = QueryPairs(mesh);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    // 2048 limits the search nodes and also matches the size of the polygon and corner buffers
    // below. A search that runs out of nodes ends with a partial path.
    query->init(mesh->GetDetourNavMesh(), 2048);
    dtQueryFilter filter;
    // Half sizes: a polygon is looked for up to 2 units from the point along each axis.
    const float extents[3] = {2.0f, 2.0f, 2.0f};
    std::vector<dtPolyRef> polys(2048);
    // Three floats per corner, so 6144 for 2048 corners.
    std::vector<float> straight(2048 * 3);
    size_t corners = 0;
    for (auto _ : state)
    {
        corners = 0;
        for (const auto& [a, b] : pairs)
        {
            dtPolyRef startRef = 0;
            dtPolyRef endRef = 0;
            float s[3];
            float e[3];
            // Path searches start and end on polygons, so both points are first snapped to the
            // mesh. Passing &a.x_ relies on Vector3 keeping x, y and z as consecutive floats.
            query->findNearestPoly(&a.x_, extents, &filter, &startRef, s);
            query->findNearestPoly(&b.x_, extents, &filter, &endRef, e);
            int n = 0;
            query->findPath(startRef, endRef, s, e, &filter, polys.data(), &n, 2048);
            // Stays zero when no polygon path was found, so such a pair adds no corners.
            int ns = 0;
            if (n)
                query->findStraightPath(s, e, polys.data(), n, straight.data(), nullptr, nullptr, &ns, 2048);
            corners += static_cast<size_t>(ns);
        }
        benchmark::DoNotOptimize(corners);
    }
    dtFreeNavMeshQuery(query);
    state.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(BM_PathQueries_Raw)->Unit(benchmark::kMillisecond);

// --- 100 agents on the crowd sample's mesh, each sent back and forth between two far points. ------

struct Trip
{
    Vector3 a;
    Vector3 b;
    // The end the agent is heading for. It starts as true because the agents are placed at a.
    bool toB{true};
};

// Draws random pairs until 100 are more than 30 units apart and FindPath returns a path between
// them. The mesh must be wide enough to offer such pairs, since the loop has no other exit. The
// fixed seed gives both crowd benchmarks the same trips.
std::vector<Trip> Trips(const NavigationMesh* mesh)
{
    SetRandomSeed(99);
    std::vector<Trip> trips;
    while (trips.size() < 100)
    {
        const Vector3 a = mesh->GetRandomPoint();
        const Vector3 b = mesh->GetRandomPoint();
        std::vector<Vector3> path;
        mesh->FindPath(path, a, b);
        if (!path.empty() && (a - b).Length() > 30.0f)
            trips.push_back({a, b});
    }
    return trips;
}

void BM_Crowd100_Engine(benchmark::State& state)
{
    auto h = StartSample("CrowdNavigation");
    Scene* scene = h->GetScene();
    auto* mesh = scene->GetComponent<DynamicNavigationMesh>();
    auto* crowd = scene->GetComponent<CrowdManager>();
    std::vector<Trip> trips = Trips(mesh);
    std::vector<CrowdAgent*> agents;
    for (const Trip& t : trips)
    {
        Node* node = scene->CreateChild("BenchAgent");
        // Placed before the agent component is created, so the agent starts out at its first end
        // point.
        node->SetPosition(t.a);
        auto* agent = node->CreateComponent<CrowdAgent>();
        agent->SetTargetPosition(t.b);
        agents.push_back(agent);
    }
    for (auto _ : state)
    {
        // Updates the crowd manager directly and not the whole scene, so the rest of the sample
        // stays out of the time.
        crowd->Update(DT);
        for (size_t i = 0; i < agents.size(); ++i)
        {
            if (agents[i]->HasArrived())
            {
                // Flip first, then choose: on the first arrival toB becomes false and the agent is
                // sent back to a. Without new targets the crowd would come to rest, and later
                // iterations would measure idle agents.
                trips[i].toB = !trips[i].toB;
                agents[i]->SetTargetPosition(trips[i].toB ? trips[i].b : trips[i].a);
            }
        }
    }
    state.counters["agents"] = static_cast<double>(crowd->GetAgents().size());
}
BENCHMARK(BM_Crowd100_Engine)->Unit(benchmark::kMicrosecond);

void BM_Crowd100_Raw(benchmark::State& state)
{
    auto h = StartSample("CrowdNavigation");
    auto* mesh = h->GetScene()->GetComponent<DynamicNavigationMesh>();
    std::vector<Trip> trips = Trips(mesh);
    dtCrowd* crowd = dtAllocCrowd();
    // A separate crowd on the sample's mesh. The radius given here is the largest an agent may
    // have.
    crowd->init(static_cast<int>(CrowdManager::DEFAULT_MAX_AGENTS), mesh->GetAgentRadius(), mesh->GetDetourNavMesh());
    const float* ext = crowd->getQueryHalfExtents();
    // Detour wants a target as a polygon and a point on it, so the wanted position is first
    // snapped to the mesh.
    auto moveTo = [&](int index, const Vector3& target)
    {
        dtPolyRef ref = 0;
        float nearest[3];
        crowd->getNavMeshQuery()->findNearestPoly(&target.x_, ext, crowd->getFilter(0), &ref, nearest);
        crowd->requestMoveTarget(index, ref, nearest);
    };
    std::vector<int> ids;
    for (const Trip& t : trips)
    {
        dtCrowdAgentParams p{};
        p.radius = 0.5f;
        p.height = 2.0f;
        p.maxAcceleration = 5.0f;
        p.maxSpeed = 3.0f;
        // Both ranges scale with the radius: 0.5 gives 6 units for looking at neighbours and 15
        // for shortening the path.
        p.collisionQueryRange = p.radius * 12.0f;
        p.pathOptimizationRange = p.radius * 30.0f;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        p.separationWeight = 2.0f;
        // ids grows in step with trips, so ids[i] is the agent that walks trips[i]; the loop below
        // depends on that.
        ids.push_back(crowd->addAgent(&t.a.x_, &p));
        moveTo(ids.back(), t.b);
    }
    for (auto _ : state)
    {
        crowd->update(DT, nullptr);
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const dtCrowdAgent* ag = crowd->getAgent(ids[i]);
            const Vector3& target = trips[i].toB ? trips[i].b : trips[i].a;
            // Arrival is judged on the ground plane, leaving out any height difference. An agent
            // 0.3 off in both x and z is 0.42 away and has arrived.
            if (Vector3(ag->npos[0] - target.x_, 0.0f, ag->npos[2] - target.z_).Length() < 0.5f)
            {
                trips[i].toB = !trips[i].toB;
                // The reference named target still points to the end just reached, so the new one
                // is picked again from the flipped toB.
                moveTo(ids[i], trips[i].toB ? trips[i].b : trips[i].a);
            }
        }
    }
    // The crowd only borrows the mesh, which belongs to the sample, so it is freed while the
    // harness is still alive.
    dtFreeCrowd(crowd);
    state.counters["agents"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_Crowd100_Raw)->Unit(benchmark::kMicrosecond);

} // namespace
