// The UI drag sample: ten staggered buttons, drags with buttons and fingers, cancel, touch labels.
#include "samples/ui/UIDrag.h"
#include "harness/TestHarness.h"

#include "core/Context.h"
#include "input/Input.h"
#include "input/InputConstants.h"
#include "runtime/Engine.h"
#include "runtime/ModuleRegistry.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{
UIElement* Root(TestHarness& h)
{
    return h.GetContext()->GetSubsystem<UI>()->GetRoot();
}

// Walks the root's direct children in child order, so index i in the result is the i-th button
// there. The raw pointers own nothing and are good only while the UI tree keeps the buttons alive.
// The type check must come before static_cast, which does not verify the type itself.
std::vector<Button*> Buttons(TestHarness& h)
{
    std::vector<Button*> buttons;
    for (const auto& child : Root(h)->GetChildren())
        if (child->IsInstanceOf<Button>())
            buttons.push_back(static_cast<Button*>(child.Get()));
    return buttons;
}

/// Starts the sample with the system cursor hidden beforehand, so that showing it can be seen.
bool StartWithHiddenCursor(TestHarness& h)
{
    // The module goes in before Start so that its setup hides the cursor during startup; a cursor
    // found visible afterwards was shown by the sample.
    ModuleRegistry::AddProgramModule({.name = "hidecursor",
                                      .setup = [](Context* context, const EngineParameters&)
                                      {
                                          context->GetSubsystem<Input>()->SetMouseVisible(false);
                                          return true;
                                      }});
    const bool started = h.Start("UIDrag");
    // The registration is made through a static call and is not tied to the harness, so it is
    // removed here, whether or not Start succeeded. Left in place, it would hide the cursor for
    // later tests in the same process.
    ModuleRegistry::RemoveProgramModule("hidecursor");
    return started;
}

std::string TextOf(UIElement* button, const char* name)
{
    // A missing child yields "<missing>" rather than an empty string, so a check for empty text
    // cannot pass because the label does not exist.
    auto* text = button->GetChildDynamicCast<Text>(name);
    return text ? text->GetText() : "<missing>";
}
} // namespace

TEST(UIDrag, TenStaggeredButtonsWithEmptyTextsAndHiddenTouchLabels)
{
    TestHarness h;
    ASSERT_TRUE(StartWithHiddenCursor(h));
    h.Step(1);
    EXPECT_TRUE(h.GetInput()->IsMouseVisible());
    const std::vector<Button*> buttons = Buttons(h);
    ASSERT_EQ(buttons.size(), 10u);
    for (unsigned i = 0; i < buttons.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Each button sits 50 further right and down than the one before: button 3 at (150, 150),
        // button 9 at (450, 450).
        EXPECT_EQ(buttons[i]->GetPosition(), IntVector2(50 * static_cast<int>(i), 50 * static_cast<int>(i)));
        EXPECT_EQ(buttons[i]->GetMinSize(), IntVector2(300, 100));
        EXPECT_EQ(buttons[i]->GetSize(), IntVector2(300, 100));
        EXPECT_EQ(buttons[i]->GetAppliedStyle(), "Button");
        for (const char* name : {"Text", "Event Touch", "Num Touch"})
            EXPECT_EQ(TextOf(buttons[i], name), "");
        EXPECT_EQ(buttons[i]->GetChild("Text")->GetVerticalAlignment(), VA_CENTER);
        EXPECT_EQ(buttons[i]->GetChild("Event Touch")->GetVerticalAlignment(), VA_BOTTOM);
        EXPECT_EQ(buttons[i]->GetChild("Num Touch")->GetVerticalAlignment(), VA_TOP);
    }
    EXPECT_EQ(buttons[9]->GetScreenPosition(), IntVector2(450, 450));
    for (unsigned i = 0; i < 10; ++i)
    {
        UIElement* label = Root(h)->GetChild("Touch " + std::to_string(i));
        ASSERT_TRUE(label);
        EXPECT_FALSE(label->IsVisible());
    }
    auto* instructions = Root(h)->GetChildDynamicCast<Text>("InstructionText");
    ASSERT_TRUE(instructions);
    EXPECT_EQ(instructions->GetText(), "Drag on the buttons to move them around.\nMulti- button drag also supported.");
    EXPECT_EQ(instructions->GetTextAlignment(), HA_LEFT);
}

TEST(UIDrag, PhonesKeepTheSystemCursorHidden)
{
    for (const char* platform : {"Android", "iOS"})
    {
        // A new harness for each platform keeps the first run's state out of the second. The
        // options must be set before the start.
        TestHarness h;
        h.SetOptions({"--platform", platform});
        ASSERT_TRUE(StartWithHiddenCursor(h));
        EXPECT_FALSE(h.GetInput()->IsMouseVisible()) << platform;
    }
}

