/*
 * Feeds made-up keyboard, mouse, touch, joystick, text and exit input into the input subsystem and
 * checks both the state it reports and the events it sends. A test queues input with the Inject
 * calls, runs Update to stand for one frame, then reads the getters or the recorder's list. The
 * fixture builds a new context, subsystem and recorder for each test, so no held key or recorded
 * event carries over. Listen has to come before the Update whose events are wanted, because the
 * recorder only sees what is sent after it subscribes. The key name test calls static functions
 * only and needs no fixture.
 */
#include "input/Input.h"
#include "core/Context.h"
#include "input/InputEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kelo;

namespace
{

/// Records the events the input subsystem sends.
class Recorder : public Object
{
    KELO_OBJECT(Recorder, Object);

public:
    explicit Recorder(Context* context) : Object(context) {}

    // The label is chosen by the caller and stored with each event, so several event types can
    // share one list and their relative order can be checked.
    void Listen(StringHash type, const char* name)
    {
        // The name is captured as a bare pointer and must outlive the subscription; the tests pass
        // string literals. The event data is copied into the list, so it can still be read after
        // the handler has returned.
        SubscribeToEvent(type, [this, name](StringHash, VariantMap& data) { events_.push_back({name, data}); });
    }
    // Drops the event data, so that a whole sequence can be compared with a plain list of labels.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& e : events_)
            out.push_back(e.first);
        return out;
    }

    // Kept in order of delivery and never cleared, so an index counts from the first event
    // recorded in the test.
    std::vector<std::pair<std::string, VariantMap>> events_;
};

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the subsystem and the recorder are both constructed from the context,
        // so it has to exist first.
        context_ = new Context();
        input_ = new Input(context_);
        context_->RegisterSubsystem(input_);
        recorder_ = MakeShared<Recorder>(context_.Get());
    }
    void TearDown() override
    {
        // The recorder was built on the context, so it is let go while the fixture still holds
        // that context.
        recorder_.Reset();
        context_.Reset();
    }

    SharedPtr<Context> context_;
    // A plain pointer that the fixture never deletes. Tests use it only before TearDown lets go of
    // the context it is registered with.
    Input* input_{nullptr};
    SharedPtr<Recorder> recorder_;
};

} // namespace

// Follows one key through press, hold, repeat and release, one Update per step, to keep the two
// states apart: "press" is true only in the frame that applied it, "down" until the release.
TEST_F(InputTest, KeyPressLastsOneFrameWhileHeldLastsUntilRelease)
{
    input_->InjectKeyDown(KEY_W);
    // Nothing changes until the frame's update applies the queued input.
    EXPECT_FALSE(input_->GetKeyDown(KEY_W));

    input_->Update();
    EXPECT_TRUE(input_->GetKeyDown(KEY_W));
    EXPECT_TRUE(input_->GetKeyPress(KEY_W));
    // Letter scan codes run in the same order as letter key codes, so the distance carries over: W
    // is 22 places after A in both.
    EXPECT_TRUE(input_->GetScancodePress(SCANCODE_A + (KEY_W - KEY_A)));

    input_->Update();
    EXPECT_TRUE(input_->GetKeyDown(KEY_W));
    EXPECT_FALSE(input_->GetKeyPress(KEY_W));

    // An OS auto-repeat (down while held) is no new press.
    recorder_->Listen(E_KEYDOWN, "down");
    input_->InjectKeyDown(KEY_W);
    input_->Update();
    EXPECT_FALSE(input_->GetKeyPress(KEY_W));
    // Listening began after the first press, so the repeat is the only entry. It still sends a key
    // down event, and the flag is what lets a handler tell it from a real press.
    ASSERT_EQ(recorder_->events_.size(), 1u);
    EXPECT_TRUE(recorder_->events_[0].second[KeyDown::P_REPEAT].GetBool());

    input_->InjectKeyUp(KEY_W);
    input_->Update();
    EXPECT_FALSE(input_->GetKeyDown(KEY_W));
    EXPECT_FALSE(input_->GetKeyPress(KEY_W));
}

