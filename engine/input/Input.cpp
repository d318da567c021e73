/*
 * Collects input into state that can be polled and sends an event for each change it accepts. The
 * Inject methods only queue records; Update clears the per-frame state, drains the queue through
 * Process and the Apply overloads, and then pumps SDL events. Most records end in an On method,
 * which changes the state first and sends the event afterwards, so handlers see the new state.
 * Held state lasts from frame to frame, while presses, mouse movement and touch deltas cover one
 * Update. With touch emulation on, mouse buttons drive touch 0 instead of the button state.
 */
#include "input/Input.h"

#include "core/Context.h"
#include "core/Log.h"
#include "input/InputEvents.h"
#include "window/NativeWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace Kelo
{

Input::Input(Context* context) : Object(context)
{
}

Input::~Input()
{
    ShutdownSDL();
}

// Clears what happened during the last frame but leaves what is still held: keyDown_,
// scancodeDown_, mouseButtonDown_ and the joystick buttons_.
void Input::ResetFrameState()
{
    keyPress_.clear();
    scancodePress_.clear();
    mouseButtonPress_ = 0;
    mouseMove_ = IntVector2::ZERO;
    mouseMoveWheel_ = 0;
    for (auto& [id, touch] : touches_)
    {
        // Makes the current position the base for the coming frame, from which OnTouchMove
        // measures delta_.
        touch.lastPosition_ = touch.position_;
        touch.delta_ = IntVector2::ZERO;
    }
    for (JoystickState& js : joysticks_)
        std::fill(js.buttonPress_.begin(), js.buttonPress_.end(), false);
}

void Input::Update()
{
    // Must come before any processing, or presses from this frame would be wiped before they could
    // be polled. Presses therefore stay readable until the next Update.
    ResetFrameState();
    SendEvent(E_INPUTBEGIN);

    // Handlers may inject more input while we process (a screen joystick turning a touch into a
    // key); that lands in this same frame. The cap stops a handler that re-injects forever.
    unsigned processed = 0;
    // Records beyond the cap stay queued for the next Update.
    while (!pending_.empty() && processed < 100000)
    {
        // The record leaves the queue before it is processed, so anything a handler injects lines
        // up behind the records already waiting.
        InputRecord rec = std::move(pending_.front());
        pending_.pop_front();
        Process(rec);
        ++processed;
    }

    PumpSDLEvents();
    SendEvent(E_INPUTEND);
}

// KEY_SHIFT, KEY_CTRL and KEY_ALT stand for either side and are answered from the left and right
// keys. The generic codes themselves are not stored, because OnKey turns them into the left key.
bool Input::GetKeyDown(int key) const
{
    if (key == KEY_SHIFT)
        return keyDown_.count(KEY_LSHIFT) || keyDown_.count(KEY_RSHIFT);
    if (key == KEY_CTRL)
        return keyDown_.count(KEY_LCTRL) || keyDown_.count(KEY_RCTRL);
    if (key == KEY_ALT)
        return keyDown_.count(KEY_LALT) || keyDown_.count(KEY_RALT);
    return keyDown_.count(key) != 0;
}

bool Input::GetKeyPress(int key) const
{
    if (key == KEY_SHIFT)
        return keyPress_.count(KEY_LSHIFT) || keyPress_.count(KEY_RSHIFT);
    if (key == KEY_CTRL)
        return keyPress_.count(KEY_LCTRL) || keyPress_.count(KEY_RCTRL);
    if (key == KEY_ALT)
        return keyPress_.count(KEY_LALT) || keyPress_.count(KEY_RALT);
    return keyPress_.count(key) != 0;
}

bool Input::GetScancodeDown(int scancode) const
{
    return scancodeDown_.count(scancode) != 0;
}

bool Input::GetScancodePress(int scancode) const
{
    return scancodePress_.count(scancode) != 0;
}

// Built from the held keys at the time of the call, so inside an event it reflects the keys
// processed so far.
int Input::GetQualifiers() const
{
    int q = 0;
    if (GetKeyDown(KEY_SHIFT))
        q |= QUAL_SHIFT;
    if (GetKeyDown(KEY_CTRL))
        q |= QUAL_CTRL;
    if (GetKeyDown(KEY_ALT))
        q |= QUAL_ALT;
    return q;
}

// One match is enough: with QUAL_SHIFT | QUAL_CTRL, a press of either key gives true.
bool Input::GetQualifierPress(int qualifier) const
{
    return ((qualifier & QUAL_SHIFT) && GetKeyPress(KEY_SHIFT)) || ((qualifier & QUAL_CTRL) && GetKeyPress(KEY_CTRL)) ||
           ((qualifier & QUAL_ALT) && GetKeyPress(KEY_ALT));
}

void Input::SetMouseVisible(bool enable)
{
    // An unchanged value returns early, so the event marks a real change.
    if (enable == mouseVisible_)
        return;
    mouseVisible_ = enable;
    ApplySDLCursorVisible();
    VariantMap& eventData = GetEventDataMap();
    eventData[MouseVisibleChanged::P_VISIBLE] = enable;
    SendEvent(E_MOUSEVISIBLECHANGED, eventData);
}

// The mode also steers injected relative motion, which moves the stored position only in
// MM_ABSOLUTE.
void Input::SetMouseMode(MouseMode mode)
{
    mouseMode_ = mode;
    ApplySDLMouseMode();
}

void Input::SetTouchEmulation(bool enable)
{
    if (enable == touchEmulation_)
        return;
    // Lifts the emulated finger while emulation is still on. Otherwise touch 0 would remain,
    // because later button releases take the ordinary mouse path. The button check leaves a touch
    // 0 that the mouse did not start alone.
    if (!enable && touches_.count(0) && emulatedTouchButtons_)
        OnTouchEnd(0);
    emulatedTouchButtons_ = 0;
    touchEmulation_ = enable;
}

// The index is a place in the container, not a touch ID, and can shift when touches begin or end.
// Use GetTouchByID to follow one finger. The pointer is good only until that touch ends.
TouchState* Input::GetTouch(unsigned index)
{
    if (index >= touches_.size())
        return nullptr;
    auto it = touches_.begin();
    std::advance(it, index);
    return &it->second;
}

const TouchState* Input::GetTouch(unsigned index) const
{
    // The cast only reuses the other overload, which changes nothing.
    return const_cast<Input*>(this)->GetTouch(index);
}

TouchState* Input::GetTouchByID(int touchID)
{
    auto it = touches_.find(touchID);
    return it != touches_.end() ? &it->second : nullptr;
}

// Returns a pointer into joysticks_ itself, so it must not be kept while joysticks are added or
// removed.
JoystickState* Input::FindJoystick(int joystickID)
{
    for (JoystickState& js : joysticks_)
    {
        if (js.joystickID_ == joystickID)
            return &js;
    }
    return nullptr;
}

JoystickState* Input::GetJoystick(int joystickID)
{
    return FindJoystick(joystickID);
}

JoystickState* Input::GetJoystickByIndex(unsigned index)
{
    return index < joysticks_.size() ? &joysticks_[index] : nullptr;
}

JoystickState* Input::GetJoystickByName(const std::string& name)
{
    for (JoystickState& js : joysticks_)
    {
        if (js.name_ == name)
            return &js;
    }
    return nullptr;
}

int Input::AddVirtualJoystick(const std::string& name, unsigned numAxes, unsigned numButtons, unsigned numHats)
{
    JoystickState state;
    state.name_ = name;
    state.Initialize(numAxes, numButtons, numHats);
    return AddJoystickState(state);
}

// Registers a copy of the state. The caller's ID is replaced, and the new one is returned for use
// with the Inject and lookup methods.
int Input::AddJoystickState(const JoystickState& state)
{
    JoystickState js = state;
    // Device instance ids count up from 0; ours start far above so they never collide.
    js.joystickID_ = nextVirtualJoystickID_++;
    // Null device pointers mark the joystick as virtual; RemoveJoystick refuses an entry whose
    // joystick_ is set.
    js.joystick_ = nullptr;
    js.controller_ = nullptr;
    joysticks_.push_back(js);
    if (js.screenJoystick_)
        screenJoystickVisible_[js.joystickID_] = true;

    // Sent after the entry is stored, so a handler can already look the joystick up. The local
    // copy js keeps the returned ID valid even if the handler removes it again.
    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickConnected::P_JOYSTICKID] = js.joystickID_;
    SendEvent(E_JOYSTICKCONNECTED, eventData);
    return js.joystickID_;
}

