#pragma once

#include "framework/Sample.h"
#include "math/IntVector2.h"

namespace Kelo
{

class Window;

/// A small window built in code (title bar, check box, button, line edit) whose title names the
/// last element clicked, and a draggable fish with a tooltip.
class HelloGUI : public Sample
{
    KELO_OBJECT(HelloGUI, Sample);

public:
    explicit HelloGUI(Context* context);

    void Start() override;

    Window* GetWindow() const { return window; }

private:
    void InitControls();
    void InitWindow();
    void CreateDraggableFish();
    void HandleDragBegin(StringHash eventType, VariantMap& eventData);
    void HandleDragMove(StringHash eventType, VariantMap& eventData);
    void HandleDragEnd(StringHash eventType, VariantMap& eventData);
    void HandleClosePressed(StringHash eventType, VariantMap& eventData);
    void HandleControlClicked(StringHash eventType, VariantMap& eventData);

    SharedPtr<Window> window;
    /// Where inside the fish the current drag began, from its top-left corner.
    IntVector2 dragBeginPosition{IntVector2::ZERO};
};

} // namespace Kelo
