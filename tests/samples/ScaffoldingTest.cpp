// Scaffolding: instruction text, viewport, the three camera controllers and the debug toggle.
#include "SampleProbe.h"
#include "harness/TestHarness.h"

#include "render/Renderer.h"
#include "render/Viewport.h"
#include "ui/Console.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelo;

namespace
{

// Configure runs before the harness starts the probe, because Start reads the fields it sets.
// Gives null when starting fails. The local reference ends on return, so the raw pointer relies on
// the one handed to the harness and must not outlive it.
template <class Configure> SampleProbe* StartProbe(TestHarness& h, Configure configure)
{
    SharedPtr<SampleProbe> probe(new SampleProbe(h.GetContext()));
    configure(*probe);
    return h.Start(SharedPtr<Application>(probe)) ? probe.Get() : nullptr;
}

Text* InstructionText(TestHarness& h)
{
    // Null when no child has that name or when it is not a Text, so callers assert before using
    // it.
    return h.GetContext()->GetSubsystem<UI>()->GetRoot()->GetChildDynamicCast<Text>("InstructionText");
}

// Compares each component by itself, within 1e-4, to allow for rounding in rotated or summed
// movement.
void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x_, expected.x_, 1e-4f);
    EXPECT_NEAR(actual.y_, expected.y_, 1e-4f);
    EXPECT_NEAR(actual.z_, expected.z_, 1e-4f);
}

} // namespace

TEST(InstructionText, CentredBelowTheMiddleInAnonymousPro15)
{
    struct Case
    {
        const char* sample;
        const char* text;
    };
    const Case cases[] = {{"StaticScene", "Use WASD keys and mouse to move"},
                          {"AnimatingScene", "Use WASD keys and mouse to move"},
                          {"SkeletalAnimation", "Use WASD keys and mouse to move\nSpace to toggle debug geometry"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sample);
        // The window size is spelled out because the text's offset depends on it: 720 / 4 = 180
        // below the centre.
        TestHarness h(1.0f / 60.0f, GraphicsMode::Headless, 1280, 720);
        ASSERT_TRUE(h.Start(c.sample));
        Text* text = InstructionText(h);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetText(), c.text);
        ASSERT_TRUE(text->GetFont());
        EXPECT_EQ(text->GetFont()->GetName(), "Fonts/Anonymous Pro.ttf");
        EXPECT_FLOAT_EQ(text->GetFontSize(), 15.0f);
        EXPECT_EQ(text->GetHorizontalAlignment(), HA_CENTER);
        EXPECT_EQ(text->GetVerticalAlignment(), VA_CENTER);
        EXPECT_EQ(text->GetTextAlignment(), HA_CENTER);
        EXPECT_EQ(text->GetPosition(), IntVector2(0, 180));
    }
}

TEST(Viewport, SlotZeroShowsTheSceneThroughTheCameraNode)
{
    for (const char* sample : {"StaticScene", "AnimatingScene", "SkeletalAnimation"})
    {
        SCOPED_TRACE(sample);
        TestHarness h;
        ASSERT_TRUE(h.Start(sample));
        auto* app = static_cast<Sample*>(h.GetApplication());
        Viewport* viewport = h.GetContext()->GetSubsystem<Renderer>()->GetViewport(0);
        ASSERT_TRUE(viewport);
        EXPECT_EQ(viewport->GetScene(), app->scene_.Get());
        ASSERT_TRUE(app->cameraNode);
        EXPECT_EQ(viewport->GetCamera(), app->cameraNode->GetComponent<Camera>());
        // The whole window.
        EXPECT_EQ(viewport->GetRect(), IntRect::ZERO);
    }
}

TEST(FreeLook, MouseTurnsTheCameraAndPitchStopsAtTheLimits)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.controller = SampleProbe::FREE_LOOK; });
    ASSERT_TRUE(probe);
    h.Script("1 mousemove 100 -50\n");
    h.Step(2);
    // 100 pixels at 0.1 degrees each give a yaw of 10; -50 give a pitch of -5, which is up.
    EXPECT_FLOAT_EQ(probe->yaw, 10.0f);
    EXPECT_FLOAT_EQ(probe->pitch, -5.0f);
    EXPECT_TRUE(probe->cameraNode->GetRotation().Equals(Quaternion(-5.0f, 10.0f, 0.0f)));

    // The first move asks for -5 + 500 = 495 degrees of pitch and is held at 90; the second asks
    // for 90 - 9000 and is held at -90. The last adds 3600 to the yaw of 10. Each pair of steps
    // below ends just after one of these moves would have acted.
    h.Script("2 mousemove 0 5000\n4 mousemove 0 -90000\n6 mousemove 36000 0\n");
    h.Step(2);
    EXPECT_FLOAT_EQ(probe->pitch, 90.0f);
    h.Step(2);
    EXPECT_FLOAT_EQ(probe->pitch, -90.0f);
    h.Step(2);
    // Yaw is never wrapped.
    EXPECT_FLOAT_EQ(probe->yaw, 3610.0f);
}

