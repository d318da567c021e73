// The animation controller: playing on layers, fades over the scene's time step, stop, speed and
// time, and what a scene save keeps.

#include "AnimationTestUtils.h"

#include <cmath>

namespace Kelo::Test
{

// Plays Jack's walk and a one-key idle through an AnimationController and reads the result back
// from both the controller and the animated model on the same node. A test changes playback by
// name, lets time pass with Run or a direct scene update, then checks time, weight and whether the
// state still exists. Play and Stop set up what should happen, while the scene update advances
// time, moves fades and removes finished states. The base SetUp must run first because the scene
// and the cache come from it.
class AnimationControllerTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        // A second animation in the cache under a path, like the walk.
        Animation* idle = MakeAnimation("Models/Jack_Idle.ani", 2.0f);
        AnimationTrack* track = idle->CreateTrack("Bip01_Pelvis");
        track->channelMask_ = CHANNEL_POSITION;
        track->keyFrames_ = {{0.0f, Vector3(0, 1, 0), {}, Vector3::ONE}};
        // The controller looks animations up by name. Registering the idle by hand lets Play find
        // it although no file is loaded for it.
        ASSERT_TRUE(cache_->AddManualResource(idle));

        jack_ = scene_->CreateChild("Jack");
        model_ = CreateJack(jack_, false);
        // Nothing marks the model as seen here, so without this setting a scene update would leave
        // its pose dirty.
        model_->SetUpdateInvisible(true);
        controller_ = jack_->CreateComponent<AnimationController>();
    }

    /// Run scene updates of `step` seconds for `seconds`.
    void Run(float seconds, float step = 0.05f)
    {
        // Rounds instead of truncating: a float quotient such as 0.3 / 0.05 can land just below 6,
        // and a cast alone would then lose a whole step.
        const int count = static_cast<int>(std::lround(seconds / step));
        for (int i = 0; i < count; ++i)
            scene_->Update(step);
    }

    Node* jack_{};
    AnimatedModel* model_{};
    AnimationController* controller_{};
};

TEST_F(AnimationControllerTest, PlayWithoutFadeIsAtFullWeightAtOnceAndAdvancesWithTheScene)
{
    ASSERT_TRUE(controller_->Play(JACK_WALK, 0, true, 0.0f));
    AnimationState* walk = model_->GetAnimationState(JACK_WALK);
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->GetWeight(), 1.0f);
    EXPECT_TRUE(walk->IsLooped());
    Run(1.2f, 0.1f);
    EXPECT_NEAR(controller_->GetTime(JACK_WALK), 0.2f, 1e-4f) << "looped: wrapped past the 1 s length";

    // The scene's time scale reaches the controller through the scene's time step.
    scene_->SetTimeScale(2.0f);
    // The doubled time scale turns this 0.1 s into 0.2 s of playback, from 0.2 to 0.4.
    scene_->Update(0.1f);
    EXPECT_NEAR(controller_->GetTime(JACK_WALK), 0.4f, 1e-4f);

    // A resource that cannot be found makes Play return false and leaves no entry behind.
    EXPECT_FALSE(controller_->Play("Models/Missing.ani", 0, true));
    EXPECT_FALSE(controller_->IsPlaying("Models/Missing.ani"));
}

