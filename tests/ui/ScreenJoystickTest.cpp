/*
 * Checks that a joystick drawn on the screen turns injected touches into key, mouse button and hat
 * state. An XML layout is patched first and then handed to the input system, which returns an id.
 * That one id finds both the joystick state in the input system and the visible element tree in
 * the UI. Touch points are taken from the laid-out elements, each touch is followed by a frame
 * step, and the resulting input state is read afterwards.
 */
#include "UITestSupport.h"

#include "ui/Button.h"
#include "ui/ScreenJoystick.h"
#include "ui/Text.h"

using namespace Kelo;

namespace
{

// Gives the XPath of a direct child of the root element, chosen by the value of its Name
// attribute, so further steps such as "/attribute[...]" can be appended. The name goes in
// unescaped between single quotes, so it must not contain one.
std::string Child(const std::string& name)
{
    return "/element/element[./attribute[@name='Name' and @value='" + name + "']]";
}

/// Shows Button0 and Button1, binds Button0 to SPACE and Button1 to LSHIFT with the left mouse
/// button, and adds Button3 bound to the middle mouse button, as the samples' patches do.
const std::string PATCH =
    "<patch>"
    "<remove sel=\"" +
    Child("Button0") +
    "/attribute[@name='Is Visible']\" />"
    "<remove sel=\"" +
    Child("Button1") +
    "/attribute[@name='Is Visible']\" />"
    "<add sel=\"" +
    Child("Button0") +
    "\"><element type=\"Text\"><attribute name=\"Name\" "
    "value=\"KeyBinding\" /><attribute name=\"Text\" value=\"SPACE\" /></element></add>"
    "<add sel=\"" +
    Child("Button1") +
    "\"><element type=\"Text\"><attribute name=\"Name\" "
    "value=\"KeyBinding\" /><attribute name=\"Text\" value=\"LSHIFT\" /></element>"
    "<element type=\"Text\"><attribute name=\"Name\" value=\"MouseButtonBinding\" />"
    "<attribute name=\"Text\" value=\"LEFT\" /></element></add>"
    "<replace sel=\"" +
    Child("Button0") +
    "/element[./attribute[@name='Name' and "
    "@value='Label']]/attribute[@name='Text']/@value\">Jump</replace>"
    "<add sel=\"/element\"><element type=\"Button\"><attribute name=\"Name\" value=\"Button3\" />"
    "<attribute name=\"Position\" value=\"-120 -120\" /><attribute name=\"Size\" value=\"96 96\" />"
    "<attribute name=\"Horiz Alignment\" value=\"Right\" />"
    "<attribute name=\"Vert Alignment\" value=\"Bottom\" />"
    "<element type=\"Text\"><attribute name=\"Name\" value=\"MouseButtonBinding\" />"
    "<attribute name=\"Text\" value=\"MIDDLE\" /></element></element></add>"
    "</patch>";

class ScreenJoystickTest : public UITest
{
protected:
    // Patch changes the document in place, so it works on a temporary resource and not on the one
    // GetResource hands out for the unpatched case. The ASSERT macros of GoogleTest cannot be used
    // in a function that returns a value, so callers compare the id with M_MAX_UNSIGNED instead.
    unsigned AddPatched()
    {
        auto* cache = GetContext()->GetSubsystem<ResourceCache>();
        SharedPtr<XMLFile> layout = cache->GetTempResource<XMLFile>("UI/ScreenJoystick_Samples.xml");
        EXPECT_TRUE(layout);
        SharedPtr<XMLFile> patch(new XMLFile(GetContext()));
        EXPECT_TRUE(patch->FromString(PATCH));
        EXPECT_TRUE(layout->Patch(patch));
        return input_->AddScreenJoystick(layout, DefaultStyle());
    }
    // The name must be that of a direct child of the joystick's root. The midpoint uses integer
    // division: a 96 px button with its corner at (1064, 504) gives (1112, 552).
    IntVector2 CentreOf(const std::string& name, unsigned id)
    {
        UIElement* e = ui_->GetScreenJoystick(id)->GetElement()->GetChild(name);
        const IntRect r = e->GetScreenRect();
        return IntVector2((r.left_ + r.right_) / 2, (r.top_ + r.bottom_) / 2);
    }
    // Steps a frame after injecting, so the checks that follow see the frame in which the touch
    // was handled. The id names the finger and must be passed to Lift to end the same touch.
    void Touch(int id, const IntVector2& p)
    {
        input_->InjectTouchBegin(id, p.x_, p.y_);
        Step();
    }
    void Lift(int id)
    {
        input_->InjectTouchEnd(id);
        Step();
    }
};

TEST_F(ScreenJoystickTest, TouchesOnBoundButtonsPressAndReleaseKeysAndMouseButtons)
{
    const unsigned id = AddPatched();
    ASSERT_NE(id, M_MAX_UNSIGNED);
    // The id is unsigned in the UI but signed in the input system, hence the casts.
    JoystickState* state = input_->GetJoystick(static_cast<int>(id));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->screenJoystick_);
    EXPECT_EQ(state->GetNumButtons(), 4u); // Button0..Button3
    EXPECT_EQ(state->GetNumHats(), 1u);

