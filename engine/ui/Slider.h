/*
 * Declares a bar that owns a knob and maps its place along the bar to a value. Input overrides and
 * setters change the state, and the private UpdateKnob lays the knob out again from orientation,
 * range, value and size.
 */
#pragma once

#include "ui/BorderImage.h"

namespace Kelo
{

/// A bar with a knob: clicking or dragging sets a value in [0, range] (E_SLIDERCHANGED).
class Slider : public BorderImage
{
    KELO_OBJECT(Slider, BorderImage);

public:
    explicit Slider(Context* context);
    ~Slider() override;
    static void RegisterObject(Context* context);

    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                      int qualifiers) override;
    void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& delta, int buttons,
                    int qualifiers) override;
    void OnWheel(int delta, int buttons, int qualifiers) override;
    void OnResize(const IntVector2& newSize, const IntVector2& delta) override;
    void ApplyAttributes() override;
    // Keeps the knob from taking hits, so a press on it reaches the slider's own click and drag
    // handlers.
    bool CanChildrenBeHit() const override { return false; }

    void SetOrientation(Orientation orientation);
    Orientation GetOrientation() const { return orientation_; }
    /// The largest value (the smallest is 0); negative ranges become 0.
    void SetRange(float range);
    float GetRange() const { return range_; }
    /// Clamped to [0, range].
    void SetValue(float value);
    float GetValue() const { return value_; }
    BorderImage* GetKnob() const { return knob_; }

    int GetOrientationAttr() const { return orientation_; }
    // The number is cast unchecked; anything other than O_HORIZONTAL is laid out as vertical.
    void SetOrientationAttr(int value) { SetOrientation(static_cast<Orientation>(value)); }

private:
    void UpdateKnob();
    void SetValueFromPosition(const IntVector2& position);

    SharedPtr<BorderImage> knob_;
    Orientation orientation_{O_HORIZONTAL};
    float range_{1.0f};
    // Stays within [0, range_], since SetValue clamps it and SetRange passes it through SetValue
    // again.
    float value_{0.0f};
};

} // namespace Kelo
