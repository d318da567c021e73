#pragma once

#include "audio/Audio.h"
#include "audio/AudioModule.h"
#include "audio/AudioVoice.h"
#include "audio/Sound.h"
#include "audio/SoundSource.h"
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Kelo::Test
{

constexpr unsigned RATE = 44100;
constexpr float FULL = 32767.0f;
/// Frames after which a start ramp is over at any gain up to 1.
constexpr unsigned SETTLED = 200;

/// Output sample value of a level in [-1, 1].
inline int Level(float fraction)
{
    return static_cast<int>(std::lround(fraction * FULL));
}

/// A context with a null-sink Audio (44.1 kHz stereo), a resource cache over the build's Data
/// folder and one scene. Mix() pulls output the way a device would and then runs the main-thread
/// update, so auto-removal and events happen as in a frame.
class AudioFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = SharedPtr<Context>(new Context());
        SceneModule::RegisterTypes(context_);
        AudioModule::RegisterTypes(context_);
        context_->RegisterSubsystem(new ResourceCache(context_));
        audio_ = new Audio(context_);
        context_->RegisterSubsystem(audio_);
        audio_->SetNullMode(RATE, true);
        scene_ = MakeShared<Scene>(context_);
    }

    void TearDown() override
    {
        scene_.Reset();
        context_->RemoveSubsystem<Audio>();
        context_->RemoveSubsystem<ResourceCache>();
        context_.Reset();
    }

    SharedPtr<Sound> MakeSound(const std::vector<int16_t>& samples, unsigned frequency = RATE, bool stereo = false,
                               bool looped = false)
    {
        SharedPtr<Sound> sound(new Sound(context_));
        const unsigned frames = static_cast<unsigned>(samples.size() / (stereo ? 2 : 1));
        EXPECT_TRUE(sound->SetData(samples.data(), frames, frequency, stereo));
        sound->SetLooped(looped);
        return sound;
    }

    /// A constant signal: every gain shows directly as the output level.
    SharedPtr<Sound> MakeConstant(float level, unsigned frames, bool looped = false)
    {
        return MakeSound(std::vector<int16_t>(frames, static_cast<int16_t>(std::lround(level * FULL))), RATE, false,
                         looped);
    }

    SoundSource* AddSource(const std::string& nodeName = "Sound")
    {
        return scene_->CreateChild(nodeName)->CreateComponent<SoundSource>();
    }

    /// Interleaved stereo output of the next frames.
    std::vector<int16_t> Mix(unsigned frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        audio_->MixOutput(out.data(), frames);
        audio_->Update(0.0f);
        return out;
    }

    static int16_t Left(const std::vector<int16_t>& out, unsigned frame) { return out[2 * frame]; }
    static int16_t Right(const std::vector<int16_t>& out, unsigned frame) { return out[2 * frame + 1]; }

    static int PeakAbs(const std::vector<int16_t>& out, size_t from = 0, size_t to = SIZE_MAX)
    {
        int peak = 0;
        for (size_t i = from; i < std::min(to, out.size()); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(out[i])));
        return peak;
    }

    /// Largest jump between neighbouring frames of one channel: a click shows as a big one.
    static int MaxStep(const std::vector<int16_t>& out, unsigned channel)
    {
        int step = 0;
        for (size_t i = 2 + channel; i < out.size(); i += 2)
            step = std::max(step, std::abs(static_cast<int>(out[i]) - static_cast<int>(out[i - 2])));
        return step;
    }

    SharedPtr<Context> context_;
    Audio* audio_{};
    SharedPtr<Scene> scene_;
};

} // namespace Kelo::Test
