// Sound sources in a scene: automatic removal, the end-of-playback event, stopping, muting and
// pausing without losing the play position, positional sources and persistence.

#include "AudioTestUtils.h"

#include "audio/AudioEvents.h"
#include "audio/SoundListener.h"
#include "audio/SoundSource3D.h"

#include <pugixml.hpp>

#include <functional>

using namespace Kelo;
using namespace Kelo::Test;

namespace
{
/// Counts E_SOUNDFINISHED from any node.
class FinishCounter : public Object
{
    KELO_OBJECT(FinishCounter, Object);

public:
    explicit FinishCounter(Context* context) : Object(context)
    {
        SubscribeToEvent(E_SOUNDFINISHED,
                         [this](StringHash, VariantMap& data)
                         {
                             ++count_;
                             // Both pointers have to be set while the handler runs, so the event
                             // must go out before automatic removal destroys the node or the
                             // source.
                             EXPECT_TRUE(data[SoundFinished::P_NODE].GetPtr());
                             EXPECT_TRUE(data[SoundFinished::P_SOUNDSOURCE].GetPtr());
                         });
    }
    int count_{};
};
} // namespace

using SourceTest = AudioFixture;

TEST_F(SourceTest, AutoRemoveSourcesRemoveTheirNodeWhenTheSoundEnds)
{
    auto counter = MakeShared<FinishCounter>(context_);
    SharedPtr<Sound> effect = MakeConstant(0.3f, 4410); // 0.1 s
    // Overlapping copies started at different times, one node each, as quick button presses make.
    std::vector<WeakPtr<Node>> nodes;
    // Each pass plays 1000 frames before the next copy starts, so the copies begin at frames 0,
    // 1000 and 2000 and end at 4410, 5410 and 6410.
    for (int i = 0; i < 3; ++i)
    {
        SoundSource* source = AddSource("Sound");
        source->SetGain(0.7f);
        source->Play(effect);
        // The mode is set after Play(), so it has to take effect when the sound ends, not only
        // when it starts.
        source->SetAutoRemoveMode(REMOVE_NODE);
        // Weak pointers, because a strong reference here would keep the nodes alive and hide
        // whether the removal worked.
        nodes.emplace_back(source->GetNode());
        Mix(1000);
    }
    EXPECT_EQ(scene_->GetChildren().size(), 3u);
    // Each copy contributes 0.3 * 0.7 = 0.21. Three together reach 0.63, above the limit of 0.525,
    // while two reach only 0.42, so all three must be sounding.
    EXPECT_GT(PeakAbs(Mix(100)), Level(0.3f * 0.7f * 2.5f)) << "the copies overlap in the mix";

    // 3100 frames have been played by now. These 1311 bring the total to 4411, one past the end of
    // the first copy and 999 short of the end of the second.
    Mix(4410 - 3100 + 1); // the first copy has just run out
    EXPECT_TRUE(nodes[0].Expired());
    EXPECT_FALSE(nodes[1].Expired());
    // The total becomes 6511, 101 frames past the end of the last copy at 6410.
    Mix(2100);
    for (auto& node : nodes)
        EXPECT_TRUE(node.Expired());
    EXPECT_TRUE(scene_->GetChildren().empty());
    EXPECT_EQ(counter->count_, 3);
    EXPECT_EQ(audio_->GetNumVoices(), 0u);
    EXPECT_EQ(PeakAbs(Mix(256)), 0);
}

