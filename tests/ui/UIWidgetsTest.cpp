/*
 * Drives the UI widgets through the headless fixture: a test builds a widget, feeds it injected
 * input, log lines or frames, and then checks its state and the events it sent. The mouse and key
 * helpers inject and run one frame, while raw Inject calls are followed by a Step, or a helper
 * that steps, before anything is checked. Time is counted in frames of 1/60 s, so delays and
 * animations turn into exact frame counts. Expected pixel values follow from the positions and
 * sizes a test sets and from the 1280x720 screen. The fixture starts a new engine per test, so no
 * widget or console state carries over.
 */
#include "UITestSupport.h"

#include "core/Log.h"
#include "ui/Button.h"
#include "ui/Console.h"
#include "ui/DebugHud.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/ToolTip.h"
#include "ui/Window.h"

using namespace Kelo;

namespace
{

TEST_F(UITest, SliderFollowsClicksAndDragsAndReportsTheNewValue)
{
    auto* slider = Root()->CreateChild<Slider>();
    slider->SetStyleAuto(DefaultStyle());
    slider->SetPosition(20, 160);
    slider->SetSize(200, 20);
    slider->SetRange(1.0f);
    auto rec = MakeRecorder();
    rec->Listen(slider, E_SLIDERCHANGED);

    // The knob (20 px, as thick as the bar) centres under the cursor: 180 px of travel.
    MouseTo(20 + 10 + 90, 170);
    // The cursor is at x = 120: the slider's left edge at 20, half a knob (10) and half of the
    // travel (90). The press should therefore report 90 / 180 = 0.5.
    Press(MOUSEB_LEFT);
    // The assertion stops the test here on failure, because the next line indexes the first
    // recorded event.
    ASSERT_EQ(rec->Of(E_SLIDERCHANGED).size(), 1u);
    EXPECT_NEAR(rec->Of(E_SLIDERCHANGED)[0][SliderChanged::P_VALUE].GetFloat(), 0.5f, 1e-4f);
    MouseTo(1000, 170); // dragged past the end: clamped
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    // The knob's position is relative to the slider: 200 px of bar less a 20 px knob leaves 180 as
    // its last left edge.
    EXPECT_EQ(slider->GetKnob()->GetPosition().x_, 180);
    Release(MOUSEB_LEFT);
    // This is the slider's left end, so a drag that outlived the release would pull the value down
    // from 1.
    MouseTo(20, 170);
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f); // no drag without a button

