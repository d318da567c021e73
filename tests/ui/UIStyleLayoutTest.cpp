/*
 * Checks how widgets get their look and their place: named and automatic styles, row and column
 * layouts, layout files, the XML dump and sprite transforms. Styles come either from the small
 * STYLE sheet, whose values the tests know, or from DefaultStyle(), where mostly the presence of a
 * style is checked. Expected positions are worked out from a 1280 x 720 root. Layout results are
 * read straight after the setters, with no frame stepped in between, so they depend on the layout
 * being updated at once.
 */
#include "UITestSupport.h"

#include "ui/BorderImage.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/LineEdit.h"
#include "ui/Slider.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "ui/Window.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Kelo;

namespace
{

// The type attribute doubles as the style's name, and style names the one it builds on:
// TinyCloseButton, then CloseButton, then Button. LoopA and LoopB name each other on purpose. The
// exact numbers are repeated in the tests below, so change both together.
const char* STYLE = R"(<elements>
    <element type="Button">
        <attribute name="Image Rect" value="0 0 32 32" />
        <attribute name="Border" value="6 6 6 6" />
        <attribute name="Hover Image Offset" value="32 0" />
        <attribute name="Min Size" value="24 24" />
    </element>
    <element type="CloseButton" style="Button">
        <attribute name="Image Rect" value="32 64 48 80" />
        <attribute name="Min Size" value="16 16" />
        <attribute name="Max Size" value="16 16" />
    </element>
    <element type="TinyCloseButton" style="CloseButton">
        <attribute name="Max Size" value="12 12" />
        <attribute name="Min Size" value="12 12" />
    </element>
    <element type="Slider">
        <attribute name="Image Rect" value="64 64 128 80" />
        <element internal="true">
            <attribute name="Image Rect" value="128 64 144 80" />
            <attribute name="Min Size" value="10 10" />
        </element>
    </element>
    <element type="LoopA" style="LoopB"><attribute name="Priority" value="1" /></element>
    <element type="LoopB" style="LoopA"><attribute name="Priority" value="2" /></element>
</elements>)";

class UIStyleTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        style_ = new XMLFile(GetContext());
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // with an unparsed sheet.
        ASSERT_TRUE(style_->FromString(STYLE));
    }
    SharedPtr<XMLFile> style_;
};

TEST_F(UIStyleTest, NamedStylesInheritAndOverride)
{
    auto* button = Root()->CreateChild<Button>();
    ASSERT_TRUE(button->SetStyle("TinyCloseButton", style_));
    EXPECT_EQ(button->GetAppliedStyle(), "TinyCloseButton");
    EXPECT_EQ(button->GetImageRect(), IntRect(32, 64, 48, 80)); // from CloseButton
    EXPECT_EQ(button->GetBorder(), IntRect(6, 6, 6, 6));        // from Button
    EXPECT_EQ(button->GetHoverOffset(), IntVector2(32, 0));     // from Button
    EXPECT_EQ(button->GetMaxSize(), IntVector2(12, 12));        // its own
    // No style in the chain sets a size. Minimum and maximum are both 12 x 12 in the end, which
    // leaves no other size possible.
    EXPECT_EQ(button->GetSize(), IntVector2(12, 12));

    // An unknown style changes nothing; a cycle ends instead of recursing forever.
    EXPECT_FALSE(button->SetStyle("NoSuchStyle", style_));
    EXPECT_EQ(button->GetAppliedStyle(), "TinyCloseButton");
    auto* loop = Root()->CreateChild<UIElement>();
    loop->SetStyle("LoopA", style_);
    // LoopB's values go on first as the base and LoopA's own last, so 1 replaces 2.
    EXPECT_EQ(loop->GetPriority(), 1);
}

TEST_F(UIStyleTest, AutoStyleUsesTheTypeAndTheDefaultStyleUpTheTree)
{
    // Without a file, the nearest default style above the element is used.
    Root()->SetDefaultStyle(style_);
    // A child of Root, so that the search up the tree can find the default style set there.
    auto* slider = Root()->CreateChild<Slider>();
    ASSERT_TRUE(slider->SetStyleAuto());
    EXPECT_EQ(slider->GetImageRect(), IntRect(64, 64, 128, 80));
    // Internal children take the nested internal style.
    EXPECT_EQ(slider->GetKnob()->GetImageRect(), IntRect(128, 64, 144, 80));
    // The knob's own style is nested inside the Slider element; nothing styles the knob directly
    // here.
    EXPECT_EQ(slider->GetKnob()->GetMinSize(), IntVector2(10, 10));
    // A type without a style of its own falls back to its base class's.
    auto* check = Root()->CreateChild<Window>();
    EXPECT_FALSE(check->SetStyleAuto()); // Window -> BorderImage -> UIElement: none in this file
    Root()->SetDefaultStyle(nullptr);
    // The sheet does have a Button style, but with no default style above the element and no file
    // passed in there is nowhere to look it up.
    EXPECT_FALSE(Root()->CreateChild<Button>()->SetStyleAuto());
}

