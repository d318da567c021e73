// The sound effects sample driven through its buttons and sliders, checked on its scene and on
// what the mixer produced (the run's --audio-dump recording).

#include "samples/audio/SoundEffects.h"
#include "audio/Audio.h"
#include "audio/Sound.h"
#include "audio/SoundSource.h"
#include "harness/TestHarness.h"
#include "scene/Scene.h"
#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace Kelo;

namespace
{

// 44100 / 60. A harness frame index times FRAME is the place in the dump where that frame's output
// begins, which is how the tests below match input to sound.
constexpr unsigned FRAME = 735; // output frames per 1/60 s frame

// Runs the real sample with its output recorded. A test scripts mouse input by frame index and
// steps the harness, then checks the scene and the gains while the run is live.
// FinishAndReadDump() ends the run, so it has to come after the last step and after all use of the
// scene.
class SoundEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sample's own set-up registers the audio module with the engine.
        dumpPath_ = (std::filesystem::temp_directory_path() /
                     ("kelo_soundeffects_" +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav"))
                        .string();
        // The file name contains the test's name, so tests running side by side do not write to
        // the same dump. A leftover from an earlier run is removed before the new one starts.
        std::remove(dumpPath_.c_str());
        h_.SetOptions({"--audio-dump", dumpPath_});
        ASSERT_TRUE(h_.Start<SoundEffects>());
        audio_ = h_.GetContext()->GetSubsystem<Audio>();
        ASSERT_TRUE(audio_);
    }

    void TearDown() override
    {
        // In tests that read the dump this is the second call to Finish(), so it has to tolerate
        // being repeated. The dump is deleted only after the run has ended.
        h_.Finish();
        std::remove(dumpPath_.c_str());
    }

    Scene* GetScene() { return h_.GetScene(); }

    unsigned CountChildren(const std::string& name)
    {
        unsigned n = 0;
        for (const auto& child : GetScene()->GetChildren())
            n += child->GetName() == name;
        return n;
    }

    /// Centre of the button whose caption is the text.
    IntVector2 ButtonCentre(const std::string& caption)
    {
        // Searches only the direct children of the UI root, and takes a button's first child as
        // its caption; a button nested deeper would not be found.
        for (const auto& child : h_.GetContext()->GetSubsystem<UI>()->GetRoot()->GetChildren())
        {
            auto* button = dynamic_cast<Button*>(child.Get());
            if (!button || button->GetChildren().empty())
                continue;
            auto* text = dynamic_cast<Text*>(button->GetChild(0u));
            if (text && text->GetText() == caption)
                return button->GetScreenPosition() + button->GetSize() / 2;
        }
        // A failure is recorded but the test goes on with a click at the origin, because a
        // function that returns a value cannot use the fatal ASSERT macros.
        ADD_FAILURE() << "no button " << caption;
        return IntVector2::ZERO;
    }

    /// Press and release a button with the mouse over the next two frames.
    void Click(const std::string& caption)
    {
        const IntVector2 p = ButtonCentre(caption);
        // Script lines are keyed by frame number. Press and release fall on f and f + 1, and
        // Step(2) runs exactly those two frames, so the click is complete on return.
        const unsigned f = h_.GetFrameIndex();
        ASSERT_TRUE(
            h_.Script(ToString("%u mousepos %d %d\n%u mousedown LEFT\n%u mouseup LEFT\n", f, p.x_, p.y_, f, f + 1)));
        h_.Step(2);
    }

    /// Click a slider at the fraction of its length (0 = left end, 1 = right end).
    void SetSlider(int y, float fraction)
    {
        // Fraction 0 maps to x = 20, fraction 1 to 219 and 0.5 to 20 + 99 = 119. y is the slider's
        // top edge and the click lands 10 pixels below it. The tests use 160 for the effects
        // slider and 220 for the music slider.
        const int x = 20 + static_cast<int>(fraction * 199.0f);
        const unsigned f = h_.GetFrameIndex();
        ASSERT_TRUE(
            h_.Script(ToString("%u mousepos %d %d\n%u mousedown LEFT\n%u mouseup LEFT\n", f, x, y + 10, f, f + 1)));
        h_.Step(2);
    }

    /// The dump written by the finished run, as interleaved stereo samples.
    std::vector<int16_t> FinishAndReadDump()
    {
        // Finishing first completes the file. A fresh context is enough to load it, since only the
        // decoded samples are needed.
        h_.Finish();
        SharedPtr<Context> context(new Context());
        SharedPtr<Sound> dump(new Sound(context));
        EXPECT_TRUE(dump->LoadFile(dumpPath_));
        // If the dump could not be loaded, the failure is already recorded and the empty result
        // makes Peak() return 0.
        return dump->IsEmpty() ? std::vector<int16_t>() : dump->GetData()->samples_;
    }

    // Takes output frames and doubles them to sample indices, so both channels count. The end is
    // clamped to the data, and a range wholly past it gives 0, which a check for silence would
    // accept.
    static int Peak(const std::vector<int16_t>& s, unsigned fromFrame, unsigned toFrame)
    {
        int peak = 0;
        for (size_t i = 2 * static_cast<size_t>(fromFrame);
             i < std::min<size_t>(2 * static_cast<size_t>(toFrame), s.size()); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(s[i])));
        return peak;
    }

