// Animation resources, track sampling and the time rules of animation states.

#include "AnimationTestUtils.h"

#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "resource/AnimationFormat.h"

#include <cmath>

namespace Kelo::Test
{

using AnimationResourceTest = AnimationFixture;

TEST_F(AnimationResourceTest, WalkLoadsThroughTheCacheWithTracksForEveryBone)
{
    Animation* walk = Walk();
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->GetLength(), 1.0f);
    const Skeleton& skeleton = JackSkeleton();
    // An empty skeleton would let the loop below pass without checking anything.
    ASSERT_GT(skeleton.GetNumBones(), 0u);
    for (const Bone& bone : skeleton.GetBones())
    {
        // Tracks are matched to bones by name, so a bone renamed on one side only would fail here.
        const AnimationTrack* track = walk->GetTrack(bone.name_);
        ASSERT_NE(track, nullptr) << bone.name_;
        EXPECT_EQ(track->keyFrames_.size(), 31u);
        // Tests one bit of the mask; a track may drive other channels as well.
        EXPECT_TRUE(track->channelMask_ & CHANNEL_ROTATION);
    }
    ASSERT_EQ(walk->GetTriggers().size(), 2u);
    EXPECT_EQ(walk->GetTriggers()[1].data_.GetString(), "RightFoot");
    // Shared by path.
    EXPECT_EQ(Walk(), walk);
}

// A failed load must return false, set an error text and leave no tracks, whether the data is
// empty, cut off or has a wrong first byte.
TEST_F(AnimationResourceTest, CorruptOrTruncatedDataIsRefusedAndLeavesItEmpty)
{
    File file(context_, DATA_DIR + JACK_WALK);
    std::vector<unsigned char> bytes = file.ReadAll();
    // The cases below need real content: the third one writes to byte 0, which an empty read would
    // not have.
    ASSERT_GT(bytes.size(), 100u);

    // In order: no bytes at all, the first half of the file, and a full copy that is altered on
    // the next line.
    std::vector<std::vector<unsigned char>> bad = {{}, {bytes.begin(), bytes.begin() + bytes.size() / 2}, bytes};
    bad[2][0] = 'X'; // wrong magic
    for (const auto& data : bad)
    {
        SharedPtr<Animation> animation(new Animation(context_));
        // Gives the animation content before loading, so the track count below shows that a failed
        // load also clears what was there.
        animation->CreateTrack("Stale");
        // For the empty case the pointer may be null with a size of 0, so the buffer and the
        // loader must cope with both.
        MemoryBuffer buffer(data.data(), static_cast<unsigned>(data.size()));
        EXPECT_FALSE(animation->Load(buffer));
        EXPECT_EQ(animation->GetNumTracks(), 0u);
        EXPECT_FALSE(animation->GetLoadError().empty());
    }
    EXPECT_EQ(cache_->GetResource<Animation>("Models/NoSuchWalk.ani"), nullptr);
}

// Writes an animation to memory, reads it into a fresh object and compares the two. Name, length,
// keys and triggers must all survive the round trip.
TEST_F(AnimationResourceTest, SaveWritesWhatLoadReads)
{
    Animation* source = MakeAnimation("Wave", 2.0f);
    AnimationTrack* track = source->CreateTrack("Arm");
    track->channelMask_ = CHANNEL_POSITION | CHANNEL_ROTATION;
    track->keyFrames_ = {{0.0f, Vector3(1, 2, 3), Quaternion(0, 30, 0), Vector3::ONE},
                         {2.0f, Vector3(4, 5, 6), Quaternion(0, 60, 0), Vector3::ONE}};
    // The later trigger is added first on purpose, so that finding "Early" at index 0 proves
    // sorting and not insertion order.
    source->AddTrigger(1.5f, Variant("Late"));
    source->AddTrigger(0.5f, Variant("Early"));

    VectorBuffer out;
    ASSERT_TRUE(source->Save(out));
    SharedPtr<Animation> copy(new Animation(context_));
    MemoryBuffer in(out.GetData(), out.GetSize());
    ASSERT_TRUE(copy->Load(in));
    EXPECT_EQ(copy->GetAnimationName(), "Wave");
    EXPECT_FLOAT_EQ(copy->GetLength(), 2.0f);
    const AnimationTrack* arm = copy->GetTrack("Arm");
    ASSERT_NE(arm, nullptr);
    ASSERT_EQ(arm->keyFrames_.size(), 2u);
    EXPECT_TRUE(Near(arm->keyFrames_[1].position_, Vector3(4, 5, 6)));
    ASSERT_EQ(copy->GetTriggers().size(), 2u);
    // Kept in time order whatever the order they were added in.
    EXPECT_EQ(copy->GetTriggers()[0].data_.GetString(), "Early");
}

