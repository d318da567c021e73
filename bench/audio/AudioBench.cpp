// Cost of mixing: the music track (decoded from Ogg Vorbis while it plays) plus three effects at
// 44.1 kHz stereo, in the device's 1024-frame chunks. Each iteration mixes one second of output,
// so the time per iteration divided by one second is the share of a core the mixer takes.

#include "audio/Audio.h"
#include "audio/AudioModule.h"
#include "audio/Sound.h"
#include "audio/SoundSource.h"
#include "core/Context.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace Kelo;

namespace
{

// A headless engine holding one mix to measure: music, effects or both, all looped so that none
// runs dry. The constructor leaves every source playing, so MixOneSecond can be called straight
// away and repeatedly.
struct MixSetup
{
    // An effectFrequency of zero leaves each effect at the rate Play gives it.
    MixSetup(bool music, int effects, float effectFrequency = 0.0f)
    {
        context = SharedPtr<Context>(new Context());
        SceneModule::RegisterTypes(context);
        AudioModule::RegisterTypes(context);
        auto* cache = new ResourceCache(context);
        context->RegisterSubsystem(cache);
        cache->SetResourceDirs({KELO_DATA_DIR});
        audio = new Audio(context);
        context->RegisterSubsystem(audio);
        // The rate matches the 44100 frames MixOneSecond counts, and the stereo flag matches the
        // two samples per frame in the output buffer.
        audio->SetNullMode(44100, true);
        scene = MakeShared<Scene>(context);
        if (music)
        {
            Sound* track = cache->GetResource<Sound>("Music/Ninja Gods.ogg");
            track->SetLooped(true);
            auto* source = scene->CreateChild("Music")->CreateComponent<SoundSource>();
            source->SetSoundType(SOUND_MUSIC);
            source->Play(track);
        }
        const char* names[] = {"Sounds/PlayerFistHit.wav", "Sounds/BigExplosion.wav", "Sounds/Powerup.wav"};
        for (int i = 0; i < effects; ++i)
        {
            // Looped copies, so that all three sound for the whole measurement.
            SharedPtr<Sound> effect(new Sound(context));
            // The names repeat when there are more than three effects: i = 3 gives 3 % 3 = 0, the
            // first sound again. The looped flag goes on the copy, so the cached sound keeps its
            // own setting.
            Sound* original = cache->GetResource<Sound>(names[i % 3]);
            const auto& data = original->GetData();
            effect->SetData(data->samples_.data(), data->frames_, data->frequency_, data->channels_ == 2);
            effect->SetLooped(true);
            effects_.push_back(effect);
            auto* source = scene->CreateChild("Sound")->CreateComponent<SoundSource>();
            source->SetGain(0.7f);
            source->Play(effect);
            if (effectFrequency > 0.0f)
                source->SetFrequency(effectFrequency);
        }
        // Two 16-bit samples per frame: a chunk of 1024 frames needs 2048 elements.
        output.resize(Audio::MIX_CHUNK * 2);
    }

    // Sources go with the scene before the mixer is removed, and the cache goes last. The context
    // member is declared first, so it outlives this body and the other members.
    ~MixSetup()
    {
        scene.Reset();
        effects_.clear();
        context->RemoveSubsystem<Audio>();
        context->RemoveSubsystem<ResourceCache>();
    }

    // Mixes whole chunks only, so the count rounds up: 44 calls of 1024 frames make 45,056,
    // slightly over one second.
    void MixOneSecond()
    {
        for (unsigned done = 0; done < 44100; done += Audio::MIX_CHUNK)
        {
            audio->MixOutput(output.data(), Audio::MIX_CHUNK);
            benchmark::DoNotOptimize(output.data());
        }
    }

    SharedPtr<Context> context;
    Audio* audio{};
    SharedPtr<Scene> scene;
    std::vector<SharedPtr<Sound>> effects_;
    std::vector<int16_t> output;
};

void Run(benchmark::State& state, bool music, int effects, float effectFrequency = 0.0f)
{
    MixSetup setup(music, effects, effectFrequency);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        setup.MixOneSecond();
    // The clock starts after the setup, so loading is left out. Half a second over 100 iterations
    // is 5 ms each, which gives 0.5 percent.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Work per second of output, as a share of one core.
    state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
    state.SetLabel("per second of 44.1 kHz stereo output");
}

void BM_MusicAndThreeEffects(benchmark::State& state)
{
    Run(state, true, 3);
}
void BM_MusicOnly(benchmark::State& state)
{
    Run(state, true, 0);
}
void BM_ThreeEffectsOnly(benchmark::State& state)
{
    Run(state, false, 3);
}
// At 30000 Hz a source advances about 0.68 of its frames per output frame, so the two rates do not
// line up one to one.
void BM_ThreeEffectsResampled(benchmark::State& state)
{
    Run(state, false, 3, 30000.0f);
}

} // namespace

BENCHMARK(BM_MusicAndThreeEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MusicOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeEffectsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeEffectsResampled)->Unit(benchmark::kMillisecond);
