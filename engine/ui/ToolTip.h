#pragma once

#include "ui/UIElement.h"

namespace Kelo
{

/// Shown at its position (relative to its parent) once the cursor has rested on its parent for the
/// delay, hidden again when the cursor leaves. Drawn above the rest of the UI.
class ToolTip : public UIElement
{
    KELO_OBJECT(ToolTip, UIElement);

public:
    explicit ToolTip(Context* context);
    ~ToolTip() override;
    static void RegisterObject(Context* context);

    void Update(float timeStep) override;

    /// Seconds of hovering before the tooltip shows.
    void SetDelay(float delay) { delay_ = Max(delay, 0.0f); }
    float GetDelay() const { return delay_; }

private:
    float delay_{0.5f};
    float hoverTime_{0.0f};
};

} // namespace Kelo