TEST(FreeLook, KeysMoveAlongTheViewAtMoveSpeed)
{
    struct Case
    {
        const char* keys;
        Vector3 direction; // in the camera's frame, per unit of MOVE_SPEED * dt
    };
    const float d = 1.0f;
    const Case cases[] = {
        {"W", Vector3(0, 0, d)}, {"S", Vector3(0, 0, -d)}, {"A", Vector3(-d, 0, 0)},
        {"D", Vector3(d, 0, 0)}, {"WS", Vector3::ZERO},    {"WD", Vector3(d, 0, d)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        // A long step of 0.05 s makes one frame at 20 units per second exactly 1 unit of movement.
        TestHarness h(0.05f);
        SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.controller = SampleProbe::FREE_LOOK; });
        ASSERT_TRUE(probe);
        // Turned 90 degrees right first, so that the local frame matters.
        std::string script = "1 mousemove 900 0\n";
        // Each letter of the case becomes a key pressed in frame 3 and released in frame 4, so WD
        // and WS hold both keys in the same frame.
        for (const char* k = c.keys; *k; ++k)
            script += std::string("3 keydown ") + *k + "\n4 keyup " + *k + "\n";
        h.Script(script);
        // Frames 0 to 2 finish the turn before the start position is taken. The single step after
        // it is frame 3, the one with the keys down.
        h.Step(3);
        const Vector3 start = probe->cameraNode->GetPosition();
        h.Step(1);
        const Vector3 moved = probe->cameraNode->GetPosition() - start;
        // The expected move is turned with the camera: after 90 degrees to the right, W leads
        // along +X instead of +Z.
        ExpectNear(moved, Quaternion(0.0f, 90.0f, 0.0f) * (c.direction * 20.0f * 0.05f));
        if (std::string(c.keys) == "WD")
        {
            // Two keys add up without being normalised, so a diagonal covers about 1.414 units
            // where a single key covers 1.
            EXPECT_NEAR(moved.Length(), std::sqrt(2.0f) * 1.0f, 1e-4f);
        }
    }
}

TEST(FreeLook, NothingMovesWhileTheConsoleLineHasTheFocus)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.controller = SampleProbe::FREE_LOOK; });
    ASSERT_TRUE(probe);
    // The console opens in frame 0, before any other input. W and A are then held from frame 2 to
    // 6, so a leak would show as movement over several frames.
    h.Script("0 key F1\n2 mousemove 100 100\n2 keydown W\n2 keydown A\n3 key SPACE\n6 keyup W\n6 keyup A\n");
    h.Step(8);
    // Without an open console the zeros below would prove nothing about focus.
    ASSERT_TRUE(h.GetContext()->GetSubsystem<Console>()->IsVisible());
    EXPECT_FALSE(probe->controllerActive);
    EXPECT_EQ(probe->yaw, 0.0f);
    EXPECT_EQ(probe->pitch, 0.0f);
    EXPECT_EQ(probe->cameraNode->GetPosition(), Vector3::ZERO);
    EXPECT_FALSE(probe->drawDebug);
}

TEST(DebugToggle, SpaceHeldDownFlipsOnce)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.controller = SampleProbe::FREE_LOOK; });
    ASSERT_TRUE(probe);
    h.Script("1 keydown SPACE\n40 keyup SPACE\n42 key SPACE\n");
    // The 41 steps end with frame 40, the one with the release. The press in frame 42 is therefore
    // a new one and flips the flag back to off.
    h.Step(41);
    EXPECT_TRUE(probe->drawDebug);
    h.Step(3);
    EXPECT_FALSE(probe->drawDebug);
}

TEST(RightButtonLook, CursorShowsWhileReleasedAndOnlyTheHeldButtonTurns)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h,
                                    [](SampleProbe& p)
                                    {
                                        p.controller = SampleProbe::RIGHT_BUTTON_LOOK;
                                        p.withCursor = true;
                                    });
    ASSERT_TRUE(probe);
    Cursor* cursor = h.GetContext()->GetSubsystem<UI>()->GetCursor();
    ASSERT_TRUE(cursor);

    // Released: the mouse moves only the cursor; W still moves the camera.
    h.Script("1 mousemove 50 20\n1 keydown W\n2 keyup W\n");
    h.Step(3);
    EXPECT_TRUE(cursor->IsVisible());
    EXPECT_EQ(probe->yaw, 0.0f);
    EXPECT_EQ(probe->pitch, 0.0f);
    // W is down for frame 1 alone: 20 units per second for 1/60 s is about 0.333.
    EXPECT_NEAR(probe->cameraNode->GetPosition().z_, 20.0f / 60.0f, 1e-4f);

    // Held: the cursor hides and the camera turns.
    h.Script("3 mousedown RIGHT\n4 mousemove 100 30\n6 mouseup RIGHT\n");
    // Frames 3 to 5: pressed, turned and still held. The release in frame 6 belongs to the next
    // two steps, after which the cursor must be back.
    h.Step(3);
    EXPECT_FALSE(cursor->IsVisible());
    EXPECT_FLOAT_EQ(probe->yaw, 10.0f);
    EXPECT_FLOAT_EQ(probe->pitch, 3.0f);
    h.Step(2);
    EXPECT_TRUE(cursor->IsVisible());
}