// Removes virtual joysticks only. False means either that the ID is unknown or that the entry
// belongs to a real device.
bool Input::RemoveJoystick(int joystickID)
{
    for (auto it = joysticks_.begin(); it != joysticks_.end(); ++it)
    {
        if (it->joystickID_ != joystickID)
            continue;
        if (it->joystick_)
            return false;
        // Erasing invalidates the iterator, so the rest uses the joystickID argument and returns
        // without continuing the loop. Handlers of the event no longer find the joystick.
        joysticks_.erase(it);
        screenJoystickVisible_.erase(joystickID);
        VariantMap& eventData = GetEventDataMap();
        eventData[JoystickDisconnected::P_JOYSTICKID] = joystickID;
        SendEvent(E_JOYSTICKDISCONNECTED, eventData);
        return true;
    }
    return false;
}

// The work is done by a factory set from outside. Until one is set, the call logs an error and
// returns 0xffffffff.
unsigned Input::AddScreenJoystick(XMLFile* layoutFile, XMLFile* styleFile)
{
    if (!screenJoystickFactory_)
    {
        KELO_LOGERROR("Input: screen joysticks need the UI");
        return 0xffffffffu;
    }
    return screenJoystickFactory_(layoutFile, styleFile);
}

void Input::SetScreenJoystickVisible(int joystickID, bool enable)
{
    JoystickState* js = FindJoystick(joystickID);
    if (!js || !js->screenJoystick_)
        return;
    // Stored before the hook runs, so the hook can already query the new value. It is called even
    // if the value did not change.
    screenJoystickVisible_[joystickID] = enable;
    if (screenJoystickVisibilityHook_)
        screenJoystickVisibilityHook_(*js, enable);
}