TEST_F(SourceTest, AutoRemoveModes)
{
    struct Case
    {
        AutoRemoveMode mode;
        bool nodeRemains, sourceRemains;
    };
    // Each row gives the mode, then whether the node and the source are still there after the
    // sound has ended.
    const Case cases[] = {{REMOVE_DISABLED, true, true}, {REMOVE_COMPONENT, true, false}, {REMOVE_NODE, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SoundSource* source = AddSource();
        WeakPtr<Node> node(source->GetNode());
        WeakPtr<SoundSource> weak(source);
        source->SetAutoRemoveMode(c.mode);
        source->Play(MakeConstant(0.5f, 500));
        EXPECT_TRUE(source->IsPlaying());
        // 600 frames outlast the 500-frame sound, so playback has ended by itself before the
        // checks.
        Mix(600);
        EXPECT_EQ(!node.Expired(), c.nodeRemains);
        EXPECT_EQ(!weak.Expired(), c.sourceRemains);
        // Only the REMOVE_DISABLED row should get in here. In the others the source is gone, and
        // the raw pointer from AddSource() must not be touched.
        if (SoundSource* left = weak.Get())
        {
            EXPECT_FALSE(left->IsPlaying());
        }
        // Two of the modes leave the node behind, so the scene is emptied before the next row.
        scene_->RemoveAllChildren();
    }
}

TEST_F(SourceTest, StoppingOrLeavingTheSceneEndsPlayback)
{
    auto counter = MakeShared<FinishCounter>(context_);
    // A looped sound never runs out, so any end of playback below comes from Stop() or from
    // leaving the scene.
    SharedPtr<Sound> looped = MakeConstant(0.5f, 1000, true);

    // Stop on an auto-remove source: playback ends, so the node goes after the fade.
    SoundSource* stopped = AddSource();
    stopped->SetAutoRemoveMode(REMOVE_NODE);
    stopped->Play(looped);
    Mix(300);
    WeakPtr<Node> stoppedNode(stopped->GetNode());
    stopped->Stop();
    // Stop() has to show in IsPlaying() at once, although the node is removed only during the
    // mixing that follows.
    EXPECT_FALSE(stopped->IsPlaying());
    Mix(300);
    EXPECT_TRUE(stoppedNode.Expired());
    EXPECT_EQ(counter->count_, 1);

    // A node taken out of its scene stops even while something still holds it.
    SoundSource* held = AddSource("Music");
    held->Play(looped);
    // The strong reference keeps the node and its source alive after Remove(), so that `held` can
    // still be read below.
    SharedPtr<Node> keep(held->GetNode());
    Mix(300);
    keep->Remove();
    Mix(300);
    EXPECT_FALSE(held->IsPlaying());
    EXPECT_EQ(PeakAbs(Mix(300)), 0);
    EXPECT_EQ(audio_->GetNumVoices(), 0u);
}

TEST_F(SourceTest, MutedMusicKeepsItsPositionAndResumesFromThere)
{
    auto* cache = context_->GetSubsystem<ResourceCache>();
    Sound* music = cache->GetResource<Sound>("Music/Ninja Gods.ogg");
    ASSERT_TRUE(music);
    music->SetLooped(true);
    SoundSource* source = AddSource("Music");
    source->SetSoundType(SOUND_MUSIC);
    source->Play(music);
    EXPECT_GT(PeakAbs(Mix(RATE / 2)), 1000);

    audio_->SetMasterGain(SOUND_MUSIC, 0.0f);
    // Half a second was heard and a whole one is mixed at zero gain. The play head must advance
    // through both, which gives the 1.5 s checked below, with two frames of tolerance.
    const std::vector<int16_t> muted = Mix(RATE);
    EXPECT_EQ(PeakAbs(muted, 2 * SETTLED), 0) << "silent once the fade is over";
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->GetTimePosition(), 1.5f, 1.0f / RATE * 2);

    // Back up: what plays is the track 1.5 s in, not the start.
    audio_->SetMasterGain(SOUND_MUSIC, 1.0f);
    const std::vector<int16_t> resumed = Mix(RATE / 10);
    // A second stream of the same sound, read directly from 1.5 s, gives the samples the mixer
    // should now be producing.
    std::unique_ptr<SoundStream> reference = music->CreateStream();
    ASSERT_TRUE(reference->Seek(RATE * 3 / 2));
    const unsigned ch = music->GetChannels();
    std::vector<float> expected(static_cast<size_t>(RATE / 10) * ch);
    reference->Read(expected.data(), RATE / 10);
    double error = 0.0, energy = 0.0;
    // The first SETTLED frames are left out because the gain is still rising there and the output
    // can't match the reference.
    for (unsigned i = SETTLED; i < RATE / 10; ++i)
    {
        const float left = expected[static_cast<size_t>(i) * ch];
        // A mono track is expected at the same level on both sides.
        const float right = ch == 2 ? expected[static_cast<size_t>(i) * ch + 1] : left;
        error += std::abs(Left(resumed, i) - left * FULL) + std::abs(Right(resumed, i) - right * FULL);
        energy += std::abs(left * FULL) + std::abs(right * FULL);
    }
    // The error limit is relative to this sum, so it would mean little if the passage were nearly
    // silent. The bound asks for an average of about 1000 per frame over both channels.
    EXPECT_GT(energy, 1000.0 * RATE / 10);
    EXPECT_LT(error, 0.01 * energy);
}