    // The fixed step of 1/60 s is what makes FRAME right; the two have to change together.
    TestHarness h_{1.0f / 60.0f};
    Audio* audio_{};
    std::string dumpPath_;
};

} // namespace

TEST_F(SoundEffectsTest, SoundButtonsPlayOverlappingCopiesThatRemoveThemselves)
{
    h_.Step(1);
    const IntVector2 fist = ButtonCentre("Fist");
    const unsigned f = h_.GetFrameIndex();
    // Three presses in quick succession; a press acts on the way down.
    ASSERT_TRUE(h_.Script(ToString("%u mousepos %d %d\n%u mousedown LEFT\n%u mouseup LEFT\n%u mousedown LEFT\n"
                                   "%u mouseup LEFT\n%u mousedown LEFT\n",
                                   f, fist.x_, fist.y_, f, f + 1, f + 2, f + 3, f + 4)));
    // Runs frames f to f + 4, with presses on f, f + 2 and f + 4. The button is still held down
    // after the last one, and that press must already have made its copy.
    h_.Step(5);
    EXPECT_EQ(CountChildren("Sound"), 3u);
    for (const auto& child : GetScene()->GetChildren())
    {
        auto* source = child->GetComponent<SoundSource>();
        ASSERT_TRUE(source);
        EXPECT_FLOAT_EQ(source->GetGain(), 0.7f);
        EXPECT_EQ(source->GetSoundType(), SOUND_EFFECT);
        EXPECT_EQ(source->GetAutoRemoveMode(), REMOVE_NODE);
        EXPECT_TRUE(source->IsPlaying());
    }
    h_.Step(60); // the fist hit is well under a second
    EXPECT_EQ(GetScene()->GetNumChildren(), 0u);

    const std::vector<int16_t> out = FinishAndReadDump();
    EXPECT_GT(Peak(out, f * FRAME, (f + 20) * FRAME), 8000) << "the hits were heard";
    // The run ends at frame f + 65 after 5 + 60 steps, so this window covers its last 15 frames.
    EXPECT_EQ(Peak(out, (f + 50) * FRAME, (f + 65) * FRAME), 0) << "and then nothing";
}

TEST_F(SoundEffectsTest, PlayMusicTwiceLeavesOneTrackAndStopEndsIt)
{
    Click("Stop Music"); // with no music: nothing happens
    EXPECT_EQ(GetScene()->GetNumChildren(), 0u);

    Click("Play Music");
    // The second click must replace the first track rather than add to it.
    Click("Play Music");
    EXPECT_EQ(CountChildren("Music"), 1u);
    auto* music = GetScene()->GetChild("Music")->GetComponent<SoundSource>();
    EXPECT_EQ(music->GetSoundType(), SOUND_MUSIC);
    EXPECT_TRUE(music->GetSound()->IsLooped());
    // The scene could show one node while the replaced track still sounded, so the mixer's voices
    // are counted as well.
    EXPECT_EQ(audio_->GetNumVoices(), 1u) << "one track in the mixer";
    const unsigned playing = h_.GetFrameIndex();
    h_.Step(30);

    Click("Stop Music");
    EXPECT_EQ(CountChildren("Music"), 0u);
    const unsigned stopped = h_.GetFrameIndex();
    h_.Step(10);
    EXPECT_EQ(audio_->GetNumVoices(), 0u);

    const std::vector<int16_t> out = FinishAndReadDump();
    EXPECT_GT(Peak(out, playing * FRAME, stopped * FRAME), 3000);
    // The first two frames after the stop, 1470 output frames, are left out to give the track time
    // to fade.
    EXPECT_EQ(Peak(out, (stopped + 2) * FRAME, (stopped + 10) * FRAME), 0);
}

