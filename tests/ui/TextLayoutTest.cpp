// Text lays out only what changed, and draws only the glyphs inside its scissor.
#include "UITestSupport.h"

#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/UIBatch.h"

#include <cstring>

using namespace Kelo;

namespace
{

const IntRect NO_CLIP(-(1 << 24), -(1 << 24), 1 << 24, 1 << 24);

class TextLayoutTest : public UITest
{
protected:
    Text* MakeText()
    {
        auto* text = Root()->CreateChild<Text>();
        EXPECT_TRUE(text->SetFont("Fonts/Anonymous Pro.ttf", 12.0f));
        return text;
    }

    static std::vector<UIVertex> Vertices(Text* text, const IntRect& scissor)
    {
        UIBatchList list;
        text->GetBatches(list, scissor);
        return list.GetVertices();
    }
};

} // namespace

TEST_F(TextLayoutTest, ChangedTextIsLaidOutAsIfNew)
{
    // Dropping leading rows and appending is laid out incrementally; anything else from scratch.
    // Either way the result must equal a fresh layout of the new text.
    struct Case
    {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"a\nbb\nccc\n", "bb\nccc\ndddd\n"},                          // a history scrolls by one row
        {"\n\n\n", "\n\nfirst\n"},                                    // empty rows scroll
        {"a\nbb\nccc\n", "ccc\nnew\nrows\n"},                         // two rows go, two come
        {"a\nb", "a\nbcd\ne"},                                        // the last row goes on
        {"x\ny\n", "x\ny\nz"},                                        // only appended
        {"\xc3\xa9\n\xc3\xb1\n", "\xc3\xb1\n\xe2\x82\xac\xc3\xbc\n"}, // multi-byte characters
        {"one\ntwo\n", "something else"},                             // no common part
        {"", "new\nrows\n"},
        {"same\n", "same\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        Text* changed = MakeText();
        changed->SetText(c.before);
        changed->SetText(c.after);
        Text* fresh = MakeText();
        fresh->SetText(c.after);

        EXPECT_EQ(changed->GetText(), c.after);
        ASSERT_EQ(changed->GetNumRows(), fresh->GetNumRows());
        for (unsigned r = 0; r < fresh->GetNumRows(); ++r)
            EXPECT_EQ(changed->GetRowWidth(r), fresh->GetRowWidth(r)) << "row " << r;
        ASSERT_EQ(changed->GetNumChars(), fresh->GetNumChars());
        for (unsigned i = 0; i <= fresh->GetNumChars(); ++i)
            EXPECT_EQ(changed->GetCharPosition(i), fresh->GetCharPosition(i)) << "char " << i;
        EXPECT_EQ(changed->GetSize(), fresh->GetSize());
        const std::vector<UIVertex> a = Vertices(changed, NO_CLIP), b = Vertices(fresh, NO_CLIP);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(UIVertex)), 0);
        changed->Remove();
        fresh->Remove();
    }
}

TEST_F(TextLayoutTest, OnlyGlyphsInsideTheScissorAreBatched)
{
    Text* text = MakeText();
    const std::string row(3000, 'w');
    text->SetText(row);
    const unsigned all = static_cast<unsigned>(Vertices(text, NO_CLIP).size());
    ASSERT_GT(all, 0u);
    const unsigned perGlyph = all / 3000;
    ASSERT_EQ(all, perGlyph * 3000);

    // A 100-pixel window into the row, far from its start: about its width in glyphs, and every
    // glyph that reaches into it.
    const int advance = text->GetCharPosition(1).x_ - text->GetCharPosition(0).x_;
    ASSERT_GT(advance, 0);
    const IntRect window(5000, 0, 5100, 720);
    const std::vector<UIVertex> visible = Vertices(text, window);
    const unsigned glyphs = static_cast<unsigned>(visible.size()) / perGlyph;
    EXPECT_GE(glyphs, static_cast<unsigned>(100 / advance));
    EXPECT_LE(glyphs, static_cast<unsigned>(100 / advance) + 2u * 12u / advance + 8u);
    float minX = 1e9f, maxX = -1e9f;
    for (const UIVertex& v : visible)
    {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    EXPECT_LE(minX, 5000.0f);
    EXPECT_GE(maxX, 5100.0f);
}

TEST_F(TextLayoutTest, HeadlessRunsBuildNoBatches)
{
    Text* text = MakeText();
    text->SetText("drawn by nobody");
    Step(2);
    EXPECT_EQ(ui_->GetNumBatches(), 0u);
}
