#pragma once

#include "core/Object.h"

namespace Kelo
{

/// Sent before the input subsystem processes this frame's events.
KELO_EVENT(E_INPUTBEGIN, InputBegin)
{
}

/// Sent after the input subsystem has processed this frame's events.
KELO_EVENT(E_INPUTEND, InputEnd)
{
}

/// A key went down (P_REPEAT true for auto-repeat of a key already held).
KELO_EVENT(E_KEYDOWN, KeyDown)
{
    KELO_PARAM(P_KEY, Key);               // int key code
    KELO_PARAM(P_SCANCODE, Scancode);     // int scan code
    KELO_PARAM(P_BUTTONS, Buttons);       // int held mouse buttons
    KELO_PARAM(P_QUALIFIERS, Qualifiers); // int held qualifiers
    KELO_PARAM(P_REPEAT, Repeat);         // bool
}

/// A key went up.
KELO_EVENT(E_KEYUP, KeyUp)
{
    KELO_PARAM(P_KEY, Key);
    KELO_PARAM(P_SCANCODE, Scancode);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// Text typed (UTF-8), separate from key events.
KELO_EVENT(E_TEXTINPUT, TextInput)
{
    KELO_PARAM(P_TEXT, Text); // std::string
}

/// A mouse button went down.
KELO_EVENT(E_MOUSEBUTTONDOWN, MouseButtonDown)
{
    KELO_PARAM(P_BUTTON, Button);         // int, one MOUSEB_ flag
    KELO_PARAM(P_BUTTONS, Buttons);       // int held buttons, this one included
    KELO_PARAM(P_QUALIFIERS, Qualifiers); // int
    KELO_PARAM(P_CLICKS, Clicks);         // int, 2 for a double click
}

/// A mouse button went up.
KELO_EVENT(E_MOUSEBUTTONUP, MouseButtonUp)
{
    KELO_PARAM(P_BUTTON, Button);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// The mouse moved.
KELO_EVENT(E_MOUSEMOVE, MouseMove)
{
    KELO_PARAM(P_X, X);                   // int cursor position
    KELO_PARAM(P_Y, Y);                   // int
    KELO_PARAM(P_DX, DX);                 // int motion of this event
    KELO_PARAM(P_DY, DY);                 // int
    KELO_PARAM(P_BUTTONS, Buttons);       // int
    KELO_PARAM(P_QUALIFIERS, Qualifiers); // int
}

/// The mouse wheel turned.
KELO_EVENT(E_MOUSEWHEEL, MouseWheel)
{
    KELO_PARAM(P_WHEEL, Wheel);           // int, positive away from the user
    KELO_PARAM(P_BUTTONS, Buttons);       // int
    KELO_PARAM(P_QUALIFIERS, Qualifiers); // int
}

/// The OS cursor was shown or hidden.
KELO_EVENT(E_MOUSEVISIBLECHANGED, MouseVisibleChanged)
{
    KELO_PARAM(P_VISIBLE, Visible); // bool
}

/// A finger (or the emulating mouse) touched the screen.
KELO_EVENT(E_TOUCHBEGIN, TouchBegin)
{
    KELO_PARAM(P_TOUCHID, TouchID);   // int
    KELO_PARAM(P_X, X);               // int pixels
    KELO_PARAM(P_Y, Y);               // int
    KELO_PARAM(P_DX, DX);             // int, 0 at begin
    KELO_PARAM(P_DY, DY);             // int
    KELO_PARAM(P_PRESSURE, Pressure); // float
}

/// A touch moved.
KELO_EVENT(E_TOUCHMOVE, TouchMove)
{
    KELO_PARAM(P_TOUCHID, TouchID);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_DX, DX); // int motion of this event
    KELO_PARAM(P_DY, DY);
    KELO_PARAM(P_PRESSURE, Pressure);
}

/// A touch was lifted.
KELO_EVENT(E_TOUCHEND, TouchEnd)
{
    KELO_PARAM(P_TOUCHID, TouchID);
    KELO_PARAM(P_X, X); // last position
    KELO_PARAM(P_Y, Y);
}

/// A joystick was connected (a device, a scripted virtual one or a screen joystick).
KELO_EVENT(E_JOYSTICKCONNECTED, JoystickConnected)
{
    KELO_PARAM(P_JOYSTICKID, JoystickID); // int
}

/// A joystick was disconnected.
KELO_EVENT(E_JOYSTICKDISCONNECTED, JoystickDisconnected)
{
    KELO_PARAM(P_JOYSTICKID, JoystickID);
}

KELO_EVENT(E_JOYSTICKBUTTONDOWN, JoystickButtonDown)
{
    KELO_PARAM(P_JOYSTICKID, JoystickID);
    KELO_PARAM(P_BUTTON, Button); // int index
}

KELO_EVENT(E_JOYSTICKBUTTONUP, JoystickButtonUp)
{
    KELO_PARAM(P_JOYSTICKID, JoystickID);
    KELO_PARAM(P_BUTTON, Button);
}

KELO_EVENT(E_JOYSTICKAXISMOVE, JoystickAxisMove)
{
    KELO_PARAM(P_JOYSTICKID, JoystickID);
    KELO_PARAM(P_AXIS, Axis);         // int index
    KELO_PARAM(P_POSITION, Position); // float in [-1, 1]
}

KELO_EVENT(E_JOYSTICKHATMOVE, JoystickHatMove)
{
    KELO_PARAM(P_JOYSTICKID, JoystickID);
    KELO_PARAM(P_HAT, Hat);           // int index
    KELO_PARAM(P_POSITION, Position); // int HAT_ flags
}

/// The user asked to close the program (window close button, OS quit request).
KELO_EVENT(E_EXITREQUESTED, ExitRequested)
{
}

} // namespace Kelo
