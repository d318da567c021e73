/*
 * Edits one line of text held as code points in chars_, with line_ as its UTF-8 copy and a Text
 * child that shows it. Typing, pasting and deleting change chars_ and the cursor first; UpdateText
 * then rebuilds line_ and the child, puts the selection back within bounds and calls UpdateCursor
 * to scroll and place the cursor. SendTextChanged comes last, because it sends line_. Mouse and
 * Shift selections run from selectionAnchor_ to the character reached. Edits work by index, so the
 * cursor and the selection must stay within chars_.
 */
#include "ui/LineEdit.h"

#include "core/Context.h"
#include "core/StringUtils.h"
#include "input/InputConstants.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/UIEvents.h"

#include <SDL.h>

#include <cstdlib>

namespace Kelo
{

namespace
{
/// Used when SDL's clipboard is not there (headless runs, tests).
std::string& LocalClipboard()
{
    static std::string clipboard;
    return clipboard;
}

void SetClipboard(const std::string& text)
{
    // The local copy is kept even when SDL takes the text, so GetClipboard has something to fall
    // back on.
    LocalClipboard() = text;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetClipboardText(text.c_str());
}

std::string GetClipboard()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText())
    {
        // SDL hands over an allocated string that must go back through SDL_free, so it is copied
        // into result first.
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
    return LocalClipboard();
}

// One entry per code point, so that cursor and selection indices count characters and an erase
// cannot split a UTF-8 sequence. DecodeUTF8 moves pos forward itself, which is why the loop has no
// step.
std::vector<unsigned> Decode(const std::string& text)
{
    std::vector<unsigned> chars;
    for (size_t pos = 0; pos < text.size();)
        chars.push_back(DecodeUTF8(text, pos));
    return chars;
}
} // namespace

LineEdit::LineEdit(Context* context) : BorderImage(context)
{
    focusMode_ = FM_FOCUSABLE_DEFOCUSABLE;
    // Long text is scrolled by moving the child past the field's edges, so the part outside has to
    // be clipped.
    clipChildren_ = true;
    text_ = new Text(context);
    text_->SetInternal(true);
    AddChild(text_);
    cursor_ = new BorderImage(context);
    cursor_->SetInternal(true);
    cursor_->SetEnabled(false);
    // Hidden until the field has focus; OnFocusChanged and Update show it.
    cursor_->SetVisible(false);
    AddChild(cursor_);
}

LineEdit::~LineEdit() = default;

void LineEdit::RegisterObject(Context* context)
{
    context->RegisterFactory<LineEdit>("UI");
    KELO_COPY_BASE_ATTRIBUTES(BorderImage);
    // These two defaults repeat what the constructor sets, and the ones below repeat the member
    // initialisers. Change them together.
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Focus Mode", static_cast<int>(FM_FOCUSABLE_DEFOCUSABLE));
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Clip Children", true);
    KELO_ACCESSOR_ATTRIBUTE("Max Length", VAR_UINT, GetMaxLength, SetMaxLength, 0u, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Is Cursor Movable", VAR_BOOL, IsCursorMovable, SetCursorMovable, true, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Is Text Selectable", VAR_BOOL, IsTextSelectable, SetTextSelectable, true, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Is Text Copyable", VAR_BOOL, IsTextCopyable, SetTextCopyable, true, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Cursor Blink Rate", VAR_FLOAT, GetCursorBlinkRate, SetCursorBlinkRate, 1.0f, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Echo Character", VAR_UINT, GetEchoCharacter, SetEchoCharacter, 0u, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Focused Image Offset", VAR_INTVECTOR2, GetFocusedOffset, SetFocusedOffset,
                            IntVector2::ZERO, AM_FILE);
}

void LineEdit::ApplyAttributes()
{
    BorderImage::ApplyAttributes();
    // UpdateCursor works from the size and border, so the layout is redone once the base class has
    // applied its attributes.
    UpdateText();
}

void LineEdit::SetText(const std::string& text)
{
    // Setting the same text again keeps the cursor and selection and sends no event.
    if (text == line_)
        return;
    chars_ = Decode(text);
    if (maxLength_ && chars_.size() > maxLength_)
        chars_.resize(maxLength_);
    // The cursor goes to the end of the text after any cut: with a maximum of 3, "hello" becomes
    // "hel" and the cursor stands at 3.
    cursorPosition_ = static_cast<unsigned>(chars_.size());
    selectionLength_ = 0;
    selectionAnchor_ = cursorPosition_;
    UpdateText();
    SendTextChanged();
}

