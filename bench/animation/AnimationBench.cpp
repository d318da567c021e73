// The skeletal animation scene's CPU cost: a hundred walking Jacks moved by Movers, posed from
// their walk, skinned and bounded every frame.

#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "animation/AnimationModule.h"
#include "core/Context.h"
#include "framework/behaviours/Mover.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsModule.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Kelo;

namespace
{

constexpr int NUM_MODELS = 100;
const std::string DATA_DIR = std::string(KELO_DATA_DIR) + "/";

struct WalkerScene
{
    SharedPtr<Context> context;
    SharedPtr<Scene> scene;
    std::vector<AnimatedModel*> models;
    Camera* camera{};
};

std::unique_ptr<WalkerScene> MakeScene(benchmark::State& state)
{
    auto out = std::make_unique<WalkerScene>();
    out->context = new Context();
    // The types the engine's module registry would register: XML files (render paths), textures,
    // shaders, materials and techniques, so the walkers draw with the sample's own materials.
    ResourceModule::RegisterTypes(out->context);
    SceneModule::RegisterTypes(out->context);
    out->context->RegisterSubsystem<Graphics>();
    GraphicsModule::RegisterTypes(out->context);
    RenderModule::RegisterTypes(out->context);
    auto* cache = out->context->RegisterSubsystem<ResourceCache>();
    cache->SetResourceDirs({DATA_DIR});
    AnimationModule::RegisterTypes(out->context);
    Mover::RegisterObject(out->context);

    auto* jack = cache->GetResource<Model>("Models/Jack.mdl");
    auto* walk = cache->GetResource<Animation>("Models/Jack_Walk.ani");
    if (!jack || !walk)
    {
        state.SkipWithError("Jack assets missing");
        return out;
    }
    // The skeletal animation sample's scene: plane, zone, directional light, walkers, camera.
    Scene* scene = new Scene(out->context);
    out->scene = scene;
    scene->CreateComponent<Octree>();
    scene->CreateComponent<DebugRenderer>();
    Node* plane = scene->CreateChild("Plane");
    plane->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeModel = plane->CreateComponent<StaticModel>();
    planeModel->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeModel->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));
    auto* zone = scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(-1000.0f, 1000.0f));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);
    Node* lightNode = scene->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f).Normalized());
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
    Node* cameraNode = scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    out->camera = cameraNode->CreateComponent<Camera>();
    out->camera->SetFarClip(300.0f);
    Material* jackMaterial = cache->GetResource<Material>("Materials/Jack.xml");
    SetRandomSeed(1);
    const BoundingBox bounds(Vector3(-47, 0, -47), Vector3(47, 0, 47));
    for (int i = 0; i < NUM_MODELS; ++i)
    {
        Node* node = out->scene->CreateChild("Jack");
        node->SetPosition(Vector3(Random(-45.0f, 45.0f), 0.0f, Random(-45.0f, 45.0f)));
        node->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        auto* model = node->CreateComponent<AnimatedModel>();
        model->SetModel(jack);
        model->SetMaterial(jackMaterial);
        model->SetCastShadows(true);
        AnimationState* walkState = model->AddAnimationState(walk);
        walkState->SetWeight(1.0f);
        walkState->SetLooped(true);
        node->CreateComponent<Mover>()->SetParameters(2.0f, 100.0f, bounds);
        out->models.push_back(model);
    }
    return out;
}

/// The first frame compiles the shaders and sizes the buffers: a cost the sample pays once, kept
/// out of the timed frames.
void WarmUp(WalkerScene& walkers, Renderer& renderer)
{
    walkers.scene->Update(1.0f / 60.0f);
    renderer.Update(1.0f / 60.0f);
    renderer.Render();
}

