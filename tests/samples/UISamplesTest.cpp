// The UI samples: the greeting, the window built in code with its fish, and the drifting sprites.
#include "harness/TestHarness.h"
#include "samples/ui/HelloGUI.h"
#include "samples/ui/Sprites.h"

#include "core/Context.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "input/Input.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "ui/ToolTip.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Kelo;

namespace
{
UIElement* Root(TestHarness& h)
{
    return h.GetContext()->GetSubsystem<UI>()->GetRoot();
}

// Writes a point as "x y", the form that the script's mousepos command takes.
std::string At(const IntVector2& p)
{
    return std::to_string(p.x_) + " " + std::to_string(p.y_);
}

// Halves the sums of opposite edges in whole pixels, so an odd sum loses its half. Screen
// coordinates are used because the scripted mouse works in them, not in positions relative to a
// parent.
IntVector2 Centre(UIElement* element)
{
    const IntRect r = element->GetScreenRect();
    return IntVector2((r.left_ + r.right_) / 2, (r.top_ + r.bottom_) / 2);
}
} // namespace

TEST(HelloWorld, ShowsAGreenGreetingInTheMiddle)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloWorld"));
    auto* text = Root(h)->GetChildDynamicCast<Text>("HelloText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), "Hello World from Kelo3D!");
    ASSERT_TRUE(text->GetFont());
    EXPECT_EQ(text->GetFont()->GetName(), "Fonts/Anonymous Pro.ttf");
    EXPECT_FLOAT_EQ(text->GetFontSize(), 30.0f);
    EXPECT_EQ(text->GetColor(), Color(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(text->GetHorizontalAlignment(), HA_CENTER);
    EXPECT_EQ(text->GetVerticalAlignment(), VA_CENTER);
}

TEST(HelloWorld, TheUpdateHandlerChangesNothing)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloWorld"));
    // One frame runs before the child count is taken and the log is cleared, so startup work is
    // not mistaken for something the update handler did.
    h.Step(1);
    const unsigned children = Root(h)->GetNumChildren(true);
    h.ClearLog();
    h.Step(30);
    EXPECT_TRUE(h.GetLogLines().empty());
    EXPECT_EQ(Root(h)->GetNumChildren(true), children);
    EXPECT_EQ(Root(h)->GetChildDynamicCast<Text>("HelloText")->GetText(), "Hello World from Kelo3D!");
}

TEST(HelloGUI, BuildsTheWindowAndTheFish)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloGUI"));
    // static_cast does not check the type; it is right only because the sample started just above
    // is HelloGUI.
    auto* app = static_cast<HelloGUI*>(h.GetApplication());
    EXPECT_TRUE(h.GetInput()->IsMouseVisible());
    Window* window = app->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetName(), "Window");
    EXPECT_EQ(window->GetParent(), Root(h));
    EXPECT_EQ(window->GetMinSize(), IntVector2(384, 192));
    EXPECT_EQ(window->GetLayoutMode(), LM_VERTICAL);
    EXPECT_EQ(window->GetLayoutSpacing(), 6);
    EXPECT_EQ(window->GetLayoutBorder(), IntRect(6, 6, 6, 6));
    EXPECT_EQ(window->GetHorizontalAlignment(), HA_CENTER);
    EXPECT_EQ(window->GetVerticalAlignment(), VA_CENTER);

    // Title bar, check box, button, line edit, top to bottom.
    ASSERT_EQ(window->GetNumChildren(), 4u);
    // The u suffix marks the argument as an index. GetChild also takes names, and a plain 0 could
    // convert to a null name pointer as well.
    UIElement* titleBar = window->GetChild(0u);
    EXPECT_EQ(titleBar->GetMinSize(), IntVector2(0, 24));
    EXPECT_EQ(titleBar->GetLayoutMode(), LM_HORIZONTAL);
    ASSERT_EQ(titleBar->GetNumChildren(), 2u);
    auto* title = titleBar->GetChildDynamicCast<Text>("WindowTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->GetText(), "Hello GUI!");
    auto* close = titleBar->GetChildDynamicCast<Button>("CloseButton");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->GetAppliedStyle(), "CloseButton");
    EXPECT_TRUE(window->GetChild(1u)->IsInstanceOf<CheckBox>());
    EXPECT_EQ(window->GetChild(1u)->GetName(), "CheckBox");
    EXPECT_TRUE(window->GetChild(2u)->IsInstanceOf<Button>());
    EXPECT_EQ(window->GetChild(2u)->GetName(), "Button");
    EXPECT_EQ(window->GetChild(2u)->GetMinSize().y_, 24);
    EXPECT_TRUE(window->GetChild(3u)->IsInstanceOf<LineEdit>());
    EXPECT_EQ(window->GetChild(3u)->GetName(), "LineEdit");
    EXPECT_EQ(window->GetChild(3u)->GetMinSize().y_, 24);

    auto* fish = Root(h)->GetChildDynamicCast<Button>("Fish");
    ASSERT_TRUE(fish);
    EXPECT_EQ(fish->GetSize(), IntVector2(128, 128));
    // Centred across the 1280 wide window: (1280 - 128) / 2 = 576.
    EXPECT_EQ(fish->GetPosition(), IntVector2((1280 - 128) / 2, 200));
    EXPECT_EQ(fish->GetBlendMode(), BLEND_ADD);
    ASSERT_TRUE(fish->GetTexture());
    EXPECT_EQ(fish->GetTexture()->GetName(), "Textures/KeloDecal.dds");
    // The tooltip is looked up by type among the fish's children. The pointer stays null if there
    // is none, which the assertion below catches before it is used.
    ToolTip* tip = nullptr;
    for (const auto& child : fish->GetChildren())
        if (child->IsInstanceOf<ToolTip>())
            tip = static_cast<ToolTip*>(child.Get());
    ASSERT_TRUE(tip);
    // 133 is 5 more than the fish's width of 128, and 64 is half its height, so the tip opens just
    // right of the fish, level with its middle.
    EXPECT_EQ(tip->GetPosition(), IntVector2(133, 64));
    ASSERT_EQ(tip->GetNumChildren(), 1u);
    EXPECT_EQ(tip->GetChild(0u)->GetAppliedStyle(), "ToolTipBorderImage");
    auto* tipText = static_cast<Text*>(tip->GetChild(0u)->GetChild(0u));
    ASSERT_TRUE(tipText);
    EXPECT_EQ(tipText->GetAppliedStyle(), "ToolTipText");
    EXPECT_EQ(tipText->GetText(), "Please drag me!");
}

