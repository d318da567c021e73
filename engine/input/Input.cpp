#include "input/Input.h"

#include "core/Context.h"
#include "core/Log.h"
#include "input/InputEvents.h"
#include "window/NativeWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace Kelo
{

namespace
{

struct KeyNameEntry
{
    const char* name;
    int key;
    int scancode;
};

// The names scripts and screen joystick layouts use; GetKeyName falls back to SDL for the rest.
const KeyNameEntry KEY_NAMES[] = {
    {"SPACE", KEY_SPACE, SDL_SCANCODE_SPACE},
    {"ESCAPE", KEY_ESCAPE, SDL_SCANCODE_ESCAPE},
    {"ESC", KEY_ESCAPE, SDL_SCANCODE_ESCAPE},
    {"RETURN", KEY_RETURN, SDL_SCANCODE_RETURN},
    {"ENTER", KEY_RETURN, SDL_SCANCODE_RETURN},
    {"TAB", KEY_TAB, SDL_SCANCODE_TAB},
    {"BACKSPACE", KEY_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {"DELETE", KEY_DELETE, SDL_SCANCODE_DELETE},
    {"INSERT", KEY_INSERT, SDL_SCANCODE_INSERT},
    {"PAGEUP", KEY_PAGEUP, SDL_SCANCODE_PAGEUP},
    {"PAGEDOWN", KEY_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {"LSHIFT", KEY_LSHIFT, SDL_SCANCODE_LSHIFT},
    {"RSHIFT", KEY_RSHIFT, SDL_SCANCODE_RSHIFT},
    {"LCTRL", KEY_LCTRL, SDL_SCANCODE_LCTRL},
    {"RCTRL", KEY_RCTRL, SDL_SCANCODE_RCTRL},
    {"LALT", KEY_LALT, SDL_SCANCODE_LALT},
    {"RALT", KEY_RALT, SDL_SCANCODE_RALT},
    {"SHIFT", KEY_SHIFT, SDL_SCANCODE_UNKNOWN},
    {"CTRL", KEY_CTRL, SDL_SCANCODE_UNKNOWN},
    {"ALT", KEY_ALT, SDL_SCANCODE_UNKNOWN},
    {"SELECT", KEY_SELECT, SDL_SCANCODE_SELECT},
    {"UP", KEY_UP, SDL_SCANCODE_UP},
    {"DOWN", KEY_DOWN, SDL_SCANCODE_DOWN},
    {"LEFT", KEY_LEFT, SDL_SCANCODE_LEFT},
    {"RIGHT", KEY_RIGHT, SDL_SCANCODE_RIGHT},
    {"HOME", KEY_HOME, SDL_SCANCODE_HOME},
    {"END", KEY_END, SDL_SCANCODE_END},
    {"PAUSE", KEY_PAUSE, SDL_SCANCODE_PAUSE},
    {"MINUS", KEY_MINUS, SDL_SCANCODE_MINUS},
    {"EQUALS", KEY_EQUALS, SDL_SCANCODE_EQUALS},
    {"PERIOD", KEY_PERIOD, SDL_SCANCODE_PERIOD},
    {"COMMA", KEY_COMMA, SDL_SCANCODE_COMMA},
    {"SLASH", KEY_SLASH, SDL_SCANCODE_SLASH},
    {"KP_ENTER", KEY_KP_ENTER, SDL_SCANCODE_KP_ENTER},
    {"KP_PLUS", KEY_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    {"KP_MINUS", KEY_KP_MINUS, SDL_SCANCODE_KP_MINUS},
};

std::string Upper(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

} // namespace

Input::Input(Context* context) : Object(context)
{
}

Input::~Input()
{
    CloseJoystickDevices();
    if (joystickSubsystemInit_)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void Input::ResetFrameState()
{
    keyPress_.clear();
    scancodePress_.clear();
    mouseButtonPress_ = 0;
    mouseMove_ = IntVector2::ZERO;
    mouseMoveWheel_ = 0;
    for (auto& [id, touch] : touches_)
    {
        touch.lastPosition_ = touch.position_;
        touch.delta_ = IntVector2::ZERO;
    }
    for (JoystickState& js : joysticks_)
        std::fill(js.buttonPress_.begin(), js.buttonPress_.end(), false);
}

void Input::Update()
{
    ResetFrameState();
    SendEvent(E_INPUTBEGIN);

    // Handlers may inject more input while we process (a screen joystick turning a touch into a
    // key); that lands in this same frame. The cap stops a handler that re-injects forever.
    unsigned processed = 0;
    while (!pending_.empty() && processed < 100000)
    {
        InputRecord rec = std::move(pending_.front());
        pending_.pop_front();
        Process(rec);
        ++processed;
    }

    pumped_ = false;
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        pumped_ = true;
        if (!sdlCursorApplied_)
        {
            sdlCursorApplied_ = true;
            SDL_ShowCursor(mouseVisible_ ? SDL_ENABLE : SDL_DISABLE);
            SDL_SetRelativeMouseMode(mouseMode_ == MM_RELATIVE ? SDL_TRUE : SDL_FALSE);
        }
        // Real joysticks only in a windowed run: headless and offscreen runs must not depend on
        // what happens to be plugged into the machine.
        auto* window = GetSubsystem<NativeWindow>();
        if (!joystickSubsystemInit_ && window && window->IsShown())
            joystickSubsystemInit_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;

        SDL_Event event;
        while (SDL_PollEvent(&event))
            HandleSDLEvent(event);
    }
    else
        sdlCursorApplied_ = false;

    SendEvent(E_INPUTEND);
}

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

bool Input::GetQualifierPress(int qualifier) const
{
    return ((qualifier & QUAL_SHIFT) && GetKeyPress(KEY_SHIFT)) || ((qualifier & QUAL_CTRL) && GetKeyPress(KEY_CTRL)) ||
           ((qualifier & QUAL_ALT) && GetKeyPress(KEY_ALT));
}

std::string Input::GetKeyName(int key)
{
    if (key >= KEY_A && key <= KEY_Z)
        return std::string(1, static_cast<char>('A' + (key - KEY_A)));
    if (key >= KEY_0 && key <= KEY_9)
        return std::string(1, static_cast<char>('0' + (key - KEY_0)));
    if (key >= KEY_F1 && key <= KEY_F12)
    {
        std::string name(1, 'F');
        name += std::to_string(key - KEY_F1 + 1);
        return name;
    }
    for (const KeyNameEntry& e : KEY_NAMES)
    {
        if (e.key == key)
            return e.name;
    }
    if (key == KEY_UNKNOWN)
        return std::string();
    // SDL's names are mixed-case with blanks ("Keypad 7"); keep ours in the same upper-case style.
    std::string name = Upper(SDL_GetKeyName(static_cast<SDL_Keycode>(key)));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

int Input::GetKeyFromName(const std::string& name)
{
    const std::string upper = Upper(name);
    if (upper.size() == 1)
    {
        const char c = upper[0];
        if (c >= 'A' && c <= 'Z')
            return KEY_A + (c - 'A');
        if (c >= '0' && c <= '9')
            return KEY_0 + (c - '0');
    }
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F' && std::isdigit(static_cast<unsigned char>(upper[1])))
    {
        bool digits = upper.size() == 2 || std::isdigit(static_cast<unsigned char>(upper[2]));
        if (digits)
        {
            const int n = std::stoi(upper.substr(1));
            if (n >= 1 && n <= 12)
                return KEY_F1 + (n - 1);
        }
    }
    for (const KeyNameEntry& e : KEY_NAMES)
    {
        if (upper == e.name)
            return e.key;
    }
    return KEY_UNKNOWN;
}

int Input::GetScancodeFromKey(int key)
{
    // Our own table: SDL's lookup needs SDL video initialised, which headless runs never have.
    if (key >= KEY_A && key <= KEY_Z)
        return SDL_SCANCODE_A + (key - KEY_A);
    if (key >= KEY_1 && key <= KEY_9)
        return SDL_SCANCODE_1 + (key - KEY_1);
    if (key == KEY_0)
        return SDL_SCANCODE_0;
    if (key >= KEY_F1 && key <= KEY_F12)
        return SDL_SCANCODE_F1 + (key - KEY_F1);
    for (const KeyNameEntry& e : KEY_NAMES)
    {
        if (e.key == key)
            return e.scancode;
    }
    // Keys without a printable symbol carry their scan code inside the key code.
    if (key & SDLK_SCANCODE_MASK)
    {
        const int sc = key & ~SDLK_SCANCODE_MASK;
        if (sc > 0 && sc < SDL_NUM_SCANCODES)
            return sc;
    }
    return SCANCODE_UNKNOWN;
}

int Input::GetMouseButtonFromName(const std::string& name)
{
    const std::string upper = Upper(name);
    if (upper == "LEFT")
        return MOUSEB_LEFT;
    if (upper == "MIDDLE")
        return MOUSEB_MIDDLE;
    if (upper == "RIGHT")
        return MOUSEB_RIGHT;
    if (upper == "X1")
        return MOUSEB_X1;
    if (upper == "X2")
        return MOUSEB_X2;
    return 0;
}

void Input::SetMouseVisible(bool enable)
{
    if (enable == mouseVisible_)
        return;
    mouseVisible_ = enable;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(enable ? SDL_ENABLE : SDL_DISABLE);
    VariantMap& eventData = GetEventDataMap();
    eventData[MouseVisibleChanged::P_VISIBLE] = enable;
    SendEvent(E_MOUSEVISIBLECHANGED, eventData);
}

void Input::SetMouseMode(MouseMode mode)
{
    mouseMode_ = mode;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetRelativeMouseMode(mode == MM_RELATIVE ? SDL_TRUE : SDL_FALSE);
}

void Input::SetTouchEmulation(bool enable)
{
    if (enable == touchEmulation_)
        return;
    if (!enable && touches_.count(0) && emulatedTouchButtons_)
        OnTouchEnd(0);
    emulatedTouchButtons_ = 0;
    touchEmulation_ = enable;
}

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
    return const_cast<Input*>(this)->GetTouch(index);
}

TouchState* Input::GetTouchByID(int touchID)
{
    auto it = touches_.find(touchID);
    return it != touches_.end() ? &it->second : nullptr;
}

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

int Input::AddJoystickState(const JoystickState& state)
{
    JoystickState js = state;
    // Device instance ids count up from 0; ours start far above so they never collide.
    js.joystickID_ = nextVirtualJoystickID_++;
    js.joystick_ = nullptr;
    js.controller_ = nullptr;
    joysticks_.push_back(js);
    if (js.screenJoystick_)
        screenJoystickVisible_[js.joystickID_] = true;

    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickConnected::P_JOYSTICKID] = js.joystickID_;
    SendEvent(E_JOYSTICKCONNECTED, eventData);
    return js.joystickID_;
}

bool Input::RemoveJoystick(int joystickID)
{
    for (auto it = joysticks_.begin(); it != joysticks_.end(); ++it)
    {
        if (it->joystickID_ != joystickID)
            continue;
        if (it->joystick_)
            return false;
        joysticks_.erase(it);
        screenJoystickVisible_.erase(joystickID);
        VariantMap& eventData = GetEventDataMap();
        eventData[JoystickDisconnected::P_JOYSTICKID] = joystickID;
        SendEvent(E_JOYSTICKDISCONNECTED, eventData);
        return true;
    }
    return false;
}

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
    screenJoystickVisible_[joystickID] = enable;
    if (screenJoystickVisibilityHook_)
        screenJoystickVisibilityHook_(*js, enable);
}

bool Input::IsScreenJoystickVisible(int joystickID) const
{
    auto it = screenJoystickVisible_.find(joystickID);
    return it != screenJoystickVisible_.end() && it->second;
}

// Injection ------------------------------------------------------------------------------------

void Input::InjectKeyDown(int key, int scancode, bool repeat)
{
    InputRecord rec(InputKind::Key);
    rec.a = key;
    rec.b = scancode == SCANCODE_UNKNOWN ? GetScancodeFromKey(key) : scancode;
    rec.down = true;
    rec.c = repeat ? 1 : 0;
    pending_.push_back(std::move(rec));
}

void Input::InjectKeyUp(int key, int scancode)
{
    InputRecord rec(InputKind::Key);
    rec.a = key;
    rec.b = scancode == SCANCODE_UNKNOWN ? GetScancodeFromKey(key) : scancode;
    rec.down = false;
    pending_.push_back(std::move(rec));
}

void Input::InjectMouseMove(int dx, int dy)
{
    InputRecord rec(InputKind::MouseMotion);
    rec.a = dx;
    rec.b = dy;
    pending_.push_back(std::move(rec));
}

void Input::InjectMousePosition(int x, int y)
{
    InputRecord rec(InputKind::MousePosition);
    rec.a = x;
    rec.b = y;
    pending_.push_back(std::move(rec));
}

void Input::InjectMouseButton(int button, bool down, int clicks)
{
    InputRecord rec(InputKind::MouseButton);
    rec.a = button;
    rec.down = down;
    rec.b = clicks;
    pending_.push_back(std::move(rec));
}

void Input::InjectWheel(int delta)
{
    InputRecord rec(InputKind::Wheel);
    rec.a = delta;
    pending_.push_back(std::move(rec));
}

void Input::InjectText(const std::string& text)
{
    InputRecord rec(InputKind::Text);
    rec.text = text;
    pending_.push_back(std::move(rec));
}

void Input::InjectTouchBegin(int touchID, int x, int y, float pressure)
{
    InputRecord rec(InputKind::TouchBegin);
    rec.a = touchID;
    rec.b = x;
    rec.c = y;
    rec.f = pressure;
    pending_.push_back(std::move(rec));
}

void Input::InjectTouchMove(int touchID, int x, int y, float pressure)
{
    InputRecord rec(InputKind::TouchMove);
    rec.a = touchID;
    rec.b = x;
    rec.c = y;
    rec.f = pressure;
    pending_.push_back(std::move(rec));
}

void Input::InjectTouchEnd(int touchID)
{
    InputRecord rec(InputKind::TouchEnd);
    rec.a = touchID;
    pending_.push_back(std::move(rec));
}

void Input::InjectJoystickAxis(int joystickID, unsigned axis, float position)
{
    InputRecord rec(InputKind::JoystickAxis);
    rec.a = joystickID;
    rec.b = static_cast<int>(axis);
    rec.f = position;
    pending_.push_back(std::move(rec));
}

void Input::InjectJoystickButton(int joystickID, unsigned button, bool down)
{
    InputRecord rec(InputKind::JoystickButton);
    rec.a = joystickID;
    rec.b = static_cast<int>(button);
    rec.down = down;
    pending_.push_back(std::move(rec));
}

void Input::InjectJoystickHat(int joystickID, unsigned hat, int position)
{
    InputRecord rec(InputKind::JoystickHat);
    rec.a = joystickID;
    rec.b = static_cast<int>(hat);
    rec.c = position;
    pending_.push_back(std::move(rec));
}

void Input::InjectExitRequest()
{
    pending_.push_back(InputRecord(InputKind::Exit));
}

// Processing -----------------------------------------------------------------------------------

void Input::Process(const InputRecord& rec)
{
    switch (rec.kind)
    {
    case InputKind::Key:
        OnKey(rec.a, rec.b, rec.down, rec.c != 0);
        break;
    case InputKind::MouseButton:
        OnMouseButton(rec.a, rec.down, rec.b);
        break;
    case InputKind::MouseMotion:
    {
        IntVector2 pos = mousePosition_;
        if (mouseMode_ == MM_ABSOLUTE)
        {
            pos += IntVector2(rec.a, rec.b);
            if (auto* window = GetSubsystem<NativeWindow>())
            {
                if (window->GetWidth() > 0 && window->GetHeight() > 0)
                {
                    pos.x_ = std::clamp(pos.x_, 0, window->GetWidth() - 1);
                    pos.y_ = std::clamp(pos.y_, 0, window->GetHeight() - 1);
                }
            }
        }
        OnMouseMotion(pos.x_, pos.y_, rec.a, rec.b);
        break;
    }
    case InputKind::MousePosition:
        OnMouseMotion(rec.a, rec.b, rec.a - mousePosition_.x_, rec.b - mousePosition_.y_);
        break;
    case InputKind::Wheel:
    {
        mouseMoveWheel_ += rec.a;
        VariantMap& eventData = GetEventDataMap();
        eventData[MouseWheel::P_WHEEL] = rec.a;
        eventData[MouseWheel::P_BUTTONS] = mouseButtonDown_;
        eventData[MouseWheel::P_QUALIFIERS] = GetQualifiers();
        SendEvent(E_MOUSEWHEEL, eventData);
        break;
    }
    case InputKind::Text:
    {
        VariantMap& eventData = GetEventDataMap();
        eventData[TextInput::P_TEXT] = rec.text;
        SendEvent(E_TEXTINPUT, eventData);
        break;
    }
    case InputKind::TouchBegin:
        OnTouchBegin(rec.a, rec.b, rec.c, rec.f);
        break;
    case InputKind::TouchMove:
        OnTouchMove(rec.a, rec.b, rec.c, rec.f);
        break;
    case InputKind::TouchEnd:
        OnTouchEnd(rec.a);
        break;
    case InputKind::JoystickAxis:
    {
        JoystickState* js = FindJoystick(rec.a);
        if (!js || rec.b < 0 || static_cast<unsigned>(rec.b) >= js->axes_.size())
            break;
        const float pos = std::clamp(rec.f, -1.0f, 1.0f);
        js->axes_[rec.b] = pos;
        VariantMap& eventData = GetEventDataMap();
        eventData[JoystickAxisMove::P_JOYSTICKID] = rec.a;
        eventData[JoystickAxisMove::P_AXIS] = rec.b;
        eventData[JoystickAxisMove::P_POSITION] = pos;
        SendEvent(E_JOYSTICKAXISMOVE, eventData);
        break;
    }
    case InputKind::JoystickButton:
    {
        JoystickState* js = FindJoystick(rec.a);
        if (!js || rec.b < 0 || static_cast<unsigned>(rec.b) >= js->buttons_.size())
            break;
        if (js->buttons_[rec.b] == rec.down)
            break;
        js->buttons_[rec.b] = rec.down;
        if (rec.down)
            js->buttonPress_[rec.b] = true;
        VariantMap& eventData = GetEventDataMap();
        eventData[JoystickButtonDown::P_JOYSTICKID] = rec.a;
        eventData[JoystickButtonDown::P_BUTTON] = rec.b;
        SendEvent(rec.down ? E_JOYSTICKBUTTONDOWN : E_JOYSTICKBUTTONUP, eventData);
        break;
    }
    case InputKind::JoystickHat:
    {
        JoystickState* js = FindJoystick(rec.a);
        if (!js || rec.b < 0 || static_cast<unsigned>(rec.b) >= js->hats_.size())
            break;
        js->hats_[rec.b] = rec.c;
        VariantMap& eventData = GetEventDataMap();
        eventData[JoystickHatMove::P_JOYSTICKID] = rec.a;
        eventData[JoystickHatMove::P_HAT] = rec.b;
        eventData[JoystickHatMove::P_POSITION] = rec.c;
        SendEvent(E_JOYSTICKHATMOVE, eventData);
        break;
    }
    case InputKind::Exit:
        SendEvent(E_EXITREQUESTED);
        break;
    }
}

void Input::OnKey(int key, int scancode, bool down, bool repeat)
{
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
        if (!repeat)
            keyPress_.insert(key);
        if (scancode != SCANCODE_UNKNOWN)
        {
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
        if (!wasTouching && emulatedTouchButtons_)
            OnTouchBegin(0, mousePosition_.x_, mousePosition_.y_, 1.0f);
        else if (wasTouching && !emulatedTouchButtons_)
            OnTouchEnd(0);
        return;
    }

    if (down)
    {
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
    if (it == touches_.end())
        return;
    TouchState& touch = it->second;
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
    const IntVector2 pos = it->second.position_;
    touches_.erase(it);

    VariantMap& eventData = GetEventDataMap();
    eventData[TouchEnd::P_TOUCHID] = touchID;
    eventData[TouchEnd::P_X] = pos.x_;
    eventData[TouchEnd::P_Y] = pos.y_;
    SendEvent(E_TOUCHEND, eventData);
}

int Input::MapFinger(long long fingerID, bool create)
{
    auto it = fingerIDs_.find(fingerID);
    if (it != fingerIDs_.end())
        return it->second;
    if (!create)
        return -1;
    // The lowest id that neither a finger nor the emulating mouse uses.
    int id = touchEmulation_ ? 1 : 0;
    for (;; ++id)
    {
        bool used = touches_.count(id) != 0;
        for (const auto& [finger, mapped] : fingerIDs_)
            used = used || mapped == id;
        if (!used)
            break;
    }
    fingerIDs_[fingerID] = id;
    return id;
}

void Input::OpenJoystickDevice(int deviceIndex)
{
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick)
    {
        KELO_LOGERROR(std::string("Cannot open joystick: ") + SDL_GetError());
        return;
    }
    const int id = SDL_JoystickInstanceID(joystick);
    if (FindJoystick(id))
    {
        SDL_JoystickClose(joystick);
        return;
    }
    JoystickState js;
    const char* name = SDL_JoystickName(joystick);
    js.name_ = name ? name : "Joystick";
    js.Initialize(static_cast<unsigned>(std::max(0, SDL_JoystickNumAxes(joystick))),
                  static_cast<unsigned>(std::max(0, SDL_JoystickNumButtons(joystick))),
                  static_cast<unsigned>(std::max(0, SDL_JoystickNumHats(joystick))));
    js.joystickID_ = id;
    js.joystick_ = joystick;
    joysticks_.push_back(js);

    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickConnected::P_JOYSTICKID] = id;
    SendEvent(E_JOYSTICKCONNECTED, eventData);
}

void Input::CloseJoystickDevices()
{
    for (JoystickState& js : joysticks_)
    {
        if (js.joystick_)
            SDL_JoystickClose(js.joystick_);
        js.joystick_ = nullptr;
    }
}

void Input::HandleSDLEvent(const SDL_Event& event)
{
    InputRecord rec(InputKind::Key);
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        rec.a = event.key.keysym.sym;
        rec.b = event.key.keysym.scancode;
        rec.down = event.type == SDL_KEYDOWN;
        rec.c = event.key.repeat ? 1 : 0;
        Process(rec);
        break;
    case SDL_TEXTINPUT:
        rec.kind = InputKind::Text;
        rec.text = event.text.text;
        Process(rec);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break; // SDL's mouse copy of a touch; the touch itself arrives separately
        rec.kind = InputKind::MouseButton;
        rec.a = SDL_BUTTON(event.button.button);
        rec.down = event.type == SDL_MOUSEBUTTONDOWN;
        rec.b = event.button.clicks;
        Process(rec);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            break;
        if (mouseMode_ == MM_RELATIVE)
            OnMouseMotion(mousePosition_.x_, mousePosition_.y_, event.motion.xrel, event.motion.yrel);
        else
            OnMouseMotion(event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel);
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            break;
        rec.kind = InputKind::Wheel;
        rec.a = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        Process(rec);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
            break;
        auto* window = GetSubsystem<NativeWindow>();
        const float w = window ? static_cast<float>(window->GetWidth()) : 1.0f;
        const float h = window ? static_cast<float>(window->GetHeight()) : 1.0f;
        const int x = static_cast<int>(std::lround(event.tfinger.x * w));
        const int y = static_cast<int>(std::lround(event.tfinger.y * h));
        const long long finger = static_cast<long long>(event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN)
            OnTouchBegin(MapFinger(finger, true), x, y, event.tfinger.pressure);
        else if (event.type == SDL_FINGERMOTION)
        {
            const int id = MapFinger(finger, false);
            if (id >= 0)
                OnTouchMove(id, x, y, event.tfinger.pressure);
        }
        else
        {
            const int id = MapFinger(finger, false);
            if (id >= 0)
            {
                fingerIDs_.erase(finger);
                OnTouchEnd(id);
            }
        }
        break;
    }
    case SDL_JOYDEVICEADDED:
        OpenJoystickDevice(event.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
    {
        const int id = event.jdevice.which;
        for (auto it = joysticks_.begin(); it != joysticks_.end(); ++it)
        {
            if (it->joystickID_ == id && it->joystick_)
            {
                SDL_JoystickClose(it->joystick_);
                joysticks_.erase(it);
                VariantMap& eventData = GetEventDataMap();
                eventData[JoystickDisconnected::P_JOYSTICKID] = id;
                SendEvent(E_JOYSTICKDISCONNECTED, eventData);
                break;
            }
        }
        break;
    }
    case SDL_JOYAXISMOTION:
        rec.kind = InputKind::JoystickAxis;
        rec.a = event.jaxis.which;
        rec.b = event.jaxis.axis;
        rec.f = std::max(-1.0f, event.jaxis.value / 32767.0f);
        Process(rec);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        rec.kind = InputKind::JoystickButton;
        rec.a = event.jbutton.which;
        rec.b = event.jbutton.button;
        rec.down = event.type == SDL_JOYBUTTONDOWN;
        Process(rec);
        break;
    case SDL_JOYHATMOTION:
        rec.kind = InputKind::JoystickHat;
        rec.a = event.jhat.which;
        rec.b = event.jhat.hat;
        rec.c = event.jhat.value;
        Process(rec);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        {
            if (auto* window = GetSubsystem<NativeWindow>())
                window->OnResized(event.window.data1, event.window.data2);
        }
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        {
            // Keys released while another window had focus would otherwise stay held forever.
            const std::vector<int> held(keyDown_.begin(), keyDown_.end());
            for (int key : held)
                OnKey(key, SCANCODE_UNKNOWN, false, false);
            scancodeDown_.clear();
            for (int b : {MOUSEB_LEFT, MOUSEB_MIDDLE, MOUSEB_RIGHT, MOUSEB_X1, MOUSEB_X2})
            {
                if (mouseButtonDown_ & b)
                    OnMouseButton(b, false, 1);
            }
        }
        break;
    case SDL_QUIT:
        rec.kind = InputKind::Exit;
        Process(rec);
        break;
    default:
        break;
    }
}

} // namespace Kelo
