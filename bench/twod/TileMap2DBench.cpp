// A 200 x 200 isometric map (ground and decoration layers of the TileMap2D sample's tileset) drawn
// per frame: the whole map in view, and at the sample's zoom over its centre; headless (CPU:
// culling, copying the layers' quads, submission) and by GL offscreen. Also loading it (base64
// zlib data through the cache).
#include "RendererTestUtils.h"

#include "twod/Renderer2D.h"
#include "twod/TileMap2D.h"
#include "twod/TmxFile2D.h"
#include "twod/TwoDModule.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

using namespace KeloTest;

namespace
{
constexpr float DT = 1.0f / 60.0f;
constexpr int SIZE = 200;

std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const unsigned n = (unsigned)bytes[i] << 16 | (i + 1 < bytes.size() ? (unsigned)bytes[i + 1] << 8 : 0u) |
                           (i + 2 < bytes.size() ? (unsigned)bytes[i + 2] : 0u);
        text += digits[(n >> 18) & 63];
        text += digits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

std::string LayerData(bool decorations)
{
    std::vector<unsigned char> raw;
    SetRandomSeed(7);
    for (int i = 0; i < SIZE * SIZE; ++i)
    {
        // Every ground tile of the set; a decoration on one cell in six.
        const unsigned gid =
            decorations ? (RandomInt(6) == 0 ? 17u + (unsigned)RandomInt(3) : 0u) : 1u + (unsigned)RandomInt(16);
        for (int k = 0; k < 4; ++k)
            raw.push_back((unsigned char)(gid >> (8 * k)));
    }
    uLongf size = compressBound((uLong)raw.size());
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, raw.data(), (uLong)raw.size(), 6);
    packed.resize(size);
    return Base64(packed);
}

std::string MapText()
{
    std::string text = "<map orientation=\"isometric\" width=\"200\" height=\"200\" tilewidth=\"64\" tileheight=\"32\">"
                       "<tileset firstgid=\"1\" source=\"isometric_grass_and_water.tsx\"/>";
    for (int layer = 0; layer < 2; ++layer)
        text += std::string("<layer name=\"") + (layer ? "Decorations" : "Ground") +
                "\" width=\"200\" height=\"200\"><data encoding=\"base64\" compression=\"zlib\">" +
                LayerData(layer == 1) + "</data></layer>";
    return text + "</map>";
}

struct MapScene
{
    SharedPtr<Scene> scene;
    SharedPtr<Viewport> viewport;
    TileMap2D* tileMap{};
};

MapScene Build(RenderEnv& env, bool wholeMap)
{
    TwoDModule::RegisterTypes(env.context_);
    env.WriteFile("Kelo2D/bench_200.tmx", MapText());
    MapScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    Node* mapNode = s.scene->CreateChild("TileMap");
    mapNode->SetPosition(Vector3(0.0f, 0.0f, -1.0f));
    s.tileMap = mapNode->CreateComponent<TileMap2D>();
    s.tileMap->SetTmxFile(env.cache_->GetResource<TmxFile2D>("Kelo2D/bench_200.tmx"));
    const TileMapInfo2D& info = s.tileMap->GetInfo();
    Node* cameraNode = s.scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(info.GetMapWidth() * 0.5f, info.GetMapHeight() * 0.5f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthoSize(720.0f * PIXEL_SIZE);
    // The whole map, 128 units across, or the sample's zoom on a 1280 x 720 window.
    camera->SetZoom(wholeMap ? 12.8f / info.GetMapWidth() : 0.9f);
    s.viewport = new Viewport(env.context_, s.scene, camera);
    env.GetRenderer()->SetViewport(0, s.viewport);
    return s;
}

void RunFrames(benchmark::State& state, RenderEnv& env, MapScene& s)
{
    Renderer* renderer = env.GetRenderer();
    for (auto _ : state)
    {
        s.scene->Update(DT);
        env.graphics_->BeginFrame();
        renderer->Update(DT);
        renderer->Render();
        env.graphics_->EndFrame();
    }
    state.counters["drawcalls"] = renderer->GetNumDrawCalls();
    state.counters["triangles"] = renderer->GetNumPrimitives();
}

void BM_IsometricMap200_WholeMap_Headless(benchmark::State& state)
{
    RenderEnv env("bench_map_whole");
    env.StartHeadless(1280, 720);
    MapScene s = Build(env, true);
    RunFrames(state, env, s);
}
BENCHMARK(BM_IsometricMap200_WholeMap_Headless)->Unit(benchmark::kMillisecond);

void BM_IsometricMap200_SampleZoom_Headless(benchmark::State& state)
{
    RenderEnv env("bench_map_zoom");
    env.StartHeadless(1280, 720);
    MapScene s = Build(env, false);
    RunFrames(state, env, s);
}
BENCHMARK(BM_IsometricMap200_SampleZoom_Headless)->Unit(benchmark::kMillisecond);

void BM_IsometricMap200_WholeMap_GL(benchmark::State& state)
{
    RenderEnv env("bench_map_gl");
    if (!env.StartGL(1280, 720))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    MapScene s = Build(env, true);
    RunFrames(state, env, s);
}
BENCHMARK(BM_IsometricMap200_WholeMap_GL)->Unit(benchmark::kMillisecond);

/// Parsing, inflating and resolving both layers, and building the layers' quads.
void BM_IsometricMap200_Load(benchmark::State& state)
{
    RenderEnv env("bench_map_load");
    env.StartHeadless(1280, 720);
    TwoDModule::RegisterTypes(env.context_);
    env.WriteFile("Kelo2D/bench_200.tmx", MapText());
    for (auto _ : state)
    {
        SharedPtr<Scene> scene(new Scene(env.context_));
        // Only the cache holds the file between iterations.
        scene->CreateComponent<Octree>();
        auto* tileMap = scene->CreateChild("TileMap")->CreateComponent<TileMap2D>();
        // The map is read again; its tileset and image stay cached, as in a game loading a level.
        env.cache_->ReleaseResource<TmxFile2D>("Kelo2D/bench_200.tmx");
        tileMap->SetTmxFile(env.cache_->GetResource<TmxFile2D>("Kelo2D/bench_200.tmx"));
        benchmark::DoNotOptimize(tileMap->GetNumLayers());
    }
}
BENCHMARK(BM_IsometricMap200_Load)->Unit(benchmark::kMillisecond);
} // namespace
