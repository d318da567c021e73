#pragma once

#include <string>
#include <vector>

namespace Kelo
{

/// One button a touch layout patch shows (Button0..Button2 of the base layout) or adds (Button3,
/// Button4), with its caption and bindings.
struct PatchButton
{
    std::string name;
    std::string caption;
    /// Key name ("SPACE", "PAGEUP", "LSHIFT", "F"...); empty for none.
    std::string key;
    /// Mouse button name ("LEFT", "MIDDLE"); empty for none. With a key too, the button stands for
    /// the key held together with the mouse button.
    std::string mouseButton;
    /// Added to the layout's root instead of shown.
    bool added{false};
};

/// How a sample adapts the base screen joystick layout: the elements it hides and the buttons it
/// shows or adds. Empty for a sample that uses the base layout unchanged.
struct ScreenJoystickPatch
{
    std::vector<std::string> hidden{};
    std::vector<PatchButton> buttons{};
};

/// Builds the XML patch that adapts the base screen joystick layout: hides the named elements,
/// shows or adds the buttons, sets their captions and bindings. Empty lists give the empty text
/// (no patch).
std::string BuildScreenJoystickPatch(const std::vector<std::string>& hidden, const std::vector<PatchButton>& buttons);
std::string BuildScreenJoystickPatch(const ScreenJoystickPatch& patch);

/// Buttons several samples share.
inline const PatchButton DEBUG_BUTTON{"Button1", "Debug", "SPACE", "", false};
/// The physics samples: spawn with the left mouse button, debug geometry on Space.
inline const ScreenJoystickPatch PHYSICS_PATCH{{}, {{"Button0", "Spawn", "", "LEFT", false}, DEBUG_BUTTON}};
/// The 2D samples: zoom on Page Up and Page Down.
inline const ScreenJoystickPatch ZOOM_2D_PATCH{
    {}, {{"Button0", "Zoom In", "PAGEUP", "", false}, {"Button1", "Zoom Out", "PAGEDOWN", "", false}}};

} // namespace Kelo
