/*
 * Turns touches on a UI layout into joystick, key and mouse button input. Create reads buttons,
 * hats and their bindings from the names and Text children of the layout's elements, registers a
 * joystick with Input and then subscribes to touch events. A touch that begins on a control is
 * kept in touches_ under its id and stays tied to that control until it ends or the joystick is
 * hidden. PressButton and SetHat turn the change into injected input, so each press recorded there
 * needs its release through the same path.
 */
#include "ui/ScreenJoystick.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "resource/XMLFile.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kelo
{

namespace
{
/// Index from a child name like "Button12"; -1 when the name has no such form.
int IndexFromName(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    // The digits are checked first because atoi alone would read "Button3x" as 3. "Button12" gives
    // 12.
    for (size_t i = prefix.size(); i < name.size(); ++i)
    {
        if (name[i] < '0' || name[i] > '9')
            return -1;
    }
    return std::atoi(name.c_str() + prefix.size());
}

// A missing child, or one that is not a Text, gives an empty string, which Create takes as no
// binding.
std::string BindingText(UIElement* element, const char* name)
{
    auto* text = dynamic_cast<Text*>(element->GetChild(name, false));
    return text ? Trim(text->GetText()) : std::string();
}

/// The part of a hat's radius that counts as centred.
const float HAT_DEAD_ZONE = 0.25f;
/// sin(22.5 degrees): eight equal sectors of directions.
const float HAT_SECTOR = 0.3827f;
} // namespace

ScreenJoystick::ScreenJoystick(Context* context) : Object(context)
{
}

ScreenJoystick::~ScreenJoystick()
{
    // Create puts the element under the UI root, so it has to be taken out of there when the
    // joystick goes.
    if (element_)
        element_->Remove();
}

// Builds the controls and registers the joystick. The failing checks all come before the
// registration and the subscriptions, so a false result leaves neither behind.
bool ScreenJoystick::Create(XMLFile* layoutFile, XMLFile* styleFile)
{
    UI* ui = GetSubsystem<UI>();
    Input* input = GetSubsystem<Input>();
    if (!ui || !input)
        return false;
    if (!layoutFile)
    {
        KELO_LOGERROR("Screen joystick: no layout");
        return false;
    }
    element_ = ui->LoadLayout(layoutFile, styleFile);
    if (!element_)
        return false;

    for (const SharedPtr<UIElement>& child : element_->GetChildren())
    {
        const std::string& name = child->GetName();
        if (int b = IndexFromName(name, "Button"); b >= 0)
        {
            // The number in the name is the index, whatever the order of the children. "Button0"
            // and "Button3" alone give four entries; 1 and 2 have no element, and the touch test
            // skips them.
            if (static_cast<size_t>(b) >= buttons_.size())
                buttons_.resize(static_cast<size_t>(b) + 1);
            // Taken after the resize, which may move the entries and would leave an earlier
            // reference dangling.
            ButtonInfo& info = buttons_[static_cast<size_t>(b)];
            info.element = child.Get();
            const std::string key = BindingText(child, "KeyBinding");
            if (!key.empty())
            {
                // An unknown name gets a warning, but the control still works as a joystick
                // button.
                info.key = Input::GetKeyFromName(key);
                if (info.key == KEY_UNKNOWN)
                    KELO_LOGWARNING("Screen joystick: " + name + " is bound to unknown key " + key);
            }
            const std::string mouse = BindingText(child, "MouseButtonBinding");
            if (!mouse.empty())
            {
                info.mouseButton = Input::GetMouseButtonFromName(mouse);
                if (!info.mouseButton)
                    KELO_LOGWARNING("Screen joystick: " + name + " is bound to unknown mouse button " + mouse);
            }
        }
        else if (int h = IndexFromName(name, "Hat"); h >= 0)
        {
            if (static_cast<size_t>(h) >= hats_.size())
                hats_.resize(static_cast<size_t>(h) + 1);
            HatInfo& info = hats_[static_cast<size_t>(h)];
            info.element = child.Get();
            const std::string keys = BindingText(child, "KeyBinding");
            // Four key names ("UP DOWN LEFT RIGHT") or four one-letter keys ("WSAD").
            std::vector<std::string> names = Split(keys, ' ');
            // Repeated spaces would otherwise leave empty names and upset the count of four.
            names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& s) { return s.empty(); }),
                        names.end());
            // "WSAD" splits into one name of four letters, so it is taken apart into W, S, A and
            // D, for up, down, left and right.
            if (names.size() != 4 && keys.size() == 4)
                names = {keys.substr(0, 1), keys.substr(1, 1), keys.substr(2, 1), keys.substr(3, 1)};
            if (names.size() == 4)
            {
                // The order must match the flags array in SetHat.
                for (int i = 0; i < 4; ++i)
                    info.keys[i] = Input::GetKeyFromName(names[static_cast<size_t>(i)]);
            }
            else if (!keys.empty())
                KELO_LOGWARNING("Screen joystick: " + name + " needs four keys, not '" + keys + "'");
        }
    }

    // Full screen, so children align to the window's corners; it passes touches through itself.
    UIElement* root = ui->GetRoot();
    root->AddChild(element_);
    element_->SetSize(root->GetSize());
    element_->SetEnabled(false);
    element_->SetPriority(100);

    JoystickState state;
    state.name_ = element_->GetName().empty() ? std::string("ScreenJoystick") : element_->GetName();
    // Comes after the loop, since the counts follow from the highest indices found.
    state.Initialize(0, static_cast<unsigned>(buttons_.size()), static_cast<unsigned>(hats_.size()));
    state.screenJoystick_ = true;
    state.screenJoystickElement_ = element_.Get();
    // The id names this joystick in later injected input, so it is stored before touch events are
    // subscribed to.
    joystickID_ = static_cast<unsigned>(input->AddJoystickState(state));

    SubscribeToEvent(E_TOUCHBEGIN, &ScreenJoystick::HandleTouchBegin);
    SubscribeToEvent(E_TOUCHMOVE, &ScreenJoystick::HandleTouchMove);
    SubscribeToEvent(E_TOUCHEND, &ScreenJoystick::HandleTouchEnd);
    // Follows the root's size, so that aligned children stay at the window's corners after a
    // resize.
    SubscribeToEvent(root, E_RESIZED,
                     [this](StringHash, VariantMap& eventData)
                     {
                         if (element_)
                             element_->SetSize(eventData[Resized::P_WIDTH].GetInt(),
                                               eventData[Resized::P_HEIGHT].GetInt());
                     });
    return true;
}

