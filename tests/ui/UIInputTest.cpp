/*
 * Drives the UI with injected mouse, touch, key and text input and checks what reaches the
 * widgets: clicks, double clicks, drags and keyboard focus. The two fixtures extend UITest with
 * small element trees, and the tests aim at them by pixel, so moving or resizing a fixture element
 * changes what a click hits. A Recorder gathers the events; it has to be listening before the
 * input is sent, and its list grows through a test, so the counts add up unless events is cleared.
 * In the drag fixture the handlers also move the button, which ties the expected positions to the
 * order of begin, move and cancel.
 */
#include "UITestSupport.h"

#include "input/InputEvents.h"
#include "ui/Button.h"
#include "ui/Console.h"
#include "ui/Cursor.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/Window.h"

using namespace Kelo;

namespace
{

// Screen geometry the tests rely on: the window covers 100..400 by 100..300 and the button, placed
// relative to it, 120..220 by 120..160. The label starts at the button's corner and covers
// 120..180 by 120..140, so (130, 130) lies on window, button, label and overlay at once.
class UIClickTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window_ = Root()->CreateChild<Window>("Window");
        window_->SetPosition(100, 100);
        window_->SetSize(300, 200);
        button_ = window_->CreateChild<Button>("Button");
        button_->SetPosition(20, 20);
        button_->SetSize(100, 40);
        label_ = button_->CreateChild<Text>("Label");
        // Enabled, so the label could take the hit itself; the click test expects the button all
        // the same.
        label_->SetEnabled(true);
        label_->SetText("Label");
        label_->SetSize(60, 20);
        // A text that takes no input, drawn over the button.
        overlay_ = Root()->CreateChild<Text>("Overlay");
        // The same rectangle as the window, so each point on the window or button is covered by
        // the overlay too.
        overlay_->SetPosition(100, 100);
        overlay_->SetSize(300, 200);
    }

    Window* window_{};
    Button* button_{};
    Text* label_{};
    Text* overlay_{};
};

TEST_F(UIClickTest, ClickGoesToTheElementUnderTheCursorAndTheUIEventNamesIt)
{
    auto rec = MakeRecorder();
    rec->Listen(nullptr, E_UIMOUSECLICK);
    rec->Listen(button_, E_CLICK);
    rec->Listen(button_, E_PRESSED);
    rec->Listen(button_, E_RELEASED);
    rec->Listen(window_, E_CLICK);

    // Over the button's label: a button owns its content, and the disabled overlay is looked through.
    MouseTo(130, 130);
    EXPECT_EQ(ui_->GetElementAt(130, 130), button_);
    // Passing false lets disabled elements count, and the overlay is then the topmost one at this
    // point.
    EXPECT_EQ(ui_->GetElementAt(130, 130, false), overlay_);
    Press(MOUSEB_LEFT);
    // The click is reported on the press; nothing has been released yet.
    ASSERT_EQ(rec->Of(E_UIMOUSECLICK).size(), 1u);
    VariantMap click = rec->Of(E_UIMOUSECLICK)[0];
    EXPECT_EQ(ElementParam(click), button_);
    EXPECT_EQ(click[UIMouseClick::P_X].GetInt(), 130);
    EXPECT_EQ(click[UIMouseClick::P_BUTTON].GetInt(), MOUSEB_LEFT);
    EXPECT_EQ(rec->Of(E_CLICK).size(), 1u); // the button's, not the window's
    EXPECT_EQ(rec->Of(E_PRESSED).size(), 1u);
    EXPECT_TRUE(button_->IsPressed());
    Release(MOUSEB_LEFT);
    EXPECT_EQ(rec->Of(E_RELEASED).size(), 1u);
    EXPECT_FALSE(button_->IsPressed());

    // On the window beside the button; then on empty space, where the click names no element.
    MouseTo(350, 250);
    // (350, 250) is inside the window but right of the button's edge at 220 and below its edge at
    // 160.
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    ASSERT_EQ(rec->Of(E_UIMOUSECLICK).size(), 2u);
    click = rec->Of(E_UIMOUSECLICK)[1];
    EXPECT_EQ(ElementParam(click), window_);
    MouseTo(900, 600);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    ASSERT_EQ(rec->Of(E_UIMOUSECLICK).size(), 3u);
    click = rec->Of(E_UIMOUSECLICK)[2];
    // (900, 600) is still within the 1280 x 720 root, yet the event carries null and not the root.
    EXPECT_EQ(ElementParam(click), nullptr);
}

