// The input script's timing rules, checked in-process through the harness.
#include "harness/TestHarness.h"

#include "core/CoreEvents.h"
#include "runtime/Platform.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "resource/Image.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace Kelo;

namespace
{

/// What the application saw during each frame's update.
struct FrameView
{
    bool keyDown{false};
    // True just in the frame in which the key goes down, while keyDown stays true as long as it is
    // held.
    bool keyPress{false};
    bool leftDown{false};
    bool leftPress{false};
    IntVector2 mouseMove;
    IntVector2 mousePos;
    int wheel{0};
    unsigned touches{0};
    // The console line delivered in this frame, empty when there is none.
    std::string stdinLine;
    // Axis 1 of the joystick named Pad; stays 0 while no such joystick exists.
    float axis{0.0f};
    unsigned joysticks{0};
};

/// Records the input state in every E_UPDATE, and names a scene node after the frame so that a
/// dump shows which frame's update it follows.
class Probe : public Application
{
    KELO_OBJECT(Probe, Application);

public:
    using Application::Application;

    // The scene and its node are made before the subscription because OnUpdate renames the node.
    // Text arrives through an event of its own and is appended to one string across frames, so it
    // is not part of FrameView.
    void Start() override
    {
        scene_ = new Scene(context_);
        node_ = scene_->CreateChild("Frame");
        SubscribeToEvent(E_UPDATE, [this](StringHash, VariantMap&) { OnUpdate(); });
        SubscribeToEvent(E_TEXTINPUT,
                         [this](StringHash, VariantMap& data) { text_ += data[TextInput::P_TEXT].GetString(); });
    }
    // Counted rather than flagged, so that a second call would show.
    void Stop() override { ++stops_; }
    // Supplies the scene that the dumpscene command and the --dump-scene option write out.
    Scene* GetDumpScene() override { return scene_; }

    // Adds one view for each update, so frames_[i] is what frame i saw, provided that no update is
    // skipped.
    void OnUpdate()
    {
        auto* input = GetSubsystem<Input>();
        FrameView v;
        v.keyDown = input->GetKeyDown(KEY_A);
        v.keyPress = input->GetKeyPress(KEY_A);
        v.leftDown = input->GetMouseButtonDown(MOUSEB_LEFT);
        v.leftPress = input->GetMouseButtonPress(MOUSEB_LEFT);
        v.mouseMove = input->GetMouseMove();
        v.mousePos = input->GetMousePosition();
        v.wheel = input->GetMouseMoveWheel();
        v.touches = input->GetNumTouches();
        v.stdinLine = GetConsoleInput();
        v.joysticks = input->GetNumJoysticks();
        // Looked up again in each frame because a script can add the joystick in the middle of a
        // run.
        if (JoystickState* js = input->GetJoystickByName("Pad"))
            v.axis = js->GetAxisPosition(1);
        frames_.push_back(v);
        // The view is already stored, so the size less one is this frame's index: the first update
        // names the node Frame0.
        node_->SetName("Frame" + std::to_string(frames_.size() - 1));
    }

    SharedPtr<Scene> scene_;
    // Not an owner: the node lives in scene_, which must be kept as long as this pointer is used.
    Node* node_{nullptr};
    std::vector<FrameView> frames_;
    std::string text_;
    int stops_{0};
};

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so a
// search for a name in it finds nothing and the expectation fails.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST(ScriptTimingTest, KeyAndClickGoDownAtTheirFrameAndUpAtTheNext)
{
    TestHarness h(0.016f);
    Probe* app = h.Start<Probe>();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(h.Script("2 key A\n"
                         "4 click LEFT\n"
                         "6 keydown A\n"
                         "9 keyup A\n"));
    // Eleven steps run frames 0 to 10, one past the last release in frame 9.
    h.Step(11);
    ASSERT_EQ(app->frames_.size(), 11u);
    const auto& f = app->frames_;
    for (unsigned i = 0; i < f.size(); ++i)
    {
        // "2 key A" holds the key for frame 2 alone. keydown in frame 6 and keyup in frame 9 hold
        // it for frames 6, 7 and 8, since the release takes effect before frame 9's update.
        const bool held = i == 2 || (i >= 6 && i < 9);
        EXPECT_EQ(f[i].keyDown, held) << "frame " << i;
        // A press is reported once per key going down, so frames 7 and 8 have the key held but no
        // press.
        EXPECT_EQ(f[i].keyPress, i == 2 || i == 6) << "frame " << i;
        EXPECT_EQ(f[i].leftDown, i == 4) << "frame " << i;
        EXPECT_EQ(f[i].leftPress, i == 4) << "frame " << i;
    }
}

TEST(ScriptTimingTest, MotionWheelTextTouchAndStdinActInTheirFrameOnly)
{
    TestHarness h(0.016f);
    Probe* app = h.Start<Probe>();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(h.Script("1 mousepos 100 100\n"
                         "2 mousemove 5 -4\n"
                         "2 mousemove 1 0\n"
                         "3 wheel 2\n"
                         "3 text hi there\n"
                         "4 touchbegin 2 50 60\n"
                         "5 touchend 2\n"
                         "6 stdin look around\n"
                         "7 joystick Pad 2 1\n"
                         "7 joyaxis Pad 1 0.75\n"));
    h.Step(9);
    const auto& f = app->frames_;
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[1].mousePos, IntVector2(100, 100));
    // Moves within a frame add up: (5, -4) and (1, 0) give (6, -4), which takes the position from
    // (100, 100) to (106, 96).
    EXPECT_EQ(f[2].mouseMove, IntVector2(6, -4));
    EXPECT_EQ(f[2].mousePos, IntVector2(106, 96));
    // Movement and wheel are per-frame amounts and must fall back to zero in a frame without such
    // a command.
    EXPECT_EQ(f[3].mouseMove, IntVector2::ZERO);
    EXPECT_EQ(f[3].wheel, 2);
    EXPECT_EQ(f[4].wheel, 0);
    EXPECT_EQ(app->text_, "hi there");
    EXPECT_EQ(f[3].touches, 0u);
    EXPECT_EQ(f[4].touches, 1u);
    // touchend acts before its frame's update, so the touch is seen in frame 4 alone.
    EXPECT_EQ(f[5].touches, 0u);
    EXPECT_EQ(f[5].stdinLine, "");
    EXPECT_EQ(f[6].stdinLine, "look around");
    EXPECT_EQ(f[7].stdinLine, "");
    EXPECT_EQ(f[6].joysticks, 0u);
    EXPECT_EQ(f[7].joysticks, 1u);
    EXPECT_FLOAT_EQ(f[7].axis, 0.75f);
}