// Samples a bare track, which needs no context or scene. Between keys the values are interpolated:
// at 1.25 s, y is a quarter of the way from 0 to 10, so 2.5.
TEST(AnimationTrackTest, SamplesInterpolateBetweenKeysAndAcrossTheLoop)
{
    AnimationTrack track;
    track.channelMask_ = CHANNEL_POSITION | CHANNEL_ROTATION;
    track.keyFrames_ = {{0.0f, Vector3(0, 0, 0), Quaternion(0, 0, 0), Vector3::ONE},
                        {1.0f, Vector3(10, 0, 0), Quaternion(0, 90, 0), Vector3::ONE},
                        {2.0f, Vector3(10, 10, 0), Quaternion(0, 90, 0), Vector3::ONE}};
    // Longer than the last key at 2.0, which leaves a one-second gap. A looped sample blends there
    // from the last key to the first, so 2.5 s gives the middle of (10, 10, 0) and (0, 0, 0).
    // Without looping the last key is held.
    const float length = 3.0f;
    struct Case
    {
        float time;
        bool looped;
        Vector3 position;
        float yaw;
    };
    const Case cases[] = {
        {0.0f, true, {0, 0, 0}, 0.0f},        {0.5f, true, {5, 0, 0}, 45.0f},    {1.0f, true, {10, 0, 0}, 90.0f},
        {1.25f, false, {10, 2.5f, 0}, 90.0f}, {2.5f, false, {10, 10, 0}, 90.0f}, // held at the last key
        {2.5f, true, {5, 5, 0}, 45.0f},                                          // half way back to the first
        {0.25f, false, {2.5f, 0, 0}, 22.5f},                                     // after a jump back in time
    };
    // One hint is shared by all the cases, so their order matters: the last one goes from 2.5 s
    // back to 0.25 s with whatever the earlier samples left in it.
    unsigned hint = 0;
    for (const Case& c : cases)
    {
        AnimationKeyFrame key;
        track.Sample(c.time, length, c.looped, hint, key);
        EXPECT_TRUE(Near(key.position_, c.position)) << "t=" << c.time << " looped=" << c.looped;
        EXPECT_TRUE(Near(key.rotation_, Quaternion(0, c.yaw, 0))) << "t=" << c.time;
    }
}

// Sets up a two-second animation that moves Hand along x by one unit per second, so the hand's x
// equals the state's time at full weight. The states are built directly on a node, with no model
// or controller.
class AnimationStateTimeTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        animation_ = MakeAnimation("Clock", 2.0f);
        AnimationTrack* track = animation_->CreateTrack("Hand");
        track->channelMask_ = CHANNEL_POSITION;
        track->keyFrames_ = {{0.0f, Vector3::ZERO, Quaternion::IDENTITY, Vector3::ONE},
                             {2.0f, Vector3(2, 0, 0), Quaternion::IDENTITY, Vector3::ONE}};
        root_ = scene_->CreateChild("Clock");
        hand_ = root_->CreateChild("Hand");
    }

    Animation* animation_{};
    Node* root_{};
    Node* hand_{};
};

