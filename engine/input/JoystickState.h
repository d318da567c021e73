#pragma once

#include "core/Ptr.h"

#include <SDL_gamecontroller.h>
#include <SDL_joystick.h>

#include <string>
#include <vector>

namespace Kelo
{

/// State of one connected joystick: a device, a scripted virtual joystick, or a screen joystick
/// whose UI element drives it through the injection calls.
struct JoystickState
{
    /// Number of axes, buttons and hats; resets all state.
    void Initialize(unsigned numAxes, unsigned numButtons, unsigned numHats);

    unsigned GetNumAxes() const { return static_cast<unsigned>(axes_.size()); }
    unsigned GetNumButtons() const { return static_cast<unsigned>(buttons_.size()); }
    unsigned GetNumHats() const { return static_cast<unsigned>(hats_.size()); }

    bool GetButtonDown(unsigned index) const { return index < buttons_.size() && buttons_[index]; }
    /// True during the frame in which the button went down.
    bool GetButtonPress(unsigned index) const { return index < buttonPress_.size() && buttonPress_[index]; }
    float GetAxisPosition(unsigned index) const { return index < axes_.size() ? axes_[index] : 0.0f; }
    int GetHatPosition(unsigned index) const { return index < hats_.size() ? hats_[index] : 0; }

    bool IsController() const { return controller_ != nullptr; }
    bool IsVirtual() const { return joystick_ == nullptr; }

    std::string name_;
    int joystickID_{-1};
    std::vector<float> axes_;
    std::vector<bool> buttons_;
    std::vector<bool> buttonPress_;
    std::vector<int> hats_;
    /// Set for joysticks made from a UI layout; the UI keeps the element here (weakly).
    bool screenJoystick_{false};
    WeakPtr<RefCounted> screenJoystickElement_;
    /// Device handles, null for virtual and screen joysticks.
    SDL_Joystick* joystick_{nullptr};
    SDL_GameController* controller_{nullptr};
};

} // namespace Kelo
