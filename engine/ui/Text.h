#pragma once

#include "ui/UIElement.h"

namespace Kelo
{

class Font;
class FontFace;

enum TextEffect
{
    TE_NONE = 0,
    /// A copy in the effect colour offset down and right, behind the text.
    TE_SHADOW,
    /// An outline in the effect colour around every glyph.
    TE_STROKE
};

/// Text in one font and size, in rows separated by line breaks, optionally word-wrapped to the
/// element's width. Its size follows the text; in a layout the layout gives it at least that.
class Text : public UIElement
{
    KELO_OBJECT(Text, UIElement);

public:
    explicit Text(Context* context);
    ~Text() override;
    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void GetBatches(UIBatchList& batches, const IntRect& scissor) override;
    void OnResize(const IntVector2& newSize, const IntVector2& delta) override;
    bool HasColor() const override { return true; }

    /// Loads the font through the resource cache. False when it cannot be loaded (the text keeps
    /// its old font).
    bool SetFont(const std::string& fontName, float size = 12.0f);
    bool SetFont(Font* font, float size = 12.0f);
    void SetFontSize(float size);
    Font* GetFont() const { return font_; }
    float GetFontSize() const { return fontSize_; }
    /// The face the text is laid out with, or null without a font.
    FontFace* GetFontFace() const;
    /// UTF-8; rows are separated by '\n'.
    void SetText(const std::string& text);
    const std::string& GetText() const { return text_; }
    /// How rows align to each other inside the element (row alignment).
    void SetTextAlignment(HorizontalAlignment align);
    HorizontalAlignment GetTextAlignment() const { return textAlignment_; }
    /// Row height multiplier.
    void SetRowSpacing(float spacing);
    float GetRowSpacing() const { return rowSpacing_; }
    void SetWordwrap(bool enable);
    bool GetWordwrap() const { return wordwrap_; }
    void SetTextEffect(TextEffect effect) { textEffect_ = effect; }
    TextEffect GetTextEffect() const { return textEffect_; }
    void SetEffectColor(const Color& color) { effectColor_ = color; }
    const Color& GetEffectColor() const { return effectColor_; }
    /// Characters [start, start + length) are drawn on the selection colour.
    void SetSelection(unsigned start, unsigned length = M_MAX_UNSIGNED);
    void ClearSelection() { selectionLength_ = 0; }
    void SetSelectionColor(const Color& color) { selectionColor_ = color; }
    const Color& GetSelectionColor() const { return selectionColor_; }

    unsigned GetNumRows() const { return static_cast<unsigned>(rows_.size()); }
    /// Height of one row in pixels (with row spacing).
    int GetRowHeight() const;
    int GetRowWidth(unsigned index) const;
    /// Number of code points.
    unsigned GetNumChars() const { return static_cast<unsigned>(unicode_.size()); }
    /// Top-left of a character relative to the element; index GetNumChars() is the end of the text.
    IntVector2 GetCharPosition(unsigned index);
    /// Index of the character nearest to a point relative to the element.
    unsigned GetCharIndexAt(const IntVector2& position);

    ResourceRef GetFontAttr() const;
    void SetFontAttr(const ResourceRef& value);
    int GetTextAlignmentAttr() const { return textAlignment_; }
    void SetTextAlignmentAttr(int value) { SetTextAlignment(static_cast<HorizontalAlignment>(value)); }
    int GetTextEffectAttr() const { return textEffect_; }
    void SetTextEffectAttr(int value) { SetTextEffect(static_cast<TextEffect>(value)); }

private:
    struct Row
    {
        unsigned start, end;
        float width;
    };
    void UpdateText();
    /// Lays out text_ from byte bytePos on, after the rows already in rows_ (which end there).
    void LayOutFrom(std::size_t bytePos);
    /// Lays out only what is new when the text is the old one with some leading rows removed and
    /// something appended (a log or a chat history). False when it is not.
    bool LayOutAppended(const std::string& text);
    float RowOffset(const Row& row) const;

    SharedPtr<Font> font_;
    float fontSize_{12.0f};
    std::string text_;
    std::vector<unsigned> unicode_;
    std::vector<Row> rows_;
    std::vector<float> charX_;
    HorizontalAlignment textAlignment_{HA_LEFT};
    float rowSpacing_{1.0f};
    bool wordwrap_{false};
    TextEffect textEffect_{TE_NONE};
    Color effectColor_{Color::BLACK};
    Color selectionColor_{0.24f, 0.56f, 0.94f, 0.6f};
    unsigned selectionStart_{0};
    unsigned selectionLength_{0};
    bool updating_{false};
    /// rows_ and charX_ describe text_ with the current face.
    bool laidOut_{false};
};

} // namespace Kelo