TEST_F(AnimationStateTimeTest, AddTimeWrapsWhenLoopedAndStopsAtTheEndsOtherwise)
{
    struct Case
    {
        bool looped;
        float start;
        float delta;
        float expected;
    };
    // Looped times wrap into the 2 s length in both directions: 0.5 - 0.7 = -0.2 becomes 1.8, and
    // 4.5 passes two full loops to 0.5. Landing exactly on the end, 1.0 + 1.0, gives 0 and not 2.
    // Without looping the time is held between 0 and 2.
    const Case cases[] = {
        {true, 1.5f, 0.7f, 0.2f},  {true, 0.5f, -0.7f, 1.8f},  {true, 0.0f, 4.5f, 0.5f},  {true, 1.0f, 1.0f, 0.0f},
        {false, 1.5f, 0.7f, 2.0f}, {false, 0.5f, -0.7f, 0.0f}, {false, 1.0f, 0.5f, 1.5f}, {true, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // A new state for each case, so no time or loop setting carries over.
        AnimationState state(root_, animation_);
        state.SetLooped(c.looped);
        state.SetTime(c.start);
        state.AddTime(c.delta);
        EXPECT_NEAR(state.GetTime(), c.expected, 1e-5f) << "looped=" << c.looped << " " << c.start << "+" << c.delta;
    }

    AnimationState state(root_, animation_);
    state.SetTime(5.0f);
    EXPECT_FLOAT_EQ(state.GetTime(), 2.0f);
    // Neither value may end up in the stored time: NaN leaves the 2.0 from before, and an infinite
    // step does not move it past the length.
    state.SetTime(NAN);
    state.AddTime(INFINITY);
    EXPECT_FLOAT_EQ(state.GetTime(), 2.0f);
    // Weights above 1 are cut to 1.
    state.SetWeight(3.0f);
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
}

// A new state starts with weight 0, and Apply then leaves the nodes untouched. At weight 1 it
// replaces the position completely: the hand's y of 7 is gone, and x is 1 at time 1.0.
TEST_F(AnimationStateTimeTest, NodeModeDrivesChildNodesByNameOnlyWhenEnabled)
{
    AnimationState state(root_, animation_);
    state.SetTime(1.0f);
    hand_->SetPosition(Vector3(0, 7, 0));
    state.Apply(); // weight 0: nothing
    EXPECT_TRUE(Near(hand_->GetPosition(), Vector3(0, 7, 0)));
    state.SetWeight(1.0f);
    state.Apply();
    EXPECT_TRUE(Near(hand_->GetPosition(), Vector3(1, 0, 0)));
    ASSERT_EQ(state.GetTracks().size(), 1u);
}

// Triggers come from AddTime alone: the weight is never raised here and Apply is never called.
TEST_F(AnimationStateTimeTest, TriggersFireOncePerPassIncludingAcrossTheLoop)
{
    animation_->AddTrigger(0.0f, Variant("Start"));
    animation_->AddTrigger(1.0f, Variant("Middle"));
    std::vector<std::string> fired;
    // The handler appends to a local vector by reference, so events may only arrive while this
    // test body runs.
    root_->SubscribeToEvent(root_, E_ANIMATIONTRIGGER,
                            [&](StringHash, VariantMap& data)
                            { fired.push_back(data[AnimationTrigger::P_DATA].GetString()); });
    SharedPtr<AnimationState> state(new AnimationState(root_, animation_));
    state->SetLooped(true);
    // Starts exactly on the trigger at 0 without firing it: a step does not count the time it
    // starts from.
    state->AddTime(0.9f);
    EXPECT_TRUE(fired.empty());
    state->AddTime(0.2f); // passes 1.0
    state->AddTime(0.8f); // 1.9
    state->AddTime(0.2f); // wraps past 0 to 0.1
    EXPECT_EQ(fired, (std::vector<std::string>{"Middle", "Start"}));
    fired.clear();
    // From 0.1 back to 1.9 the step crosses only the trigger at 0. It fires once, although the
    // loop's start and end meet there.
    state->AddTime(-0.2f); // back over 0 towards 1.9
    EXPECT_EQ(fired, (std::vector<std::string>{"Start"}));
}

} // namespace Kelo::Test
