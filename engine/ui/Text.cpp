/*
 * Lays out a UTF-8 string into rows of characters and draws them with an optional selection and
 * effect. Layout decodes text_ into unicode_, stores each character's x from the start of its row
 * in charX_, and records rows as index ranges into both; drawing, caret lookup and hit testing
 * only read these. Setters that affect layout go through UpdateText, which rebuilds everything,
 * while SetText first tries LayOutAppended to redo just the end. Indices are in characters, not
 * bytes.
 */
#include "ui/Text.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Texture2D.h"
#include "resource/ResourceCache.h"
#include "ui/Font.h"
#include "ui/UIBatch.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

static const char* textEffectNames[] = {"None", "Shadow", "Stroke", nullptr};

Text::Text(Context* context) : UIElement(context)
{
}

Text::~Text() = default;

void Text::RegisterObject(Context* context)
{
    context->RegisterFactory<Text>("UI");
    KELO_COPY_BASE_ATTRIBUTES(UIElement);
    KELO_ACCESSOR_ATTRIBUTE("Font", VAR_RESOURCEREF, GetFontAttr, SetFontAttr, ResourceRef(), AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Font Size", VAR_FLOAT, GetFontSize, SetFontSize, 12.0f, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Text", VAR_STRING, GetText, SetText, std::string(), AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Text Alignment", GetTextAlignmentAttr, SetTextAlignmentAttr, UI_HORIZONTAL_ALIGNMENTS,
                                 HA_LEFT, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Row Spacing", VAR_FLOAT, GetRowSpacing, SetRowSpacing, 1.0f, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Wordwrap", VAR_BOOL, GetWordwrap, SetWordwrap, false, AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Text Effect", GetTextEffectAttr, SetTextEffectAttr, textEffectNames, TE_NONE,
                                 AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Effect Color", VAR_COLOR, GetEffectColor, SetEffectColor, Color::BLACK, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Selection Color", VAR_COLOR, GetSelectionColor, SetSelectionColor,
                            Color(0.24f, 0.56f, 0.94f, 0.6f), AM_FILE);
}

void Text::ApplyAttributes()
{
    UIElement::ApplyAttributes();
    // While loading_ is set, UpdateText only marks the layout stale, so attributes set during
    // loading need this call to be laid out.
    UpdateText();
}

bool Text::SetFont(const std::string& fontName, float size)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Font* font = cache ? cache->GetResource<Font>(fontName) : nullptr;
    if (!font)
        return false;
    return SetFont(font, size);
}

bool Text::SetFont(Font* font, float size)
{
    if (!font)
        return false;
    font_ = font;
    fontSize_ = Max(size, 1.0f);
    UpdateText();
    return true;
}

void Text::SetFontSize(float size)
{
    fontSize_ = Max(size, 1.0f);
    UpdateText();
}

FontFace* Text::GetFontFace() const
{
    // Faces are requested at whole sizes: 12.4 uses 12 and 12.5 uses 13.
    return font_ ? font_->GetFace(static_cast<int>(std::lround(fontSize_))) : nullptr;
}

void Text::SetText(const std::string& text)
{
    // Laid out only when it changes, and then only the part that changed where it can.
    if (laidOut_ && text == text_)
        return;
    if (LayOutAppended(text))
        return;
    text_ = text;
    UpdateText();
}

