/*
 * Holds the state of a one-line edit field on top of BorderImage. Input arrives through the
 * overridden handlers, which change the characters and the indices into them; the private update
 * methods then bring the UTF-8 copy and the two child elements into step. Positions and lengths
 * count code points, not bytes, so they must not be used to index the string from GetText. The
 * movable, selectable and copyable flags limit what the user can do, while setters called from
 * code ignore them.
 */
#pragma once

#include "ui/BorderImage.h"

namespace Kelo
{

class Text;

/// A single-line text field: typing, a blinking cursor, selection with Shift or the mouse, the
/// clipboard (Ctrl+C, Ctrl+X, Ctrl+V), and E_TEXTFINISHED when Enter is pressed.
class LineEdit : public BorderImage
{
    KELO_OBJECT(LineEdit, BorderImage);

public:
    explicit LineEdit(Context* context);
    ~LineEdit() override;
    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void Update(float timeStep) override;
    void GetBatches(UIBatchList& batches, const IntRect& scissor) override;
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                      int qualifiers) override;
    void OnDoubleClick(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                       int qualifiers) override;
    void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons,
                     int qualifiers) override;
    void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& delta, int buttons,
                    int qualifiers) override;
    void OnKey(int key, int buttons, int qualifiers) override;
    void OnTextInput(const std::string& text) override;
    void OnFocusChanged(bool focused) override;
    void OnResize(const IntVector2& newSize, const IntVector2& delta) override;
    // Keeps clicks on the text or the cursor going to the field itself, which works out the
    // character.
    bool CanChildrenBeHit() const override { return false; }

    void SetText(const std::string& text);
    /// UTF-8.
    const std::string& GetText() const { return line_; }
    /// Cursor position in characters.
    void SetCursorPosition(unsigned position);
    unsigned GetCursorPosition() const { return cursorPosition_; }
    /// Characters, 0 for no limit.
    void SetMaxLength(unsigned length) { maxLength_ = length; }
    // A new limit does not shorten text already there; it applies at the next SetText or
    // insertion.
    unsigned GetMaxLength() const { return maxLength_; }
    /// Shown instead of every character (passwords); 0 shows the text.
    void SetEchoCharacter(unsigned c);
    unsigned GetEchoCharacter() const { return echoCharacter_; }
    void SetCursorBlinkRate(float rate) { cursorBlinkRate_ = rate; }
    float GetCursorBlinkRate() const { return cursorBlinkRate_; }
    // Turning this off stops clicks, drags and the arrow, Home and End keys; typing still advances
    // the cursor.
    void SetCursorMovable(bool enable) { cursorMovable_ = enable; }
    bool IsCursorMovable() const { return cursorMovable_; }
    void SetTextSelectable(bool enable) { textSelectable_ = enable; }
    bool IsTextSelectable() const { return textSelectable_; }
    // Covers copy and cut, but not paste.
    void SetTextCopyable(bool enable) { textCopyable_ = enable; }
    bool IsTextCopyable() const { return textCopyable_; }
    /// Selected characters as [start, start + length).
    void SetSelection(unsigned start, unsigned length);
    unsigned GetSelectionStart() const { return selectionStart_; }
    unsigned GetSelectionLength() const { return selectionLength_; }
    /// Image offset while focused (the skin's accent frame).
    void SetFocusedOffset(const IntVector2& offset) { focusedOffset_ = offset; }
    const IntVector2& GetFocusedOffset() const { return focusedOffset_; }
    Text* GetTextElement() const { return text_; }
    BorderImage* GetCursor() const { return cursor_; }

private:
    void UpdateText();
    void UpdateCursor();
    void ReplaceSelection(const std::vector<unsigned>& chars);
    void DeleteSelection();
    std::string SelectedText() const;
    void SendTextChanged();

    SharedPtr<Text> text_;
    SharedPtr<BorderImage> cursor_;
    // UTF-8 form of chars_, rebuilt by UpdateText. It holds the real text even when an echo
    // character is shown.
    std::string line_;
    // The text being edited, one code point per entry; edits are made here first.
    std::vector<unsigned> chars_;
    // Lies between characters, from 0 to chars_.size() inclusive.
    unsigned cursorPosition_{0};
    unsigned selectionStart_{0};
    // 0 means no selection, whatever selectionStart_ holds.
    unsigned selectionLength_{0};
    /// Where a Shift or mouse selection is anchored.
    unsigned selectionAnchor_{0};
    unsigned maxLength_{0};
    unsigned echoCharacter_{0};
    float cursorBlinkRate_{1.0f};
    // Seconds into the current blink period.
    float cursorBlinkTimer_{0.0f};
    IntVector2 focusedOffset_;
    // Pixels by which the text is shifted left so that the cursor stays in view.
    int scroll_{0};
    bool cursorMovable_{true};
    bool textSelectable_{true};
    bool textCopyable_{true};
};

} // namespace Kelo
