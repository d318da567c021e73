// Frames of 10,000 sprites of one texture under an orthographic camera: still (the case the
// batching is built for), all moving and turning (every quad rewritten every frame), and, side by
// side, the same quads as 3D models drawn by the 3D renderer's instancing. Headless measures the
// CPU work alone (culling, sorting, vertex writing, batch submission to the null device);
// offscreen adds the real GL upload and draw.
#include "RendererTestUtils.h"

#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"
#include "twod/StaticSprite2D.h"
#include "twod/TwoDModule.h"

#include <benchmark/benchmark.h>

using namespace KeloTest;

namespace
{
constexpr float DT = 1.0f / 60.0f;
constexpr int NUM_SPRITES = 10000;

struct SpriteScene
{
    SharedPtr<Scene> scene;
    SharedPtr<Viewport> viewport;
    std::vector<Node*> nodes;
};

SpriteScene BuildSprites(RenderEnv& env, bool asModels)
{
    TwoDModule::RegisterTypes(env.context_);
    SpriteScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    Node* cameraNode = s.scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthoSize(720.0f * PIXEL_SIZE);
    auto* cache = env.cache_;
    auto* sprite = cache->GetResource<Sprite2D>("Kelo2D/Aster.png");
    Model* box = cache->GetResource<Model>("Models/Box.mdl");
    Material* material = cache->GetResource<Material>("Materials/Stone.xml");
    SetRandomSeed(1);
    for (int i = 0; i < NUM_SPRITES; ++i)
    {
        Node* node = s.scene->CreateChild("Sprite");
        node->SetPosition(Vector3(Random(-6.4f, 6.4f), Random(-3.6f, 3.6f), 0.0f));
        if (asModels)
        {
            node->SetScale(Vector3(0.5f, 0.5f, 0.01f));
            auto* model = node->CreateComponent<StaticModel>();
            model->SetModel(box);
            model->SetMaterial(material);
        }
        else
        {
            auto* staticSprite = node->CreateComponent<StaticSprite2D>();
            staticSprite->SetSprite(sprite);
            staticSprite->SetColor(Color(Random(), Random(), Random(), 1.0f));
        }
        s.nodes.push_back(node);
    }
    s.viewport = new Viewport(env.context_, s.scene, camera);
    env.GetRenderer()->SetViewport(0, s.viewport);
    return s;
}

void RunFrames(benchmark::State& state, RenderEnv& env, SpriteScene& s, bool moving)
{
    Renderer* renderer = env.GetRenderer();
    Graphics* graphics = env.graphics_;
    for (auto _ : state)
    {
        if (moving)
        {
            for (Node* node : s.nodes)
            {
                node->Translate(Vector3(0.001f, 0.0f, 0.0f), TS_PARENT);
                node->Roll(1.0f);
            }
        }
        s.scene->Update(DT);
        graphics->BeginFrame();
        renderer->Update(DT);
        renderer->Render();
        graphics->EndFrame();
    }
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
    state.counters["triangles"] = renderer->GetNumPrimitives();
    if (auto* r2d = s.scene->GetComponent<Renderer2D>())
        state.counters["sprites"] = r2d->GetNumDrawables();
}

/// 10,000 still sprites, headless: the CPU cost of a frame.
void BM_StillSprites_Headless(benchmark::State& state)
{
    RenderEnv env("bench_sprites_still");
    env.StartHeadless(1280, 720);
    SpriteScene s = BuildSprites(env, false);
    RunFrames(state, env, s, false);
}
BENCHMARK(BM_StillSprites_Headless)->Unit(benchmark::kMillisecond);

/// All 10,000 move and turn every frame (as in the sprites sample), headless.
void BM_MovingSprites_Headless(benchmark::State& state)
{
    RenderEnv env("bench_sprites_moving");
    env.StartHeadless(1280, 720);
    SpriteScene s = BuildSprites(env, false);
    RunFrames(state, env, s, true);
}
BENCHMARK(BM_MovingSprites_Headless)->Unit(benchmark::kMillisecond);

/// The same 10,000 quads as thin boxes through the 3D renderer's instancing, headless.
void BM_StillBoxes3D_Headless(benchmark::State& state)
{
    RenderEnv env("bench_boxes_still");
    env.StartHeadless(1280, 720);
    SpriteScene s = BuildSprites(env, true);
    RunFrames(state, env, s, false);
}
BENCHMARK(BM_StillBoxes3D_Headless)->Unit(benchmark::kMillisecond);

/// 10,000 still sprites drawn by GL offscreen (Mesa's software rasteriser where there is no GPU).
void BM_StillSprites_GL(benchmark::State& state)
{
    RenderEnv env("bench_sprites_gl");
    if (!env.StartGL(1280, 720))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SpriteScene s = BuildSprites(env, false);
    RunFrames(state, env, s, false);
}
BENCHMARK(BM_StillSprites_GL)->Unit(benchmark::kMillisecond);
} // namespace