TEST_F(InputTest, DownAndUpWithinOneFrameStillCountsAsPressed)
{
    // Both changes are queued before a single Update. The key ends the frame released, yet the
    // press is remembered, so code that polls once a frame does not miss a quick tap.
    input_->InjectKeyDown(KEY_SPACE);
    input_->InjectKeyUp(KEY_SPACE);
    input_->Update();
    EXPECT_TRUE(input_->GetKeyPress(KEY_SPACE));
    EXPECT_FALSE(input_->GetKeyDown(KEY_SPACE));
    input_->Update();
    EXPECT_FALSE(input_->GetKeyPress(KEY_SPACE));
}

TEST_F(InputTest, KeyEventsCarryQualifiersAndMouseButtons)
{
    recorder_->Listen(E_KEYDOWN, "down");
    recorder_->Listen(E_KEYUP, "up");
    input_->InjectKeyDown(KEY_RSHIFT);
    input_->InjectMouseButton(MOUSEB_RIGHT, true);
    input_->InjectKeyDown(KEY_A);
    input_->InjectKeyUp(KEY_A);
    input_->Update();

    // The two downs are right shift and A; only A was released, hence one up. Index 1 below is
    // therefore A's press.
    ASSERT_EQ(recorder_->Names(), (std::vector<std::string>{"down", "down", "up"}));
    VariantMap& a = recorder_->events_[1].second;
    EXPECT_EQ(a[KeyDown::P_KEY].GetInt(), KEY_A);
    EXPECT_EQ(a[KeyDown::P_SCANCODE].GetInt(), SCANCODE_A);
    // The qualifier does not tell the sides apart: right shift is reported as plain shift.
    EXPECT_EQ(a[KeyDown::P_QUALIFIERS].GetInt(), QUAL_SHIFT);
    // The mouse button was queued before A in the same frame. Its presence here shows that input
    // is applied in the order it was injected and that an event carries the state at that point.
    EXPECT_EQ(a[KeyDown::P_BUTTONS].GetInt(), MOUSEB_RIGHT);
    EXPECT_FALSE(a[KeyDown::P_REPEAT].GetBool());
    EXPECT_TRUE(input_->GetKeyDown(KEY_SHIFT)); // either side
    EXPECT_FALSE(input_->GetKeyDown(KEY_CTRL));
}

TEST_F(InputTest, KeyUpOfAKeyNotHeldSendsNothing)
{
    recorder_->Listen(E_KEYUP, "up");
    // This key was never pressed, so its release has no state to change and must not reach the
    // handlers.
    input_->InjectKeyUp(KEY_Q);
    input_->Update();
    EXPECT_TRUE(recorder_->events_.empty());
}

TEST(InputKeyNames, ScriptNamesRoundTripAndMatchWithoutCase)
{
    const std::vector<std::pair<std::string, int>> names = {
        {"A", KEY_A},           {"Z", KEY_Z},           {"0", KEY_0},
        {"9", KEY_9},           {"SPACE", KEY_SPACE},   {"ESCAPE", KEY_ESCAPE},
        {"RETURN", KEY_RETURN}, {"TAB", KEY_TAB},       {"BACKSPACE", KEY_BACKSPACE},
        {"DELETE", KEY_DELETE}, {"F1", KEY_F1},         {"F10", KEY_F10},
        {"F12", KEY_F12},       {"PAGEUP", KEY_PAGEUP}, {"PAGEDOWN", KEY_PAGEDOWN},
        {"LSHIFT", KEY_LSHIFT}, {"RSHIFT", KEY_RSHIFT}, {"LCTRL", KEY_LCTRL},
        {"RCTRL", KEY_RCTRL},   {"SELECT", KEY_SELECT}, {"UP", KEY_UP},
        {"DOWN", KEY_DOWN},     {"LEFT", KEY_LEFT},     {"RIGHT", KEY_RIGHT},
        {"HOME", KEY_HOME},     {"END", KEY_END},
    };
    // Each pair is checked in both directions, then once more in lower case. The upper case
    // spelling is the one GetKeyName must return.
    for (const auto& [name, key] : names)
    {
        EXPECT_EQ(Input::GetKeyFromName(name), key) << name;
        EXPECT_EQ(Input::GetKeyName(key), name) << name;
        std::string lower = name;
        // tolower is undefined for negative values other than EOF, so the character goes through
        // unsigned char first.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(Input::GetKeyFromName(lower), key) << lower;
    }
    // Near misses: F0 and F13 lie just outside F1 to F12, while F1X, AA and SPACEBAR begin with a
    // valid name, so matching a prefix is not enough.
    for (const char* bad : {"", "F0", "F13", "F1X", "AA", "SPACEBAR", "-"})
        EXPECT_EQ(Input::GetKeyFromName(bad), KEY_UNKNOWN) << bad;
    // Number-row keys keep the number row's scan codes.
    EXPECT_EQ(Input::GetScancodeFromKey(KEY_0), SCANCODE_0);
    EXPECT_EQ(Input::GetScancodeFromKey(KEY_1), SCANCODE_1);
}