TEST(ScriptTimingTest, DumpsActAfterTheirFrameIsRenderedAndQuitBeforeItsUpdate)
{
    const std::string dir = ::testing::TempDir();
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::string dump = dir + "kelo_timing_" + std::to_string(getpid()) + ".xml";
    const std::string atExit = dir + "kelo_timing_exit_" + std::to_string(getpid()) + ".xml";
    TestHarness h(0.016f);
    // The options are set before Start, while the script is handed over after it and before the
    // first step.
    h.SetOptions({"--dump-scene", atExit});
    Probe* app = h.Start<Probe>();
    ASSERT_NE(app, nullptr);
    SharedPtr<Probe> keep(app); // Finish releases the harness's reference
    ASSERT_TRUE(h.Script("3 dumpscene " + dump + "\n6 quit\n"));
    // Step returns the number of frames completed: 20 are asked for, but the quit in frame 6 ends
    // the run after frames 0 to 5.
    EXPECT_EQ(h.Step(20), 6u);
    EXPECT_TRUE(h.IsExiting());
    EXPECT_EQ(app->frames_.size(), 6u); // frames 0..5; frame 6's update never ran

    // The frame-3 dump follows frame 3's update.
    const std::string xml = ReadFile(dump);
    EXPECT_NE(xml.find("Frame3"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Frame4"), std::string::npos);

    EXPECT_EQ(h.Finish(), 0);
    EXPECT_EQ(app->stops_, 1);
    // The exit dump shows the last update that ran, which is frame 5's.
    EXPECT_NE(ReadFile(atExit).find("Frame5"), std::string::npos);
    EXPECT_EQ(h.Finish(), 0); // idempotent; Stop is not called again
    std::remove(dump.c_str());
    std::remove(atExit.c_str());
}

TEST(ScriptTimingTest, HarnessCapturesTheLogAndRunsHarnessesOneAfterAnother)
{
    // Three rounds in one process: state left over from one harness would show up in the next.
    for (int run = 0; run < 3; ++run)
    {
        TestHarness h(0.02f);
        ASSERT_TRUE(h.Start("_Empty"));
        h.Script("0 dumpui nowhere.xml\n");
        h.Step(2);
        // No UI module has registered its dump: the command fails with one clear log line.
        EXPECT_TRUE(h.LogContains("there is no UI")) << "run " << run;
        // The failed command does not stop the run; both frames are still counted.
        EXPECT_EQ(h.GetEngine()->GetFrameCount(), 2u);
        // The failed dump turns the exit code into 1, where a run without errors gives 0.
        EXPECT_EQ(h.Finish(), 1);
    }
}

TEST(ScriptTimingTest, UIDumpAndStatsGoThroughTheHooks)
{
    TestHarness h(0.02f);
    ASSERT_TRUE(h.Start("_Empty"));
    std::vector<std::string> written;
    // Stands in for a UI module. Returning true reports the dump as written, which lets Finish
    // return 0 at the end.
    h.GetEngine()->SetUIDumpHook(
        [&](const std::string& path)
        {
            written.push_back(path);
            return true;
        });
    h.GetEngine()->SetRendererStatsHook([] { return std::string("Batches: 7"); });
    h.Script("1 dumpui a.xml\n");
    h.Step(3);
    EXPECT_EQ(written, std::vector<std::string>{"a.xml"});
    const std::string stats = h.GetRunner().FormatStats();
    EXPECT_NE(stats.find("Frames: 3\n"), std::string::npos) << stats;
    // The hook's text has no newline of its own; FormatStats must end it as a line.
    EXPECT_NE(stats.find("Batches: 7\n"), std::string::npos) << stats;
    EXPECT_EQ(h.Finish(), 0);
}

TEST(ScriptTimingTest, OffscreenCaptureAndScriptedScreenshot)
{
    const std::string shot = ::testing::TempDir() + "kelo_timing_shot_" + std::to_string(getpid()) + ".png";
    TestHarness h(0.016f, GraphicsMode::Offscreen, 160, 90);
    // A machine without offscreen rendering skips the test instead of failing it.
    if (!h.Start("_Empty"))
        GTEST_SKIP() << "no offscreen GL here";
    ASSERT_TRUE(h.Script("1 screenshot " + shot + "\n"));
    h.Step(2);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
    // Runs a further frame and returns its picture, which must have the 160 x 90 size given to the
    // harness.
    SharedPtr<Image> frame = h.StepAndCapture();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 160);
    EXPECT_EQ(frame->GetHeight(), 90);
    EXPECT_EQ(h.Finish(), 0);
    std::remove(shot.c_str());
}
