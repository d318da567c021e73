// CPU cost of the sprites sample's frame: building its 100 sprites, then moving them and collecting
// the UI's draw batches every frame.
#include "core/Context.h"
#include "math/Random.h"
#include "ui/Sprite.h"
#include "ui/UI.h"
#include "ui/UIModule.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Kelo;

namespace
{

const int NUM_SPRITES = 100;
const StringHash VAR_VELOCITY("Velocity");
const int WIDTH = 1280;
const int HEIGHT = 720;

// Members are destroyed in reverse order after the destructor body runs, so the vertex list goes
// before the context. The sprite pointers are borrowed from the UI tree and hold nothing alive.
struct SpriteScene
{
    SpriteScene() : context(new Context())
    {
        // The widget factories, as the engine's module registry registers them: CreateChild<Sprite>
        // makes nothing without them.
        UIModule::RegisterTypes(context);
        ui = new UI(context);
        context->RegisterSubsystem(ui);
        ui->GetRoot()->SetSize(WIDTH, HEIGHT);
    }
    ~SpriteScene()
    {
        // The raw pointers are dropped before the UI they point into is unregistered.
        sprites.clear();
        context->RemoveSubsystem(UI::GetTypeStatic());
    }
    void Create()
    {
        for (int i = 0; i < NUM_SPRITES; ++i)
        {
            auto* sprite = ui->GetRoot()->CreateChild<Sprite>();
            sprite->SetSize(128, 128);
            // Half of the 128 x 128 size, so position, rotation and scale all act about the
            // sprite's centre.
            sprite->SetHotSpot(64, 64);
            sprite->SetPosition(Vector2(Random() * WIDTH, Random() * HEIGHT));
            sprite->SetRotation(Random() * 360.0f);
            sprite->SetScale(Random(1.0f) + 0.5f);
            sprite->SetColor(Color(Random(0.5f) + 0.5f, Random(0.5f) + 0.5f, Random(0.5f) + 0.5f));
            sprite->SetBlendMode(BLEND_ADD);
            // Kept as a node variable in units per second, so Move pays for a lookup by hash on
            // each sprite.
            sprite->SetVar(VAR_VELOCITY, Vector2(Random(200.0f) - 100.0f, Random(200.0f) - 100.0f));
            sprites.push_back(sprite);
        }
    }
    void Move(float timeStep)
    {
        for (Sprite* sprite : sprites)
        {
            sprite->SetRotation(sprite->GetRotation() + timeStep * 30.0f);
            Vector2 pos = sprite->GetPosition() + sprite->GetVar(VAR_VELOCITY).GetVector2() * timeStep;
            // One wrap is enough for short steps: at 60 units per second and 1/60 s, x = 1279.5
            // becomes 1280.5, then 0.5. A step longer than the screen would still land outside.
            if (pos.x_ >= WIDTH)
                pos.x_ -= WIDTH;
            else if (pos.x_ < 0.0f)
                pos.x_ += WIDTH;
            if (pos.y_ >= HEIGHT)
                pos.y_ -= HEIGHT;
            else if (pos.y_ < 0.0f)
                pos.y_ += HEIGHT;
            sprite->SetPosition(pos);
        }
    }

    SharedPtr<Context> context;
    UI* ui;
    std::vector<Sprite*> sprites;
    UIBatchList batches;
};

void BM_CreateSprites(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built and destroyed inside the timed loop, so the result includes registering the
        // factories and the teardown as well as Create.
        SpriteScene scene;
        scene.Create();
        benchmark::DoNotOptimize(scene.sprites.data());
    }
}
BENCHMARK(BM_CreateSprites)->Unit(benchmark::kMicrosecond);

void BM_MoveSpritesAndBatch(benchmark::State& state)
{
    SpriteScene scene;
    scene.Create();
    for (auto _ : state)
    {
        // Moving comes first so that the batches are collected from this frame's positions.
        scene.Move(1.0f / 60.0f);
        scene.ui->Update(1.0f / 60.0f);
        scene.ui->GetBatches(scene.batches);
        benchmark::DoNotOptimize(scene.batches.GetVertices().data());
    }
    // Read once after the loop, so both counters describe the list as the last frame left it, not
    // an average.
    state.counters["vertices"] = static_cast<double>(scene.batches.GetVertices().size());
    state.counters["batches"] = static_cast<double>(scene.batches.GetBatches().size());
}
BENCHMARK(BM_MoveSpritesAndBatch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