TEST_F(UIClickTest, ReleaseAwayFromTheButtonIsNoReleaseAndPriorityDecidesOverlaps)
{
    auto rec = MakeRecorder();
    rec->Listen(button_, E_RELEASED);
    MouseTo(130, 130);
    Press(MOUSEB_LEFT);
    MouseTo(700, 500);
    Release(MOUSEB_LEFT);
    // The press began on the button but ended outside it: no E_RELEASED is sent, while the pressed
    // state must still be cleared or the button would look stuck.
    EXPECT_TRUE(rec->Of(E_RELEASED).empty());
    EXPECT_FALSE(button_->IsPressed());

    // Two overlapping buttons: the higher priority is on top whatever the creation order.
    auto* low = Root()->CreateChild<Button>("Low");
    auto* high = Root()->CreateChild<Button>("High");
    low->SetPosition(600, 100);
    high->SetPosition(600, 100);
    low->SetSize(50, 50);
    high->SetSize(50, 50);
    // Neither priority has been set yet, so the tie goes to the button created last.
    EXPECT_EQ(ui_->GetElementAt(610, 110), high);
    low->SetPriority(5);
    EXPECT_EQ(ui_->GetElementAt(610, 110), low);
    // A hidden element is passed over whatever its priority, so the hit falls through to the
    // button beneath.
    low->SetVisible(false);
    EXPECT_EQ(ui_->GetElementAt(610, 110), high);
}

TEST_F(UIClickTest, HiddenCursorsClickNothing)
{
    auto rec = MakeRecorder();
    rec->Listen(button_, E_PRESSED);
    auto* cursor = Root()->CreateChild<Cursor>();
    ui_->SetCursor(cursor);
    MouseTo(130, 130);
    EXPECT_EQ(cursor->GetPosition(), IntVector2(130, 130)); // the cursor follows the mouse
    cursor->SetVisible(false);
    // The mouse has not moved since (130, 130), so the cursor's visibility is the one thing that
    // differs between this click and the next.
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    EXPECT_TRUE(rec->Of(E_PRESSED).empty());
    cursor->SetVisible(true);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    EXPECT_EQ(rec->Of(E_PRESSED).size(), 1u);
    // Without a UI cursor, a hidden system pointer clicks nothing either.
    ui_->SetCursor(nullptr);
    input_->SetMouseVisible(false);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    // Still the one press recorded while the cursor was visible; the count is cumulative.
    EXPECT_EQ(rec->Of(E_PRESSED).size(), 1u);
}

TEST_F(UIClickTest, DoubleClickNeedsTheSameElementSoonEnough)
{
    auto rec = MakeRecorder();
    rec->Listen(nullptr, E_UIMOUSEDOUBLECLICK);
    MouseTo(130, 130);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    ASSERT_EQ(rec->Of(E_UIMOUSEDOUBLECLICK).size(), 1u);
    // A third click right after starts a new pair; one a second later is no double click.
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    // Lets 60 frames pass so that the fourth click comes too late to pair with the third.
    Step(60);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    // If the third click had paired with the second, or the fourth with the third, the count would
    // be 2 or more.
    EXPECT_EQ(rec->Of(E_UIMOUSEDOUBLECLICK).size(), 1u);
}

// Drags ----------------------------------------------------------------------------------------

class UIDragTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        button_ = Root()->CreateChild<Button>("Drag");
        button_->SetPosition(100, 50);
        button_->SetSize(300, 100);
        rec_ = MakeRecorder();
        // Listens to all four events first. SubscribeMover then subscribes rec_ again to begin,
        // move and cancel, which replaces those handlers; only E_DRAGEND keeps the plain one.
        for (StringHash e : {E_DRAGBEGIN, E_DRAGMOVE, E_DRAGEND, E_DRAGCANCEL})
            rec_->Listen(button_, e);
        // The UI drag sample's handlers: keep the grabbed point under the cursor, restore on cancel.
        SubscribeMover();
    }
    // Each handler pushes its event into rec_->events by hand, because it stands in for the
    // recorder's own handler; without the push, Of() would find nothing. The lambdas capture this,
    // so they are usable only while the fixture lives.
    void SubscribeMover()
    {
        rec_->SubscribeToEvent(button_, E_DRAGBEGIN,
                               [this](StringHash, VariantMap& d)
                               {
                                   start_ = button_->GetPosition();
                                   // Offset from the grabbed point to the button's corner:
                                   // grabbing at (140, 60) with the button at (100, 50) gives
                                   // (-40, -10).
                                   delta_ = button_->GetPosition() -
                                            IntVector2(d[DragBegin::P_X].GetInt(), d[DragBegin::P_Y].GetInt());
                                   rec_->events.push_back({E_DRAGBEGIN, d});
                               });
        rec_->SubscribeToEvent(button_, E_DRAGMOVE,
                               [this](StringHash, VariantMap& d)
                               {
                                   // Adding the offset to the cursor keeps the grabbed point under
                                   // it, so the begin handler must have run before the first move.
                                   button_->SetPosition(
                                       IntVector2(d[DragMove::P_X].GetInt(), d[DragMove::P_Y].GetInt()) + delta_);
                                   rec_->events.push_back({E_DRAGMOVE, d});
                               });
        rec_->SubscribeToEvent(button_, E_DRAGCANCEL,
                               [this](StringHash, VariantMap& d)
                               {
                                   button_->SetPosition(start_);
                                   rec_->events.push_back({E_DRAGCANCEL, d});
                               });
    }

    Button* button_{};
    SharedPtr<Recorder> rec_;
    // Written when a drag begins and read by the move and cancel handlers; they mean nothing
    // before the first E_DRAGBEGIN.
    IntVector2 start_, delta_;
};

TEST_F(UIDragTest, OneButtonDragBeginsOnMotionFollowsAndEnds)
{
    MouseTo(140, 60); // 40 right of and 10 below the corner
    Press(MOUSEB_LEFT);
    EXPECT_TRUE(rec_->Of(E_DRAGBEGIN).empty()); // a press alone is no drag yet
    MouseTo(400, 300);
    // A single motion yields both the begin and the first move. The begin reports the press
    // position, not the place the mouse has since reached.
    ASSERT_EQ(rec_->Of(E_DRAGBEGIN).size(), 1u);
    VariantMap begin = rec_->Of(E_DRAGBEGIN)[0];
    EXPECT_EQ(begin[DragBegin::P_X].GetInt(), 140);
    EXPECT_EQ(begin[DragBegin::P_Y].GetInt(), 60);
    EXPECT_EQ(begin[DragBegin::P_ELEMENTX].GetInt(), 40);
    EXPECT_EQ(begin[DragBegin::P_BUTTONS].GetInt(), MOUSEB_LEFT);
    EXPECT_EQ(begin[DragBegin::P_NUMBUTTONS].GetInt(), 1);
    EXPECT_EQ(static_cast<UIElement*>(begin[DragBegin::P_ELEMENT].GetPtr()), button_);
    ASSERT_EQ(rec_->Of(E_DRAGMOVE).size(), 1u);
    // (400, 300) plus the offset (-40, -10).
    EXPECT_EQ(button_->GetPosition(), IntVector2(360, 290));
    EXPECT_EQ(ui_->GetDragElement(), button_);

    Release(MOUSEB_LEFT);
    EXPECT_EQ(rec_->Of(E_DRAGEND).size(), 1u);
    EXPECT_TRUE(rec_->Of(E_DRAGCANCEL).empty());
    EXPECT_EQ(ui_->GetDragElement(), nullptr);
    // Motion after the drag moves nothing.
    MouseTo(500, 500);
    EXPECT_EQ(button_->GetPosition(), IntVector2(360, 290));
}