TEST(UIDrag, TheGrabbedPointStaysUnderTheCursorAndACancelRestoresTheStart)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("UIDrag"));
    Button* first = Buttons(h)[0];
    // Grab 40 right of and 10 below the first button's corner, then move to (400, 300).
    h.Script("1 mousepos 40 10\n2 mousedown LEFT\n3 mousepos 200 100\n4 mousepos 400 300\n");
    h.Step(6);
    // The press was 40 right of and 10 below the corner, so with the cursor at (400, 300) the
    // corner lands at (400 - 40, 300 - 10).
    EXPECT_EQ(first->GetPosition(), IntVector2(360, 290));
    EXPECT_EQ(TextOf(first, "Text"), "Drag Begin Buttons: " + std::to_string(MOUSEB_LEFT));
    EXPECT_EQ(TextOf(first, "Num Touch"), "Number of buttons: 1");
    EXPECT_EQ(TextOf(first, "Event Touch"), "Drag Move Buttons: " + std::to_string(MOUSEB_LEFT));
    EXPECT_EQ(first->GetVar(UIDrag::VAR_START).GetIntVector2(), IntVector2(0, 0));
    // The delta is the button's start minus the press point, (0, 0) - (40, 10). Adding it to the
    // cursor position gives the new corner.
    EXPECT_EQ(first->GetVar(UIDrag::VAR_DELTA).GetIntVector2(), IntVector2(-40, -10));
    EXPECT_EQ(first->GetVar(UIDrag::VAR_BUTTONS).GetInt(), MOUSEB_LEFT);

    // The right button calls the left-button drag off: back exactly to where it began.
    h.Script("7 mousedown RIGHT\n8 mouseup RIGHT\n9 mouseup LEFT\n");
    h.Step(4);
    // The left button is released only after the cancel, and that late release must not move the
    // button again.
    EXPECT_EQ(first->GetPosition(), IntVector2(0, 0));
    // The texts keep the last values written.
    EXPECT_EQ(TextOf(first, "Num Touch"), "Number of buttons: 1");
}

TEST(UIDrag, AMoveOrCancelWithoutABeginIsIgnored)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("UIDrag"));
    Button* button = Buttons(h)[4];
    VariantMap data;
    data[DragMove::P_ELEMENT] = static_cast<RefCounted*>(button);
    // A target far from the button's place at (200, 200), so a move that was wrongly obeyed would
    // show in the position.
    data[DragMove::P_X] = 900;
    data[DragMove::P_Y] = 600;
    data[DragMove::P_BUTTONS] = MOUSEB_LEFT;
    data[DragMove::P_NUMBUTTONS] = 1;
    button->SendEvent(E_DRAGMOVE, data);
    button->SendEvent(E_DRAGCANCEL, data);
    EXPECT_EQ(button->GetPosition(), IntVector2(200, 200));
    // The empty text shows that the move handler returned before writing anything, not just that
    // the position came out unchanged.
    EXPECT_EQ(TextOf(button, "Event Touch"), "");
}

TEST(UIDrag, TwoFingersDragTwoButtonsAndLabelsFollowTheFingers)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("UIDrag"));
    const std::vector<Button*> buttons = Buttons(h);
    // Finger 5 on the first button, finger 8 on the last one (where no other covers it).
    h.Script("1 touchbegin 5 20 20\n1 touchbegin 8 700 500\n"
             "2 touchmove 5 60 40\n2 touchmove 8 800 560\n"
             "3 touchmove 5 120 80\n3 touchmove 8 900 600\n");
    h.Step(5);
    EXPECT_EQ(buttons[0]->GetPosition(), IntVector2(100, 60));
    // Button 9 starts at (450, 450), so finger 8 grabs it at offset (250, 50), and 900 - 250 =
    // 650, 600 - 50 = 550.
    EXPECT_EQ(buttons[9]->GetPosition(), IntVector2(650, 550));
    // The count belongs to one button's own drag, so it stays 1 although two fingers are down.
    EXPECT_EQ(TextOf(buttons[0], "Num Touch"), "Number of buttons: 1");

    // Labels are named by touch slot, not by finger id: finger 5 fills slot 0 and finger 8 fills
    // slot 1.
    auto* slot0 = Root(h)->GetChildDynamicCast<Text>("Touch 0");
    auto* slot1 = Root(h)->GetChildDynamicCast<Text>("Touch 1");
    ASSERT_TRUE(slot0 && slot1);
    EXPECT_TRUE(slot0->IsVisible());
    EXPECT_TRUE(slot1->IsVisible());
    EXPECT_EQ(slot0->GetText(), "Touch 5");
    // The label sits 30 above its finger: (120, 80) gives (120, 50).
    EXPECT_EQ(slot0->GetPosition(), IntVector2(120, 50));
    EXPECT_EQ(slot1->GetText(), "Touch 8");
    EXPECT_EQ(slot1->GetPosition(), IntVector2(900, 570));

    // Lifting one finger hides the second slot.
    h.Script("6 touchend 8\n");
    h.Step(2);
    EXPECT_TRUE(slot0->IsVisible());
    EXPECT_FALSE(slot1->IsVisible());
}