// IDs without an entry, such as those of ordinary joysticks, count as not visible.
bool Input::IsScreenJoystickVisible(int joystickID) const
{
    auto it = screenJoystickVisible_.find(joystickID);
    return it != screenJoystickVisible_.end() && it->second;
}

// Injection ------------------------------------------------------------------------------------

void Input::InjectKeyDown(int key, int scancode, bool repeat)
{
    // A missing scancode is derived from the key, so scancode queries also work for callers that
    // know only the key.
    pending_.push_back(KeyRecord{key, scancode == SCANCODE_UNKNOWN ? GetScancodeFromKey(key) : scancode, true, repeat});
}

void Input::InjectKeyUp(int key, int scancode)
{
    pending_.push_back(KeyRecord{key, scancode == SCANCODE_UNKNOWN ? GetScancodeFromKey(key) : scancode, false, false});
}

void Input::InjectMouseMove(int dx, int dy)
{
    pending_.push_back(MouseMoveRecord{dx, dy});
}

// Takes an absolute position; the movement is worked out when the record is processed, against the
// position at that time.
void Input::InjectMousePosition(int x, int y)
{
    pending_.push_back(MousePositionRecord{x, y});
}

void Input::InjectMouseButton(int button, bool down, int clicks)
{
    pending_.push_back(MouseButtonRecord{button, down, clicks});
}

