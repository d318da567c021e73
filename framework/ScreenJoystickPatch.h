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

/// Builds the XML patch that adapts the base screen joystick layout: hides the named elements,
/// shows or adds the buttons, sets their captions and bindings. Empty lists give the empty text
/// (no patch).
std::string BuildScreenJoystickPatch(const std::vector<std::string>& hidden, const std::vector<PatchButton>& buttons);

/// The patch of a gallery sample by id (case-insensitive); empty for samples that use the base
/// layout unchanged.
std::string GetSampleScreenJoystickPatch(const std::string& sampleId);

} // namespace Kelo