    Touch(0, CentreOf("Button0", id));
    // The press lands in the same frame as the touch, exactly like a real key.
    EXPECT_TRUE(input_->GetKeyDown(KEY_SPACE));
    EXPECT_TRUE(input_->GetKeyPress(KEY_SPACE));
    EXPECT_TRUE(state->GetButtonDown(0));
    // One more frame with the finger still down separates the two queries: GetKeyDown lasts as
    // long as the hold, GetKeyPress just for the frame of the press.
    Step();
    EXPECT_TRUE(input_->GetKeyDown(KEY_SPACE));
    EXPECT_FALSE(input_->GetKeyPress(KEY_SPACE));
    Lift(0);
    EXPECT_FALSE(input_->GetKeyDown(KEY_SPACE));
    EXPECT_FALSE(state->GetButtonDown(0));

    // Key with mouse button: both held together, both let go.
    Touch(1, CentreOf("Button1", id));
    EXPECT_TRUE(input_->GetKeyDown(KEY_LSHIFT));
    EXPECT_TRUE(input_->GetMouseButtonDown(MOUSEB_LEFT));
    // The qualifier follows from the bound LSHIFT key, with no separate binding for it.
    EXPECT_TRUE(input_->GetQualifierDown(QUAL_SHIFT));
    Lift(1);
    EXPECT_FALSE(input_->GetKeyDown(KEY_LSHIFT));
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_LEFT));

    Touch(2, CentreOf("Button3", id));
    EXPECT_TRUE(input_->GetMouseButtonDown(MOUSEB_MIDDLE));
    Lift(2);
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_MIDDLE));
}

TEST_F(ScreenJoystickTest, HatTurnsTouchesIntoDirectionKeys)
{
    const unsigned id = AddPatched();
    ASSERT_NE(id, M_MAX_UNSIGNED);
    const IntRect hat = ui_->GetScreenJoystick(id)->GetElement()->GetChild("Hat0")->GetScreenRect();
    const IntVector2 centre((hat.left_ + hat.right_) / 2, (hat.top_ + hat.bottom_) / 2);
    // Screen y grows downwards, so the negative offset is up. With a hat 90 px high the touch
    // lands 30 px above the centre.
    Touch(0, centre + IntVector2(0, -hat.Height() / 3));
    EXPECT_TRUE(input_->GetKeyDown(KEY_W));
    EXPECT_EQ(input_->GetJoystick(static_cast<int>(id))->GetHatPosition(0), HAT_UP);
    // Sliding to the lower right swaps W for S and D.
    input_->InjectTouchMove(0, centre.x_ + hat.Width() / 3, centre.y_ + hat.Height() / 3);
    Step();
    EXPECT_FALSE(input_->GetKeyDown(KEY_W));
    // Being off centre on both axes holds two direction keys at once.
    EXPECT_TRUE(input_->GetKeyDown(KEY_S));
    EXPECT_TRUE(input_->GetKeyDown(KEY_D));
    Lift(0);
    EXPECT_FALSE(input_->GetKeyDown(KEY_S));
    EXPECT_FALSE(input_->GetKeyDown(KEY_D));
    EXPECT_EQ(input_->GetJoystick(static_cast<int>(id))->GetHatPosition(0), HAT_CENTER);
}