// Handles text that grows at the end and may lose rows at the top, as a scrolling log does. It
// looks for an old tail that the new text begins with, keeps the finished rows of that tail and
// lays out the rest. Returns false with nothing changed when no such tail is found. From "a\nb\nc"
// to "b\nc\nd", one row is dropped, row "b" is kept and layout resumes at "c".
bool Text::LayOutAppended(const std::string& text)
{
    // Word wrap ties each row to the ones before it; without it every row stands alone.
    constexpr unsigned MAX_DROPPED_ROWS = 8;
    if (!laidOut_ || wordwrap_ || updating_ || loading_ || rows_.empty())
        return false;
    const std::size_t lastBreak = text_.rfind('\n');
    if (lastBreak == std::string::npos)
        return false;
    std::size_t dropBytes = 0;
    // Each turn tries dropping one more row from the top, from 0 up to 7. Holding dropBytes at or
    // before lastBreak keeps the last row from being dropped and guarantees that the find below
    // succeeds.
    for (unsigned dropRows = 0; dropRows < MAX_DROPPED_ROWS && dropBytes <= lastBreak; ++dropRows)
    {
        const std::size_t kept = text_.size() - dropBytes;
        if (text.size() >= kept && text.compare(0, kept, text_, dropBytes, kept) == 0)
        {
            // Rows [0, dropRows) go; the last row may go on in the new text, so it is laid out again.
            const unsigned shift = rows_[dropRows].start;
            const unsigned tailStart = rows_.back().start;
            unicode_.erase(unicode_.begin(), unicode_.begin() + shift);
            unicode_.resize(tailStart - shift);
            // The x values that stay need no change, since they are measured from the start of
            // their own row.
            charX_.erase(charX_.begin(), charX_.begin() + shift);
            charX_.resize(tailStart - shift);
            rows_.erase(rows_.begin(), rows_.begin() + dropRows);
            rows_.pop_back();
            for (Row& row : rows_)
            {
                row.start -= shift;
                row.end -= shift;
            }
            // The last row's first byte, moved to its place in the new text. LayOutFrom decodes
            // text_, so the new string must be stored before the call.
            const std::size_t tailByte = lastBreak + 1 - dropBytes;
            text_ = text;
            LayOutFrom(tailByte);
            return true;
        }
        dropBytes = text_.find('\n', dropBytes) + 1;
    }
    return false;
}

void Text::SetTextAlignment(HorizontalAlignment align)
{
    // No new layout is needed: RowOffset applies the alignment whenever the text is drawn or
    // queried.
    textAlignment_ = align;
}

void Text::SetRowSpacing(float spacing)
{
    rowSpacing_ = Max(spacing, 0.5f);
    UpdateText();
}

void Text::SetWordwrap(bool enable)
{
    wordwrap_ = enable;
    UpdateText();
}

// The values are stored as given and limited to the text when drawn. A length of M_MAX_UNSIGNED
// selects through to the end.
void Text::SetSelection(unsigned start, unsigned length)
{
    selectionStart_ = start;
    selectionLength_ = length;
}

ResourceRef Text::GetFontAttr() const
{
    return font_ ? ResourceRef(Font::GetTypeStatic(), font_->GetName()) : ResourceRef();
}

void Text::SetFontAttr(const ResourceRef& value)
{
    // An empty name keeps the current font, and so does a font that fails to load.
    if (value.name_.empty())
        return;
    auto* cache = GetSubsystem<ResourceCache>();
    if (Font* font = cache ? cache->GetResource<Font>(value.name_) : nullptr)
        font_ = font;
    UpdateText();
}

int Text::GetRowHeight() const
{
    FontFace* face = GetFontFace();
    // Rounded to whole pixels, so a face height of 16 with spacing 1.25 gives 20; without a font
    // the height is 0.
    return face ? static_cast<int>(std::lround(face->GetRowHeight() * rowSpacing_)) : 0;
}

int Text::GetRowWidth(unsigned index) const
{
    return index < rows_.size() ? static_cast<int>(std::ceil(rows_[index].width)) : 0;
}

void Text::OnResize(const IntVector2&, const IntVector2& delta)
{
    // Only a change of width can move the wrap points, and only when wrapping is on.
    if (wordwrap_ && delta.x_ != 0)
        UpdateText();
}

void Text::UpdateText()
{
    // Marking the layout stale makes a later SetText with the same string lay it out and keeps
    // LayOutAppended from building on old rows.
    if (loading_)
        laidOut_ = false;
    if (updating_ || loading_)
        return;
    unicode_.clear();
    rows_.clear();
    charX_.clear();
    LayOutFrom(0);
}