void Input::InjectWheel(int delta)
{
    pending_.push_back(WheelRecord{delta});
}

void Input::InjectText(const std::string& text)
{
    pending_.push_back(TextRecord{text});
}

void Input::InjectTouchBegin(int touchID, int x, int y, float pressure)
{
    pending_.push_back(TouchBeginRecord{touchID, x, y, pressure});
}

void Input::InjectTouchMove(int touchID, int x, int y, float pressure)
{
    pending_.push_back(TouchMoveRecord{touchID, x, y, pressure});
}

void Input::InjectTouchEnd(int touchID)
{
    pending_.push_back(TouchEndRecord{touchID});
}

void Input::InjectJoystickAxis(int joystickID, unsigned axis, float position)
{
    // A huge index such as 0xffffffff becomes negative in the cast, and Apply drops it through its
    // lower bound check.
    pending_.push_back(JoystickAxisRecord{joystickID, static_cast<int>(axis), position});
}

void Input::InjectJoystickButton(int joystickID, unsigned button, bool down)
{
    pending_.push_back(JoystickButtonRecord{joystickID, static_cast<int>(button), down});
}

void Input::InjectJoystickHat(int joystickID, unsigned hat, int position)
{
    pending_.push_back(JoystickHatRecord{joystickID, static_cast<int>(hat), position});
}

void Input::InjectExitRequest()
{
    pending_.push_back(ExitRequestRecord{});
}

// Processing -----------------------------------------------------------------------------------

void Input::Process(const InputRecord& record)
{
    // The overload is chosen by the record's type at compile time, so a new alternative in
    // InputRecord does not build until it has an Apply.
    std::visit([this](const auto& r) { Apply(r); }, record);
}

void Input::Apply(const KeyRecord& r)
{
    OnKey(r.key, r.scancode, r.down, r.repeat);
}

void Input::Apply(const MouseButtonRecord& r)
{
    OnMouseButton(r.button, r.down, r.clicks);
}

void Input::Apply(const MouseMoveRecord& r)
{
    // Outside MM_ABSOLUTE the position stays put and only the movement is reported.
    IntVector2 pos = mousePosition_;
    if (mouseMode_ == MM_ABSOLUTE)
    {
        pos += IntVector2(r.dx, r.dy);
        if (auto* window = GetSubsystem<NativeWindow>())
        {
            if (window->GetWidth() > 0 && window->GetHeight() > 0)
            {
                // Keeps the position inside the window: at width 800, a move of 20 from x 790
                // stops at 799. The reported dx is still 20. A window with no area is skipped,
                // since the upper bound would fall below 0.
                pos.x_ = std::clamp(pos.x_, 0, window->GetWidth() - 1);
                pos.y_ = std::clamp(pos.y_, 0, window->GetHeight() - 1);
            }
        }
    }
    OnMouseMotion(pos.x_, pos.y_, r.dx, r.dy);
}

void Input::Apply(const MousePositionRecord& r)
{
    // The movement is the difference from the old position: going from (100, 50) to (130, 40)
    // reports 30 and -10.
    OnMouseMotion(r.x, r.y, r.x - mousePosition_.x_, r.y - mousePosition_.y_);
}

void Input::Apply(const WheelRecord& r)
{
    // The frame total adds up over several records, while the event carries only this record's
    // delta.
    mouseMoveWheel_ += r.delta;
    VariantMap& eventData = GetEventDataMap();
    eventData[MouseWheel::P_WHEEL] = r.delta;
    eventData[MouseWheel::P_BUTTONS] = mouseButtonDown_;
    eventData[MouseWheel::P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_MOUSEWHEEL, eventData);
}

void Input::Apply(const TextRecord& r)
{
    VariantMap& eventData = GetEventDataMap();
    eventData[TextInput::P_TEXT] = r.text;
    SendEvent(E_TEXTINPUT, eventData);
}