TEST(HelloGUI, TheTitleBarKeepsItsHeightAndLinesUpTitleAndCloseButton)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloGUI"));
    // The heights and screen positions below come from the layout, so frames must run before they
    // are measured.
    h.Step(2);
    Window* window = static_cast<HelloGUI*>(h.GetApplication())->GetWindow();
    ASSERT_TRUE(window);
    UIElement* titleBar = window->GetChild(0u);
    EXPECT_EQ(titleBar->GetHeight(), 24);
    auto* title = titleBar->GetChildDynamicCast<Text>("WindowTitle");
    auto* close = titleBar->GetChildDynamicCast<Button>("CloseButton");
    ASSERT_TRUE(title && close);
    // Twice the top plus the height is twice the middle, which keeps half pixels in whole numbers.
    // A top of 10 and a height of 15 give 35, meaning 17.5. The allowed difference of 2 is
    // therefore one full pixel.
    const int titleMiddle = title->GetScreenPosition().y_ * 2 + title->GetHeight();
    const int closeMiddle = close->GetScreenPosition().y_ * 2 + close->GetHeight();
    EXPECT_LE(std::abs(titleMiddle - closeMiddle), 2) << "centres in half pixels";
    // The window's spare height goes to the push button and the line edit.
    EXPECT_GT(window->GetChild(2u)->GetHeight(), 24);
    // Both have the same minimum height of 24, so equal heights mean that the spare space was
    // split evenly between them.
    EXPECT_EQ(window->GetChild(2u)->GetHeight(), window->GetChild(3u)->GetHeight());
}

