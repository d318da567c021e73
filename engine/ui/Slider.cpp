/*
 * Keeps a number between 0 and a range and shows it as a knob along a bar. Clicks, drags and wheel
 * steps all end in SetValue, which clamps, moves the knob and then sends the change event.
 * UpdateKnob turns the value into a pixel offset and SetValueFromPosition does the reverse, so
 * both must agree on the knob's travel, the bar length less the knob length.
 */
#include "ui/Slider.h"

#include "core/Context.h"
#include "input/InputConstants.h"
#include "ui/UIEvents.h"

namespace Kelo
{

static const char* orientationNames[] = {"Horizontal", "Vertical", nullptr};

Slider::Slider(Context* context) : BorderImage(context)
{
    knob_ = new BorderImage(context);
    knob_->SetInternal(true);
    knob_->SetEnabled(false);
    AddChild(knob_);
}

Slider::~Slider() = default;

void Slider::RegisterObject(Context* context)
{
    context->RegisterFactory<Slider>("UI");
    KELO_COPY_BASE_ATTRIBUTES(BorderImage);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Orientation", GetOrientationAttr, SetOrientationAttr, orientationNames, O_HORIZONTAL,
                                 AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Range", VAR_FLOAT, GetRange, SetRange, 1.0f, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Value", VAR_FLOAT, GetValue, SetValue, 0.0f, AM_FILE);
}

void Slider::ApplyAttributes()
{
    BorderImage::ApplyAttributes();
    UpdateKnob();
}

void Slider::SetOrientation(Orientation orientation)
{
    orientation_ = orientation;
    UpdateKnob();
}

void Slider::SetRange(float range)
{
    range_ = Max(range, 0.0f);
    SetValue(value_);
    // SetValue returns early when the old value still fits, yet the knob moves because value /
    // range has changed.
    UpdateKnob();
}

void Slider::SetValue(float value)
{
    // Clamps against the range of the moment: 5 set while the range is still 1 is stored as 1.
    value = Clamp(value, 0.0f, range_);
    if (value == value_)
        return;
    value_ = value;
    UpdateKnob();
    VariantMap& eventData = GetEventDataMap();
    eventData[SliderChanged::P_VALUE] = value_;
    SendElementEvent(E_SLIDERCHANGED, eventData);
}

void Slider::OnResize(const IntVector2&, const IntVector2&)
{
    UpdateKnob();
}

void Slider::UpdateKnob()
{
    if (!knob_)
        return;
    // The knob is as thick as the bar unless its style fixes a size.
    const IntVector2 knobMin = knob_->GetMinSize();
    const bool horizontal = orientation_ == O_HORIZONTAL;
    const int thickness = horizontal ? size_.y_ : size_.x_;
    const int length = Max(horizontal ? knobMin.x_ : knobMin.y_, thickness);
    const IntVector2 knobSize = horizontal ? IntVector2(length, thickness) : IntVector2(thickness, length);
    knob_->SetSize(knobSize);
    const float t = range_ > 0.0f ? value_ / range_ : 0.0f;
    const int travel = Max((horizontal ? size_.x_ : size_.y_) - length, 0);
    // Adding 0.5 rounds to the nearest pixel. A 200x20 bar with a 20 pixel knob has a travel of
    // 180, so t = 0.25 gives offset 45.
    const int offset = static_cast<int>(static_cast<float>(travel) * t + 0.5f);
    knob_->SetPosition(horizontal ? IntVector2(offset, 0) : IntVector2(0, offset));
}

void Slider::SetValueFromPosition(const IntVector2& position)
{
    const bool horizontal = orientation_ == O_HORIZONTAL;
    const int length = horizontal ? knob_->GetWidth() : knob_->GetHeight();
    const int travel = (horizontal ? size_.x_ : size_.y_) - length;
    // With no travel there is nothing to divide by, so the value stays as it is.
    if (travel <= 0)
        return;
    // The knob's centre goes under the cursor.
    const float along = static_cast<float>((horizontal ? position.x_ : position.y_) - length / 2);
    SetValue(Clamp(along / static_cast<float>(travel), 0.0f, 1.0f) * range_);
}

void Slider::OnClickBegin(const IntVector2& position, const IntVector2&, int button, int, int)
{
    if (button == MOUSEB_LEFT)
        SetValueFromPosition(position);
}

void Slider::OnDragMove(const IntVector2& position, const IntVector2&, const IntVector2&, int buttons, int)
{
    if (buttons & MOUSEB_LEFT)
        SetValueFromPosition(position);
}

void Slider::OnWheel(int delta, int, int)
{
    // One wheel unit is 5% of the range; SetValue's clamp stops it at either end.
    SetValue(value_ + range_ * 0.05f * static_cast<float>(delta));
}

} // namespace Kelo
