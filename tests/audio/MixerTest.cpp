// The mixer, checked on its output samples: gains by type, panning, resampling, loops, ramps
// at starts, stops and gain steps, and the recording of the mix.

#include "AudioTestUtils.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace Kelo;
using namespace Kelo::Test;

using MixerTest = AudioFixture;

// The expected level is input * source gain * type gain * master gain: an effect at 0.7 with the
// effect gain at 0.5 gives 0.5 * 0.7 * 0.5 = 0.175. Gains of other types must not matter, so the
// voice case sets effect and music to 0 and still expects 0.5 * 0.8 = 0.4. For SOUND_MASTER itself
// the master gain counts once: 0.5 * 0.5 = 0.25, not 0.125.
TEST_F(MixerTest, MasterGainsScaleOnlyTheirOwnType)
{
    struct Case
    {
        const char* type;
        float effect, music, master, sourceGain;
        float expected; // output level for a constant 0.5 input
    };
    const Case cases[] = {
        {SOUND_EFFECT, 1.0f, 1.0f, 1.0f, 0.7f, 0.35f}, {SOUND_EFFECT, 0.5f, 1.0f, 1.0f, 0.7f, 0.175f},
        {SOUND_EFFECT, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f},  {SOUND_MUSIC, 1.0f, 0.25f, 1.0f, 1.0f, 0.125f},
        {SOUND_MUSIC, 0.0f, 1.0f, 0.5f, 1.0f, 0.25f},  {SOUND_VOICE, 0.0f, 0.0f, 0.8f, 1.0f, 0.4f},
        {SOUND_MASTER, 0.0f, 0.0f, 0.5f, 1.0f, 0.25f}, {SOUND_EFFECT, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {SOUND_EFFECT, 1.0f, 1.0f, 1.0f, 2.0f, 1.0f}, // gains above 1 clip at full scale
    };
    // Looped, so that no case can run out of sound before the frame it is measured at.
    SharedPtr<Sound> sound = MakeConstant(0.5f, RATE, true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " effect=" + std::to_string(c.effect) + " music=" + std::to_string(c.music) +
                     " master=" + std::to_string(c.master));
        audio_->SetMasterGain(SOUND_EFFECT, c.effect);
        audio_->SetMasterGain(SOUND_MUSIC, c.music);
        audio_->SetMasterGain(SOUND_MASTER, c.master);
        SoundSource* source = AddSource();
        source->SetSoundType(c.type);
        source->SetGain(c.sourceGain);
        source->Play(sound);
        const std::vector<int16_t> out = Mix(1024);
        // Frame 1000 lies well past the start ramp, which is over after SETTLED (200) frames.
        EXPECT_NEAR(Left(out, 1000), Level(c.expected), 1);
        EXPECT_NEAR(Right(out, 1000), Level(c.expected), 1);
        source->GetNode()->Remove();
        Mix(1024); // let the removed voice fade out
        // A voice left over from this case would add its level to the next one.
        EXPECT_EQ(audio_->GetNumVoices(), 0u);
    }
}

// The sources play together, so a gain that reached the wrong type would change the wrong side of
// the output.
TEST_F(MixerTest, EffectAndMusicGainsApplyToTheirSourcesInOneMix)
{
    // Effect hard left, music hard right: each side of the output shows one type.
    SoundSource* effect = AddSource("Sound");
    effect->Play(MakeConstant(0.5f, RATE, true));
    effect->SetPanning(-1.0f);
    effect->SetGain(0.7f);
    SoundSource* music = AddSource("Music");
    music->SetSoundType(SOUND_MUSIC);
    music->Play(MakeConstant(0.4f, RATE, true));
    music->SetPanning(1.0f);

    std::vector<int16_t> out = Mix(512);
    EXPECT_NEAR(Left(out, 511), Level(0.35f), 1);
    EXPECT_NEAR(Right(out, 511), Level(0.4f), 1);

    audio_->SetMasterGain(SOUND_EFFECT, 0.5f);
    // The first half of this block holds the ramp to the new gain, and its last frame shows the
    // settled level: 0.5 * 0.7 * 0.5 = 0.175. The right side must not have moved.
    out = Mix(512);
    EXPECT_NEAR(Left(out, 511), Level(0.175f), 1);
    EXPECT_NEAR(Right(out, 511), Level(0.4f), 1);

    audio_->SetMasterGain(SOUND_MUSIC, 0.0f);
    out = Mix(512);
    EXPECT_NEAR(Left(out, 511), Level(0.175f), 1);
    // Compared exactly, without the tolerance of 1 used for the other levels: a gain of 0 has to
    // end in true silence.
    EXPECT_EQ(Right(out, 511), 0);
    EXPECT_TRUE(music->IsPlaying()) << "a muted type keeps playing";
}

