#pragma once

#include "core/Object.h"
#include "math/IntVector2.h"

#include <map>
#include <string>
#include <vector>

namespace Kelo
{

class UIElement;
class XMLFile;

/// An on-screen joystick built from a layout: the root's direct children named "ButtonN" are its
/// buttons and "HatN" its hats. Touches on them press and release the joystick's buttons and hat
/// directions, and the keys and mouse buttons bound through the child texts "KeyBinding" and
/// "MouseButtonBinding" (a hat's KeyBinding names its up, down, left and right keys), through
/// Input's injection, so they look exactly like real presses.
class ScreenJoystick : public Object
{
    KELO_OBJECT(ScreenJoystick, Object);

public:
    explicit ScreenJoystick(Context* context);
    ~ScreenJoystick() override;

    /// Builds the element tree under the UI root and registers the joystick with Input.
    bool Create(XMLFile* layoutFile, XMLFile* styleFile);
    unsigned GetJoystickID() const { return joystickID_; }
    UIElement* GetElement() const { return element_; }
    void SetVisible(bool enable);
    bool IsVisible() const;
    unsigned GetNumButtons() const { return static_cast<unsigned>(buttons_.size()); }
    unsigned GetNumHats() const { return static_cast<unsigned>(hats_.size()); }
    /// Key and mouse button a button is bound to (KEY_UNKNOWN / 0 when unbound).
    int GetButtonKey(unsigned index) const;
    int GetButtonMouseButton(unsigned index) const;

private:
    struct ButtonInfo
    {
        WeakPtr<UIElement> element;
        int key{0};
        int mouseButton{0};
    };
    struct HatInfo
    {
        WeakPtr<UIElement> element;
        int keys[4]{}; // up, down, left, right
        int position{0};
    };
    struct TouchInfo
    {
        bool hat{false};
        unsigned index{0};
    };

    void HandleTouchBegin(StringHash eventType, VariantMap& eventData);
    void HandleTouchMove(StringHash eventType, VariantMap& eventData);
    void HandleTouchEnd(StringHash eventType, VariantMap& eventData);
    void PressButton(unsigned index, bool down);
    void SetHat(unsigned index, int position);
    int HatPositionAt(const HatInfo& hat, const IntVector2& position) const;

    SharedPtr<UIElement> element_;
    unsigned joystickID_{0xffffffffu};
    std::vector<ButtonInfo> buttons_;
    std::vector<HatInfo> hats_;
    std::map<int, TouchInfo> touches_;
};

} // namespace Kelo