void Input::Apply(const TouchBeginRecord& r)
{
    OnTouchBegin(r.touchID, r.x, r.y, r.pressure);
}

void Input::Apply(const TouchMoveRecord& r)
{
    OnTouchMove(r.touchID, r.x, r.y, r.pressure);
}

void Input::Apply(const TouchEndRecord& r)
{
    OnTouchEnd(r.touchID);
}

void Input::Apply(const JoystickAxisRecord& r)
{
    JoystickState* js = FindJoystick(r.joystickID);
    // Unknown joysticks and indices outside its axes are dropped without an event.
    if (!js || r.axis < 0 || static_cast<unsigned>(r.axis) >= js->axes_.size())
        return;
    // The stored and the sent value are both the clamped one: 1.5 becomes 1.0.
    const float pos = std::clamp(r.position, -1.0f, 1.0f);
    js->axes_[r.axis] = pos;
    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickAxisMove::P_JOYSTICKID] = r.joystickID;
    eventData[JoystickAxisMove::P_AXIS] = r.axis;
    eventData[JoystickAxisMove::P_POSITION] = pos;
    SendEvent(E_JOYSTICKAXISMOVE, eventData);
}

void Input::Apply(const JoystickButtonRecord& r)
{
    JoystickState* js = FindJoystick(r.joystickID);
    if (!js || r.button < 0 || static_cast<unsigned>(r.button) >= js->buttons_.size())
        return;
    // Repeating the current state is not a change, so it sets no press and sends no event.
    if (js->buttons_[r.button] == r.down)
        return;
    js->buttons_[r.button] = r.down;
    // The flag stays set until ResetFrameState, so a press and release within one frame can still
    // be polled. Only the size of buttons_ was checked, so buttonPress_ must be at least as long.
    if (r.down)
        js->buttonPress_[r.button] = true;
    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickButtonDown::P_JOYSTICKID] = r.joystickID;
    eventData[JoystickButtonDown::P_BUTTON] = r.button;
    SendEvent(r.down ? E_JOYSTICKBUTTONDOWN : E_JOYSTICKBUTTONUP, eventData);
}

void Input::Apply(const JoystickHatRecord& r)
{
    JoystickState* js = FindJoystick(r.joystickID);
    if (!js || r.hat < 0 || static_cast<unsigned>(r.hat) >= js->hats_.size())
        return;
    // The position is stored as given, without a range check.
    js->hats_[r.hat] = r.position;
    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickHatMove::P_JOYSTICKID] = r.joystickID;
    eventData[JoystickHatMove::P_HAT] = r.hat;
    eventData[JoystickHatMove::P_POSITION] = r.position;
    SendEvent(E_JOYSTICKHATMOVE, eventData);
}

void Input::Apply(const ExitRequestRecord&)
{
    SendEvent(E_EXITREQUESTED);
}

// Releases go through OnKey and OnMouseButton rather than clearing the sets directly, so listeners
// get the matching up events.
void Input::ReleaseHeldKeysAndButtons()
{
    // Keys released while another window had focus would otherwise stay held forever.
    const std::vector<int> held(keyDown_.begin(), keyDown_.end());
    // Walks a copy, because OnKey erases from keyDown_ and would disturb a loop over the set
    // itself.
    for (int key : held)
        OnKey(key, SCANCODE_UNKNOWN, false, false);
    // OnKey derived the scancodes from the keys here. A key that went down with a different
    // explicit scancode would leave that one behind.
    scancodeDown_.clear();
    for (int b : {MOUSEB_LEFT, MOUSEB_MIDDLE, MOUSEB_RIGHT, MOUSEB_X1, MOUSEB_X2})
    {
        if (mouseButtonDown_ & b)
            OnMouseButton(b, false, 1);
    }
}