TEST_F(SourceTest, PausedTypesAndDisabledSourcesHoldTheirPosition)
{
    SharedPtr<Sound> sound = MakeConstant(0.5f, RATE);
    SoundSource* effect = AddSource();
    effect->Play(sound);
    Mix(1000);

    // Pausing a type and disabling a source both fade out, then hold the play head.
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> holds = {
        {[&] { audio_->PauseSoundType(SOUND_EFFECT); }, [&] { audio_->ResumeSoundType(SOUND_EFFECT); }},
        {[&] { audio_->PauseSoundType(SOUND_MASTER); }, [&] { audio_->ResumeSoundType(SOUND_MASTER); }},
        {[&] { effect->SetEnabled(false); }, [&] { effect->SetEnabled(true); }},
        {[&] { effect->GetNode()->SetEnabled(false); }, [&] { effect->GetNode()->SetEnabled(true); }},
    };
    for (size_t i = 0; i < holds.size(); ++i)
    {
        SCOPED_TRACE(i);
        const float before = effect->GetTimePosition();
        holds[i].first();
        EXPECT_EQ(PeakAbs(Mix(1000), 2 * SETTLED), 0);
        const float held = effect->GetTimePosition();
        // At GAIN_SLEW per frame, a fade from full gain to zero takes 1 / GAIN_SLEW frames. Two
        // more are allowed for rounding, and dividing by RATE turns the sum into seconds.
        EXPECT_NEAR(held, before, (1.0f / AudioVoice::GAIN_SLEW + 2.0f) / RATE) << "only the fade plays on";
        EXPECT_EQ(PeakAbs(Mix(1000)), 0);
        // With the fade over, another 1000 frames must not move the play head at all, and the
        // source still counts as playing.
        EXPECT_FLOAT_EQ(effect->GetTimePosition(), held);
        EXPECT_TRUE(effect->IsPlaying());
        holds[i].second();
        const std::vector<int16_t> out = Mix(SETTLED + 10);
        EXPECT_NEAR(Left(out, SETTLED), Level(0.5f), 1);
        // The frames of the fade back in count as well, so the position moves on by the whole
        // SETTLED + 10 frames from where it was held.
        EXPECT_NEAR(effect->GetTimePosition(), held + (SETTLED + 10.0f) / RATE, 1e-5f);
    }
    EXPECT_FALSE(audio_->IsSoundTypePaused(SOUND_EFFECT));

    EXPECT_TRUE(effect->Seek(0.5f));
    Mix(100);
    EXPECT_NEAR(effect->GetTimePosition(), 0.5f + 100.0f / RATE, 1e-4f);
}

TEST_F(SourceTest, PositionalSourcesAttenuateAndPanFromTheListener)
{
    SharedPtr<Sound> sound = MakeConstant(0.5f, RATE, true);
    Node* emitter = scene_->CreateChild("Emitter");
    auto* source = emitter->CreateComponent<SoundSource3D>();
    // Near distance 0, far distance 10 and rolloff 1: at 5 units the gain is one half, so the 0.5
    // signal arrives as 0.25.
    source->SetDistanceAttenuation(0.0f, 10.0f, 1.0f);
    source->Play(sound);

    EXPECT_EQ(PeakAbs(Mix(SETTLED + 10)), 0) << "no listener: nowhere to hear it from";

    Node* ears = scene_->CreateChild("Camera");
    audio_->SetListener(ears->CreateComponent<SoundListener>());
    struct Case
    {
        Vector3 emitterPos;
        float listenerYaw;
        float left, right;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 5.0f}, 0.0f, 0.25f, 0.25f},  // ahead, half way out
        {{5.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.25f},   // to the right
        {{5.0f, 0.0f, 0.0f}, 180.0f, 0.25f, 0.0f}, // to the left once the listener turns round
        {{0.0f, 0.0f, 20.0f}, 0.0f, 0.0f, 0.0f},   // beyond the far distance
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.5f, 0.5f},    // on the listener
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToString("at %g %g %g, yaw %g", c.emitterPos.x_, c.emitterPos.y_, c.emitterPos.z_, c.listenerYaw));
        emitter->SetPosition(c.emitterPos);
        ears->SetRotation(Quaternion(0.0f, c.listenerYaw, 0.0f));
        audio_->Update(0.0f); // sources follow their nodes in the frame update
        // The gains slide from the previous case to this one, so the mix is twice SETTLED long and
        // only its last frame is compared.
        const std::vector<int16_t> out = Mix(SETTLED * 2);
        EXPECT_NEAR(Left(out, SETTLED * 2 - 1), Level(c.left), 2);
        EXPECT_NEAR(Right(out, SETTLED * 2 - 1), Level(c.right), 2);
    }
}