    slider->SetValue(-3.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
    // Counted after the change from 1 to 0, so that the repeated 0 below is all that could raise
    // the number.
    const size_t events = rec->Of(E_SLIDERCHANGED).size();
    slider->SetValue(0.0f); // unchanged: no event
    EXPECT_EQ(rec->Of(E_SLIDERCHANGED).size(), events);
}

TEST_F(UITest, LineEditEditsSelectsAndUsesTheClipboard)
{
    auto* edit = Root()->CreateChild<LineEdit>();
    edit->SetStyleAuto(DefaultStyle());
    edit->SetSize(300, 24);
    // Injected text and keys go to the focused element, so the rest of the test depends on this.
    edit->SetFocus(true);
    ASSERT_TRUE(edit->HasFocus());
    // The two bytes c3 a9 are one UTF-8 character, so this text is 10 bytes but 9 code points.
    input_->InjectText("h\xc3\xa9llo wor");
    Step();
    EXPECT_EQ(edit->GetText(), "h\xc3\xa9llo wor");
    EXPECT_EQ(edit->GetCursorPosition(), 9u); // code points, not bytes
    // Home and Right leave the cursor at 1, just after the "h"; Right with Shift held then selects
    // the two-byte character as one unit, giving start 1 and length 1.
    Key(KEY_HOME);
    Key(KEY_RIGHT);
    // A bare key-down, because Key() would also send the key-up and Shift would no longer be held
    // for the next key.
    input_->InjectKeyDown(KEY_LSHIFT);
    Key(KEY_RIGHT);
    input_->InjectKeyUp(KEY_LSHIFT);
    Step();
    EXPECT_EQ(edit->GetSelectionStart(), 1u);
    EXPECT_EQ(edit->GetSelectionLength(), 1u);
    // Cutting has to remove the selection and also fill the clipboard; the paste further down
    // proves the second half.
    input_->InjectKeyDown(KEY_LCTRL);
    Key(KEY_X);
    input_->InjectKeyUp(KEY_LCTRL);
    Step();
    EXPECT_EQ(edit->GetText(), "hllo wor");
    Key(KEY_END);
    input_->InjectKeyDown(KEY_LCTRL);
    Key(KEY_V);
    input_->InjectKeyUp(KEY_LCTRL);
    Step();
    EXPECT_EQ(edit->GetText(), "hllo wor\xc3\xa9");
    Key(KEY_DELETE); // at the end: nothing
    EXPECT_EQ(edit->GetText(), "hllo wor\xc3\xa9");

    // The text now has 9 code points in 10 bytes. A limit of 10 leaves room for one more
    // character, so "a" fits and "bcdef" is dropped; a limit counted in bytes would let nothing
    // in.
    edit->SetMaxLength(10);
    input_->InjectText("abcdef");
    Step();
    // The literal is split because a hex escape takes as many hex digits as follow: joined up, the
    // final "a" would be read as part of \xa9.
    EXPECT_EQ(edit->GetText(), "hllo wor\xc3\xa9"
                               "a");
}

TEST_F(UITest, TextRowsFontsAndKerning)
{
    auto* text = Root()->CreateChild<Text>();
    ASSERT_TRUE(text->SetFont("Fonts/Anonymous Pro.ttf", 15));
    text->SetText("ab\nabcd");
    EXPECT_EQ(text->GetNumRows(), 2u);
    // A monospace face: the second row is twice as wide; the element fits the text.
    EXPECT_EQ(text->GetRowWidth(1), 2 * text->GetRowWidth(0));
    // The width comes from the longest row and the height from the number of rows.
    EXPECT_EQ(text->GetSize(), IntVector2(text->GetRowWidth(1), 2 * text->GetRowHeight()));
    EXPECT_GE(text->GetRowHeight(), 15);
    // Row alignment centres the short row inside the element.
    text->SetTextAlignment(HA_CENTER);
    // Character 3 is the "a" that starts the second row, since "ab" and the line break take
    // indices 0 to 2. That row fills the element, so it starts at 0.
    EXPECT_EQ(text->GetCharPosition(3).x_, 0);
    // The short row is 2 characters wide in an element of 4, which leaves one character of space
    // on either side: a quarter of the full width.
    EXPECT_EQ(text->GetCharPosition(0).x_, text->GetRowWidth(1) / 4);
    EXPECT_EQ(text->GetCharPosition(3).y_, text->GetRowHeight());

    // Glyphs are rasterised into the face's atlas and look like ink.
    FontFace* face = text->GetFontFace();
    ASSERT_NE(face, nullptr);
    const FontGlyph* glyph = face->GetGlyph('W');
    ASSERT_NE(glyph, nullptr);
    EXPECT_GT(glyph->texWidth, 4);
    const std::vector<unsigned char>* page = face->GetPageData(glyph->page);
    ASSERT_NE(page, nullptr);
    int ink = 0;
    // A glyph is a rectangle inside a shared page, so a pixel's index is its page row times the
    // page width, plus its page column.
    for (int y = 0; y < glyph->texHeight; ++y)
        for (int x = 0; x < glyph->texWidth; ++x)
            ink += (*page)[static_cast<size_t>((glyph->texY + y) * face->GetPageWidth() + glyph->texX + x)] > 128;
    EXPECT_GT(ink, 10);
    // Every size comes out as 8-bit coverage, small ones too (some faces embed 1-bit bitmaps there).
    for (int size : {9, 11, 12, 13, 14})
    {
        FontFace* small = text->GetFont()->GetFace(size);
        ASSERT_NE(small, nullptr);
        const FontGlyph* e = small->GetGlyph('E');
        ASSERT_NE(e, nullptr);
        const std::vector<unsigned char>& data = *small->GetPageData(e->page);
        auto at = [&](int x, int y)
        { return data[static_cast<size_t>((e->texY + y) * small->GetPageWidth() + e->texX + x)]; };
        // Between the top and middle bars an E is its stem alone: ink on the left, none on the right.
        const int row = e->texHeight / 4;
        // The two leftmost columns are added together, so a stem that is spread over both still
        // counts as ink.
        EXPECT_GT(at(0, row) + at(1, row), 120) << "size " << size;
        EXPECT_LT(at(e->texWidth - 1, row), 60) << "size " << size;
    }
    // Missing code points fall back to '?' instead of vanishing.
    EXPECT_EQ(face->GetGlyph(0x10FFFD), face->GetGlyph('?'));

    // The distance-field font exposes its glyph data and kerning scaled to the requested size.
    Font* sdf = GetContext()->GetSubsystem<ResourceCache>()->GetResource<Font>("Fonts/BlueHighway.sdf");
    ASSERT_NE(sdf, nullptr);
    ASSERT_TRUE(sdf->IsSDFFont());
    const SdfFontData* data = sdf->GetSdfData();
    ASSERT_NE(data, nullptr);
    // Twice the size the font data was made for, so advances and kerning must come out at exactly
    // double the raw numbers.
    FontFace* big = sdf->GetFace(data->pixelSize * 2);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->IsSDF());
    const SdfGlyph* raw = data->FindGlyph('A');
    ASSERT_NE(raw, nullptr);
    EXPECT_FLOAT_EQ(big->GetGlyph('A')->advance, 2.0f * static_cast<float>(raw->advance));
    for (const SdfKerning& k : data->kerning)
    {
        EXPECT_FLOAT_EQ(big->GetKerning(k.first, k.second), 2.0f * static_cast<float>(k.amount));
        // One pair is enough to show the scaling; a font without kerning pairs has nothing to
        // compare.
        break;
    }
}