// Adds the text from bytePos onwards to the existing layout. bytePos must be the start of a row,
// and unicode_ and rows_ must hold just the complete rows before it. At least one row is always
// added, so empty text gives a single empty row.
void Text::LayOutFrom(std::size_t bytePos)
{
    // SetSize and the parent's UpdateLayout below can lead back to OnResize; this flag turns the
    // nested UpdateText away until both are done.
    updating_ = true;
    const auto first = static_cast<unsigned>(unicode_.size());
    for (size_t pos = bytePos; pos < text_.size();)
        unicode_.push_back(DecodeUTF8(text_, pos));

    // One entry more than there are characters, for the caret position after the last one.
    charX_.resize(unicode_.size() + 1, 0.0f);
    FontFace* face = GetFontFace();
    // Zero means no wrapping, which also covers an element that has no width yet.
    const float wrapWidth = wordwrap_ && size_.x_ > 0 ? static_cast<float>(size_.x_) : 0.0f;

    unsigned rowStart = first;
    float x = 0.0f;
    unsigned lastSpace = M_MAX_UNSIGNED;
    float widthAtSpace = 0.0f;
    for (unsigned i = first; i < unicode_.size(); ++i)
    {
        const unsigned c = unicode_[i];
        if (c == '\n')
        {
            charX_[i] = x;
            rows_.push_back({rowStart, i, x});
            rowStart = i + 1;
            x = 0.0f;
            lastSpace = M_MAX_UNSIGNED;
            continue;
        }
        float advance = 0.0f;
        if (face)
        {
            if (i > rowStart)
                advance += face->GetKerning(unicode_[i - 1], c);
            if (const FontGlyph* glyph = face->GetGlyph(c))
                advance += glyph->advance;
        }
        // Requiring i > rowStart gives each row at least one character, even one wider than the
        // wrap width. Without a face, x and advance stay 0 and this branch is not entered, so the
        // code inside uses face unchecked.
        if (wrapWidth > 0.0f && x + advance > wrapWidth && i > rowStart)
        {
            // Break at the last space of the row, or mid-word when the word alone is too long.
            if (lastSpace != M_MAX_UNSIGNED && lastSpace > rowStart)
            {
                // The space itself belongs to neither row. With 10 pixel characters and a width of
                // 50, "abc def" overflows at "e": the first row is [0, 3) with width 30, the next
                // starts at 4, and "d" is measured again from 0.
                rows_.push_back({rowStart, lastSpace, widthAtSpace});
                rowStart = lastSpace + 1;
            }
            else
            {
                rows_.push_back({rowStart, i, x});
                rowStart = i;
            }
            // Re-measure the carried-over part of the row.
            x = 0.0f;
            for (unsigned j = rowStart; j < i; ++j)
            {
                charX_[j] = x;
                if (const FontGlyph* glyph = face->GetGlyph(unicode_[j]))
                    x += glyph->advance;
            }
            lastSpace = M_MAX_UNSIGNED;
            if (c == ' ')
            {
                charX_[i] = x;
                rows_.push_back({rowStart, i, x});
                rowStart = i + 1;
                x = 0.0f;
                continue;
            }
            advance = 0.0f;
            if (const FontGlyph* glyph = face->GetGlyph(c))
                advance = glyph->advance;
        }
        if (c == ' ')
        {
            lastSpace = i;
            widthAtSpace = x;
        }
        charX_[i] = x;
        x += advance;
    }
    charX_[unicode_.size()] = x;
    // The last row has no break to close it, so it is added here; "a\n" therefore has two rows.
    rows_.push_back({rowStart, static_cast<unsigned>(unicode_.size()), x});

    float width = 0.0f;
    // Goes over all rows, not just the new ones, because LayOutAppended may have kept the widest
    // or dropped it.
    for (const Row& row : rows_)
        width = Max(width, row.width);
    const int rowHeight = GetRowHeight();
    const IntVector2 textSize(static_cast<int>(std::ceil(width)), rowHeight * static_cast<int>(rows_.size()));

    const bool inLayout = parent_ && parent_->GetLayoutMode() != LM_FREE;
    // Wrapped text may be made narrower and so asks for no minimum width, while its height must
    // still hold every row.
    minSize_ = IntVector2(wordwrap_ ? 0 : textSize.x_, textSize.y_);
    // In a layout, or when wrapped, the element only grows to its minimum, as its size is set from
    // outside; otherwise it fits the text exactly and can shrink.
    if (inLayout || wordwrap_)
        SetSize(Max(size_.x_, minSize_.x_), Max(size_.y_, minSize_.y_));
    else
        SetSize(textSize);
    if (inLayout)
        parent_->UpdateLayout();
    updating_ = false;
    laidOut_ = true;
}