void LineEdit::SetEchoCharacter(unsigned c)
{
    echoCharacter_ = c;
    UpdateText();
}

void LineEdit::SetCursorPosition(unsigned position)
{
    cursorPosition_ = Min(position, static_cast<unsigned>(chars_.size()));
    // Restarting the blink puts the cursor in its visible half, so it can be seen while it moves.
    cursorBlinkTimer_ = 0.0f;
    UpdateCursor();
}

// Clamps to the text and marks the range in the child; the cursor and the anchor stay where they
// are. With 5 characters, start 3 and length 9 become start 3 and length 2.
void LineEdit::SetSelection(unsigned start, unsigned length)
{
    const unsigned n = static_cast<unsigned>(chars_.size());
    selectionStart_ = Min(start, n);
    // The start is clamped first, so this unsigned subtraction cannot wrap.
    selectionLength_ = Min(length, n - selectionStart_);
    if (selectionLength_)
        text_->SetSelection(selectionStart_, selectionLength_);
    else
        text_->ClearSelection();
}

// Brings line_, the shown text, the selection and the cursor into step with chars_. Call it after
// changing chars_ and before SendTextChanged.
void LineEdit::UpdateText()
{
    line_.clear();
    for (unsigned c : chars_)
        AppendUTF8(line_, c);
    if (echoCharacter_)
    {
        // One echo character per real character keeps the indices of the shown text equal to those
        // of chars_, so cursor and selection need no conversion.
        std::string shown;
        for (size_t i = 0; i < chars_.size(); ++i)
            AppendUTF8(shown, echoCharacter_);
        text_->SetText(shown);
    }
    else
        text_->SetText(line_);
    // The text may have become shorter, so the stored selection is clamped again and marked on the
    // new text.
    SetSelection(selectionStart_, selectionLength_);
    UpdateCursor();
}

// Picks the horizontal scroll and places both children by it. With an inner width of 100 and the
// cursor at x 150, scroll 0 becomes 52, which puts the cursor at 98 and leaves 2 pixels for it.
void LineEdit::UpdateCursor()
{
    const int innerWidth = size_.x_ - border_.left_ - border_.right_;
    const int rowHeight = Max(text_->GetRowHeight(), 1);
    int cursorX = text_->GetCharPosition(cursorPosition_).x_;
    // Scroll so the cursor stays inside the field.
    if (cursorX - scroll_ > innerWidth - 2)
        scroll_ = cursorX - innerWidth + 2;
    if (cursorX - scroll_ < 0)
        scroll_ = cursorX;
    // Takes back scroll that leaves a gap on the right after text is deleted. With the width down
    // to 120, inner width 100 and scroll 52, the scroll drops to 22; a text that fits goes back to
    // 0.
    if (text_->GetWidth() - scroll_ < innerWidth - 2)
        scroll_ = Max(text_->GetWidth() - innerWidth + 2, 0);
    const int textY = (size_.y_ - rowHeight) / 2;
    text_->SetPosition(border_.left_ - scroll_, textY);
    cursor_->SetSize(Max(cursor_->GetMinSize().x_, 1), rowHeight);
    cursor_->SetPosition(border_.left_ - scroll_ + cursorX, textY);
}

void LineEdit::OnResize(const IntVector2&, const IntVector2&)
{
    // The scroll depends on the width and the vertical centring on the height.
    UpdateCursor();
}

void LineEdit::Update(float timeStep)
{
    const bool focused = HasFocus();
    if (!focused)
    {
        cursor_->SetVisible(false);
        return;
    }
    cursorBlinkTimer_ += timeStep;
    if (cursorBlinkRate_ > 0.0f)
    {
        // The cursor shows for the first half of each period: a rate of 2 gives 0.5 seconds, 0.25
        // of them visible. A rate of 0 or less keeps it steadily visible.
        const float period = 1.0f / cursorBlinkRate_;
        // A loop, because one long frame can span several periods.
        while (cursorBlinkTimer_ >= period)
            cursorBlinkTimer_ -= period;
        cursor_->SetVisible(cursorBlinkTimer_ < period * 0.5f);
    }
    else
        cursor_->SetVisible(true);
}

void LineEdit::GetBatches(UIBatchList& batches, const IntRect& scissor)
{
    // Focus wins over hovering when both apply.
    BorderImage::GetBatches(batches, scissor,
                            HasFocus()  ? focusedOffset_
                            : hovering_ ? hoverOffset_
                                        : IntVector2::ZERO);
}