/// One frame of the walkers as a view that sees all of them drives it: scene update (Movers,
/// walk time, pose rebuild for models seen last frame), the octree reinsertion of the moved
/// bounds, then each model's batches with its skinning matrices. A renderer without viewports
/// counts the frames, so that the models rebuild their pose in the scene update as they do in the
/// sample, not late when their batches are asked for.
void BM_HundredWalkersFrame(benchmark::State& state)
{
    auto walkers = MakeScene(state);
    if (!walkers->scene)
        return;
    auto* renderer = walkers->context->RegisterSubsystem<Renderer>();
    auto* octree = walkers->scene->GetComponent<Octree>();
    FrameInfo frame;
    frame.camera_ = walkers->camera;
    frame.viewSize_ = IntVector2(1280, 720);
    for (auto _ : state)
    {
        walkers->scene->Update(1.0f / 60.0f);
        renderer->Update(1.0f / 60.0f);
        frame.frameNumber_ = renderer->GetFrameInfo().frameNumber_;
        octree->Update(frame);
        for (AnimatedModel* model : walkers->models)
        {
            model->MarkInView(frame.frameNumber_, nullptr);
            model->UpdateBatches(frame);
            benchmark::DoNotOptimize(model->GetBatches().data());
        }
    }
}
BENCHMARK(BM_HundredWalkersFrame)->Unit(benchmark::kMillisecond);

/// The whole CPU side of a frame of the sample on the headless backend: scene update, the view
/// (culling, lights, batches with skinning matrices) and the draw calls the renderer issues.
void BM_SkeletalSceneHeadlessFrame(benchmark::State& state)
{
    auto walkers = MakeScene(state);
    if (!walkers->scene)
        return;
    // High above the field, looking down on it: every walker in view.
    Node* cameraNode = walkers->camera->GetNode();
    cameraNode->SetPosition(Vector3(0.0f, 90.0f, -90.0f));
    cameraNode->LookAt(Vector3::ZERO);
    auto* renderer = walkers->context->RegisterSubsystem<Renderer>();
    renderer->SetViewport(0, new Viewport(walkers->context, walkers->scene, walkers->camera));
    WarmUp(*walkers, *renderer);
    for (auto _ : state)
    {
        walkers->scene->Update(1.0f / 60.0f);
        renderer->Update(1.0f / 60.0f);
        renderer->Render();
    }
    unsigned visible = 0;
    for (AnimatedModel* model : walkers->models)
        visible += model->IsInView(renderer->GetFrameInfo().frameNumber_) ? 1 : 0;
    state.counters["visible"] = visible;
}
BENCHMARK(BM_SkeletalSceneHeadlessFrame)->Unit(benchmark::kMillisecond);

/// The pose rebuild of the hundred walkers as the model does it (each bone written once, marked
/// dirty once) against the way it was done before (every bone reset to its bind pose, then the
/// walk applied, each write marking the node), a frame of each in turn; both then read the bone
/// transforms for the skin matrices, as the renderer does.
void BM_PoseRebuildOnceVsResetThenApply(benchmark::State& state)
{
    auto once = MakeScene(state);
    auto twice = MakeScene(state);
    if (!once->scene || !twice->scene)
        return;
    using Clock = std::chrono::steady_clock;
    Clock::duration onceTime{}, twiceTime{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (AnimatedModel* model : once->models)
        {
            model->GetAnimationState(0u)->AddTime(1.0f / 60.0f);
            model->ApplyAnimation();
            benchmark::DoNotOptimize(model->GetSkinMatrices().data());
        }
        const auto t1 = Clock::now();
        for (AnimatedModel* model : twice->models)
        {
            AnimationState* walk = model->GetAnimationState(0u);
            walk->AddTime(1.0f / 60.0f);
            model->GetSkeleton().Reset();
            walk->Apply();
            benchmark::DoNotOptimize(model->GetSkinMatrices().data());
        }
        onceTime += t1 - t0;
        twiceTime += Clock::now() - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["once_us"] = std::chrono::duration<double, std::micro>(onceTime).count() / n;
    state.counters["reset_apply_us"] = std::chrono::duration<double, std::micro>(twiceTime).count() / n;
}
BENCHMARK(BM_PoseRebuildOnceVsResetThenApply)->Unit(benchmark::kMillisecond);

} // namespace
