#pragma once

#include <string>
#include <variant>

namespace Kelo
{

// One piece of input as Input applies it. Injected input is queued as these records and SDL's
// events are translated into the same ones, so both change state and send events identically.

struct KeyRecord
{
    int key;
    int scancode;
    bool down;
    bool repeat;
};

struct MouseButtonRecord
{
    int button;
    bool down;
    int clicks;
};

/// Relative motion; in absolute mouse mode the cursor moves with it, kept inside the window.
struct MouseMoveRecord
{
    int dx;
    int dy;
};

/// Absolute cursor position; the motion is the difference from the last position.
struct MousePositionRecord
{
    int x;
    int y;
};

struct WheelRecord
{
    int delta;
};

struct TextRecord
{
    std::string text;
};

struct TouchBeginRecord
{
    int touchID;
    int x;
    int y;
    float pressure;
};

struct TouchMoveRecord
{
    int touchID;
    int x;
    int y;
    float pressure;
};

struct TouchEndRecord
{
    int touchID;
};

struct JoystickAxisRecord
{
    int joystickID;
    int axis;
    float position;
};

struct JoystickButtonRecord
{
    int joystickID;
    int button;
    bool down;
};

struct JoystickHatRecord
{
    int joystickID;
    int hat;
    int position;
};

struct ExitRequestRecord
{
};

using InputRecord = std::variant<KeyRecord, MouseButtonRecord, MouseMoveRecord, MousePositionRecord, WheelRecord,
                                 TextRecord, TouchBeginRecord, TouchMoveRecord, TouchEndRecord, JoystickAxisRecord,
                                 JoystickButtonRecord, JoystickHatRecord, ExitRequestRecord>;

} // namespace Kelo