TEST_F(UITest, TextWordWrapBreaksAtSpaces)
{
    auto* text = Root()->CreateChild<Text>();
    ASSERT_TRUE(text->SetFont("Fonts/Anonymous Pro.ttf", 15));
    text->SetWordwrap(true);
    const int charWidth = static_cast<int>(text->GetFontFace()->GetGlyph('a')->advance);
    // "aaaa bbbb" needs 9 characters and fits in 12, while adding " cccc" would need 14, so the
    // break falls after the second word.
    text->SetSize(charWidth * 12, 0);
    text->SetText("aaaa bbbb cccc dddd");
    EXPECT_EQ(text->GetNumRows(), 2u); // "aaaa bbbb" / "cccc dddd"
    // Nine characters: the space at which the row breaks is not part of its width.
    EXPECT_EQ(text->GetRowWidth(0), 9 * charWidth);
}

TEST_F(UITest, ConsoleShowsLogLinesAndHandsCommandsToTheInterpreter)
{
    Console* console = ui_->CreateConsole();
    ASSERT_EQ(GetContext()->GetSubsystem<Console>(), console);
    console->SetDefaultStyle(DefaultStyle());
    console->SetNumRows(4);
    console->SetNumBufferedRows(6);
    for (int i = 0; i < 8; ++i)
        KELO_LOGINFO("line " + std::to_string(i));
    Log::WriteRaw("raw one\nraw two\n");
    EXPECT_EQ(console->GetNumStoredRows(), 6u);
    EXPECT_EQ(console->GetRowText(3), "raw two");
    EXPECT_EQ(console->GetRowText(2), "raw one");
    // Searched for rather than compared, so whatever the log puts around the message does not
    // matter.
    EXPECT_NE(console->GetRowText(1).find("line 7"), std::string::npos);

    auto rec = MakeRecorder();
    rec->Listen(console, E_CONSOLECOMMAND);
    console->SetVisible(true);
    // Switched off so that "quit" can be followed as an event without ending the application.
    console->SetExecuteCommands(false);
    input_->InjectText("quit");
    Step();
    Key(KEY_RETURN);
    ASSERT_EQ(rec->Of(E_CONSOLECOMMAND).size(), 1u);
    VariantMap command = rec->Of(E_CONSOLECOMMAND)[0];
    EXPECT_EQ(command[ConsoleCommand::P_COMMAND].GetString(), "quit");
    EXPECT_EQ(command[ConsoleCommand::P_ID].GetString(), Console::ENGINE_INTERPRETER);
    Step();
    // Execution is off: the line went to the program only.
    EXPECT_FALSE(harness_->IsExiting());
    EXPECT_EQ(console->GetLineEdit()->GetText(), "");
    EXPECT_EQ(console->GetHistory().back(), "quit");

    console->AddCommandInterpreter("Game");
    EXPECT_TRUE(console->SetCommandInterpreter("Game"));
    // An unknown name is refused and leaves the choice alone: the next line still goes to "Game".
    EXPECT_FALSE(console->SetCommandInterpreter("Nope"));
    console->ExecuteLine("eat");
    EXPECT_EQ(rec->Of(E_CONSOLECOMMAND).back()[ConsoleCommand::P_ID].GetString(), "Game");

    // With execution on, the built-in interpreter runs the line.
    console->SetCommandInterpreter(Console::ENGINE_INTERPRETER);
    console->SetExecuteCommands(true);
    console->ExecuteLine("quit");
    Step();
    EXPECT_TRUE(harness_->IsExiting());
}