TEST_F(MixerTest, PanningAndStereoSounds)
{
    struct Case
    {
        float pan;
        bool stereo;
        float left, right;
    };
    const Case cases[] = {
        {0.0f, false, 0.5f, 0.5f},  {-1.0f, false, 0.5f, 0.0f}, {1.0f, false, 0.0f, 0.5f},
        {0.5f, false, 0.25f, 0.5f}, {0.0f, true, 0.5f, -0.25f}, {-0.5f, true, 0.5f, -0.125f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("pan " + std::to_string(c.pan) + (c.stereo ? " stereo" : " mono"));
        SharedPtr<Sound> sound = MakeConstant(0.5f, 1000, true);
        if (c.stereo)
        {
            // 2000 samples are 1000 stereo frames. The right channel is negative and half as loud,
            // so swapped or blended channels cannot give the expected values.
            std::vector<int16_t> s(2000);
            for (size_t i = 0; i < s.size(); i += 2)
            {
                s[i] = static_cast<int16_t>(Level(0.5f));
                s[i + 1] = static_cast<int16_t>(Level(-0.25f));
            }
            sound = MakeSound(s, RATE, true, true);
        }
        SoundSource* source = AddSource();
        source->Play(sound, static_cast<float>(RATE), 1.0f, c.pan);
        const std::vector<int16_t> out = Mix(SETTLED + 10);
        EXPECT_NEAR(Left(out, SETTLED), Level(c.left), 1);
        EXPECT_NEAR(Right(out, SETTLED), Level(c.right), 1);
        source->GetNode()->Remove();
        // Gives the removed voice time to fade, so that it is not heard in the next case.
        Mix(512);
    }
}

// A sound lasts frames * output rate / playback rate output frames: 4410 frames played at 33075 Hz
// take 4410 * 44100 / 33075 = 5880. An explicit frequency replaces the sound's own rate.
TEST_F(MixerTest, PlaybackRateResamplesAndSetsDuration)
{
    struct Case
    {
        unsigned soundRate;
        float frequency; // 0: the sound's own
        unsigned expectedFrames;
    };
    const Case cases[] = {
        {RATE, 0.0f, 4410}, {22050, 0.0f, 8820}, {RATE, 88200.0f, 2205}, {11025, 0.0f, 17640}, {RATE, 33075.0f, 5880},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("sound at " + std::to_string(c.soundRate) + " played at " + std::to_string(c.frequency));
        // A rising ramp: interpolation must give values in between, in order.
        const unsigned frames = 4410;
        // The ramp runs from 1000 to 20995. It starts above 0 so that silence in the output can
        // only mean that the sound is not playing, which the duration measurement below depends
        // on.
        std::vector<int16_t> ramp(frames);
        for (unsigned i = 0; i < frames; ++i)
            ramp[i] = static_cast<int16_t>(1000 + i * 20000 / frames);
        SoundSource* source = AddSource();
        source->Play(MakeSound(ramp, c.soundRate));
        if (c.frequency > 0.0f)
            source->SetFrequency(c.frequency);
        // Longer than the slowest case (17640 frames), so that the voice is finished in all of
        // them by the end of the block.
        const std::vector<int16_t> out = Mix(20000);
        unsigned sounding = 0;
        bool rising = true; // until the last frame fades to the silence after it
        for (unsigned i = 0; i < 20000; ++i)
        {
            // Ends up one past the last frame that is not silent, which is the measured duration.
            if (Left(out, i) != 0)
                sounding = i + 1;
            // expectedFrames / 4410 is how many output frames one source frame covers. The last
            // source frame blends into the silence after it and would fall, so it is left out:
            // with 17640 expected frames the check stops before 17640 - 4 - 1 = 17635. At the
            // start it skips the gain ramp.
            if (i > SETTLED && i < c.expectedFrames - c.expectedFrames / 4410 - 1 && Left(out, i) < Left(out, i - 1))
                rising = false;
        }
        EXPECT_NEAR(static_cast<int>(sounding), static_cast<int>(c.expectedFrames), 2);
        EXPECT_TRUE(rising);
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_EQ(audio_->GetNumVoices(), 0u);
    }
}

TEST_F(MixerTest, LoopsRepeatSampleExactly)
{
    // 10 periods of a sine in 1000 frames, looped: the output must be the sine, unbroken.
    std::vector<int16_t> sine(1000);
    for (unsigned i = 0; i < 1000; ++i)
        sine[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(2.0 * M_PI * i / 100.0)));
    SoundSource* source = AddSource();
    source->Play(MakeSound(sine, RATE, false, true));
    const std::vector<int16_t> out = Mix(3500);
    // The range crosses the loop seam at frames 1000, 2000 and 3000, and i % 1000 gives the source
    // frame expected at each point.
    for (unsigned i = SETTLED; i < 3500; ++i)
        ASSERT_NEAR(Left(out, i), sine[i % 1000], 1) << "frame " << i;
    EXPECT_TRUE(source->IsPlaying());
    // 3500 frames are three full loops and 500 frames of the fourth.
    EXPECT_NEAR(source->GetTimePosition(), 500.0f / RATE, 1e-6f) << "the play head wraps at the loop";
}