TEST(RightButtonLook, CursorFollowsTheButtonEvenWithTheFocusElsewhere)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h,
                                    [](SampleProbe& p)
                                    {
                                        p.controller = SampleProbe::RIGHT_BUTTON_LOOK;
                                        p.withCursor = true;
                                    });
    ASSERT_TRUE(probe);
    UI* ui = h.GetContext()->GetSubsystem<UI>();
    Cursor* cursor = ui->GetCursor();
    h.Script("0 key F1\n2 mousedown RIGHT\n3 mousemove 100 0\n3 keydown W\n");
    // Stops after frame 2, with the button down but the mouse move and W still to come in frame 3.
    // That leaves a gap in which the focus can be put back.
    h.Step(3);
    // The right click itself may move the focus; put it back on the console's line.
    auto* console = h.GetContext()->GetSubsystem<Console>();
    ui->SetFocusElement(console->GetLineEdit());
    h.Step(2);
    // Hiding the cursor depends on the button alone, while turning and moving also need the focus.
    // So the cursor is gone although the controller reports itself inactive.
    EXPECT_FALSE(cursor->IsVisible());
    EXPECT_FALSE(probe->controllerActive);
    EXPECT_EQ(probe->yaw, 0.0f);
    EXPECT_EQ(probe->cameraNode->GetPosition(), Vector3::ZERO);
}

TEST(PanZoom2D, KeysPanAlongScreenAxesAndZoomPerFrame)
{
    TestHarness h(0.1f);
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.controller = SampleProbe::PAN_ZOOM_2D; });
    ASSERT_TRUE(probe);
    auto* camera = probe->cameraNode->GetComponent<Camera>();
    ASSERT_TRUE(camera);

    h.Script("1 keydown W\n1 keydown D\n2 keyup W\n2 keyup D\n");
    h.Step(3);
    // One frame of 0.1 s moves 0.4 on each axis, which is 4 units per second. As in free look, the
    // diagonal is not shortened.
    ExpectNear(probe->cameraNode->GetPosition(), Vector3(0.4f, 0.4f, 0.0f));
    // Never rotated, mouse or not.
    h.Script("3 mousemove 300 300\n");
    h.Step(1);
    EXPECT_EQ(probe->cameraNode->GetRotation(), Quaternion::IDENTITY);

    const float zoom = camera->GetZoom();
    h.Script("4 keydown PAGEUP\n104 keyup PAGEUP\n");
    // Runs frames 4 to 104. The key is down in 4 to 103, exactly 100 frames, and each multiplies
    // the zoom by 1.01, about 2.7 times in all.
    h.Step(101);
    EXPECT_NEAR(camera->GetZoom(), zoom * std::pow(1.01f, 100.0f), zoom * 1e-4f);

    // Both keys: both factors apply.
    const float before = camera->GetZoom();
    h.Script("105 keydown PAGEUP\n105 keydown PAGEDOWN\n106 keyup PAGEUP\n106 keyup PAGEDOWN\n");
    h.Step(2);
    // 1.01 * 0.99 is 0.9999, not 1. The tolerance is ten times finer than that gap, so keys that
    // merely cancelled out would fail here.
    EXPECT_NEAR(camera->GetZoom(), before * 1.01f * 0.99f, before * 1e-5f);
}

TEST(PanZoom2D, ZoomStepsDoNotDependOnTheFrameRate)
{
    float zooms[2];
    // The same 50 frames last about 1.67 s at the first step and 0.21 s at the second. A zoom
    // scaled by time would give clearly different results; a factor per frame gives 0.99 to the
    // power of 50, about 0.605, both times.
    const float steps[2] = {1.0f / 30.0f, 1.0f / 240.0f};
    for (int i = 0; i < 2; ++i)
    {
        TestHarness h(steps[i]);
        SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.controller = SampleProbe::PAN_ZOOM_2D; });
        ASSERT_TRUE(probe);
        h.Script("1 keydown PAGEDOWN\n51 keyup PAGEDOWN\n");
        // Frames 0 to 51, so the release in frame 51 is included and the key counts for frames 1
        // to 50.
        h.Step(52);
        zooms[i] = probe->cameraNode->GetComponent<Camera>()->GetZoom();
    }
    EXPECT_FLOAT_EQ(zooms[0], zooms[1]);
}
