// Terrain: building the 1024 x 1024 height map of the Water sample (heights, smoothing, 256 patches
// with their vertices and level errors), and the height query per call beside a downward ray
// through the octree, which is what a caller without GetHeight would do.
#include "harness/TestHarness.h"

#include "math/Random.h"
#include "render/Octree.h"
#include "render/OctreeQuery.h"
#include "render/Terrain.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

using namespace Kelo;

namespace
{

// Starts the empty application headless and sets up a terrain in a scene of its own. Callers must
// check ok before using the pointers, because a failed start returns early and leaves them null.
// Passing false for build leaves the height map unset, so that the build benchmark can time that
// step itself.
struct TerrainFixture
{
    explicit TerrainFixture(bool build = true) : h(1.0f / 60.0f, GraphicsMode::Headless, 640, 360)
    {
        h.GetParameters().resourceDirs = {KELO_TEST_DATA_DIR};
        ok = h.Start("_Empty");
        if (!ok)
            return;
        heightMap = h.GetContext()->GetSubsystem<ResourceCache>()->GetResource<Image>("Textures/HeightMap.png");
        scene = new Scene(h.GetContext());
        scene->CreateComponent<Octree>();
        terrain = scene->CreateChild("Terrain")->CreateComponent<Terrain>();
        // Patch size, spacing and smoothing come before the height map, so the build already uses
        // them. With 64 cells per patch side, a 1024 map gives 16 x 16 = 256 patches.
        terrain->SetPatchSize(64);
        terrain->SetSpacing(Vector3(2.0f, 0.5f, 2.0f));
        terrain->SetSmoothing(true);
        if (build)
            terrain->SetHeightMap(heightMap);
        // From here ok also means that the image was found, not just that the application started.
        ok = heightMap != nullptr;
    }
    // Declared first so that it is destroyed last: the scene reference is released while the
    // harness still exists.
    TestHarness h;
    bool ok{false};
    SharedPtr<Scene> scene;
    Image* heightMap{};
    Terrain* terrain{};
};

void BM_TerrainBuild1024(benchmark::State& state)
{
    TerrainFixture f(false);
    if (!f.ok)
    {
        state.SkipWithError("no height map");
        return;
    }
    for (auto _ : state)
    {
        // The first iteration is the terrain's first build, and later ones set the same image
        // again on the same terrain.
        f.terrain->SetHeightMap(f.heightMap);
        benchmark::DoNotOptimize(f.terrain->GetNumPatchesTotal());
    }
}
BENCHMARK(BM_TerrainBuild1024)->Unit(benchmark::kMillisecond);

/// Random points across the map, drawn once.
std::vector<Vector3> QueryPoints()
{
    // Reseeding on every call gives the height, normal and ray benchmarks the same points, so
    // their times can be compared.
    SetRandomSeed(3);
    // The count must stay a power of two, because the callers wrap their index with a mask.
    std::vector<Vector3> points(4096);
    for (Vector3& p : points)
        p = Vector3(Random(-1000.0f, 1000.0f), 0.0f, Random(-1000.0f, 1000.0f));
    return points;
}

void BM_TerrainGetHeight(benchmark::State& state)
{
    TerrainFixture f;
    if (!f.ok)
    {
        state.SkipWithError("no height map");
        return;
    }
    const std::vector<Vector3> points = QueryPoints();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.terrain->GetHeight(points[i]));
        // Wraps without a division: after 4095, 4096 & 4095 gives 0.
        i = (i + 1) & (points.size() - 1);
    }
}
BENCHMARK(BM_TerrainGetHeight);

// Walks the same points in the same way as the height query, so the difference in time comes from
// the query itself.
void BM_TerrainGetNormal(benchmark::State& state)
{
    TerrainFixture f;
    if (!f.ok)
    {
        state.SkipWithError("no height map");
        return;
    }
    const std::vector<Vector3> points = QueryPoints();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.terrain->GetNormal(points[i]));
        i = (i + 1) & (points.size() - 1);
    }
}
BENCHMARK(BM_TerrainGetNormal);

void BM_TerrainOctreeRayDown(benchmark::State& state)
{
    TerrainFixture f;
    if (!f.ok)
    {
        state.SkipWithError("no height map");
        return;
    }
    auto* octree = f.scene->GetComponent<Octree>();
    // Brings the octree up to date once before the first ray. The terrain does not change
    // afterwards, so the loop need not repeat it.
    octree->Update();
    const std::vector<Vector3> points = QueryPoints();
    std::vector<RayQueryResult> results;
    size_t i = 0;
    for (auto _ : state)
    {
        // Clearing keeps the vector's capacity, so later iterations can reuse its memory.
        results.clear();
        // The ray starts at y = 500 and is 1000 long, so it reaches down to y = -500. It is tested
        // against triangles, not just bounding boxes.
        RayOctreeQuery query(results, Ray(Vector3(points[i].x_, 500.0f, points[i].z_), Vector3::DOWN), RAY_TRIANGLE,
                             1000.0f, DRAWABLE_GEOMETRY);
        octree->RaycastSingle(query);
        benchmark::DoNotOptimize(results.data());
        i = (i + 1) & (points.size() - 1);
    }
}
BENCHMARK(BM_TerrainOctreeRayDown)->Unit(benchmark::kMicrosecond);

} // namespace