void ScreenJoystick::SetVisible(bool enable)
{
    if (!element_)
        return;
    if (!enable)
    {
        // Hiding lets go of whatever is held, so no key stays down forever.
        std::map<int, TouchInfo> held;
        // Emptying touches_ first keeps the loop on its own copy, and a later end event for one of
        // these fingers finds no entry and releases nothing twice. A finger still down when the
        // joystick is shown again has to touch anew.
        held.swap(touches_);
        for (const auto& [id, touch] : held)
        {
            if (touch.hat)
                SetHat(touch.index, HAT_CENTER);
            else
                PressButton(touch.index, false);
        }
    }
    element_->SetVisible(enable);
}

bool ScreenJoystick::IsVisible() const
{
    return element_ && element_->IsVisibleEffective();
}

int ScreenJoystick::GetButtonKey(unsigned index) const
{
    return index < buttons_.size() ? buttons_[index].key : KEY_UNKNOWN;
}

int ScreenJoystick::GetButtonMouseButton(unsigned index) const
{
    return index < buttons_.size() ? buttons_[index].mouseButton : 0;
}

// Shows the button as pressed or released and injects its joystick button, then any bound key and
// mouse button. An element that is not a Button still sends input, without the pressed look.
void ScreenJoystick::PressButton(unsigned index, bool down)
{
    Input* input = GetSubsystem<Input>();
    if (!input || index >= buttons_.size())
        return;
    ButtonInfo& info = buttons_[index];
    if (auto* button = dynamic_cast<Button*>(info.element.Get()))
        button->SetPressed(down);
    input->InjectJoystickButton(static_cast<int>(joystickID_), index, down);
    // Key first, so that a key-with-mouse binding reads as the key held during the click.
    if (down)
    {
        if (info.key)
            input->InjectKeyDown(info.key);
        if (info.mouseButton)
            input->InjectMouseButton(info.mouseButton, true);
    }
    else
    {
        // Releases in the reverse order of the press, so the key is still held when the mouse
        // button goes up.
        if (info.mouseButton)
            input->InjectMouseButton(info.mouseButton, false);
        if (info.key)
            input->InjectKeyUp(info.key);
    }
}

