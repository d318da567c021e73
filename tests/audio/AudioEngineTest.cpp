// The audio module inside a running engine: headless start-up with the null sink, and the host's
// --audio-dump option writing what the run sounded like.

#include "audio/Audio.h"
#include "audio/Sound.h"
#include "audio/SoundSource.h"
#include "harness/TestHarness.h"
#include "resource/ResourceCache.h"
#include "runtime/ModuleRegistry.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace Kelo;

namespace
{

/// Plays one effect the way the sound effects sample does, once, at start.
class PlayOnStart : public Application
{
    // The gain and the removal mode are set after Play(), which is early enough because no frame
    // has been mixed yet when Start() returns.
    KELO_OBJECT(PlayOnStart, Application);

public:
    explicit PlayOnStart(Context* context) : Application(context) {}

    void Start() override
    {
        scene_ = MakeShared<Scene>(context_);
        sound_ = GetSubsystem<ResourceCache>()->GetResource<Sound>("Sounds/PlayerFistHit.wav");
        auto* source = scene_->CreateChild("Sound")->CreateComponent<SoundSource>();
        source->Play(sound_);
        source->SetGain(0.7f);
        source->SetAutoRemoveMode(REMOVE_NODE);
    }
    Scene* GetDumpScene() override { return scene_; }

    // Both pointers are members so that the test can still reach them after Start(): scene_ for
    // its child list, sound_ for the samples the dump is compared with.
    SharedPtr<Scene> scene_;
    SharedPtr<Sound> sound_;
};

// The bounds count samples, not frames. An end past the data is clamped and an empty range gives
// 0. Taking the magnitude as an int leaves room for -32768, whose absolute value does not fit in
// 16 bits.
int Peak(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int peak = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}

class AudioEngineTest : public ::testing::Test
{
protected:
    // The module has to be enabled before a test starts its harness, and TearDown() takes it out
    // of the registry again so that the setting does not outlast the test.
    void SetUp() override { ModuleRegistry::EnableModule("audio"); }
    void TearDown() override { ModuleRegistry::DisableModule("audio"); }
};

} // namespace

TEST_F(AudioEngineTest, AudioDumpRecordsTheHeadlessRun)
{
    const std::string path = (std::filesystem::temp_directory_path() / "kelo_audio_dump_test.wav").string();
    // A file left by an earlier run would let LoadFile() succeed below even if this run wrote
    // nothing.
    std::remove(path.c_str());
    // Declared outside the block because the samples are compared after the harness and the
    // application are gone; the shared pointer keeps them alive.
    std::shared_ptr<const SoundData> expected;
    {
        TestHarness h(1.0f / 60.0f);
        h.SetOptions({"--audio-dump", path});
        PlayOnStart* app = h.Start<PlayOnStart>();
        ASSERT_TRUE(app);
        Audio* audio = h.GetContext()->GetSubsystem<Audio>();
        ASSERT_TRUE(audio);
        EXPECT_TRUE(audio->IsNullSink());
        EXPECT_TRUE(audio->IsRecording());
        ASSERT_TRUE(app->sound_);
        expected = app->sound_->GetData();

        h.Step(60);
        EXPECT_TRUE(app->scene_->GetChildren().empty()) << "the finished effect removed its node";
        // The dump is read back only after Finish() and the end of the harness, when the recording
        // is complete.
        EXPECT_EQ(h.Finish(), 0);
    }

    SharedPtr<Context> context(new Context());
    SharedPtr<Sound> dump(new Sound(context));
    ASSERT_TRUE(dump->LoadFile(path));
    EXPECT_EQ(dump->GetFrequency(), 44100u);
    EXPECT_EQ(dump->GetChannels(), 2u);
    // At 44100 Hz a step of 1/60 s is 735 frames, so 60 steps give 44100.
    EXPECT_EQ(dump->GetFrames(), 60u * 735u) << "one second at 1/60 s per frame";

    // Heard at 0.7 of its own peak while it lasts, silence after it.
    const std::vector<int16_t>& s = dump->GetData()->samples_;
    // The index arithmetic takes the effect as mono at 44100 Hz: its length in frames is then also
    // its sample count, and it fills 2 * length interleaved samples of the stereo dump. The
    // silence check starts 100 frames later to leave a margin after the end.
    const unsigned length = expected->frames_;
    const int ownPeak = Peak(expected->samples_, 0, length);
    EXPECT_NEAR(Peak(s, 0, 2 * length), 0.7 * ownPeak, 0.02 * ownPeak);
    EXPECT_EQ(Peak(s, 2 * (length + 100), s.size()), 0);
    std::remove(path.c_str());
}

TEST_F(AudioEngineTest, DumpToAnUnwritablePathFailsTheRun)
{
    TestHarness h(1.0f / 60.0f);
    h.SetOptions({"--audio-dump", "/nonexistent-dir/sub/out.wav"});
    // The application still starts although the dump cannot be opened; the failure shows in the
    // log and in a non-zero result from Finish().
    ASSERT_TRUE(h.Start<PlayOnStart>());
    h.Step(2);
    EXPECT_TRUE(h.LogContains("--audio-dump: cannot record to /nonexistent-dir/sub/out.wav"));
    EXPECT_NE(h.Finish(), 0);
}
