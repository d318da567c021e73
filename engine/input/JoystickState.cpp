/*
 * Sizes a joystick's state arrays and leaves axes at zero, buttons released and hats centred,
 * whatever they held before.
 */
#include "input/JoystickState.h"
#include "input/InputConstants.h"

namespace Kelo
{

void JoystickState::Initialize(unsigned numAxes, unsigned numButtons, unsigned numHats)
{
    axes_.assign(numAxes, 0.0f);
    buttons_.assign(numButtons, false);
    buttonPress_.assign(numButtons, false);
    hats_.assign(numHats, HAT_CENTER);
}

} // namespace Kelo