TEST_F(AnimationControllerTest, FadesReachTheirTargetsAfterTheFadeTime)
{
    struct Case
    {
        float fadeTime;
        float step;
    };
    // Half of each fade time is a whole number of steps (2, 2 and 30), so the midpoint checks fall
    // exactly on an update. In the first case each step moves the weight by 0.05 / 0.2 = 0.25.
    for (const Case& c : {Case{0.2f, 0.05f}, Case{0.4f, 0.1f}, Case{1.0f, 1.0f / 60.0f}})
    {
        controller_->StopAll();
        scene_->Update(0.0f); // stopped states go
        ASSERT_EQ(model_->GetNumAnimationStates(), 0u);

        ASSERT_TRUE(controller_->Play(JACK_WALK, 0, true, c.fadeTime));
        EXPECT_TRUE(controller_->IsFadingIn(JACK_WALK));
        EXPECT_FLOAT_EQ(controller_->GetWeight(JACK_WALK), 0.0f);
        Run(c.fadeTime / 2.0f, c.step);
        EXPECT_NEAR(controller_->GetWeight(JACK_WALK), 0.5f, 1e-3f) << "fade " << c.fadeTime;
        Run(c.fadeTime / 2.0f, c.step);
        EXPECT_NEAR(controller_->GetWeight(JACK_WALK), 1.0f, 1e-5f) << "fade " << c.fadeTime;
        EXPECT_FALSE(controller_->IsFadingIn(JACK_WALK));
        // One update past the end of the fade, to show that the weight stays at its target.
        Run(c.step, c.step);
        EXPECT_FLOAT_EQ(controller_->GetWeight(JACK_WALK), 1.0f) << "does not overshoot";

        ASSERT_TRUE(controller_->Stop(JACK_WALK, c.fadeTime));
        Run(c.fadeTime / 2.0f, c.step);
        EXPECT_NEAR(controller_->GetWeight(JACK_WALK), 0.5f, 1e-3f);
        EXPECT_TRUE(controller_->IsFadingOut(JACK_WALK));
        // The extra step makes sure the weight has reached zero even if the summed steps fall
        // slightly short through rounding, so the removal has happened before the checks.
        Run(c.fadeTime / 2.0f + c.step, c.step);
        // Faded out: the state is gone from the model.
        EXPECT_FALSE(controller_->IsPlaying(JACK_WALK));
        EXPECT_EQ(model_->GetAnimationState(JACK_WALK), nullptr);
    }
}

// An exclusive play affects only the layer it names. The idle already plays on layer 0, so the
// first exclusive call moves it to layer 1 and fades out the walk there. In the second half the
// walk is on layer 0 and must keep its full weight.
TEST_F(AnimationControllerTest, PlayExclusiveFadesOutOthersOnItsLayerOnly)
{
    const char* idle = "Models/Jack_Idle.ani";
    ASSERT_TRUE(controller_->Play(idle, 0, true));
    ASSERT_TRUE(controller_->Play(JACK_WALK, 1, true));
    // Idle moves to layer 1 and takes it over from the walk.
    ASSERT_TRUE(controller_->PlayExclusive(idle, 1, true, 0.2f));
    EXPECT_EQ(controller_->GetLayer(idle), 1);
    // The target drops to zero as soon as the call returns; the walk itself goes only after the
    // 0.2 s of updates below.
    EXPECT_FLOAT_EQ(controller_->GetFadeTarget(JACK_WALK), 0.0f);
    Run(0.2f);
    EXPECT_FALSE(controller_->IsPlaying(JACK_WALK));
    EXPECT_FLOAT_EQ(controller_->GetWeight(idle), 1.0f);

    ASSERT_TRUE(controller_->Play(JACK_WALK, 0, true));
    ASSERT_TRUE(controller_->PlayExclusive(idle, 1, true, 0.2f));
    Run(0.3f);
    EXPECT_TRUE(controller_->IsPlaying(JACK_WALK)) << "layer 0 is not affected by an exclusive play on layer 1";
    EXPECT_FLOAT_EQ(controller_->GetWeight(JACK_WALK), 1.0f);
}

TEST_F(AnimationControllerTest, SpeedAndTimeControlPlayback)
{
    ASSERT_TRUE(controller_->Play(JACK_WALK, 0, false));
    ASSERT_TRUE(controller_->SetSpeed(JACK_WALK, 0.5f));
    // 0.4 s at half speed advances the animation by 0.2 s.
    Run(0.4f, 0.1f);
    EXPECT_NEAR(controller_->GetTime(JACK_WALK), 0.2f, 1e-4f);
    ASSERT_TRUE(controller_->SetTime(JACK_WALK, 0.9f));
    // 0.9 + 0.4 * 0.5 would be 1.1, so the time is held at the length of 1.0.
    Run(0.4f, 0.1f);
    EXPECT_FLOAT_EQ(controller_->GetTime(JACK_WALK), 1.0f) << "not looped: stops at the end";
    EXPECT_TRUE(controller_->IsAtEnd(JACK_WALK));

    // Backwards.
    ASSERT_TRUE(controller_->SetSpeed(JACK_WALK, -1.0f));
    // A negative speed leaves the end again: 1.0 - 0.3 = 0.7.
    Run(0.3f, 0.1f);
    EXPECT_NEAR(controller_->GetTime(JACK_WALK), 0.7f, 1e-4f);

    // Auto fade: a non-looped animation at its end fades out and is removed.
    ASSERT_TRUE(controller_->SetSpeed(JACK_WALK, 1.0f));
    ASSERT_TRUE(controller_->SetAutoFade(JACK_WALK, 0.1f));
    // From 0.7 the walk needs 0.3 s to reach its end and 0.1 s to fade, which leaves 0.1 s to
    // spare for the removal.
    Run(0.5f, 0.05f);
    EXPECT_FALSE(controller_->IsPlaying(JACK_WALK));

    EXPECT_FALSE(controller_->SetSpeed("Models/NotPlaying.ani", 2.0f));
}

