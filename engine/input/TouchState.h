#pragma once

#include "core/Ptr.h"
#include "math/IntVector2.h"

namespace Kelo
{

/// One active touch. Index order of Input::GetTouch is ascending touchID_.
struct TouchState
{
    /// Small integer id: 0 for the emulating mouse, the lowest free id for a new finger.
    int touchID_{};
    IntVector2 position_;
    /// Position at the start of this frame.
    IntVector2 lastPosition_;
    /// Motion during this frame (position_ - lastPosition_).
    IntVector2 delta_;
    float pressure_{1.0f};
    /// The UI element under the touch, filled by the UI (held weakly; cast to UIElement there).
    WeakPtr<RefCounted> touchedElement_;

    RefCounted* GetTouchedElement() const { return touchedElement_.Get(); }
};

} // namespace Kelo
