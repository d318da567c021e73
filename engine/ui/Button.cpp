/*
 * Adds a held state to the bordered image. A left click that begins on the button sets it and
 * sends E_PRESSED; the end of the click clears it and sends E_RELEASED only if it counts as a
 * click, and a cancelled drag clears it silently. All of these go through SetPressed, which also
 * shifts the children, while GetBatches picks the image shift from the state.
 */
#include "ui/Button.h"

#include "core/Context.h"
#include "input/InputConstants.h"
#include "ui/UIEvents.h"

namespace Kelo
{

Button::Button(Context* context) : BorderImage(context)
{
    focusMode_ = FM_NOTFOCUSABLE;
}

Button::~Button() = default;

void Button::RegisterObject(Context* context)
{
    context->RegisterFactory<Button>("UI");
    KELO_COPY_BASE_ATTRIBUTES(BorderImage);
    KELO_ACCESSOR_ATTRIBUTE("Pressed Image Offset", VAR_INTVECTOR2, GetPressedOffset, SetPressedOffset,
                            IntVector2::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Pressed Child Offset", VAR_INTVECTOR2, GetPressedChildOffset, SetPressedChildOffset,
                            IntVector2::ZERO, AM_FILE);
}

void Button::SetPressed(bool enable)
{
    // Repeated calls must not move the children again. With an offset of (1, 2), a child at (10,
    // 5) goes to (11, 7) once and returns to (10, 5) on release.
    if (enable == pressed_)
        return;
    pressed_ = enable;
    // Children sit at the pressed child offset while the button is held.
    for (const SharedPtr<UIElement>& child : children_)
        child->SetPosition(child->GetPosition() + (enable ? pressedChildOffset_ : -pressedChildOffset_));
}

void Button::GetBatches(UIBatchList& batches, const IntRect& scissor)
{
    IntVector2 offset;
    // The pressed look replaces the hover shift; the two are not added.
    if (pressed_)
        offset = pressedOffset_;
    else if (hovering_)
        offset = hoverOffset_;
    BorderImage::GetBatches(batches, scissor, offset);
}

void Button::OnClickBegin(const IntVector2&, const IntVector2&, int button, int, int)
{
    if (button != MOUSEB_LEFT)
        return;
    SetPressed(true);
    VariantMap& eventData = GetEventDataMap();
    SendElementEvent(E_PRESSED, eventData);
}

void Button::OnClickEnd(const IntVector2&, const IntVector2& screenPosition, int button, int, int,
                        UIElement* beginElement)
{
    if (button != MOUSEB_LEFT || !pressed_)
        return;
    // The button pops up before the event goes out, so handlers of E_RELEASED already find it
    // unpressed, and it pops up even when the cursor has left it.
    SetPressed(false);
    if (beginElement == this && IsInside(screenPosition) && IsVisibleEffective())
    {
        VariantMap& eventData = GetEventDataMap();
        SendElementEvent(E_RELEASED, eventData);
    }
}

void Button::OnDragCancel(const IntVector2&, const IntVector2&, int)
{
    // A cancelled drag is no click: the button pops up without a release.
    SetPressed(false);
}

} // namespace Kelo