TEST_F(UITest, DefaultStyleGivesEveryWidgetASkin)
{
    XMLFile* style = DefaultStyle();
    ASSERT_NE(style, nullptr);
    for (const char* type : {"Button", "CheckBox", "LineEdit", "Slider", "Window", "Cursor", "Text"})
    {
        // Created from the type name's hash, so the test also needs each of these types to be
        // registered with the factory.
        UIElement* e = Root()->CreateChild(StringHash(type));
        ASSERT_NE(e, nullptr) << type;
        EXPECT_TRUE(e->SetStyleAuto(style)) << type;
        // Types that do not derive from BorderImage have no texture to check and are tested for
        // their style alone.
        if (auto* image = dynamic_cast<BorderImage*>(e))
        {
            EXPECT_NE(image->GetTexture(), nullptr) << type;
        }
    }
    // These names do not say which widget they suit, so a BorderImage is tried first, and a Text
    // only if that one refuses the style.
    for (const char* name : {"CloseButton", "ToolTipBorderImage", "ToolTipText", "ConsoleBackground", "ConsoleText",
                             "ConsoleLineEdit", "DebugHudText"})
        EXPECT_TRUE(Root()->CreateChild<BorderImage>()->SetStyle(name, style) ||
                    Root()->CreateChild<Text>()->SetStyle(name, style))
            << name;
}

// Layouts --------------------------------------------------------------------------------------

TEST_F(UITest, FixedSizeHorizontalLayoutGivesTheRestToTheFlexibleChild)
{
    // The chat sample's button bar: a line edit and four fixed-width buttons in a 1280 x 20 row.
    auto* bar = Root()->CreateChild<UIElement>();
    bar->SetFixedSize(1280, 20);
    bar->SetPosition(0, 700);
    bar->SetLayoutMode(LM_HORIZONTAL);
    auto* edit = bar->CreateChild<LineEdit>();
    std::vector<Button*> buttons;
    for (int width : {70, 90, 100, 110})
    {
        buttons.push_back(bar->CreateChild<Button>());
        // Fixes the width only; the height is left for the row to stretch.
        buttons.back()->SetFixedWidth(width);
    }
    // The buttons take 70 + 90 + 100 + 110 = 370, and the edit gets the remaining 910 at the full
    // row height.
    EXPECT_EQ(edit->GetSize(), IntVector2(1280 - 370, 20));
    EXPECT_EQ(buttons[0]->GetPosition(), IntVector2(910, 0));
    // The last button starts at 1280 - 110 = 1170 within the bar, and the bar itself lies at y
    // 700.
    EXPECT_EQ(buttons[3]->GetScreenPosition(), IntVector2(1170, 700));
    EXPECT_EQ(buttons[3]->GetSize(), IntVector2(110, 20));
    // A hidden child gives its space to the others.
    buttons[1]->SetVisible(false);
    // Without the 90 wide button the fixed widths come to 280, so the edit grows to 1000.
    EXPECT_EQ(edit->GetWidth(), 1280 - 280);
    EXPECT_EQ(bar->GetSize(), IntVector2(1280, 20));
}

TEST_F(UITest, VerticalLayoutWithSpacingBorderAndMinimumSizes)
{
    auto* window = Root()->CreateChild<Window>();
    window->SetMinSize(384, 192);
    // Top to bottom, with 6 pixels between children and a border of 6 on each side.
    window->SetLayout(LM_VERTICAL, 6, IntRect(6, 6, 6, 6));
    window->SetAlignment(HA_CENTER, VA_CENTER);
    auto* bar = window->CreateChild<UIElement>();
    bar->SetMinSize(0, 24);
    auto* check = window->CreateChild<CheckBox>();
    check->SetFixedSize(16, 16);
    auto* button = window->CreateChild<Button>();
    button->SetMinHeight(24);
    // The children need just 24 + 16 + 24, plus 12 for the border and 12 for two gaps, 88 in all,
    // so the window's minimum of 192 decides.
    EXPECT_EQ(window->GetSize(), IntVector2(384, 192));
    EXPECT_EQ(window->GetScreenPosition(), IntVector2((1280 - 384) / 2, (720 - 192) / 2));
    // Children fill the inner width (unless fixed) and share the height left after the minimums.
    EXPECT_EQ(bar->GetPosition(), IntVector2(6, 6));
    // 384 less the left and right borders of 6.
    EXPECT_EQ(bar->GetWidth(), 372);
    EXPECT_EQ(check->GetSize(), IntVector2(16, 16));
    // Takes off the top and bottom borders and the two gaps between three children, leaving 168.
    const int inner = 192 - 12 - 12;
    // Checks the sum alone: how bar and button split the 152 left beside the fixed 16 is not
    // pinned down.
    EXPECT_EQ(bar->GetHeight() + check->GetHeight() + button->GetHeight(), inner);
    EXPECT_EQ(button->GetPosition().y_, 6 + bar->GetHeight() + 6 + 16 + 6);
    // Children that need more than the minimum make the window grow.
    auto* tall = window->CreateChild<UIElement>();
    tall->SetMinSize(500, 300);
    // Width is 500 plus 12 of border. Height is the four minimums, 364, plus 12 of border and 18
    // for three gaps, 394 in all. The window stays this tight because the content now exceeds its
    // own minimum.
    EXPECT_EQ(window->GetSize(), IntVector2(512, 24 + 16 + 24 + 300 + 12 + 18));
}