TEST_F(UIDragTest, TwoButtonDragReportsBothAndEndsWithTheLast)
{
    MouseTo(150, 100);
    Press(MOUSEB_LEFT);
    Press(MOUSEB_MIDDLE);
    MouseTo(160, 110);
    ASSERT_EQ(rec_->Of(E_DRAGBEGIN).size(), 1u);
    VariantMap begin = rec_->Of(E_DRAGBEGIN)[0];
    // The mask and the count describe the buttons held when motion starts the drag, so the middle
    // press is included although it came second.
    EXPECT_EQ(begin[DragBegin::P_BUTTONS].GetInt(), MOUSEB_LEFT | MOUSEB_MIDDLE);
    EXPECT_EQ(begin[DragBegin::P_NUMBUTTONS].GetInt(), 2);

    // Letting go of one button keeps the drag going with the other.
    Release(MOUSEB_LEFT);
    EXPECT_TRUE(rec_->Of(E_DRAGEND).empty());
    MouseTo(170, 130);
    VariantMap move = rec_->Of(E_DRAGMOVE).back();
    EXPECT_EQ(move[DragMove::P_BUTTONS].GetInt(), MOUSEB_MIDDLE);
    EXPECT_EQ(move[DragMove::P_NUMBUTTONS].GetInt(), 1);
    // DX and DY are measured from the previous motion, (160, 110) to (170, 130), not from the
    // start of the drag.
    EXPECT_EQ(move[DragMove::P_DX].GetInt(), 10);
    EXPECT_EQ(move[DragMove::P_DY].GetInt(), 20);
    // The offset from the begin is (100, 50) - (150, 100) = (-50, -50), and (170, 130) plus that
    // is (120, 80). Releasing the left button neither restarted the drag nor shifted the grabbed
    // point.
    EXPECT_EQ(button_->GetPosition(), IntVector2(120, 80));
    Release(MOUSEB_MIDDLE);
    EXPECT_EQ(rec_->Of(E_DRAGEND).size(), 1u);
}

TEST_F(UIDragTest, RightClickOrEscapeCancelsAndRestoresTheStart)
{
    struct Case
    {
        const char* name;
        // Chooses the way to cancel: the escape key when true, a right press when false.
        bool escape;
    };
    for (const Case& c : {Case{"right click", false}, Case{"escape", true}})
    {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the list is emptied to let each count its events from
        // zero.
        rec_->events.clear();
        button_->SetPosition(100, 50);
        MouseTo(150, 100);
        Press(MOUSEB_LEFT);
        MouseTo(300, 300);
        MouseTo(320, 310);
        // Two motions make two move events, and (320, 310) plus the offset (-50, -50) is (270,
        // 260).
        ASSERT_EQ(button_->GetPosition(), IntVector2(270, 260));
        if (c.escape)
            Key(KEY_ESCAPE);
        else
            Press(MOUSEB_RIGHT);
        ASSERT_EQ(rec_->Of(E_DRAGCANCEL).size(), 1u);
        VariantMap cancel = rec_->Of(E_DRAGCANCEL)[0];
        // The cancel carries where the drag began.
        EXPECT_EQ(cancel[DragCancel::P_X].GetInt(), 150);
        EXPECT_EQ(cancel[DragCancel::P_Y].GetInt(), 100);
        EXPECT_EQ(button_->GetPosition(), IntVector2(100, 50));
        // The rest of the drag is dead: no more moves, no end, no release, no press stuck.
        MouseTo(500, 500);
        // Only the right-click case has this button down; the left one is held in both.
        if (!c.escape)
            Release(MOUSEB_RIGHT);
        Release(MOUSEB_LEFT);
        // Still the two moves from before the cancel; the motion to (500, 500) added none.
        EXPECT_EQ(rec_->Of(E_DRAGMOVE).size(), 2u);
        EXPECT_TRUE(rec_->Of(E_DRAGEND).empty());
        EXPECT_FALSE(button_->IsPressed());
        EXPECT_EQ(button_->GetPosition(), IntVector2(100, 50));
    }
}

TEST_F(UIDragTest, TouchesDragTooAndCountAsButtons)
{
    input_->InjectTouchBegin(0, 150, 100);
    // A frame runs after each injected touch event, so the two fingers go down in separate frames
    // and both are down before the first one moves.
    Step();
    input_->InjectTouchBegin(1, 200, 120);
    Step();
    input_->InjectTouchMove(0, 160, 105);
    Step();
    ASSERT_EQ(rec_->Of(E_DRAGBEGIN).size(), 1u);
    VariantMap begin = rec_->Of(E_DRAGBEGIN)[0];
    EXPECT_EQ(begin[DragBegin::P_NUMBUTTONS].GetInt(), 2);
    // Both fingers map to the left button's bit, so the mask cannot tell how many are down; the
    // count has to.
    EXPECT_EQ(begin[DragBegin::P_BUTTONS].GetInt(), MOUSEB_LEFT);
    // The drag follows finger 0, which moved by (10, 5). A midpoint of both fingers would have
    // moved half as far.
    EXPECT_EQ(button_->GetPosition(), IntVector2(110, 55));
    input_->InjectTouchEnd(1);
    Step();
    EXPECT_TRUE(rec_->Of(E_DRAGEND).empty());
    // The last finger down ends the drag, just as the last mouse button does.
    input_->InjectTouchEnd(0);
    Step();
    EXPECT_EQ(rec_->Of(E_DRAGEND).size(), 1u);
}