void LineEdit::OnFocusChanged(bool focused)
{
    cursorBlinkTimer_ = 0.0f;
    cursor_->SetVisible(focused);
    // The selection goes with the focus, but the cursor position is kept.
    if (!focused)
        SetSelection(0, 0);
}

void LineEdit::OnClickBegin(const IntVector2& position, const IntVector2&, int button, int, int qualifiers)
{
    if (button != MOUSEB_LEFT || !cursorMovable_)
        return;
    // The text child's position already includes the scroll, so subtracting it gives a point
    // within the text.
    const unsigned index = text_->GetCharIndexAt(position - text_->GetPosition());
    if ((qualifiers & QUAL_SHIFT) && textSelectable_)
    {
        const unsigned a = Min(selectionAnchor_, index), b = Max(selectionAnchor_, index);
        SetSelection(a, b - a);
    }
    else
    {
        // A plain click sets the anchor from which a later drag or Shift+click selects.
        selectionAnchor_ = index;
        SetSelection(0, 0);
    }
    SetCursorPosition(index);
}

// Selects the whole line without moving the cursor or the anchor.
void LineEdit::OnDoubleClick(const IntVector2&, const IntVector2&, int button, int, int)
{
    if (button == MOUSEB_LEFT && textSelectable_)
        SetSelection(0, static_cast<unsigned>(chars_.size()));
}

// Nothing to prepare: OnDragMove selects from the anchor that OnClickBegin sets.
void LineEdit::OnDragBegin(const IntVector2&, const IntVector2&, int, int)
{
}

void LineEdit::OnDragMove(const IntVector2& position, const IntVector2&, const IntVector2&, int buttons, int)
{
    if (!(buttons & MOUSEB_LEFT) || !textSelectable_ || !cursorMovable_)
        return;
    const unsigned index = text_->GetCharIndexAt(position - text_->GetPosition());
    // The range is ordered here, so dragging left of the anchor works too: anchor 6 and index 2
    // select [2, 6).
    const unsigned a = Min(selectionAnchor_, index), b = Max(selectionAnchor_, index);
    SetSelection(a, b - a);
    SetCursorPosition(index);
}

// Changes chars_ and the indices only; the caller must run UpdateText and send the event. The
// erase relies on SetSelection having clamped the range.
void LineEdit::DeleteSelection()
{
    if (!selectionLength_)
        return;
    chars_.erase(chars_.begin() + selectionStart_, chars_.begin() + selectionStart_ + selectionLength_);
    cursorPosition_ = selectionStart_;
    selectionAnchor_ = cursorPosition_;
    selectionLength_ = 0;
}

// Inserts at the cursor, which DeleteSelection has moved to the start of any removed range. As
// there, the caller updates the text and sends the event.
void LineEdit::ReplaceSelection(const std::vector<unsigned>& chars)
{
    DeleteSelection();
    std::vector<unsigned> insert = chars;
    // Cuts the insert to the room left: with a maximum of 10 and 8 characters present, 5 new ones
    // become 2. If the text is already over a lowered limit, nothing is inserted.
    if (maxLength_ && chars_.size() + insert.size() > maxLength_)
        insert.resize(maxLength_ > chars_.size() ? maxLength_ - chars_.size() : 0);
    chars_.insert(chars_.begin() + cursorPosition_, insert.begin(), insert.end());
    cursorPosition_ += static_cast<unsigned>(insert.size());
    selectionAnchor_ = cursorPosition_;
}

std::string LineEdit::SelectedText() const
{
    std::string text;
    for (unsigned i = selectionStart_; i < selectionStart_ + selectionLength_ && i < chars_.size(); ++i)
        AppendUTF8(text, chars_[i]);
    return text;
}

void LineEdit::SendTextChanged()
{
    VariantMap& eventData = GetEventDataMap();
    eventData[TextChanged::P_TEXT] = line_;
    SendElementEvent(E_TEXTCHANGED, eventData);
}

void LineEdit::OnTextInput(const std::string& text)
{
    std::vector<unsigned> chars;
    for (unsigned c : Decode(text))
    {
        // Control characters arrive as keys, not text.
        if (c >= 0x20 && c != 0x7f)
            chars.push_back(c);
    }
    if (chars.empty())
        return;
    ReplaceSelection(chars);
    cursorBlinkTimer_ = 0.0f;
    UpdateText();
    SendTextChanged();
}