TEST(HelloGUI, TheTitleNamesTheLastClickedElement)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloGUI"));
    auto* app = static_cast<HelloGUI*>(h.GetApplication());
    h.Step(2); // layouts settle
    // The title is a child of the title bar, not of the window itself, so the search has to
    // descend; that is what the true asks for.
    Text* title = app->GetWindow()->GetChildDynamicCast<Text>("WindowTitle", true);
    ASSERT_TRUE(title);

    for (const char* name : {"CheckBox", "Fish", "WindowTitle", "Button"})
    {
        SCOPED_TRACE(name);
        UIElement* element = Root(h)->GetChild(name, true);
        ASSERT_TRUE(element);
        // Near the left edge: the fish floats over the right part of the title bar.
        const IntRect r = element->GetScreenRect();
        const IntVector2 at(r.left_ + 4, (r.top_ + r.bottom_) / 2);
        // Script lines carry absolute frame numbers, so each pass counts from the current frame.
        // The cursor moves in frame f and the click follows in f + 1, when the cursor is already
        // over the element. With 4 frames stepped per pass, one click is over before the next is
        // scripted.
        const unsigned f = h.GetFrameIndex();
        h.Script(std::to_string(f) + " mousepos " + At(at) + "\n" + std::to_string(f + 1) + " click LEFT\n");
        h.Step(4);
        EXPECT_EQ(title->GetText(), std::string("Hello ") + name + "!");
    }

    // A click event that names no element.
    VariantMap& data = app->GetEventDataMap();
    // The cast gives the null a pointer type, so the event still carries an element parameter,
    // only an empty one. The title must then fall back to its placeholder instead of reading a
    // name through null.
    data[UIMouseClick::P_ELEMENT] = static_cast<RefCounted*>(nullptr);
    app->SendEvent(E_UIMOUSECLICK, data);
    EXPECT_EQ(title->GetText(), "Hello ...?!");
}

TEST(HelloGUI, TheGrabbedPointOfTheFishStaysUnderTheCursor)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloGUI"));
    h.Step(1);
    auto* fish = Root(h)->GetChildDynamicCast<Button>("Fish");
    ASSERT_TRUE(fish);
    // The grab point is 10 right of and 20 below the fish's corner. It is read before the drag,
    // since the corner moves with it.
    const IntVector2 grab = fish->GetScreenPosition() + IntVector2(10, 20);
    h.Script("1 mousepos " + At(grab) + "\n2 mousedown LEFT\n3 mousepos " + At(grab + IntVector2(30, 30)) +
             "\n4 mousepos 300 400\n6 mouseup LEFT\n");
    h.Step(6);
    // With the cursor at (300, 400) the same offset puts the corner at (300 - 10, 400 - 20).
    EXPECT_EQ(fish->GetPosition(), IntVector2(290, 380));
    // The button is up by now; two more frames show that the fish stays where it was dropped.
    h.Step(2);
    EXPECT_EQ(fish->GetPosition(), IntVector2(290, 380));
}

TEST(HelloGUI, ReleasingTheCloseButtonEndsTheProgramEvenWithTheConsoleShown)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("HelloGUI"));
    auto* app = static_cast<HelloGUI*>(h.GetApplication());
    h.Script("0 key F1\n");
    h.Step(2);
    UIElement* close = app->GetWindow()->GetChild("CloseButton", true);
    ASSERT_TRUE(close);
    // The frame index is read again after the console key has been handled, so the move and the
    // click are scheduled for frames still to come.
    const unsigned f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mousepos " + At(Centre(close)) + "\n" + std::to_string(f + 1) + " click LEFT\n");
    // More frames run than the click needs, leaving time for the release to be handled and the
    // exit to be requested.
    h.Step(6);
    EXPECT_TRUE(h.IsExiting());
}

TEST(Sprites, OneHundredSpritesWithTheirRandomSettings)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Sprites"));
    auto* app = static_cast<Sprites*>(h.GetApplication());
    const auto& sprites = app->GetSprites();
    ASSERT_EQ(sprites.size(), 100u);
    for (const auto& sprite : sprites)
    {
        EXPECT_EQ(sprite->GetParent(), Root(h));
        ASSERT_TRUE(sprite->GetTexture());
        EXPECT_EQ(sprite->GetTexture()->GetName(), "Textures/KeloDecal.dds");
        EXPECT_EQ(sprite->GetSize(), IntVector2(128, 128));
        // Half of the 128 by 128 size, so the hot spot is the middle of the sprite.
        EXPECT_EQ(sprite->GetHotSpot(), IntVector2(64, 64));
        EXPECT_EQ(sprite->GetBlendMode(), BLEND_ADD);
        const Vector2 p = sprite->GetPosition();
        // The ranges include the low end and exclude the high one. The test steps no frames of its
        // own before looking, so motion does not carry a sprite past an edge.
        EXPECT_TRUE(p.x_ >= 0.0f && p.x_ < 1280.0f && p.y_ >= 0.0f && p.y_ < 720.0f);
        EXPECT_TRUE(sprite->GetRotation() >= 0.0f && sprite->GetRotation() < 360.0f);
        const Vector2 s = sprite->GetScale();
        // An exact comparison works here because both axes must hold the very same random value,
        // not two separate draws.
        EXPECT_EQ(s.x_, s.y_);
        EXPECT_TRUE(s.x_ >= 0.5f && s.x_ < 1.5f);
        const Color c = sprite->GetColor();
        for (float v : {c.r_, c.g_, c.b_})
            EXPECT_TRUE(v >= 0.5f && v < 1.0f);
        EXPECT_EQ(c.a_, 1.0f);
        const Vector2 v = sprite->GetVar(VAR_VELOCITY).GetVector2();
        EXPECT_TRUE(v.x_ >= -100.0f && v.x_ < 100.0f && v.y_ >= -100.0f && v.y_ < 100.0f);
    }
}