// Focus ----------------------------------------------------------------------------------------

TEST_F(UITest, FocusedLineEditGetsTheTextWhileEscF1F2StillReachKeyHandlers)
{
    auto* edit = Root()->CreateChild<LineEdit>("Edit");
    // The style goes on first, so that the position and size set next are not overwritten by
    // values from it.
    edit->SetStyleAuto(DefaultStyle());
    edit->SetPosition(10, 10);
    edit->SetSize(200, 24);
    // Declared before rec and so destroyed after it; the handler below writes to this vector by
    // reference.
    std::vector<int> keysSeen;
    auto rec = MakeRecorder();
    rec->SubscribeToEvent(E_KEYDOWN,
                          [&](StringHash, VariantMap& d) { keysSeen.push_back(d[KeyDown::P_KEY].GetInt()); });
    rec->Listen(edit, E_TEXTFINISHED);

    MouseTo(50, 20);
    Press(MOUSEB_LEFT);
    Release(MOUSEB_LEFT);
    // An ASSERT, since the text and key checks that follow mean nothing without the focus.
    ASSERT_EQ(ui_->GetFocusElement(), edit);
    input_->InjectText("hello 1");
    Step();
    EXPECT_EQ(edit->GetText(), "hello 1");
    Key(KEY_BACKSPACE);
    // Backspace removes the 1 and leaves the trailing space, which the finished text must keep
    // too.
    EXPECT_EQ(edit->GetText(), "hello ");
    Key(KEY_RETURN);
    ASSERT_EQ(rec->Of(E_TEXTFINISHED).size(), 1u);
    EXPECT_EQ(rec->Of(E_TEXTFINISHED)[0][TextFinished::P_TEXT].GetString(), "hello ");

    for (int key : {KEY_ESCAPE, KEY_F1, KEY_F2})
        Key(key);
    // Key handlers hear them while the focus stays where it was (a handler tests GetFocusElement).
    EXPECT_NE(std::find(keysSeen.begin(), keysSeen.end(), KEY_ESCAPE), keysSeen.end());
    // The vector also holds other keys pressed in this test, so the checks ask whether a key is
    // present and not for an exact list.
    EXPECT_NE(std::find(keysSeen.begin(), keysSeen.end(), KEY_F1), keysSeen.end());
    EXPECT_NE(std::find(keysSeen.begin(), keysSeen.end(), KEY_F2), keysSeen.end());
    EXPECT_EQ(ui_->GetFocusElement(), edit);

    // Text without focus goes nowhere; a click on empty space takes the focus away.
    MouseTo(800, 500);
    Press(MOUSEB_LEFT);
    // The press alone drops the focus; no release is needed.
    EXPECT_EQ(ui_->GetFocusElement(), nullptr);
    input_->InjectText("x");
    Step();
    EXPECT_EQ(edit->GetText(), "hello ");
}

TEST_F(UITest, ConsoleTakesTheFocusWhenShownAndGivesItBackWhenHidden)
{
    Console* console = ui_->CreateConsole();
    console->SetDefaultStyle(DefaultStyle());
    // Creating the console does not take the focus; showing it does.
    EXPECT_EQ(ui_->GetFocusElement(), nullptr);
    console->SetVisible(true);
    EXPECT_EQ(ui_->GetFocusElement(), console->GetLineEdit());
    input_->InjectText("help");
    Step();
    // No click came before this text, so it can only arrive through the focus taken on showing.
    EXPECT_EQ(console->GetLineEdit()->GetText(), "help");
    console->SetVisible(false);
    // Nothing had the focus before the console was shown, so giving it back leaves none.
    EXPECT_EQ(ui_->GetFocusElement(), nullptr);
}

} // namespace
