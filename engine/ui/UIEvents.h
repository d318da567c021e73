#pragma once

#include "core/Object.h"

namespace Kelo
{

/// A mouse button went down over the UI (sent by the UI subsystem; P_ELEMENT is null over empty space).
KELO_EVENT(E_UIMOUSECLICK, UIMouseClick)
{
    KELO_PARAM(P_ELEMENT, Element);       // UIElement pointer or null
    KELO_PARAM(P_X, X);                   // int
    KELO_PARAM(P_Y, Y);                   // int
    KELO_PARAM(P_BUTTON, Button);         // int, one MOUSEB_ flag
    KELO_PARAM(P_BUTTONS, Buttons);       // int, held buttons
    KELO_PARAM(P_QUALIFIERS, Qualifiers); // int
}

/// A mouse button went up after a click that began on the UI.
KELO_EVENT(E_UIMOUSECLICKEND, UIMouseClickEnd)
{
    KELO_PARAM(P_ELEMENT, Element);           // element under the cursor now, or null
    KELO_PARAM(P_BEGINELEMENT, BeginElement); // element the click began on, or null
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_BUTTON, Button);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// Two clicks of the same button on the same element in quick succession (sent by the UI subsystem).
KELO_EVENT(E_UIMOUSEDOUBLECLICK, UIMouseDoubleClick)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_BUTTON, Button);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// A mouse button went down on this element (sent by the element).
KELO_EVENT(E_CLICK, Click)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_BUTTON, Button);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// A mouse button went up on the element the click began on (sent by the element).
KELO_EVENT(E_CLICKEND, ClickEnd)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_BUTTON, Button);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// Double click on this element (sent by the element).
KELO_EVENT(E_DOUBLECLICK, DoubleClick)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_BUTTON, Button);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_QUALIFIERS, Qualifiers);
}

/// A drag of this element began (sent by the element): the cursor moved with buttons or touches held
/// since they went down on it. P_X/P_Y is where they went down.
KELO_EVENT(E_DRAGBEGIN, DragBegin)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);                   // int, screen pixels
    KELO_PARAM(P_Y, Y);                   // int
    KELO_PARAM(P_ELEMENTX, ElementX);     // int, relative to the element's top-left corner
    KELO_PARAM(P_ELEMENTY, ElementY);     // int
    KELO_PARAM(P_BUTTONS, Buttons);       // int, MOUSEB_ flags held (MOUSEB_LEFT for touches)
    KELO_PARAM(P_NUMBUTTONS, NumButtons); // int, mouse buttons or touches taking part
}

/// The cursor moved during a drag (sent by the element).
KELO_EVENT(E_DRAGMOVE, DragMove)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_DX, DX); // int, motion since the drag's last event
    KELO_PARAM(P_DY, DY);
    KELO_PARAM(P_ELEMENTX, ElementX);
    KELO_PARAM(P_ELEMENTY, ElementY);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_NUMBUTTONS, NumButtons);
}

/// The last button or touch of a drag was released (sent by the element).
KELO_EVENT(E_DRAGEND, DragEnd)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_ELEMENTX, ElementX);
    KELO_PARAM(P_ELEMENTY, ElementY);
    KELO_PARAM(P_BUTTONS, Buttons); // buttons that took part
    KELO_PARAM(P_NUMBUTTONS, NumButtons);
}

/// A drag was cancelled (Esc, or the right button during a left-button drag). P_X/P_Y is where the
/// drag began, so that handlers can put things back.
KELO_EVENT(E_DRAGCANCEL, DragCancel)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
    KELO_PARAM(P_ELEMENTX, ElementX);
    KELO_PARAM(P_ELEMENTY, ElementY);
    KELO_PARAM(P_BUTTONS, Buttons);
    KELO_PARAM(P_NUMBUTTONS, NumButtons);
}

/// A button was pressed (sent by the button).
KELO_EVENT(E_PRESSED, Pressed)
{
    KELO_PARAM(P_ELEMENT, Element);
}

/// A pressed button was released over itself (sent by the button).
KELO_EVENT(E_RELEASED, Released)
{
    KELO_PARAM(P_ELEMENT, Element);
}

/// A check box changed state (sent by the check box).
KELO_EVENT(E_TOGGLED, Toggled)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_STATE, State); // bool
}

/// A slider's value changed (sent by the slider).
KELO_EVENT(E_SLIDERCHANGED, SliderChanged)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_VALUE, Value); // float
}

/// A line edit's text changed (sent by the line edit).
KELO_EVENT(E_TEXTCHANGED, TextChanged)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_TEXT, Text); // std::string
}

/// Enter was pressed in a line edit (sent by the line edit).
KELO_EVENT(E_TEXTFINISHED, TextFinished)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_TEXT, Text);   // std::string
    KELO_PARAM(P_VALUE, Value); // float, the text read as a number (0 when it is none)
}

/// The focused element changed (sent by the UI subsystem).
KELO_EVENT(E_FOCUSCHANGED, FocusChanged)
{
    KELO_PARAM(P_ELEMENT, Element);               // newly focused element or null
    KELO_PARAM(P_CLICKEDELEMENT, ClickedElement); // the element clicked, when a click moved the focus
}

/// This element received the focus (sent by the element).
KELO_EVENT(E_FOCUSED, Focused)
{
    KELO_PARAM(P_ELEMENT, Element);
}

/// This element lost the focus (sent by the element).
KELO_EVENT(E_DEFOCUSED, Defocused)
{
    KELO_PARAM(P_ELEMENT, Element);
}

/// The cursor entered this element (sent by the element).
KELO_EVENT(E_HOVERBEGIN, HoverBegin)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
}

/// The cursor left this element (sent by the element).
KELO_EVENT(E_HOVEREND, HoverEnd)
{
    KELO_PARAM(P_ELEMENT, Element);
}

/// An element's position changed (sent by the element).
KELO_EVENT(E_POSITIONED, Positioned)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_X, X);
    KELO_PARAM(P_Y, Y);
}

/// An element's size changed (sent by the element).
KELO_EVENT(E_RESIZED, Resized)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_WIDTH, Width);
    KELO_PARAM(P_HEIGHT, Height);
}

/// An element's visibility changed (sent by the element).
KELO_EVENT(E_VISIBLECHANGED, VisibleChanged)
{
    KELO_PARAM(P_ELEMENT, Element);
    KELO_PARAM(P_VISIBLE, Visible); // bool
}

/// A line was entered on the console's command line (sent by the console).
KELO_EVENT(E_CONSOLECOMMAND, ConsoleCommand)
{
    KELO_PARAM(P_COMMAND, Command); // std::string, as typed
    KELO_PARAM(P_ID, Id);           // std::string, the command interpreter's name
}

} // namespace Kelo