TEST_F(ScreenJoystickTest, HiddenJoysticksAndHiddenButtonsIgnoreTouches)
{
    auto* cache = GetContext()->GetSubsystem<ResourceCache>();
    // Unpatched: Button0 stays hidden.
    const unsigned plain =
        input_->AddScreenJoystick(cache->GetResource<XMLFile>("UI/ScreenJoystick_Samples.xml"), DefaultStyle());
    ASSERT_NE(plain, M_MAX_UNSIGNED);
    EXPECT_FALSE(ui_->GetScreenJoystick(plain)->GetElement()->GetChild("Button0")->IsVisible());
    input_->SetScreenJoystickVisible(static_cast<int>(plain), false);
    EXPECT_FALSE(ui_->GetScreenJoystick(plain)->IsVisible());

    const unsigned id = AddPatched();
    input_->SetScreenJoystickVisible(static_cast<int>(id), false);
    // The hidden element still reports its rectangle, so this touch lands where the later,
    // successful one does.
    Touch(0, CentreOf("Button0", id));
    EXPECT_FALSE(input_->GetKeyDown(KEY_SPACE));
    // Ends the ignored touch, so that finger 0 can start a new one once the joystick is shown.
    Lift(0);
    input_->SetScreenJoystickVisible(static_cast<int>(id), true);
    EXPECT_TRUE(ui_->GetScreenJoystick(id)->IsVisible());
    Touch(0, CentreOf("Button0", id));
    EXPECT_TRUE(input_->GetKeyDown(KEY_SPACE));
    // Hiding while held lets the key go.
    input_->SetScreenJoystickVisible(static_cast<int>(id), false);
    Step();
    EXPECT_FALSE(input_->GetKeyDown(KEY_SPACE));
}

TEST_F(ScreenJoystickTest, PatchesShapeTheJoystickAndBadLayoutsAreRefused)
{
    const unsigned id = AddPatched();
    UIElement* root = ui_->GetScreenJoystick(id)->GetElement();
    auto* label = static_cast<Text*>(root->GetChild("Button0")->GetChild("Label"));
    // The patch replaces the value of an attribute inside the existing label, so the element
    // itself is still the one from the layout.
    EXPECT_EQ(label->GetText(), "Jump");
    // Button3 sits 120 px from the right and bottom edges.
    EXPECT_EQ(root->GetChild("Button3")->GetScreenPosition(), IntVector2(1280 - 96 - 120, 720 - 96 - 120));
    // The index is the number in the element's name: 0 for Button0, 3 for Button3.
    EXPECT_EQ(ui_->GetScreenJoystick(id)->GetButtonKey(0), KEY_SPACE);
    EXPECT_EQ(ui_->GetScreenJoystick(id)->GetButtonMouseButton(3), MOUSEB_MIDDLE);

    SharedPtr<XMLFile> empty(new XMLFile(GetContext()));
    // A document without a root element and a null document are both refused with M_MAX_UNSIGNED,
    // the value the other tests check for.
    EXPECT_EQ(input_->AddScreenJoystick(empty, nullptr), M_MAX_UNSIGNED);
    EXPECT_EQ(input_->AddScreenJoystick(nullptr, nullptr), M_MAX_UNSIGNED);
}

} // namespace