TEST_F(MixerTest, StartsStopsGainStepsAndRemovalDoNotClick)
{
    // A loud constant is the worst case: any cut shows as one huge step.
    SharedPtr<Sound> loud = MakeConstant(0.9f, RATE, true);
    // The bound takes GAIN_SLEW as the largest gain change per output frame. On a constant of 0.9
    // the output can then move by at most 0.9 * GAIN_SLEW * FULL from one frame to the next, with
    // 2 added for rounding.
    const int maxStep = static_cast<int>(0.9f * AudioVoice::GAIN_SLEW * FULL) + 2;
    std::vector<int16_t> all;
    // Blocks are joined into one signal, so a jump between the end of one Mix() and the start of
    // the next is measured as well. 700 frames leave a ramp enough time to finish before the next
    // change.
    auto mix = [&](unsigned frames)
    {
        std::vector<int16_t> out = Mix(frames);
        all.insert(all.end(), out.begin(), out.end());
    };

    SoundSource* source = AddSource("Music");
    source->SetSoundType(SOUND_MUSIC);
    source->Play(loud);
    mix(700);
    EXPECT_NEAR(Left(all, 699), Level(0.9f), 1);
    audio_->SetMasterGain(SOUND_MUSIC, 0.0f); // the slider dragged to 0 at once
    mix(700);
    EXPECT_EQ(Left(all, 1399), 0);
    audio_->SetMasterGain(SOUND_MUSIC, 1.0f);
    mix(700);
    source->SetGain(0.1f);
    mix(700);
    source->SetGain(1.0f);
    mix(700);
    // Pausing and disabling have no level check of their own here; a cut in any of these steps
    // shows in the MaxStep() checks at the end.
    audio_->PauseSoundType(SOUND_MUSIC);
    mix(700);
    audio_->ResumeSoundType(SOUND_MUSIC);
    mix(700);
    source->SetEnabled(false);
    mix(700);
    source->SetEnabled(true);
    mix(700);
    source->Stop();
    // The source reports the stop at once, while its voice still needs the following block to fade
    // to 0.
    EXPECT_FALSE(source->IsPlaying());
    mix(700);
    EXPECT_EQ(Left(all, all.size() / 2 - 1), 0);
    source->Play(loud);
    mix(700);
    source->GetNode()->Remove(); // removing a playing node fades it too
    mix(700);
    EXPECT_EQ(Left(all, all.size() / 2 - 1), 0);
    // After the fade the mixer has to let go of the voice, even though the node it came from is
    // gone.
    EXPECT_EQ(audio_->GetNumVoices(), 0u);

    EXPECT_LE(MaxStep(all, 0), maxStep);
    EXPECT_LE(MaxStep(all, 1), maxStep);
}