void Input::OnKey(int key, int scancode, bool down, bool repeat)
{
    // Stores a generic modifier as its left key, which is what GetKeyDown and GetKeyPress look
    // for.
    if (key == KEY_SHIFT || key == KEY_CTRL || key == KEY_ALT)
        key = key == KEY_SHIFT ? KEY_LSHIFT : key == KEY_CTRL ? KEY_LCTRL : KEY_LALT;
    if (scancode == SCANCODE_UNKNOWN)
        scancode = GetScancodeFromKey(key);

    if (down)
    {
        // A second down without an up is a repeat: the key stays held and is not pressed again.
        const bool wasDown = keyDown_.count(key) != 0;
        repeat = repeat || wasDown;
        keyDown_.insert(key);
        // A repeat keeps the key held but is not a new press, so holding a key counts as pressed
        // for one frame only.
        if (!repeat)
            keyPress_.insert(key);
        if (scancode != SCANCODE_UNKNOWN)
        {
            // Presses of scancodes are judged by scancodeDown_ alone, separately from the key's
            // repeat flag.
            if (!scancodeDown_.count(scancode))
                scancodePress_.insert(scancode);
            scancodeDown_.insert(scancode);
        }
    }
    else
    {
        if (!keyDown_.erase(key))
            return; // an up for a key not held (focus changes) says nothing
        if (scancode != SCANCODE_UNKNOWN)
            scancodeDown_.erase(scancode);
    }

    // The sets are already updated, so the qualifiers in a Shift down event include QUAL_SHIFT,
    // and those in its up event do not unless the other Shift is held. Both events are filled
    // through the KeyDown parameter names; only the down event gets P_REPEAT.
    VariantMap& eventData = GetEventDataMap();
    eventData[KeyDown::P_KEY] = key;
    eventData[KeyDown::P_SCANCODE] = scancode;
    eventData[KeyDown::P_BUTTONS] = mouseButtonDown_;
    eventData[KeyDown::P_QUALIFIERS] = GetQualifiers();
    if (down)
    {
        eventData[KeyDown::P_REPEAT] = repeat;
        SendEvent(E_KEYDOWN, eventData);
    }
    else
        SendEvent(E_KEYUP, eventData);
}

void Input::OnMouseButton(int button, bool down, int clicks)
{
    if (!(button & MOUSEB_ANY))
        return;

    if (touchEmulation_)
    {
        // The mouse is a finger: its buttons begin and end touch 0 and raise no button events.
        const bool wasTouching = emulatedTouchButtons_ != 0;
        if (down)
            emulatedTouchButtons_ |= button;
        else
            emulatedTouchButtons_ &= ~button;
        // The touch lasts from the first button down to the last one up: left down begins it,
        // right down and left up change nothing, right up ends it.
        if (!wasTouching && emulatedTouchButtons_)
            OnTouchBegin(0, mousePosition_.x_, mousePosition_.y_, 1.0f);
        else if (wasTouching && !emulatedTouchButtons_)
            OnTouchEnd(0);
        // Returning here leaves mouseButtonDown_ and mouseButtonPress_ untouched during emulation.
        return;
    }

    if (down)
    {
        // A second down for a held button, like an up for one not held below, changes nothing and
        // sends no event.
        if (mouseButtonDown_ & button)
            return;
        mouseButtonDown_ |= button;
        mouseButtonPress_ |= button;
    }
    else
    {
        if (!(mouseButtonDown_ & button))
            return;
        mouseButtonDown_ &= ~button;
    }

    VariantMap& eventData = GetEventDataMap();
    eventData[MouseButtonDown::P_BUTTON] = button;
    eventData[MouseButtonDown::P_BUTTONS] = mouseButtonDown_;
    eventData[MouseButtonDown::P_QUALIFIERS] = GetQualifiers();
    if (down)
    {
        eventData[MouseButtonDown::P_CLICKS] = clicks;
        SendEvent(E_MOUSEBUTTONDOWN, eventData);
    }
    else
        SendEvent(E_MOUSEBUTTONUP, eventData);
}

