/*
 * Checks key-framed animations on two levels. The first tests call Sample on a ValueAnimation
 * directly and compare interpolation and wrapping with values worked out by hand. The later ones
 * attach animations to nodes and components and move them on through Scene::Update, so that time
 * scale, speed and scene membership come into play. The Make functions build a new animation on
 * each call, all on the same four-second timing, which lets one update be checked against colour
 * and position alike.
 */
#include "SceneTestUtils.h"

#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "scene/ObjectAnimation.h"
#include "scene/ValueAnimation.h"

namespace Kelo::Test
{

class ValueAnimationTest : public SceneFixture
{
protected:
    /// The light-animation sample's three animations: colour, text and position on a 4 s loop.
    SharedPtr<ValueAnimation> MakeColorAnimation()
    {
        SharedPtr<ValueAnimation> anim(new ValueAnimation(context_));
        anim->SetKeyFrame(0.0f, Color::WHITE);
        anim->SetKeyFrame(1.0f, Color::RED);
        anim->SetKeyFrame(2.0f, Color::YELLOW);
        anim->SetKeyFrame(3.0f, Color::GREEN);
        // The last frame repeats the first, so a loop has no jump at 4 s. The text and position
        // animations close in the same way.
        anim->SetKeyFrame(4.0f, Color::WHITE);
        return anim;
    }
    SharedPtr<ValueAnimation> MakeTextAnimation()
    {
        SharedPtr<ValueAnimation> anim(new ValueAnimation(context_));
        const char* names[] = {"WHITE", "RED", "YELLOW", "GREEN", "WHITE"};
        // One name per second, matching the colour that is reached at that moment.
        for (int i = 0; i < 5; ++i)
            anim->SetKeyFrame(static_cast<float>(i), std::string(names[i]));
        return anim;
    }
    SharedPtr<ValueAnimation> MakePositionAnimation()
    {
        SharedPtr<ValueAnimation> anim(new ValueAnimation(context_));
        anim->SetInterpolationMethod(IM_SPLINE);
        anim->SetSplineTension(0.7f);
        // A square with sides of 60 at a constant height of 5, one corner per second.
        anim->SetKeyFrame(0.0f, Vector3(-30.0f, 5.0f, -30.0f));
        anim->SetKeyFrame(1.0f, Vector3(30.0f, 5.0f, -30.0f));
        anim->SetKeyFrame(2.0f, Vector3(30.0f, 5.0f, 30.0f));
        anim->SetKeyFrame(3.0f, Vector3(-30.0f, 5.0f, 30.0f));
        anim->SetKeyFrame(4.0f, Vector3(-30.0f, 5.0f, -30.0f));
        return anim;
    }
};

TEST_F(ValueAnimationTest, LightColourAndTextAtHalfAndOneSecond)
{
    SharedPtr<ValueAnimation> color = MakeColorAnimation();
    SharedPtr<ValueAnimation> text = MakeTextAnimation();

    // Halfway from white (1, 1, 1) to red (1, 0, 0), which gives (1, 0.5, 0.5).
    EXPECT_TRUE(color->Sample(0.5f, WM_LOOP).GetColor().Equals(Color(1.0f, 0.5f, 0.5f, 1.0f)));
    EXPECT_EQ(text->Sample(0.5f, WM_LOOP).GetString(), "WHITE");
    EXPECT_TRUE(color->Sample(1.0f, WM_LOOP).GetColor().Equals(Color::RED));
    EXPECT_EQ(text->Sample(1.0f, WM_LOOP).GetString(), "RED");
    // Text cannot be blended whatever method was asked for.
    EXPECT_EQ(text->GetEffectiveInterpolationMethod(), IM_NONE);
    // Without blending a key frame holds until the next one is reached, so just before 3 s the
    // text is still the one set at 2 s.
    EXPECT_EQ(text->Sample(2.99f, WM_LOOP).GetString(), "YELLOW");
    // The loop starts again: 4.5 s is 0.5 s into the next cycle.
    EXPECT_TRUE(color->Sample(4.5f, WM_LOOP).GetColor().Equals(Color(1.0f, 0.5f, 0.5f, 1.0f)));
}

TEST_F(ValueAnimationTest, SplinePassesTheCornersAndRoundsBetweenThem)
{
    SharedPtr<ValueAnimation> pos = MakePositionAnimation();
    const Vector3 corners[] = {{-30, 5, -30}, {30, 5, -30}, {30, 5, 30}, {-30, 5, 30}, {-30, 5, -30}};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(pos->Sample(static_cast<float>(i), WM_LOOP).GetVector3().Equals(corners[i])) << i;

    // Halfway along the first edge the path bows out of the straight line (corners are rounded).
    Vector3 mid = pos->Sample(0.5f, WM_LOOP).GetVector3();
    // The edge runs from x = -30 to 30, so by symmetry the middle is at 0. Height stays 5 as all
    // frames share it, and only z leaves the straight line at -30.
    EXPECT_NEAR(mid.x_, 0.0f, 1e-4f);
    EXPECT_NEAR(mid.y_, 5.0f, 1e-4f);
    EXPECT_LT(mid.z_, -31.0f);

    // The closed loop is smooth across the seam: equal steps on both sides of 0 s / 4 s.
    Vector3 before = pos->Sample(3.99f, WM_LOOP).GetVector3();
    Vector3 after = pos->Sample(4.01f, WM_LOOP).GetVector3();
    Vector3 at = pos->Sample(4.0f, WM_LOOP).GetVector3();
    // The two steps of 0.01 s must nearly agree. On straight edges they would be (0, 0, -0.6)
    // before the seam and (0.6, 0, 0) after it, far outside the tolerance of 0.05.
    EXPECT_TRUE((at - before).Equals(after - at, 0.05f));
}

TEST_F(ValueAnimationTest, MaterialSpecularAtOneAndAHalfSeconds)
{
    SharedPtr<ValueAnimation> spec(new ValueAnimation(context_));
    spec->SetKeyFrame(0.0f, Vector4(0.1f, 0.1f, 0.1f, 16.0f));
    spec->SetKeyFrame(1.0f, Vector4(1.0f, 0.0f, 0.0f, 2.0f));
    spec->SetKeyFrame(2.0f, Vector4(1.0f, 1.0f, 0.0f, 2.0f));
    spec->SetKeyFrame(3.0f, Vector4(0.1f, 0.1f, 0.1f, 16.0f));

    // Halfway between the second and third frames only y differs, going from 0 to 1, so it gives
    // 0.5. The fourth part is blended like the others and stays at 2.
    EXPECT_TRUE(spec->Sample(1.5f, WM_LOOP).GetVector4().Equals(Vector4(1.0f, 0.5f, 0.0f, 2.0f)));
    EXPECT_TRUE(spec->Sample(1.0f, WM_LOOP).GetVector4().Equals(Vector4(1.0f, 0.0f, 0.0f, 2.0f)));
    // Clamping reads the last frame itself, whatever looping would make of a time right at the
    // end.
    EXPECT_TRUE(spec->Sample(3.0f, WM_CLAMP).GetVector4().Equals(Vector4(0.1f, 0.1f, 0.1f, 16.0f)));
    // 4.5 s loops to 1.5 s.
    EXPECT_TRUE(spec->Sample(4.5f, WM_LOOP).GetVector4().Equals(Vector4(1.0f, 0.5f, 0.0f, 2.0f)));
}

TEST_F(ValueAnimationTest, WrapModes)
{
    SharedPtr<ValueAnimation> anim(new ValueAnimation(context_));
    anim->SetKeyFrame(0.0f, 0.0f);
    anim->SetKeyFrame(2.0f, 10.0f);
    struct Case
    {
        float time;
        WrapMode mode;
        float expected;
    } cases[] = {
        {1.0f, WM_LOOP, 5.0f},  {3.0f, WM_LOOP, 5.0f},    {-1.0f, WM_LOOP, 5.0f}, {3.0f, WM_CLAMP, 10.0f},
        {3.0f, WM_ONCE, 10.0f}, {-1.0f, WM_CLAMP, 0.0f}, {0.5f, WM_ONCE, 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(anim->Sample(c.time, c.mode).GetFloat(), c.expected, 1e-5f) << c.time << " mode " << c.mode;
}

TEST_F(ValueAnimationTest, RejectsMismatchedKeyFramesAndKeepsThemSorted)
{
    SharedPtr<ValueAnimation> anim(new ValueAnimation(context_));
    // The first frame fixes the value type at Vector3, which is why the colour below is refused.
    // It is added at 2 s, before the one at 0 s, to make the sorting matter.
    EXPECT_TRUE(anim->SetKeyFrame(2.0f, Vector3::ONE));
    EXPECT_TRUE(anim->SetKeyFrame(0.0f, Vector3::ZERO));
    EXPECT_FALSE(anim->SetKeyFrame(1.0f, Color::RED));
    EXPECT_FALSE(anim->SetKeyFrame(-1.0f, Vector3::ONE));
    // Refused frames, by type or by negative time, leave the list as it was.
    ASSERT_EQ(anim->GetKeyFrames().size(), 2u);
    EXPECT_EQ(anim->GetBeginTime(), 0.0f);
    EXPECT_EQ(anim->GetEndTime(), 2.0f);
    EXPECT_TRUE(anim->Sample(1.0f, WM_CLAMP).GetVector3().Equals(Vector3(0.5f, 0.5f, 0.5f)));
}

TEST_F(ValueAnimationTest, XMLRoundTripKeepsMethodTensionAndFrames)
{
    SharedPtr<ValueAnimation> pos = MakePositionAnimation();
    VectorBuffer buffer;
    ASSERT_TRUE(pos->Save(buffer));
    SharedPtr<ValueAnimation> copy(new ValueAnimation(context_));
    MemoryBuffer source(buffer.GetBuffer());
    ASSERT_TRUE(copy->Load(source));
    EXPECT_EQ(copy->GetInterpolationMethod(), IM_SPLINE);
    EXPECT_FLOAT_EQ(copy->GetSplineTension(), 0.7f);
    EXPECT_EQ(copy->GetValueType(), VAR_VECTOR3);
    // 0.25 is exact in binary, so t does not drift. The samples are compared without a tolerance,
    // which holds only if tension and frames come back from the text unchanged.
    for (float t = 0.0f; t < 4.0f; t += 0.25f)
        EXPECT_EQ(copy->Sample(t, WM_LOOP), pos->Sample(t, WM_LOOP)) << t;

    // Two numbers where a Vector3 needs three, so the whole load is refused.
    const char* bad = "<valueanimation valuetype=\"Vector3\"><keyframe time=\"0\" value=\"1 2\"/></valueanimation>";
    MemoryBuffer badSource(bad, static_cast<unsigned>(strlen(bad)));
    EXPECT_FALSE(copy->Load(badSource));
}

TEST_F(ValueAnimationTest, AnimatesNodePositionAndComponentColourThroughTheScene)
{
    Node* lightNode = scene_->CreateChild("DirectionalLight");
    TestLight* light = lightNode->CreateComponent<TestLight>();
    ASSERT_TRUE(light->SetAttributeAnimation("Color", MakeColorAnimation()));
    ASSERT_TRUE(lightNode->SetAttributeAnimation("Position", MakePositionAnimation()));

    // Updates add up: 0.5 s here, then 1 s, then 2 s, each checked against the frames of the Make
    // functions.
    scene_->Update(0.5f);
    EXPECT_TRUE(light->GetColor().Equals(Color(1.0f, 0.5f, 0.5f, 1.0f)));
    scene_->Update(0.5f);
    EXPECT_TRUE(light->GetColor().Equals(Color::RED));
    EXPECT_TRUE(lightNode->GetPosition().Equals(Vector3(30.0f, 5.0f, -30.0f), 1e-3f));
    scene_->Update(1.0f);
    EXPECT_TRUE(lightNode->GetPosition().Equals(Vector3(30.0f, 5.0f, 30.0f), 1e-3f));

    // The scene's time scale drives its animations.
    scene_->SetTimeScale(0.5f);
    // One second at half scale adds 0.5 s and makes 2.5 s, halfway from yellow (1, 1, 0) to green
    // (0, 1, 0).
    scene_->Update(1.0f);
    EXPECT_TRUE(light->GetColor().Equals(Color(0.5f, 1.0f, 0.0f, 1.0f)));
}

TEST_F(ValueAnimationTest, AnimationsFollowTheirObjectsScene)
{
    SharedPtr<Node> loose(new Node(context_));
    loose->SetAttributeAnimation("Position", MakePositionAnimation());
    // Outside a scene nothing advances it.
    scene_->Update(1.0f);
    EXPECT_EQ(loose->GetPosition(), Vector3::ZERO);
    scene_->AddChild(loose);
    scene_->Update(1.0f);
    // The first corner after the start: the second that passed before the node joined the scene
    // was not counted.
    EXPECT_TRUE(loose->GetPosition().Equals(Vector3(30.0f, 5.0f, -30.0f), 1e-3f));
    loose->Remove();
    scene_->Update(1.0f);
    // The SharedPtr keeps the removed node alive. Had it gone on playing, it would now be at the 2
    // s corner, with z = 30.
    EXPECT_TRUE(loose->GetPosition().Equals(Vector3(30.0f, 5.0f, -30.0f), 1e-3f));
}

TEST_F(ValueAnimationTest, OnceModePlaysToTheEndThenStops)
{
    Node* node = scene_->CreateChild("Mover");
    SharedPtr<ValueAnimation> anim(new ValueAnimation(context_));
    anim->SetKeyFrame(0.0f, Vector3::ZERO);
    anim->SetKeyFrame(1.0f, Vector3(10.0f, 0.0f, 0.0f));
    node->SetAttributeAnimation("Position", anim, WM_ONCE, 2.0f);
    scene_->Update(0.25f);
    // Speed 2 turns 0.25 s into 0.5 s of animation, half of the way to 10.
    EXPECT_TRUE(node->GetPosition().Equals(Vector3(5.0f, 0.0f, 0.0f)));
    scene_->Update(1.0f);
    // The time is now 2.5 s, well past the end at 1 s. The end value is still applied before the
    // animation is dropped, so a long frame does not leave the node short of its goal.
    EXPECT_TRUE(node->GetPosition().Equals(Vector3(10.0f, 0.0f, 0.0f)));
    EXPECT_EQ(node->GetAttributeAnimation("Position"), nullptr);
    node->SetPosition(Vector3::ONE);
    scene_->Update(1.0f);
    // With the animation gone, nothing overwrites a position set by hand.
    EXPECT_EQ(node->GetPosition(), Vector3::ONE);
}

TEST_F(ValueAnimationTest, RefusesUnknownAttributesAndWrongTypes)
{
    Node* node = scene_->CreateChild();
    EXPECT_FALSE(node->SetAttributeAnimation("Nonexistent", MakePositionAnimation()));
    // Position takes a Vector3, and these frames are colours.
    EXPECT_FALSE(node->SetAttributeAnimation("Position", MakeColorAnimation()));
    EXPECT_FALSE(node->HasAttributeAnimations());
}

TEST_F(ValueAnimationTest, ObjectAnimationAppliesAllItsAttributes)
{
    Node* node = scene_->CreateChild();
    TestLight* light = node->CreateComponent<TestLight>();
    SharedPtr<ObjectAnimation> objectAnim(new ObjectAnimation(context_));
    objectAnim->AddAttributeAnimation("Color", MakeColorAnimation());
    // Attaches each contained animation under its attribute name, as if set one by one. Passing
    // null below takes them off again.
    light->SetObjectAnimation(objectAnim);
    EXPECT_NE(light->GetAttributeAnimation("Color"), nullptr);
    scene_->Update(1.0f);
    EXPECT_TRUE(light->GetColor().Equals(Color::RED));
    light->SetObjectAnimation(nullptr);
    EXPECT_FALSE(light->HasAttributeAnimations());
}

} // namespace Kelo::Test