TEST_F(MixerTest, RecordingHoldsExactlyTheMixedOutput)
{
    const std::string path = (std::filesystem::temp_directory_path() / "kelo_audio_record_test.wav").string();
    ASSERT_TRUE(audio_->StartRecording(path));
    EXPECT_TRUE(audio_->IsRecording());
    std::vector<int16_t> ramp(3000);
    // The arithmetic is unsigned and wraps for i below 1500; the conversion to int16_t brings back
    // the negative value, so the ramp runs from -15000 to 14990.
    for (unsigned i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 10 - 15000);
    // 3000 frames at half the output rate last 6000 output frames, longer than all that is mixed
    // here, so the sound is still playing when the recording stops.
    AddSource()->Play(MakeSound(ramp, 22050));
    std::vector<int16_t> direct = Mix(1500);
    // Frame updates in null mode mix their time step's worth: 1/60 s is 735 frames, and odd steps add up.
    audio_->Update(1.0f / 60.0f);
    // Each step is worth 0.0105 * 44100 = 463.05 frames, so the two together add 926. With the
    // 1500 frames of Mix(), whose own Update(0.0f) adds none, and the 735 above, the file holds
    // 3161.
    audio_->Update(0.0105f);
    audio_->Update(0.0105f);
    ASSERT_TRUE(audio_->StopRecording());
    EXPECT_FALSE(audio_->IsRecording());

    SharedPtr<Sound> recorded(new Sound(context_));
    ASSERT_TRUE(recorded->LoadFile(path));
    EXPECT_EQ(recorded->GetFrequency(), RATE);
    EXPECT_EQ(recorded->GetChannels(), 2u);
    EXPECT_EQ(recorded->GetFrames(), 1500u + 735u + 926u);
    const std::vector<int16_t>& samples = recorded->GetData()->samples_;
    // std::equal reads as many samples from the recording as direct holds, so a shorter recording
    // has to stop the test first.
    ASSERT_GE(samples.size(), direct.size());
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), samples.begin()));
    EXPECT_GT(PeakAbs(samples, direct.size()), 1000) << "the frame updates mixed the rest of the sound";
    std::remove(path.c_str());

    // A failed start leaves nothing being recorded, so stopping fails as well.
    EXPECT_FALSE(audio_->StartRecording("/nonexistent-dir/x/out.wav"));
    EXPECT_FALSE(audio_->StopRecording());
}

TEST_F(MixerTest, DeviceThreadMixesAndRecords)
{
    // SDL's dummy driver runs a real device thread that pulls the mix (and plays nothing aloud).
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The driver name has to be in the environment before this call, because SDL picks its driver
    // when audio is opened.
    if (!audio_->SetMode(20, RATE, true))
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    EXPECT_FALSE(audio_->IsNullSink());
    const std::string path = (std::filesystem::temp_directory_path() / "kelo_audio_device_test.wav").string();
    SoundSource* source = AddSource();
    source->SetGain(0.5f);
    source->Play(MakeConstant(0.8f, RATE, true));
    ASSERT_TRUE(audio_->StartRecording(path));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for frames the device thread has recorded instead of for a fixed time, up to RATE / 5
    // = 8820. The deadline keeps a stalled device from hanging the test; the frame count check
    // below then fails.
    while (audio_->GetRecordedFrames() < RATE / 5 && std::chrono::steady_clock::now() < giveUp)
    {
        audio_->Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    source->Stop();
    // Closing comes before the file is read, because it is what completes the recording.
    audio_->Close();
    EXPECT_FALSE(audio_->IsRecording()) << "closing finishes the recording";

    SharedPtr<Sound> recorded(new Sound(context_));
    ASSERT_TRUE(recorded->LoadFile(path));
    ASSERT_GE(recorded->GetFrames(), RATE / 5);
    const std::vector<int16_t>& s = recorded->GetData()->samples_;
    // The sound started somewhere in the first device buffer; from then on it holds its level.
    const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(first, s.end());
    // first is a sample position, so the 200 frames of the start ramp are 2 * SETTLED = 400
    // samples. The sound is mono and not panned, so both channels hold 0.8 * 0.5 = 0.4 and the
    // loop below need not tell them apart.
    const size_t start = static_cast<size_t>(first - s.begin()) + 2 * SETTLED;
    ASSERT_LT(start + 2000, s.size());
    for (size_t i = start; i < start + 2000; ++i)
        ASSERT_NEAR(s[i], Level(0.4f), 1) << "sample " << i;
    std::remove(path.c_str());
}

TEST_F(MixerTest, MissingDeviceFallsBackToANullSinkThatStillMixes)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The call reports failure but leaves a usable Audio behind: a null sink at the requested
    // rate.
    EXPECT_FALSE(audio_->SetMode(20, RATE, true));
    // The environment belongs to the whole process, and a later test that opens a device must not
    // inherit the bogus name.
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(audio_->IsNullSink());
    EXPECT_EQ(audio_->GetMixRate(), RATE);
    AddSource()->Play(MakeConstant(0.5f, RATE));
    EXPECT_NEAR(Left(Mix(SETTLED + 1), SETTLED), Level(0.5f), 1);
}