TEST_F(InputTest, MouseMotionIsPerFrameAndMovesTheCursor)
{
    recorder_->Listen(E_MOUSEMOVE, "move");
    // Puts the cursor at a known place in a frame of its own, so that the next frame's motion
    // holds only the relative moves.
    input_->InjectMousePosition(100, 100);
    input_->Update();
    input_->InjectMouseMove(5, -3);
    input_->InjectMouseMove(2, 1);
    input_->Update();
    // Moves within a frame add up: 5 + 2 = 7 and -3 + 1 = -2, which takes the cursor from (100,
    // 100) to (107, 98).
    EXPECT_EQ(input_->GetMouseMove(), IntVector2(7, -2));
    EXPECT_EQ(input_->GetMousePosition(), IntVector2(107, 98));

    input_->InjectMousePosition(100, 150);
    input_->Update();
    // Absolute positioning reports the difference as motion.
    EXPECT_EQ(input_->GetMouseMove(), IntVector2(-7, 52));
    // From (107, 98) to (100, 150) is (-7, 52). The event carries both the new position and the
    // difference.
    VariantMap& last = recorder_->events_.back().second;
    EXPECT_EQ(last[MouseMove::P_X].GetInt(), 100);
    EXPECT_EQ(last[MouseMove::P_DY].GetInt(), 52);

    // A frame without input clears the motion but keeps the position.
    input_->Update();
    EXPECT_EQ(input_->GetMouseMove(), IntVector2::ZERO);
    EXPECT_EQ(input_->GetMousePosition(), IntVector2(100, 150));
}

TEST_F(InputTest, MouseButtonsAndWheel)
{
    recorder_->Listen(E_MOUSEBUTTONDOWN, "down");
    recorder_->Listen(E_MOUSEBUTTONUP, "up");
    input_->InjectMouseButton(MOUSEB_LEFT, true);
    // Wheel steps add up within a frame like motion does: 2 + 1 = 3.
    input_->InjectWheel(2);
    input_->InjectWheel(1);
    input_->Update();
    EXPECT_TRUE(input_->GetMouseButtonDown(MOUSEB_LEFT));
    EXPECT_TRUE(input_->GetMouseButtonPress(MOUSEB_LEFT));
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_RIGHT));
    EXPECT_EQ(input_->GetMouseMoveWheel(), 3);

    // With nothing new queued, the press and the wheel go back to rest while the held button stays
    // down.
    input_->Update();
    EXPECT_TRUE(input_->GetMouseButtonDown(MOUSEB_LEFT));
    EXPECT_FALSE(input_->GetMouseButtonPress(MOUSEB_LEFT));
    EXPECT_EQ(input_->GetMouseMoveWheel(), 0);

    input_->InjectMouseButton(MOUSEB_LEFT, false);
    input_->Update();
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_LEFT));
    EXPECT_EQ(recorder_->Names(), (std::vector<std::string>{"down", "up"}));
    // The button mask is the one after the release, so the button just let go is no longer in it.
    EXPECT_EQ(recorder_->events_[1].second[MouseButtonUp::P_BUTTONS].GetInt(), 0);
}