TEST_F(UITest, ConsoleWithMoreRowsThanFitKeepsTheNewestAndTheCommandLineOnScreen)
{
    Console* console = ui_->CreateConsole();
    console->SetDefaultStyle(DefaultStyle());
    // This gives 90 rows, which would fit in 720 px only if a row were 8 px high or less.
    console->SetNumRows(720 / 16 * 2);
    console->SetVisible(true);
    // While few lines exist, they start at the top of what is on screen.
    KELO_LOGINFO("first line");
    UIElement* rows = console->GetBackground()->GetChild("ConsoleRows");
    // Rows that do not fit are hidden from the top, so the first visible one is where a nearly
    // empty log begins.
    unsigned firstVisible = 0;
    while (!rows->GetChild(firstVisible)->IsVisible())
        ++firstVisible;
    EXPECT_GT(firstVisible, 0u);
    EXPECT_NE(console->GetRowText(firstVisible).find("first line"), std::string::npos);
    for (int i = 0; i < 200; ++i)
        KELO_LOGINFO("row " + std::to_string(i));
    const IntRect panel = console->GetBackground()->GetScreenRect();
    EXPECT_LE(panel.bottom_, 720);
    EXPECT_GE(console->GetLineEdit()->GetScreenRect().top_, 0);
    EXPECT_LE(console->GetLineEdit()->GetScreenRect().bottom_, 720);
    // The newest line is in the last row, which is on screen.
    const std::string last = console->GetRowText(console->GetNumRows() - 1);
    EXPECT_NE(last.find("row 199"), std::string::npos) << last;
    UIElement* lastRow = rows->GetChild(console->GetNumRows() - 1);
    EXPECT_TRUE(lastRow->IsVisibleEffective());
    EXPECT_LE(lastRow->GetScreenRect().bottom_, console->GetLineEdit()->GetScreenRect().top_);
}

TEST_F(UITest, DebugHudPanelsToggleTogetherAndAlone)
{
    DebugHud* hud = ui_->CreateDebugHud();
    hud->SetDefaultStyle(DefaultStyle());
    EXPECT_EQ(hud->GetMode(), DEBUGHUD_SHOW_NONE);
    hud->ToggleAll();
    EXPECT_EQ(hud->GetMode(), DEBUGHUD_SHOW_ALL);
    // 70 frames are about 1.17 s, so more than a full second has passed before the figures are
    // read.
    Step(70);
    EXPECT_TRUE(hud->GetStatsText()->IsVisible());
    EXPECT_NE(hud->GetStatsText()->GetText().find("FPS 60.0"), std::string::npos);
    EXPECT_NE(hud->GetStatsText()->GetText().find("Batches"), std::string::npos);
    EXPECT_NE(hud->GetProfilerText()->GetText().find("Frame"), std::string::npos);
    hud->Toggle(DEBUGHUD_SHOW_PROFILER);
    EXPECT_FALSE(hud->GetProfilerText()->IsVisible());
    EXPECT_TRUE(hud->GetModeText()->IsVisible());
    hud->ToggleAll(); // not all shown: show all
    EXPECT_EQ(hud->GetMode(), DEBUGHUD_SHOW_ALL);
    hud->ToggleAll();
    EXPECT_EQ(hud->GetMode(), DEBUGHUD_SHOW_NONE);
    EXPECT_FALSE(hud->GetStatsText()->IsVisible());
}

TEST_F(UITest, ToolTipShowsAfterHoveringItsParent)
{
    auto* target = Root()->CreateChild<Button>("Fish");
    target->SetPosition(100, 200);
    target->SetSize(128, 128);
    auto* tip = target->CreateChild<ToolTip>();
    // Relative to the button at (100, 200), which puts the tooltip at (233, 264) on screen.
    tip->SetPosition(133, 64);
    tip->SetDelay(0.5f);
    EXPECT_FALSE(tip->IsVisible());
    MouseTo(150, 250);
    // With the frame from the mouse move this is 21 frames, 0.35 s, still short of the 0.5 s
    // delay; the next 20 bring it to about 0.68 s.
    Step(20);
    EXPECT_FALSE(tip->IsVisible());
    Step(20);
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tip->GetScreenPosition(), IntVector2(233, 264));
    // Tooltips are never what the cursor hits.
    EXPECT_EQ(ui_->GetElementAt(240, 270), nullptr);
    MouseTo(900, 600);
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(UITest, TextAttributeCanBeKeyFramed)
{
    auto* text = Root()->CreateChild<Text>();
    SharedPtr<ValueAnimation> animation(new ValueAnimation(GetContext()));
    animation->SetKeyFrame(0.0f, Variant(std::string("one")));
    animation->SetKeyFrame(1.0f, Variant(std::string("two")));
    animation->SetKeyFrame(2.0f, Variant(std::string("two")));
    ASSERT_TRUE(text->SetAttributeAnimation("Text", animation, WM_CLAMP));
    // Half a second in, between the keys at 0 and 1 s: a string holds the earlier key's value
    // until the next is reached. 40 more frames pass the second key at about 1.17 s.
    Step(30);
    EXPECT_EQ(text->GetText(), "one");
    Step(40);
    EXPECT_EQ(text->GetText(), "two");
}

} // namespace