// Layout files ---------------------------------------------------------------------------------

TEST_F(UITest, LayoutFilesLoadWithStylesAndSaveBack)
{
    // Covers a styled child, a text two levels down with an escaped line break, and a type that
    // cannot be created.
    const char* layout = R"(<element type="Window">
        <attribute name="Name" value="Panel" />
        <attribute name="Size" value="300 200" />
        <element type="Button" style="CloseButton">
            <attribute name="Name" value="Close" />
        </element>
        <element type="UIElement">
            <element type="Text">
                <attribute name="Name" value="Deep" />
                <attribute name="Text" value="Two&#10;rows" />
            </element>
        </element>
        <element type="NoSuchType" />
    </element>)";
    SharedPtr<XMLFile> file(new XMLFile(GetContext()));
    ASSERT_TRUE(file->FromString(layout));
    // The panel is not attached to Root, so this pointer keeps it alive, and with it the raw child
    // pointers taken below.
    SharedPtr<UIElement> panel = ui_->LoadLayout(file, DefaultStyle());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetType(), Window::GetTypeStatic());
    EXPECT_EQ(panel->GetSize(), IntVector2(300, 200));
    auto* close = panel->GetChildDynamicCast<Button>("Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetSize(), IntVector2(16, 16)); // from the CloseButton style
    // GetChild looks at direct children unless told to recurse, and Deep is a grandchild.
    EXPECT_EQ(panel->GetChild("Deep"), nullptr);
    auto* deep = panel->GetChildDynamicCast<Text>("Deep", true);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetNumRows(), 2u);
    EXPECT_EQ(panel->GetNumChildren(), 2u); // the unknown type is skipped

    SharedPtr<XMLFile> saved(new XMLFile(GetContext()));
    ASSERT_TRUE(panel->SaveLayout(saved));
    // No style file is passed this time, so the close button's 16 x 16 is expected to survive
    // through the saved file.
    SharedPtr<UIElement> again = ui_->LoadLayout(saved);
    ASSERT_TRUE(again);
    // The line break must be escaped again on saving; a bare one in an attribute would be read
    // back as a space.
    EXPECT_EQ(again->GetChildDynamicCast<Text>("Deep", true)->GetText(), "Two\nrows");
    EXPECT_EQ(again->GetChild("Close")->GetSize(), IntVector2(16, 16));
    EXPECT_EQ(again->GetSize(), IntVector2(300, 200));
}

TEST_F(UITest, LayoutsNestedTooDeeplyAreRefusedBeforeAnythingIsCreated)
{
    // Builds that many elements, each inside the last: 2 gives two opening tags followed by two
    // closing ones.
    auto nested = [](int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<element>";
        for (int i = 0; i < levels; ++i)
            text += "</element>";
        return text;
    };
    // 40,000 levels overflowed the stack; 2,000 (as deep as a scene may nest) still load.
    SharedPtr<XMLFile> file(new XMLFile(GetContext()));
    // The XML parser accepts this depth, so the refusals that follow come from the layout loader.
    ASSERT_TRUE(file->FromString(nested(40000)));
    EXPECT_FALSE(ui_->LoadLayout(file));
    auto* holder = Root()->CreateChild<UIElement>();
    // LoadXML is a second way in and needs the same limit; the empty holder shows that no partial
    // tree is left behind.
    EXPECT_FALSE(holder->LoadXML(file->GetRoot()));
    EXPECT_EQ(holder->GetNumChildren(), 0u);

    ASSERT_TRUE(file->FromString(nested(2000)));
    SharedPtr<UIElement> deepest = ui_->LoadLayout(file);
    ASSERT_TRUE(deepest);
    // Starts at 1 for the outermost element, which is what deepest points to, and adds one for
    // each step down through the first child.
    unsigned depth = 1;
    for (UIElement* e = deepest; e->GetNumChildren(); e = e->GetChildren()[0])
        ++depth;
    EXPECT_EQ(depth, 2000u);
    // Below an element already in the tree the levels above count too.
    EXPECT_FALSE(holder->LoadXML(file->GetRoot()));
    // Runs a frame after the refused load, with the holder still in the tree.
    Step();
}

