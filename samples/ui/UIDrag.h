#pragma once

#include "core/StringHash.h"
#include "framework/Sample.h"

namespace Kelo
{

/// Ten large buttons dragged with one or more mouse buttons or fingers. Each button shows which
/// buttons began and move its drag; a cancelled drag puts it back. A label follows every finger.
class UIDrag : public Sample
{
    KELO_OBJECT(UIDrag, Sample);

public:
    static constexpr unsigned NUM_BUTTONS = 10;
    static constexpr unsigned NUM_TOUCH_LABELS = 10;
    /// Per-button variables: position at drag begin, position minus cursor at drag begin, and
    /// the buttons that began the drag.
    static constexpr StringHash VAR_START{"START"};
    static constexpr StringHash VAR_DELTA{"DELTA"};
    static constexpr StringHash VAR_BUTTONS{"BUTTONS"};

    explicit UIDrag(Context* context);

    void Start() override;

private:
    void CreateGUI();
    void CreateInstructions();
    void SubscribeToEvents();
    void HandleDragBegin(StringHash eventType, VariantMap& eventData);
    void HandleDragMove(StringHash eventType, VariantMap& eventData);
    void HandleDragCancel(StringHash eventType, VariantMap& eventData);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