void LineEdit::OnKey(int key, int, int qualifiers)
{
    const bool shift = (qualifiers & QUAL_SHIFT) != 0;
    const bool ctrl = (qualifiers & QUAL_CTRL) != 0;
    const unsigned n = static_cast<unsigned>(chars_.size());
    bool changed = false;

    // Moves the cursor, extending the selection with Shift and clearing it otherwise. The index is
    // taken by value, so a caller may pass selectionStart_ although SetSelection overwrites it.
    auto moveTo = [&](unsigned index)
    {
        if (!cursorMovable_)
            return;
        if (shift && textSelectable_)
        {
            // A new selection starts at the old cursor position, so the cursor must move last.
            // From 5, Shift+Left anchors at 5 and selects [4, 5); Shift+Right then gives an empty
            // range.
            if (!selectionLength_)
                selectionAnchor_ = cursorPosition_;
            const unsigned a = Min(selectionAnchor_, index), b = Max(selectionAnchor_, index);
            SetSelection(a, b - a);
        }
        else
        {
            SetSelection(0, 0);
            selectionAnchor_ = index;
        }
        SetCursorPosition(index);
    };

    switch (key)
    {
    case KEY_LEFT:
        // Without Shift, an arrow key collapses a selection to its end on that side instead of
        // stepping one character.
        if (!shift && selectionLength_)
            moveTo(selectionStart_);
        else
            moveTo(cursorPosition_ > 0 ? cursorPosition_ - 1 : 0);
        break;
    case KEY_RIGHT:
        if (!shift && selectionLength_)
            moveTo(selectionStart_ + selectionLength_);
        else
            moveTo(Min(cursorPosition_ + 1, n));
        break;
    case KEY_HOME:
        moveTo(0);
        break;
    case KEY_END:
        moveTo(n);
        break;
    case KEY_BACKSPACE:
        if (selectionLength_)
            DeleteSelection();
        else if (cursorPosition_ > 0)
        {
            chars_.erase(chars_.begin() + (cursorPosition_ - 1));
            --cursorPosition_;
            selectionAnchor_ = cursorPosition_;
        }
        else
            break;
        changed = true;
        break;
    case KEY_DELETE:
        if (selectionLength_)
            DeleteSelection();
        else if (cursorPosition_ < n)
            chars_.erase(chars_.begin() + cursorPosition_);
        else
            break;
        changed = true;
        break;
    case KEY_RETURN:
    case KEY_RETURN2:
    case KEY_KP_ENTER:
    {
        VariantMap& eventData = GetEventDataMap();
        eventData[TextFinished::P_TEXT] = line_;
        // Reads a leading number: "12abc" gives 12, and text that starts with no number gives 0.
        eventData[TextFinished::P_VALUE] = static_cast<float>(std::strtod(line_.c_str(), nullptr));
        SendElementEvent(E_TEXTFINISHED, eventData);
        return;
    }
    case KEY_A:
        if (ctrl && textSelectable_)
        {
            // Goes around moveTo, so it works even when the cursor is not movable. With the anchor
            // at 0 and the cursor at the end, Shift+Left then shortens the selection from the
            // right.
            SetSelection(0, n);
            selectionAnchor_ = 0;
            SetCursorPosition(n);
        }
        break;
    case KEY_C:
    case KEY_X:
        // With an echo character set, copy and cut do nothing, so hidden text does not reach the
        // clipboard.
        if (ctrl && textCopyable_ && selectionLength_ && !echoCharacter_)
        {
            SetClipboard(SelectedText());
            if (key == KEY_X)
            {
                DeleteSelection();
                changed = true;
            }
        }
        break;
    case KEY_V:
        if (ctrl)
        {
            const std::string paste = GetClipboard();
            std::vector<unsigned> chars;
            for (unsigned c : Decode(paste))
            {
                // One line: a pasted line break ends the paste.
                if (c == '\n' || c == '\r')
                    break;
                // Drops tabs and other control characters: "a", tab, "b" pastes as "ab".
                if (c >= 0x20)
                    chars.push_back(c);
            }
            if (!chars.empty())
            {
                ReplaceSelection(chars);
                changed = true;
            }
        }
        break;
    default:
        break;
    }
    // Keys that only move or select, and deletions with nothing to delete, send no text event.
    if (changed)
    {
        cursorBlinkTimer_ = 0.0f;
        UpdateText();
        SendTextChanged();
    }
}

} // namespace Kelo
