// The per-frame work of the billboard, decal and dynamic geometry samples: 250 sorted billboards
// turned and committed, a decal painted onto the 2,000-triangle mushroom, and nine box buffers
// rewritten. Headless (the null device takes the uploads) and, where OpenGL is available, on the
// real device, so the cost of the uploads shows too.
#include "RendererTestUtils.h"

#include "harness/TestHarness.h"
#include "render/BillboardSet.h"
#include "render/DecalSet.h"
#include "samples/render/DynamicGeometry.h"

#include <benchmark/benchmark.h>

using namespace KeloTest;

namespace
{
constexpr float DT = 1.0f / 60.0f;

/// The billboard sample's smoke: 25 sets of 10 lit, sorted billboards spread like the sample's.
struct SmokeScene
{
    SharedPtr<Scene> scene;
    Camera* camera{};
    std::vector<BillboardSet*> sets;
};

SmokeScene BuildSmoke(RenderEnv& env)
{
    SmokeScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    Node* cameraNode = s.scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    s.camera = cameraNode->CreateComponent<Camera>();
    Material* smoke = env.cache_->GetResource<Material>("Materials/LitSmoke.xml");
    SetRandomSeed(1);
    for (unsigned i = 0; i < 25; ++i)
    {
        Node* node = s.scene->CreateChild("Smoke");
        node->SetPosition(Vector3(Random(-100.0f, 100.0f), Random(10.0f, 30.0f), Random(-100.0f, 100.0f)));
        auto* set = node->CreateComponent<BillboardSet>();
        set->SetNumBillboards(10);
        set->SetMaterial(smoke);
        set->SetSorted(true);
        for (unsigned j = 0; j < 10; ++j)
        {
            Billboard* bb = set->GetBillboard(j);
            bb->position_ = Vector3(Random(-6.0f, 6.0f), Random(-4.0f, 4.0f), Random(-6.0f, 6.0f));
            bb->size_ = Vector2(Random(3.0f, 5.0f), Random(3.0f, 5.0f));
            bb->rotation_ = Random(360.0f);
            bb->enabled_ = true;
        }
        set->Commit();
        s.sets.push_back(set);
    }
    return s;
}

/// One frame of the sample's smoke: every billboard turned, each set committed, then the view's
/// update sorts the sets for the camera (which turns a little) and rewrites their buffers.
void SmokeFrame(SmokeScene& s, unsigned& frame)
{
    s.camera->GetNode()->Yaw(0.5f);
    for (BillboardSet* set : s.sets)
    {
        for (Billboard& bb : set->GetBillboards())
            bb.rotation_ += 50.0f * DT;
        set->Commit();
    }
    FrameInfo info;
    info.camera_ = s.camera;
    info.frameNumber_ = ++frame;
    for (BillboardSet* set : s.sets)
        set->UpdateBatches(info);
}

void BM_BillboardsCommitSorted(benchmark::State& state)
{
    RenderEnv env("bench_billboards");
    if (state.range(0))
    {
        if (!env.StartGL(320, 240))
        {
            state.SkipWithError("no OpenGL");
            return;
        }
    }
    else
        env.StartHeadless(320, 240);
    SmokeScene s = BuildSmoke(env);
    unsigned frame = 0;
    for (auto _ : state)
        SmokeFrame(s, frame);
    state.counters["billboards"] = 250;
}
BENCHMARK(BM_BillboardsCommitSorted)->Arg(0)->Arg(1)->ArgNames({"gl"})->Unit(benchmark::kMicrosecond);

/// A decal painted onto a mushroom from the camera's direction, as the decal sample's click does;
/// the set is full after a while, so older decals are pushed out as in a long session.
void BM_DecalOnMushroom(benchmark::State& state)
{
    RenderEnv env("bench_decal");
    env.StartHeadless(320, 240);
    SharedPtr<Scene> scene(new Scene(env.context_));
    scene->CreateComponent<Octree>();
    Node* node = scene->CreateChild("Mushroom");
    node->SetScale(2.0f);
    auto* mushroom = node->CreateComponent<StaticModel>();
    mushroom->SetModel(env.cache_->GetResource<Model>("Models/Mushroom.mdl"));
    auto* decals = node->CreateComponent<DecalSet>();
    decals->SetMaterial(env.cache_->GetResource<Material>("Materials/KeloDecal.xml"));
    const BoundingBox box = mushroom->GetWorldBoundingBox();
    const Quaternion view(30.0f, 0.0f, 0.0f);
    unsigned painted = 0;
    unsigned i = 0;
    for (auto _ : state)
    {
        // Down onto the cap from in front and above, walking across it.
        const float x = box.min_.x_ + box.Size().x_ * (0.3f + 0.4f * (float)(i++ % 16) / 16.0f);
        const Vector3 direction = view * Vector3::FORWARD;
        const Vector3 target(x, box.max_.y_ - 0.1f * box.Size().y_, box.Center().z_);
        std::vector<RayQueryResult> results;
        RayOctreeQuery query(results, Ray(target - direction * 20.0f, direction), RAY_TRIANGLE, 100.0f,
                             DRAWABLE_GEOMETRY);
        scene->GetComponent<Octree>()->RaycastSingle(query);
        if (!results.empty())
            painted +=
                decals->AddDecal(mushroom, results[0].position_, view, 0.5f, 1.0f, 1.0f, Vector2::ZERO, Vector2::ONE);
    }
    state.counters["triangles"] = mushroom->GetModel()->GetNumTriangles();
    state.counters["painted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
    state.counters["decals_kept"] = decals->GetNumDecals();
    state.counters["vertices_per_decal"] =
        decals->GetNumDecals() ? (double)decals->GetNumVertices() / decals->GetNumDecals() : 0.0;
}
BENCHMARK(BM_DecalOnMushroom)->Unit(benchmark::kMicrosecond);

/// Whole frames of the dynamic geometry sample, wobbling or frozen, headless and on the GL device:
/// the difference is the rewrite (and upload) of the nine cloned box buffers.
void BM_DynamicGeometryFrame(benchmark::State& state)
{
    TestHarness h(DT, state.range(1) ? GraphicsMode::Offscreen : GraphicsMode::Headless);
    // The bench runs from its own folder: the assets come from the build's data folder.
    h.GetParameters().resourceDirs = {KELO_TEST_DATA_DIR};
    if (!h.Start("DynamicGeometry"))
    {
        state.SkipWithError("sample did not start");
        return;
    }
    if (!state.range(0))
    {
        h.Script("0 key SPACE\n");
        h.Step(2);
    }
    auto* app = static_cast<DynamicGeometry*>(h.GetApplication());
    if (app->GetAnimatingBuffers().size() != 9)
    {
        state.SkipWithError("the boxes are missing");
        return;
    }
    unsigned frames = 0;
    for (auto _ : state)
        frames += h.Step(1);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["vertices_per_box"] = (double)app->GetOriginalVertices().size();
}
BENCHMARK(BM_DynamicGeometryFrame)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->ArgNames({"animate", "gl"})
    ->Unit(benchmark::kMicrosecond);
} // namespace
