// Behaviours of the widgets that people rely on and that nothing else pins down: each finger drags
// its own element, check boxes toggle and say so, windows move and resize under the mouse, and the
// console walks its command history.
#include "UITestSupport.h"

#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Console.h"
#include "ui/LineEdit.h"
#include "ui/Window.h"

using namespace Kelo;

namespace
{
/// Keeps the grabbed point of an element under the finger or cursor that drags it.
void FollowDrags(Object& rec, UIElement* element)
{
    auto grab = std::make_shared<IntVector2>();
    rec.SubscribeToEvent(element, E_DRAGBEGIN,
                         [element, grab](StringHash, VariantMap& d)
                         {
                             *grab = element->GetPosition() -
                                     IntVector2(d[DragBegin::P_X].GetInt(), d[DragBegin::P_Y].GetInt());
                         });
    rec.SubscribeToEvent(element, E_DRAGMOVE,
                         [element, grab](StringHash, VariantMap& d)
                         { element->SetPosition(IntVector2(d[DragMove::P_X].GetInt(), d[DragMove::P_Y].GetInt()) + *grab); });
}
} // namespace

TEST_F(UITest, EachFingerDragsTheElementItTouched)
{
    Button* a = Root()->CreateChild<Button>("A");
    a->SetPosition(100, 50);
    a->SetSize(200, 100);
    Button* b = Root()->CreateChild<Button>("B");
    b->SetPosition(600, 300);
    b->SetSize(200, 100);
    auto rec = MakeRecorder();
    FollowDrags(*rec, a);
    FollowDrags(*rec, b);

    input_->InjectTouchBegin(0, 150, 100); // on A
    input_->InjectTouchBegin(1, 650, 350); // on B
    Step();
    // Only the second finger moves: B follows it, A stays.
    input_->InjectTouchMove(1, 700, 420);
    Step();
    EXPECT_EQ(b->GetPosition(), IntVector2(650, 370));
    EXPECT_EQ(a->GetPosition(), IntVector2(100, 50));
    // Then only the first: A follows, B stays where the second finger left it.
    input_->InjectTouchMove(0, 130, 160);
    Step();
    EXPECT_EQ(a->GetPosition(), IntVector2(80, 110));
    EXPECT_EQ(b->GetPosition(), IntVector2(650, 370));
    input_->InjectTouchEnd(1);
    input_->InjectTouchEnd(0);
    Step();
}

TEST_F(UITest, ACheckBoxTogglesOnEachClickAndSaysSo)
{
    auto* check = Root()->CreateChild<CheckBox>("Check");
    check->SetStyleAuto(DefaultStyle());
    check->SetPosition(300, 300);
    check->SetSize(16, 16);
    auto rec = MakeRecorder();
    rec->Listen(check, E_TOGGLED);
    MouseTo(308, 308);
    for (bool expected : {true, false, true})
    {
        Press(MOUSEB_LEFT);
        Release(MOUSEB_LEFT);
        EXPECT_EQ(check->IsChecked(), expected);
        ASSERT_FALSE(rec->Of(E_TOGGLED).empty());
        VariantMap last = rec->Of(E_TOGGLED).back();
        EXPECT_EQ(last[Toggled::P_STATE].GetBool(), expected);
        EXPECT_EQ(static_cast<UIElement*>(last[Toggled::P_ELEMENT].GetPtr()), check);
    }
    EXPECT_EQ(rec->Of(E_TOGGLED).size(), 3u);
    // Setting the state it already has is no toggle.
    check->SetChecked(true);
    EXPECT_EQ(rec->Of(E_TOGGLED).size(), 3u);
}

TEST_F(UITest, AWindowMovesByItsBodyAndResizesByItsEdge)
{
    auto* window = Root()->CreateChild<Window>("Win");
    window->SetStyleAuto(DefaultStyle());
    window->SetPosition(200, 100);
    window->SetSize(300, 200);
    window->SetMovable(true);
    window->SetResizable(true);
    window->SetResizeBorder(IntRect(6, 6, 6, 6));

    // Grabbed in the middle: the whole window follows, its size kept.
    MouseTo(350, 200);
    Press(MOUSEB_LEFT);
    MouseTo(390, 230);
    Release(MOUSEB_LEFT);
    EXPECT_EQ(window->GetPosition(), IntVector2(240, 130));
    EXPECT_EQ(window->GetSize(), IntVector2(300, 200));

    // Grabbed at the bottom-right corner: the size follows, the position stays.
    MouseTo(240 + 300 - 2, 130 + 200 - 2);
    Press(MOUSEB_LEFT);
    MouseTo(240 + 300 - 2 + 50, 130 + 200 - 2 + 30);
    Release(MOUSEB_LEFT);
    EXPECT_EQ(window->GetPosition(), IntVector2(240, 130));
    EXPECT_EQ(window->GetSize(), IntVector2(350, 230));

    // A window that may not move stays put.
    window->SetMovable(false);
    MouseTo(400, 250);
    Press(MOUSEB_LEFT);
    MouseTo(450, 300);
    Release(MOUSEB_LEFT);
    EXPECT_EQ(window->GetPosition(), IntVector2(240, 130));
}

TEST_F(UITest, TheConsoleWalksItsCommandHistoryWithUpAndDown)
{
    Console* console = ui_->CreateConsole();
    console->SetDefaultStyle(DefaultStyle());
    console->SetExecuteCommands(false);
    console->SetVisible(true);
    for (const char* line : {"first", "second", "third"})
    {
        input_->InjectText(line);
        Step();
        Key(KEY_RETURN);
    }
    ASSERT_EQ(console->GetHistory(), (std::vector<std::string>{"first", "second", "third"}));
    LineEdit* edit = console->GetLineEdit();
    const char* expectedUp[] = {"third", "second", "first", "first"}; // stops at the oldest
    for (const char* expected : expectedUp)
    {
        Key(KEY_UP);
        EXPECT_EQ(edit->GetText(), expected);
    }
    Key(KEY_DOWN);
    EXPECT_EQ(edit->GetText(), "second");
    Key(KEY_DOWN);
    EXPECT_EQ(edit->GetText(), "third");
    Key(KEY_DOWN);
    EXPECT_EQ(edit->GetText(), "") << "past the newest the line is empty again";
}
