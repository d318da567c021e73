#pragma once

#include "core/Variant.h"

namespace Kelo
{

/// What a client holds down and where it looks: sent to the server at the network update rate.
/// The meaning of the button bits belongs to the application.
class Controls
{
public:
    /// Clear buttons, angles and extra data.
    void Reset();
    /// Set or clear the given button bits.
    void Set(unsigned buttons, bool down = true);
    /// True when any of the given bits is held.
    bool IsDown(unsigned buttons) const { return (buttons_ & buttons) != 0; }
    /// True when a bit is held now but was not in the previous record.
    bool IsPressed(unsigned buttons, const Controls& previous) const
    {
        return (buttons_ & buttons) != 0 && (previous.buttons_ & buttons) == 0;
    }

    bool operator==(const Controls& rhs) const;
    bool operator!=(const Controls& rhs) const { return !(*this == rhs); }

    /// Held buttons as a bit set.
    unsigned buttons_{};
    /// Degrees.
    float yaw_{};
    /// Degrees.
    float pitch_{};
    /// Application-defined values sent along.
    VariantMap extraData_;
};

} // namespace Kelo