// Takes position and movement separately because they can differ, as when the position is clamped
// at the window edge. mouseMove_ sums the movements of the frame.
void Input::OnMouseMotion(int x, int y, int dx, int dy)
{
    mousePosition_ = IntVector2(x, y);
    mouseMove_ += IntVector2(dx, dy);

    VariantMap& eventData = GetEventDataMap();
    eventData[MouseMove::P_X] = x;
    eventData[MouseMove::P_Y] = y;
    eventData[MouseMove::P_DX] = dx;
    eventData[MouseMove::P_DY] = dy;
    eventData[MouseMove::P_BUTTONS] = mouseButtonDown_;
    eventData[MouseMove::P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_MOUSEMOVE, eventData);

    // Runs after the mouse event. Without a held button there is no emulated finger to move, and a
    // record without movement creates no touch move.
    if (touchEmulation_ && emulatedTouchButtons_ && (dx || dy))
        OnTouchMove(0, x, y, 1.0f);
}

void Input::OnTouchBegin(int touchID, int x, int y, float pressure)
{
    // A begin for a finger already down is a move: the touch was never lifted.
    if (touches_.count(touchID))
    {
        OnTouchMove(touchID, x, y, pressure);
        return;
    }
    TouchState& touch = touches_[touchID];
    touch.touchID_ = touchID;
    // Both positions start equal, so a new touch has no delta until it moves.
    touch.position_ = touch.lastPosition_ = IntVector2(x, y);
    touch.delta_ = IntVector2::ZERO;
    touch.pressure_ = pressure;

    VariantMap& eventData = GetEventDataMap();
    eventData[TouchBegin::P_TOUCHID] = touchID;
    eventData[TouchBegin::P_X] = x;
    eventData[TouchBegin::P_Y] = y;
    eventData[TouchBegin::P_DX] = 0;
    eventData[TouchBegin::P_DY] = 0;
    eventData[TouchBegin::P_PRESSURE] = pressure;
    SendEvent(E_TOUCHBEGIN, eventData);
}

void Input::OnTouchMove(int touchID, int x, int y, float pressure)
{
    auto it = touches_.find(touchID);
    // A move for a finger that is not down is ignored instead of creating a touch.
    if (it == touches_.end())
        return;
    TouchState& touch = it->second;
    // Must be taken before position_ is overwritten. The event carries this step, while delta_
    // covers the whole frame: from x 10 to 15 and then 22, the events report 5 and 7 and delta_
    // ends at 12.
    const IntVector2 step = IntVector2(x, y) - touch.position_;
    touch.position_ = IntVector2(x, y);
    touch.delta_ = touch.position_ - touch.lastPosition_;
    touch.pressure_ = pressure;

    VariantMap& eventData = GetEventDataMap();
    eventData[TouchMove::P_TOUCHID] = touchID;
    eventData[TouchMove::P_X] = x;
    eventData[TouchMove::P_Y] = y;
    eventData[TouchMove::P_DX] = step.x_;
    eventData[TouchMove::P_DY] = step.y_;
    eventData[TouchMove::P_PRESSURE] = pressure;
    SendEvent(E_TOUCHMOVE, eventData);
}

void Input::OnTouchEnd(int touchID)
{
    auto it = touches_.find(touchID);
    if (it == touches_.end())
        return;
    // Copied before the erase, because the end event reports the last known position. Handlers
    // then find the touch already gone.
    const IntVector2 pos = it->second.position_;
    touches_.erase(it);

    VariantMap& eventData = GetEventDataMap();
    eventData[TouchEnd::P_TOUCHID] = touchID;
    eventData[TouchEnd::P_X] = pos.x_;
    eventData[TouchEnd::P_Y] = pos.y_;
    SendEvent(E_TOUCHEND, eventData);
}

} // namespace Kelo