TEST_F(SoundEffectsTest, MusicButtonsActOnlyWhenReleasedOverThem)
{
    const IntVector2 play = ButtonCentre("Play Music");
    const unsigned f = h_.GetFrameIndex();
    // Down on the button, then moved off before letting go: no music.
    ASSERT_TRUE(h_.Script(ToString("%u mousepos %d %d\n%u mousedown LEFT\n%u mousepos 600 600\n%u mouseup LEFT\n", f,
                                   play.x_, play.y_, f, f + 1, f + 2)));
    // Runs the press alone, so that a button acting on the way down is caught before the mouse
    // moves off.
    h_.Step(1);
    EXPECT_EQ(CountChildren("Music"), 0u) << "not on the press";
    // Covers the move at f + 1, the release at f + 2 and one frame more in which a late reaction
    // would show.
    h_.Step(3);
    EXPECT_EQ(CountChildren("Music"), 0u) << "not when released elsewhere";
}

TEST_F(SoundEffectsTest, MusicSliderAtZeroSilencesTheMusicWhileItKeepsPlaying)
{
    h_.Step(1);
    EXPECT_FLOAT_EQ(audio_->GetMasterGain(SOUND_MUSIC), 1.0f);
    Click("Play Music");
    auto* music = GetScene()->GetChild("Music")->GetComponent<SoundSource>();
    h_.Step(30);
    const unsigned muted = h_.GetFrameIndex();
    SetSlider(220, 0.0f);
    EXPECT_FLOAT_EQ(audio_->GetMasterGain(SOUND_MUSIC), 0.0f);
    const float positionMuted = music->GetTimePosition();
    h_.Step(60);
    EXPECT_TRUE(music->IsPlaying());
    // 60 steps of 1/60 s advance the track by one second; the tolerance of 0.05 s is three frames.
    EXPECT_NEAR(music->GetTimePosition() - positionMuted, 1.0f, 0.05f) << "the track went on";
    const unsigned unmuted = h_.GetFrameIndex();
    SetSlider(220, 1.0f);
    EXPECT_FLOAT_EQ(audio_->GetMasterGain(SOUND_MUSIC), 1.0f);
    h_.Step(30);
    const unsigned end = h_.GetFrameIndex();

    const std::vector<int16_t> out = FinishAndReadDump();
    // The window lies inside the 30 frames stepped before the slider was touched, so the music is
    // known to have been at full gain.
    EXPECT_GT(Peak(out, (muted - 25) * FRAME, muted * FRAME), 3000);
    // SetSlider() takes two frames, in which the gain falls to 0, so silence is expected from
    // muted + 2 until the slider is used again.
    EXPECT_EQ(Peak(out, (muted + 2) * FRAME, unmuted * FRAME), 0) << "silence while the slider is at 0";
    EXPECT_GT(Peak(out, (unmuted + 2) * FRAME, end * FRAME), 3000) << "heard again";
}

TEST_F(SoundEffectsTest, SlidersSetGainsByTypeOnTheMix)
{
    h_.Step(1);
    Click("Play Music");
    // Music is turned down first: the two frames spent on the effects slider then give it time to
    // fade before silentHit, from where the dump has to be exactly 0.
    SetSlider(220, 0.0f); // music silent: what is left in the mix is effects
    SetSlider(160, 0.0f);
    EXPECT_FLOAT_EQ(audio_->GetMasterGain(SOUND_EFFECT), 0.0f);
    const unsigned silentHit = h_.GetFrameIndex();
    Click("Explosion");
    // With the two frames of the click this runs 22 frames, so the 20 frames checked after the hit
    // end before the slider moves again.
    h_.Step(20);
    SetSlider(160, 1.0f);
    const unsigned loudHit = h_.GetFrameIndex();
    Click("Explosion");
    h_.Step(20);
    EXPECT_EQ(CountChildren("Music"), 1u);

    const std::vector<int16_t> out = FinishAndReadDump();
    EXPECT_EQ(Peak(out, silentHit * FRAME, (silentHit + 20) * FRAME), 0) << "effects at 0";
    EXPECT_GT(Peak(out, loudHit * FRAME, (loudHit + 20) * FRAME), 8000) << "effects at full";
}
