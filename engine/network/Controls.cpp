/*
 * Clears, edits and compares one input record held in plain public fields.
 */
#include "network/Controls.h"

namespace Kelo
{

void Controls::Reset()
{
    buttons_ = 0;
    yaw_ = 0.0f;
    pitch_ = 0.0f;
    extraData_.clear();
}

void Controls::Set(unsigned buttons, bool down)
{
    if (down)
        buttons_ |= buttons;
    else
        buttons_ &= ~buttons;
}

// Angles compare exactly, so the slightest turn makes two records differ.
bool Controls::operator==(const Controls& rhs) const
{
    return buttons_ == rhs.buttons_ && yaw_ == rhs.yaw_ && pitch_ == rhs.pitch_ && extraData_ == rhs.extraData_;
}

} // namespace Kelo
