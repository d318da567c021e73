/*
 * Keeps an on/off state that a left click or the space key flips. Both inputs go through
 * SetChecked, which sends E_TOGGLED, and GetBatches turns the state into a shift of the image
 * rectangle.
 */
#include "ui/CheckBox.h"

#include "core/Context.h"
#include "input/InputConstants.h"
#include "ui/UIEvents.h"

namespace Kelo
{

CheckBox::CheckBox(Context* context) : BorderImage(context)
{
}

CheckBox::~CheckBox() = default;

void CheckBox::RegisterObject(Context* context)
{
    context->RegisterFactory<CheckBox>("UI");
    KELO_COPY_BASE_ATTRIBUTES(BorderImage);
    KELO_ACCESSOR_ATTRIBUTE("Is Checked", VAR_BOOL, IsChecked, SetChecked, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Checked Image Offset", VAR_INTVECTOR2, GetCheckedOffset, SetCheckedOffset,
                            IntVector2::ZERO, AM_FILE);
}

void CheckBox::SetChecked(bool enable)
{
    // Only a real change sends the event, so a handler may set the same value again without
    // starting a loop.
    if (enable == checked_)
        return;
    checked_ = enable;
    VariantMap& eventData = GetEventDataMap();
    eventData[Toggled::P_STATE] = checked_;
    SendElementEvent(E_TOGGLED, eventData);
}

void CheckBox::GetBatches(UIBatchList& batches, const IntRect& scissor)
{
    // The shifts add up: checked (16, 0) and hover (0, 16) show the image at (16, 16).
    IntVector2 offset = checked_ ? checkedOffset_ : IntVector2::ZERO;
    if (hovering_)
        offset += hoverOffset_;
    BorderImage::GetBatches(batches, scissor, offset);
}

void CheckBox::OnClickBegin(const IntVector2&, const IntVector2&, int button, int, int)
{
    if (button == MOUSEB_LEFT)
        SetChecked(!checked_);
}

void CheckBox::OnKey(int key, int, int)
{
    if (key == KEY_SPACE)
        SetChecked(!checked_);
}

} // namespace Kelo