TEST(Sprites, WrapAroundTheWindowEdges)
{
    struct Case
    {
        Vector2 position, velocity, expected;
    };
    // Each expected value is position + velocity * 0.02, then moved by one window size if it left
    // the 1280 by 720 area. In the first case 1279 + 2 = 1281, and 1281 - 1280 = 1. In the second
    // 0.5 - 2 = -1.5, and -1.5 + 1280 = 1278.5.
    const Case cases[] = {
        {{1279.0f, 100.0f}, {100.0f, 0.0f}, {1.0f, 100.0f}},   // leaves right, comes back left
        {{0.5f, 100.0f}, {-100.0f, 0.0f}, {1278.5f, 100.0f}},  // leaves left, comes back right
        {{300.0f, 719.5f}, {0.0f, 50.0f}, {300.0f, 0.5f}},     // bottom to top
        {{300.0f, 0.0f}, {0.0f, -50.0f}, {300.0f, 719.0f}},    // top to bottom
        {{640.0f, 360.0f}, {50.0f, -50.0f}, {641.0f, 359.0f}}, // inside: plain motion
    };
    TestHarness h;
    ASSERT_TRUE(h.Start("Sprites"));
    auto* app = static_cast<Sprites*>(h.GetApplication());
    Sprite* sprite = app->GetSprites()[0];
    for (const Case& c : cases)
    {
        sprite->SetPosition(c.position);
        sprite->SetVar(VAR_VELOCITY, c.velocity);
        // Calling this directly, without stepping frames, makes 0.02 s the only time that passes
        // between setting the position and checking it.
        app->MoveSprites(0.02f);
        EXPECT_NEAR(sprite->GetPosition().x_, c.expected.x_, 1e-3f);
        EXPECT_NEAR(sprite->GetPosition().y_, c.expected.y_, 1e-3f);
    }
}

TEST(Sprites, RotationGrowsWithoutWrapping)
{
    // The argument is the length of a frame in seconds; the expected angle below depends on it.
    TestHarness h(0.5f);
    ASSERT_TRUE(h.Start("Sprites"));
    auto* app = static_cast<Sprites*>(h.GetApplication());
    Sprite* sprite = app->GetSprites()[0];
    sprite->SetRotation(350.0f);
    h.Step(4); // 4 frames of 0.5 s at 30 degrees per second
    // 350 + 4 * 0.5 * 30 = 410. A rotation wrapped at 360 would read 50 instead.
    EXPECT_NEAR(sprite->GetRotation(), 410.0f, 1e-3f);
}

TEST(Sprites, AfterTheWindowShrinksAFarSpriteComesBackOneSizePerFrame)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Sprites"));
    auto* app = static_cast<Sprites*>(h.GetApplication());
    Sprite* sprite = app->GetSprites()[0];
    h.Script("0 resize 400 300\n");
    // The resize is scripted for frame 0 and takes effect when that frame runs, so the width is
    // confirmed before the sprite is placed.
    h.Step(1);
    ASSERT_EQ(h.GetContext()->GetSubsystem<Graphics>()->GetWidth(), 400);
    sprite->SetPosition(Vector2(1250.0f, 100.0f));
    // With no velocity and a time step of zero, any change in position comes from the wrap alone.
    sprite->SetVar(VAR_VELOCITY, Vector2(0.0f, 0.0f));
    app->MoveSprites(0.0f);
    // Each call takes off the new width once rather than reducing the position fully: 1250 - 400 =
    // 850, then 450, then 50.
    EXPECT_FLOAT_EQ(sprite->GetPosition().x_, 850.0f);
    app->MoveSprites(0.0f);
    EXPECT_FLOAT_EQ(sprite->GetPosition().x_, 450.0f);
    app->MoveSprites(0.0f);
    EXPECT_FLOAT_EQ(sprite->GetPosition().x_, 50.0f);
    app->MoveSprites(0.0f);
    // 50 already lies inside the 400 wide window, so a further call leaves it alone.
    EXPECT_FLOAT_EQ(sprite->GetPosition().x_, 50.0f);
}