TEST_F(AnimationControllerTest, SavedSceneResumesPlaybackAndFades)
{
    ASSERT_TRUE(controller_->Play(JACK_WALK, 0, true, 0.0f));
    controller_->SetSpeed(JACK_WALK, 0.5f);
    Run(0.6f, 0.1f); // time 0.3
    ASSERT_TRUE(controller_->Stop(JACK_WALK, 1.0f));
    // The fade and the playback use the same step: the weight falls by 0.5 / 1.0, while the time
    // moves by 0.5 * 0.5 = 0.25 from 0.3.
    scene_->Update(0.5f); // weight 0.5, time 0.55

    SharedPtr<Scene> loaded = SaveAndLoad(scene_);
    Node* jack = loaded->GetChild("Jack");
    ASSERT_NE(jack, nullptr);
    auto* controller = jack->GetComponent<AnimationController>();
    auto* model = jack->GetComponent<AnimatedModel>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(controller->GetTime(JACK_WALK), 0.55f, 1e-4f);
    EXPECT_NEAR(controller->GetWeight(JACK_WALK), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(controller->GetSpeed(JACK_WALK), 0.5f);
    EXPECT_FLOAT_EQ(controller->GetFadeTarget(JACK_WALK), 0.0f);
    // A quarter of the one-second fade takes 0.25 off the saved weight of 0.5. This holds only if
    // the fade time is kept along with the target.
    loaded->Update(0.25f);
    EXPECT_NEAR(controller->GetWeight(JACK_WALK), 0.25f, 1e-4f) << "the fade carries on after the load";
}

// With no AnimatedModel on its node, the controller poses plain child nodes whose names match the
// tracks. The expected pose is sampled straight from the walk's track at the same time.
TEST_F(AnimationFixture, ControllerWithoutAnimatedModelAnimatesChildNodesByName)
{
    Node* rig = scene_->CreateChild("Rig");
    // The pelvis is a grandchild of the rig, so the name search has to go below the direct
    // children.
    Node* pelvis = rig->CreateChild("Bip01")->CreateChild("Bip01_Pelvis");
    auto* controller = rig->CreateComponent<AnimationController>();
    ASSERT_TRUE(controller->Play(JACK_WALK, 0, true));
    const AnimationTrack* track = Walk()->GetTrack("Bip01_Pelvis");
    ASSERT_NE(track, nullptr);
    scene_->Update(0.5f);
    AnimationKeyFrame expected;
    unsigned hint = 0;
    track->Sample(0.5f, 1.0f, true, hint, expected);
    EXPECT_TRUE(Near(pelvis->GetPosition(), expected.position_));
    EXPECT_TRUE(Near(pelvis->GetRotation(), expected.rotation_));

    SharedPtr<Scene> loaded = SaveAndLoad(scene_);
    auto* loadedController = loaded->GetChild("Rig")->GetComponent<AnimationController>();
    ASSERT_NE(loadedController, nullptr);
    EXPECT_NEAR(loadedController->GetTime(JACK_WALK), 0.5f, 1e-5f);
    loaded->Update(0.25f);
    // The load creates new nodes, so the pelvis must be looked up again in the loaded scene; the
    // earlier pointer still refers to the first one. The track belongs to the shared walk and can
    // be used for both.
    Node* loadedPelvis = loaded->GetChild("Bip01_Pelvis", true);
    hint = 0;
    // The saved 0.5 s plus the 0.25 s update gives 0.75.
    track->Sample(0.75f, 1.0f, true, hint, expected);
    EXPECT_TRUE(Near(loadedPelvis->GetPosition(), expected.position_)) << "the loaded states drive the loaded nodes";
}

} // namespace Kelo::Test