TEST_F(InputTest, TouchEmulationTurnsTheMouseIntoTouchZero)
{
    recorder_->Listen(E_TOUCHBEGIN, "begin");
    recorder_->Listen(E_TOUCHMOVE, "move");
    recorder_->Listen(E_TOUCHEND, "end");
    recorder_->Listen(E_MOUSEBUTTONDOWN, "mousedown");
    input_->SetTouchEmulation(true);

    // The position is queued ahead of the button, so the touch begins at (100, 50) and not where
    // the cursor was before.
    input_->InjectMousePosition(100, 50);
    input_->InjectMouseButton(MOUSEB_LEFT, true);
    input_->Update();
    ASSERT_EQ(input_->GetNumTouches(), 1u);
    const TouchState* touch = input_->GetTouch(0);
    EXPECT_EQ(touch->touchID_, 0);
    EXPECT_EQ(touch->position_, IntVector2(100, 50));
    // The button is the finger: no mouse button state or event.
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_LEFT));

    input_->InjectMouseMove(10, 5);
    input_->InjectMouseMove(2, 0);
    input_->Update();
    // The touch is looked up again after the Update instead of relying on the earlier pointer.
    touch = input_->GetTouch(0);
    // Both moves count: 100 + 10 + 2 = 112 and 50 + 5 + 0 = 55. The last position is the one from
    // the previous frame, so the delta spans the whole frame and not just the second move.
    EXPECT_EQ(touch->position_, IntVector2(112, 55));
    EXPECT_EQ(touch->lastPosition_, IntVector2(100, 50));
    EXPECT_EQ(touch->delta_, IntVector2(12, 5));

    input_->Update();
    EXPECT_EQ(input_->GetTouch(0)->delta_, IntVector2::ZERO);

    input_->InjectMouseButton(MOUSEB_LEFT, false);
    input_->Update();
    EXPECT_EQ(input_->GetNumTouches(), 0u);
    // Each injected move sends its own event, although the delta is summed per frame. The missing
    // "mousedown" confirms that the button was taken over by the touch.
    EXPECT_EQ(recorder_->Names(), (std::vector<std::string>{"begin", "move", "move", "end"}));
    VariantMap& end = recorder_->events_.back().second;
    // The release was injected without coordinates; the end event reports where the touch last
    // was.
    EXPECT_EQ(end[TouchEnd::P_X].GetInt(), 112);

    // Motion without a button held moves no touch.
    input_->InjectMouseMove(3, 3);
    input_->Update();
    EXPECT_EQ(input_->GetNumTouches(), 0u);
}

TEST_F(InputTest, TouchesAreIndexedByIdAndTrackTheirFrameMotion)
{
    // Begun in the order 3, 1 on purpose: the indexes below follow ascending id, not the order of
    // arrival.
    input_->InjectTouchBegin(3, 10, 10);
    input_->InjectTouchBegin(1, 200, 300, 0.5f);
    input_->Update();
    ASSERT_EQ(input_->GetNumTouches(), 2u);
    EXPECT_EQ(input_->GetTouch(0)->touchID_, 1);
    EXPECT_FLOAT_EQ(input_->GetTouch(0)->pressure_, 0.5f);
    EXPECT_EQ(input_->GetTouch(1)->touchID_, 3);
    EXPECT_EQ(input_->GetTouch(2), nullptr);

    input_->InjectTouchMove(1, 200, 305);
    input_->InjectTouchMove(3, 10, 5);
    input_->Update();
    EXPECT_EQ(input_->GetTouch(0)->delta_, IntVector2(0, 5));
    EXPECT_EQ(input_->GetTouch(1)->delta_, IntVector2(0, -5));

    // Once touch 1 is gone, touch 3 moves from index 1 to index 0. An index can shift between
    // frames, so a finger has to be followed by its id.
    input_->InjectTouchEnd(1);
    input_->InjectTouchMove(7, 1, 1); // unknown touch: ignored
    input_->Update();
    ASSERT_EQ(input_->GetNumTouches(), 1u);
    EXPECT_EQ(input_->GetTouch(0)->touchID_, 3);
    EXPECT_EQ(input_->GetTouchByID(7), nullptr);
}