// Dumps ----------------------------------------------------------------------------------------

TEST_F(UITest, DumpListsEveryElementWithScreenRectVisibilityTextAndColour)
{
    auto* panel = Root()->CreateChild<UIElement>("Panel");
    panel->SetPosition(10, 20);
    panel->SetSize(200, 100);
    auto* text = panel->CreateChild<Text>("Greeting");
    text->SetPosition(5, 6);
    text->SetText("Hello\nWorld");
    text->SetColor(Color(0.0f, 1.0f, 0.0f));
    // Only the panel is hidden; the text keeps its own flag, so the dump has to take the parents
    // into account.
    panel->SetVisible(false);

    const std::string path = ::testing::TempDir() + "kelo_ui_dump.xml";
    ASSERT_TRUE(ui_->DumpXML(path));
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    const std::string xml = content.str();
    // Removed once the text is in memory and ahead of the checks, as a failing ASSERT would return
    // before reaching it.
    std::remove(path.c_str());

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node root = doc.child("ui").child("element");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.attribute("size").as_string(), "1280 720");
    pugi::xml_node p = root.find_child_by_attribute("element", "name", "Panel");
    ASSERT_TRUE(p);
    EXPECT_STREQ(p.attribute("type").as_string(), "UIElement");
    EXPECT_STREQ(p.attribute("screen").as_string(), "10 20");
    EXPECT_STREQ(p.attribute("visible").as_string(), "false");
    pugi::xml_node t = p.child("element");
    EXPECT_STREQ(t.attribute("type").as_string(), "Text");
    // The text's own (5, 6) added to the panel's (10, 20).
    EXPECT_STREQ(t.attribute("screen").as_string(), "15 26");
    EXPECT_STREQ(t.attribute("visible").as_string(), "false"); // a parent is hidden
    EXPECT_STREQ(t.attribute("text").as_string(), "Hello\nWorld");
    EXPECT_STREQ(t.attribute("color").as_string(), "0 1 0 1");
    // Line breaks are written as character references so the attribute survives parsing.
    EXPECT_NE(xml.find("Hello&#10;World"), std::string::npos) << xml;
}

// Sprites --------------------------------------------------------------------------------------

TEST_F(UITest, SpriteTurnsAndScalesAboutItsHotSpot)
{
    auto* sprite = Root()->CreateChild<Sprite>();
    sprite->SetSize(128, 128);
    sprite->SetHotSpot(64, 64);
    sprite->SetPosition(Vector2(300.5f, 200.25f));
    // A sprite keeps fractions of a pixel in its position, where the other elements here use whole
    // ones.
    EXPECT_EQ(sprite->GetPosition(), Vector2(300.5f, 200.25f));
    EXPECT_TRUE(sprite->IsInside(IntVector2(300, 200)));
    // The hot spot is the centre, so the square reaches 64 each way from (300.5, 200.25); this
    // point is 59.5 and 59.75 away.
    EXPECT_TRUE(sprite->IsInside(IntVector2(360, 260)));
    sprite->SetScale(0.5f);
    // Half scale shrinks the reach to 32 about the same centre: 59.5 is now outside, while the
    // 29.5 and 29.75 of the next point are inside.
    EXPECT_FALSE(sprite->IsInside(IntVector2(360, 260)));
    EXPECT_TRUE(sprite->IsInside(IntVector2(330, 230)));
    // A 45-degree turn puts the corner region outside and the diagonal tips inside.
    sprite->SetScale(1.0f);
    sprite->SetRotation(45.0f);
    // Turned by 45 degrees, the square holds points whose two distances add up to at most 64 *
    // sqrt(2), about 90.5. Here they add up to 119.25.
    EXPECT_FALSE(sprite->IsInside(IntVector2(360, 260)));
    // 0.5 + 85.25 = 85.75 is within 90.5, though an unturned square would end at 64.
    EXPECT_TRUE(sprite->IsInside(IntVector2(300, 200 - 85)));

    // The logo's settings: bottom-left aligned with the hot spot at its own bottom-left corner.
    auto* logo = Root()->CreateChild<Sprite>();
    logo->SetSize(512, 256);
    logo->SetScale(256.0f / 512.0f);
    logo->SetHotSpot(0, 256);
    logo->SetAlignment(HA_LEFT, VA_BOTTOM);
    // At half scale the logo is 128 high. Its hot spot rests on the bottom edge at y 720, so the
    // top-left corner returned here is at 592.
    EXPECT_EQ(logo->GetScreenPosition(), IntVector2(0, 720 - 128));
}

} // namespace