TEST_F(SourceTest, PlayingSourceSurvivesASaveAndLoad)
{
    SoundSource* source = AddSource("Music");
    auto* cache = context_->GetSubsystem<ResourceCache>();
    source->SetSoundType(SOUND_MUSIC);
    source->SetGain(0.5f);
    source->SetAutoRemoveMode(REMOVE_COMPONENT);
    source->Play(cache->GetResource<Sound>("Sounds/Powerup.wav"));

    pugi::xml_document doc;
    scene_->SaveXMLDocument(doc);
    scene_->Clear();
    // Voices of the cleared scene are given up while mixing, so a block has to run before they are
    // counted.
    Mix(512);
    EXPECT_EQ(audio_->GetNumVoices(), 0u);

    ASSERT_TRUE(scene_->LoadXML(doc.child("scene")));
    Node* node = scene_->GetChild("Music");
    ASSERT_TRUE(node);
    auto* loaded = node->GetComponent<SoundSource>();
    ASSERT_TRUE(loaded);
    // Comparing pointers shows that loading found the cached resource again and didn't make a
    // second Sound.
    EXPECT_EQ(loaded->GetSound(), cache->GetResource<Sound>("Sounds/Powerup.wav"));
    EXPECT_EQ(loaded->GetSoundType(), SOUND_MUSIC);
    EXPECT_FLOAT_EQ(loaded->GetGain(), 0.5f);
    EXPECT_EQ(loaded->GetAutoRemoveMode(), REMOVE_COMPONENT);
    EXPECT_TRUE(loaded->IsPlaying());
    EXPECT_GT(PeakAbs(Mix(RATE / 10)), 1000);
}

TEST_F(SourceTest, SourcesOutlivingTheAudioSubsystemStayQuiet)
{
    SoundSource* source = AddSource();
    source->Play(MakeConstant(0.5f, RATE, true));
    Mix(100);
    context_->RemoveSubsystem<Audio>();
    // The fixture's own pointer is cleared too, so that nothing uses the removed subsystem through
    // it.
    audio_ = nullptr;
    EXPECT_FALSE(source->IsPlaying());
    // These calls have no expectations of their own; it is enough that they get by without an
    // Audio subsystem.
    source->Play(MakeConstant(0.5f, 100));
    source->Stop();
    source->SetGain(0.2f);
    scene_->RemoveAllChildren(); // destroying the source must not reach the gone subsystem
}

TEST_F(SourceTest, StreamedMusicLoopsWithoutAGapOrAClick)
{
    Sound* music = context_->GetSubsystem<ResourceCache>()->GetResource<Sound>("Music/Ninja Gods.ogg");
    ASSERT_TRUE(music);
    music->SetLooped(true);
    SoundSource* source = AddSource("Music");
    source->Play(music);
    // The fade-in has to finish first, because the comparison below starts at the very first frame
    // after the seek.
    Mix(SETTLED);
    const unsigned frames = music->GetFrames();
    const unsigned before = RATE / 10;
    // The seek lands RATE / 10 frames before the end, so the loop seam falls exactly in the middle
    // of the 2 * before frames mixed next.
    ASSERT_TRUE(source->Seek(static_cast<float>(frames - before) / RATE));
    const std::vector<int16_t> out = Mix(2 * before);

    // What must be heard: the last tenth of a second, then the first.
    std::unique_ptr<SoundStream> reference = music->CreateStream();
    const unsigned ch = music->GetChannels();
    std::vector<float> tail(static_cast<size_t>(before) * ch), head(static_cast<size_t>(before) * ch);
    ASSERT_TRUE(reference->Seek(frames - before));
    ASSERT_EQ(reference->Read(tail.data(), before), before);
    ASSERT_TRUE(reference->Seek(0));
    ASSERT_EQ(reference->Read(head.data(), before), before);
    for (unsigned i = 0; i < 2 * before; ++i)
    {
        const float* expected =
            i < before ? &tail[static_cast<size_t>(i) * ch] : &head[static_cast<size_t>(i - before) * ch];
        ASSERT_NEAR(Left(out, i), expected[0] * FULL, 2) << "frame " << i;
        // Index ch - 1 is the right channel of a stereo track and the only channel of a mono one.
        ASSERT_NEAR(Right(out, i), expected[ch - 1] * FULL, 2) << "frame " << i;
    }
    EXPECT_LE(MaxStep(out, 0), 6000) << "no step at the seam beyond the music's own";
}