TEST_F(InputTest, VirtualJoystickAxesAndButtons)
{
    recorder_->Listen(E_JOYSTICKCONNECTED, "connected");
    recorder_->Listen(E_JOYSTICKAXISMOVE, "axis");
    // Two axes and three buttons, so axis 1 and button 2 are the last valid indexes used below.
    const int id = input_->AddVirtualJoystick("Pad", 2, 3);
    EXPECT_EQ(input_->GetNumJoysticks(), 1u);
    JoystickState* js = input_->GetJoystickByName("Pad");
    ASSERT_NE(js, nullptr);
    EXPECT_EQ(js->joystickID_, id);
    EXPECT_EQ(js->GetNumAxes(), 2u);
    EXPECT_EQ(js->GetNumButtons(), 3u);

    input_->InjectJoystickAxis(id, 1, 0.25f);
    input_->InjectJoystickAxis(id, 0, -3.0f); // clamped to the axis range
    input_->InjectJoystickAxis(id, 5, 1.0f);  // no such axis: ignored
    input_->InjectJoystickButton(id, 2, true);
    input_->Update();
    js = input_->GetJoystick(id);
    EXPECT_FLOAT_EQ(js->GetAxisPosition(1), 0.25f);
    EXPECT_FLOAT_EQ(js->GetAxisPosition(0), -1.0f);
    EXPECT_TRUE(js->GetButtonDown(2));
    EXPECT_TRUE(js->GetButtonPress(2));
    input_->Update();
    EXPECT_TRUE(input_->GetJoystick(id)->GetButtonDown(2));
    EXPECT_FALSE(input_->GetJoystick(id)->GetButtonPress(2));
    // Three axis values were injected but only two events follow: the one for axis 5 is dropped
    // without an event.
    EXPECT_EQ(recorder_->Names(), (std::vector<std::string>{"connected", "axis", "axis"}));

    EXPECT_TRUE(input_->RemoveJoystick(id));
    EXPECT_EQ(input_->GetNumJoysticks(), 0u);
    // The id is no longer known after the first removal, so a second one reports failure.
    EXPECT_FALSE(input_->RemoveJoystick(id));
}

TEST_F(InputTest, ScreenJoystickVisibilityGoesThroughTheUIHook)
{
    std::vector<bool> calls;
    input_->SetScreenJoystickVisibilityHook([&](JoystickState&, bool visible) { calls.push_back(visible); });
    JoystickState state;
    state.name_ = "Screen";
    state.screenJoystick_ = true;
    state.Initialize(0, 4, 1);
    const int id = input_->AddJoystickState(state);
    EXPECT_TRUE(input_->IsScreenJoystickVisible(id));
    input_->SetScreenJoystickVisible(id, false);
    EXPECT_FALSE(input_->IsScreenJoystickVisible(id));
    // Exactly one call, from hiding it. Adding the joystick and asking whether it is visible leave
    // the hook alone.
    EXPECT_EQ(calls, std::vector<bool>{false});
}

TEST_F(InputTest, InputInjectedByAHandlerDuringTheUpdateLandsInTheSameFrame)
{
    // A screen joystick turns a touch into a key press while the touch is being delivered.
    input_->SubscribeToEvent(E_TOUCHBEGIN, [this](StringHash, VariantMap&) { input_->InjectKeyDown(KEY_SPACE); });
    input_->InjectTouchBegin(0, 5, 5);
    input_->Update();
    // Update has to go on until its queue is empty. If it took only what was queued when it
    // started, this press would show up one frame late.
    EXPECT_TRUE(input_->GetKeyPress(KEY_SPACE));
}

TEST_F(InputTest, TextAndExitRequests)
{
    recorder_->Listen(E_TEXTINPUT, "text");
    recorder_->Listen(E_EXITREQUESTED, "exit");
    recorder_->Listen(E_INPUTBEGIN, "begin");
    recorder_->Listen(E_INPUTEND, "end");
    input_->InjectText("héllo wörld");
    input_->InjectExitRequest();
    input_->Update();
    // The begin and end events enclose the frame's input, and text and exit request keep the order
    // in which they were injected.
    ASSERT_EQ(recorder_->Names(), (std::vector<std::string>{"begin", "text", "exit", "end"}));
    // The text arrives as one event, not letter by letter, and its non-ASCII letters come through
    // unchanged.
    EXPECT_EQ(recorder_->events_[1].second[TextInput::P_TEXT].GetString(), "héllo wörld");
}