// Gives the hat flags for a screen point, judged by its direction from the centre. There is no
// outer limit, so a finger that slides off the hat keeps steering it.
int ScreenJoystick::HatPositionAt(const HatInfo& hat, const IntVector2& position) const
{
    UIElement* element = hat.element.Get();
    if (!element)
        return HAT_CENTER;
    const IntRect rect = element->GetScreenRect();
    // The shorter side sets the radius, so the dead zone of a non-square hat is still a circle.
    const float radius = 0.5f * static_cast<float>(Min(rect.Width(), rect.Height()));
    if (radius <= 0.0f)
        return HAT_CENTER;
    const float dx = static_cast<float>(position.x_) - 0.5f * static_cast<float>(rect.left_ + rect.right_);
    const float dy = static_cast<float>(position.y_) - 0.5f * static_cast<float>(rect.top_ + rect.bottom_);
    const float length = std::sqrt(dx * dx + dy * dy);
    // Also keeps the divisions below away from a zero length.
    if (length < radius * HAT_DEAD_ZONE)
        return HAT_CENTER;
    // Each axis is tested alone, so two flags can combine into a diagonal. On a 100 by 100 hat at
    // the origin, (80, 30) gives dx 30, dy -20 and length 36: -0.55 is up and 0.83 is right. At
    // (90, 45) the vertical share is -0.12, so the result is right alone.
    int result = HAT_CENTER;
    if (dy / length < -HAT_SECTOR)
        result |= HAT_UP;
    else if (dy / length > HAT_SECTOR)
        result |= HAT_DOWN;
    if (dx / length < -HAT_SECTOR)
        result |= HAT_LEFT;
    else if (dx / length > HAT_SECTOR)
        result |= HAT_RIGHT;
    return result;
}

// Moves a hat to a new position, injecting key changes just for the directions that differ. Going
// from up to up and right presses the right key and leaves the up key held; HAT_CENTER releases
// whatever is held.
void ScreenJoystick::SetHat(unsigned index, int position)
{
    Input* input = GetSubsystem<Input>();
    if (!input || index >= hats_.size())
        return;
    HatInfo& hat = hats_[index];
    // Touch moves within one sector end here and inject nothing.
    if (hat.position == position)
        return;
    static const int flags[4] = {HAT_UP, HAT_DOWN, HAT_LEFT, HAT_RIGHT};
    for (int i = 0; i < 4; ++i)
    {
        if (!hat.keys[i])
            continue;
        const bool was = (hat.position & flags[i]) != 0, now = (position & flags[i]) != 0;
        if (was && !now)
            input->InjectKeyUp(hat.keys[i]);
        else if (now && !was)
            input->InjectKeyDown(hat.keys[i]);
    }
    hat.position = position;
    input->InjectJoystickHat(static_cast<int>(joystickID_), index, position);
}

void ScreenJoystick::HandleTouchBegin(StringHash, VariantMap& eventData)
{
    if (!IsVisible())
        return;
    const int id = eventData[TouchBegin::P_TOUCHID].GetInt();
    const IntVector2 pos(eventData[TouchBegin::P_X].GetInt(), eventData[TouchBegin::P_Y].GetInt());
    // A touch id that already holds a control keeps it; a second begin would press again without a
    // release between.
    if (touches_.count(id))
        return;
    // Later children are drawn on top, so they are tested first.
    for (size_t i = buttons_.size(); i-- > 0;)
    {
        UIElement* e = buttons_[i].element.Get();
        if (e && e->IsVisibleEffective() && e->IsInside(pos))
        {
            // Recorded with the press so that the end event can find what to release. Buttons are
            // tested before hats, so a button wins where the two overlap.
            touches_[id] = TouchInfo{false, static_cast<unsigned>(i)};
            PressButton(static_cast<unsigned>(i), true);
            return;
        }
    }
    for (size_t i = hats_.size(); i-- > 0;)
    {
        UIElement* e = hats_[i].element.Get();
        if (e && e->IsVisibleEffective() && e->IsInside(pos))
        {
            touches_[id] = TouchInfo{true, static_cast<unsigned>(i)};
            SetHat(static_cast<unsigned>(i), HatPositionAt(hats_[i], pos));
            return;
        }
    }
}

void ScreenJoystick::HandleTouchMove(StringHash, VariantMap& eventData)
{
    const int id = eventData[TouchMove::P_TOUCHID].GetInt();
    auto it = touches_.find(id);
    // Moves matter to hats only. A button stays pressed when the finger slides off it, and sliding
    // onto another one does not press that.
    if (it == touches_.end() || !it->second.hat)
        return;
    const IntVector2 pos(eventData[TouchMove::P_X].GetInt(), eventData[TouchMove::P_Y].GetInt());
    SetHat(it->second.index, HatPositionAt(hats_[it->second.index], pos));
}

void ScreenJoystick::HandleTouchEnd(StringHash, VariantMap& eventData)
{
    const int id = eventData[TouchEnd::P_TOUCHID].GetInt();
    auto it = touches_.find(id);
    if (it == touches_.end())
        return;
    // Copied because the erase makes the iterator invalid. Visibility is not checked here, so a
    // touch that is still recorded gets its release.
    const TouchInfo touch = it->second;
    touches_.erase(it);
    if (touch.hat)
        SetHat(touch.index, HAT_CENTER);
    else
        PressButton(touch.index, false);
}

} // namespace Kelo
