// Hot paths of culling and picking: frustum tests over many boxes, ray queries against a mesh.
#include "math/Frustum.h"
#include "math/Random.h"
#include "math/Ray.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Kelo;

namespace
{

// Boxes two units wide with centres spread over a 200-unit cube. The fixed seed gives the same
// boxes in every run, so times can be compared.
std::vector<BoundingBox> MakeBoxes(unsigned count)
{
    SetRandomSeed(1);
    std::vector<BoundingBox> boxes;
    for (unsigned i = 0; i < count; ++i)
    {
        Vector3 c(Random(-100.0f, 100.0f), Random(-100.0f, 100.0f), Random(-100.0f, 100.0f));
        boxes.emplace_back(c - Vector3::ONE, c + Vector3::ONE);
    }
    return boxes;
}

void FrustumCullBoxes(benchmark::State& state)
{
    std::vector<BoundingBox> boxes = MakeBoxes(static_cast<unsigned>(state.range(0)));
    Frustum frustum;
    // The view stands inside the cube of boxes and looks one way, so the test meets both outcomes.
    frustum.Define(45.0f, 16.0f / 9.0f, 1.0f, 0.1f, 150.0f, Matrix3x4(Vector3(0, 5, -20), Quaternion(10, 20, 0), 1.0f));
    for (auto _ : state)
    {
        // Each comparison adds 0 or 1, so a box that only crosses the frustum counts as visible.
        unsigned visible = 0;
        for (const BoundingBox& box : boxes)
            visible += frustum.IsInsideFast(box) != OUTSIDE;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FrustumCullBoxes)->Arg(2000)->Arg(20000);

// A height-field grid of n x n quads, indexed with 32-bit indices.
void RayHitIndexedMesh(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    // A grid of n quads has n + 1 vertices per side: 100 gives 10,201 vertices.
    std::vector<Vector3> vertices;
    for (unsigned z = 0; z <= n; ++z)
        for (unsigned x = 0; x <= n; ++x)
            vertices.emplace_back(static_cast<float>(x), Sin(static_cast<float>(x * 13 + z * 7)),
                                  static_cast<float>(z));
    std::vector<unsigned> indices;
    for (unsigned z = 0; z < n; ++z)
        for (unsigned x = 0; x < n; ++x)
        {
            // Rows are n + 1 vertices apart. For n = 100, z = 1, x = 0, i is 101 and the two
            // triangles are 101, 202, 102 and 102, 202, 203.
            unsigned i = z * (n + 1) + x;
            indices.insert(indices.end(), {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2});
        }
    float half = n * 0.5f;
    // Heights stay between -1 and 1, so the ray starts above the surface. It drifts only about one
    // unit sideways on the way down and hits near the middle.
    Ray ray(Vector3(half, 10.0f, half), Vector3(0.1f, -1.0f, 0.05f));
    for (auto _ : state)
    {
        Vector3 normal;
        benchmark::DoNotOptimize(ray.HitDistance(vertices.data(), sizeof(Vector3), indices.data(), sizeof(unsigned), 0,
                                                 static_cast<unsigned>(indices.size()), &normal));
    }
    // Items are triangles, 20,000 per ray for n = 100.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(indices.size() / 3));
}
BENCHMARK(RayHitIndexedMesh)->Arg(100);

void TransformCompose(benchmark::State& state)
{
    Matrix3x4 parent(Vector3(1, 2, 3), Quaternion(10, 20, 30), 2.0f);
    Vector3 t(4, 5, 6);
    Quaternion r(40, 50, 60);
    for (auto _ : state)
    {
        Matrix3x4 world = parent * Matrix3x4(t, r, Vector3(1, 2, 3));
        benchmark::DoNotOptimize(world);
        // Changing the input each pass keeps the product from being computed once and reused.
        t.x_ += 0.001f;
    }
}
BENCHMARK(TransformCompose);

} // namespace