float Text::RowOffset(const Row& row) const
{
    // Negative when the row is wider than the element, in which case centred text sticks out on
    // both sides.
    const float free = static_cast<float>(size_.x_) - row.width;
    if (textAlignment_ == HA_CENTER)
        return std::floor(free * 0.5f);
    if (textAlignment_ == HA_RIGHT)
        return free;
    return 0.0f;
}

// Returns the caret position relative to the element, with an index past the end treated as the
// end. The first row whose end reaches the index wins: in "ab\ncd", index 2 is the end of row 0
// and index 3 the start of row 1.
IntVector2 Text::GetCharPosition(unsigned index)
{
    if (rows_.empty())
        return IntVector2::ZERO;
    index = Min(index, static_cast<unsigned>(unicode_.size()));
    const int rowHeight = GetRowHeight();
    for (unsigned r = 0; r < rows_.size(); ++r)
    {
        const Row& row = rows_[r];
        if (index <= row.end || r + 1 == rows_.size())
            return IntVector2(static_cast<int>(std::lround(RowOffset(row) + charX_[index])),
                              static_cast<int>(r) * rowHeight);
    }
    return IntVector2::ZERO;
}

unsigned Text::GetCharIndexAt(const IntVector2& position)
{
    if (rows_.empty())
        return 0;
    const int rowHeight = Max(GetRowHeight(), 1);
    // Points above or below the text count as the first or last row.
    const unsigned r = static_cast<unsigned>(Clamp(position.y_ / rowHeight, 0, static_cast<int>(rows_.size()) - 1));
    const Row& row = rows_[r];
    const float x = static_cast<float>(position.x_) - RowOffset(row);
    unsigned best = row.start;
    float bestDistance = M_INFINITY;
    for (unsigned i = row.start; i <= row.end; ++i)
    {
        const float d = std::fabs(charX_[i] - x);
        // Picks the nearest character edge, the earlier one on a tie. With 10 pixel characters, x
        // = 14 gives index 1 and x = 16 gives index 2.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void Text::GetBatches(UIBatchList& batches, const IntRect& scissor)
{
    FontFace* face = GetFontFace();
    if (!face || unicode_.empty())
        return;
    const float opacity = GetDerivedOpacity();
    const IntVector2 screen = GetScreenPosition();
    const float rowHeight = static_cast<float>(GetRowHeight());
    const UITextureMode mode = face->IsSDF() ? UITEX_SDF : UITEX_ALPHA;
    const float invW = 1.0f / static_cast<float>(face->GetPageWidth());
    const float invH = 1.0f / static_cast<float>(face->GetPageHeight());

    if (selectionLength_ > 0)
    {
        batches.SetState(nullptr, UITEX_NONE, BLEND_ALPHA, scissor);
        const unsigned selectionEnd =
            selectionLength_ == M_MAX_UNSIGNED ? GetNumChars() : Min(selectionStart_ + selectionLength_, GetNumChars());
        const unsigned packed = Color(selectionColor_, selectionColor_.a_ * opacity).ToUInt();
        for (unsigned r = 0; r < rows_.size(); ++r)
        {
            const Row& row = rows_[r];
            // The part of the selection inside this row. With rows [0, 2) and [3, 5), selecting 3
            // characters from 1 covers [1, 2) and [3, 4); rows where a >= b are untouched.
            const unsigned a = Max(selectionStart_, row.start), b = Min(selectionEnd, row.end);
            if (a >= b)
                continue;
            const float x0 = static_cast<float>(screen.x_) + RowOffset(row) + charX_[a];
            const float x1 = static_cast<float>(screen.x_) + RowOffset(row) + charX_[b];
            const float y0 = static_cast<float>(screen.y_) + rowHeight * static_cast<float>(r);
            batches.AddQuad(x0, y0, x1, y0 + rowHeight, 0, 0, 0, 0, packed);
        }
    }

    // Effects draw first so the text sits on top of them.
    std::vector<std::pair<float, float>> passes;
    // The effect offset grows with the font but is at least one pixel: 1 at size 24, 2 at 36, 3 at
    // 60.
    const float effectStep = Max(1.0f, std::floor(fontSize_ / 24.0f + 0.5f));
    if (textEffect_ == TE_SHADOW)
        passes = {{effectStep, effectStep}};
    else if (textEffect_ == TE_STROKE)
        passes = {
            {-effectStep, -effectStep}, {0, -effectStep}, {effectStep, -effectStep}, {-effectStep, 0}, {effectStep, 0},
            {-effectStep, effectStep},  {0, effectStep},  {effectStep, effectStep}};
    // The plain text has to be the last pass, because the loop below gives only that one the text
    // colour.
    passes.emplace_back(0.0f, 0.0f);
    // A glyph may reach this far left of its pen position or right of the next one.
    const float glyphMargin = 2.0f * fontSize_ + effectStep;

    for (size_t p = 0; p < passes.size(); ++p)
    {
        const bool main = p + 1 == passes.size();
        const Color& base = main ? color_ : effectColor_;
        const unsigned packed = Color(base, base.a_ * opacity).ToUInt();
        for (unsigned r = 0; r < rows_.size(); ++r)
        {
            const Row& row = rows_[r];
            // Whole pixels keep FreeType's glyphs exactly as rasterised.
            const float rowX = std::floor(static_cast<float>(screen.x_) + RowOffset(row)) + passes[p].first;
            const float rowY = static_cast<float>(screen.y_) + rowHeight * static_cast<float>(r) + passes[p].second;
            if (rowY > static_cast<float>(scissor.bottom_) || rowY + rowHeight < static_cast<float>(scissor.top_))
                continue;
            // Only the glyphs inside the scissor: a row far wider than the screen costs what it shows.
            const auto rowBegin = charX_.begin() + row.start;
            const auto rowEnd = charX_.begin() + row.end;
            // Relies on x growing along a row, which lets the searches below find the visible
            // range without visiting every glyph. At size 12 with effectStep 1 the margin is 25,
            // so a row starting at -1000 with the scissor at 0 begins drawing at x 975.
            const float left = static_cast<float>(scissor.left_) - rowX - glyphMargin;
            const float right = static_cast<float>(scissor.right_) - rowX + glyphMargin;
            const auto firstVisible = static_cast<unsigned>(std::lower_bound(rowBegin, rowEnd, left) - charX_.begin());
            const auto endVisible = static_cast<unsigned>(std::upper_bound(rowBegin, rowEnd, right) - charX_.begin());
            for (unsigned i = firstVisible; i < endVisible; ++i)
            {
                const FontGlyph* glyph = face->GetGlyph(unicode_[i]);
                // Characters with no glyph or no image draw nothing; their advance is already part
                // of charX_.
                if (!glyph || glyph->texWidth <= 0)
                    continue;
                float x0 = rowX + charX_[i] + glyph->offsetX;
                float y0 = rowY + glyph->offsetY;
                // Bitmap glyphs are snapped to whole pixels to stay sharp, while distance field
                // glyphs can sit at fractions.
                if (mode == UITEX_ALPHA)
                {
                    x0 = std::floor(x0 + 0.5f);
                    y0 = std::floor(y0 + 0.5f);
                }
                // Set for each glyph because neighbours may lie on different texture pages.
                batches.SetState(face->GetTexture(glyph->page), mode, BLEND_ALPHA, scissor);
                batches.AddQuad(x0, y0, x0 + glyph->width, y0 + glyph->height, static_cast<float>(glyph->texX) * invW,
                                static_cast<float>(glyph->texY) * invH,
                                static_cast<float>(glyph->texX + glyph->texWidth) * invW,
                                static_cast<float>(glyph->texY + glyph->texHeight) * invH, packed);
            }
        }
    }
}

} // namespace Kelo
