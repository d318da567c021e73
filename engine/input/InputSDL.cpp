/*
 * Connects Input to SDL: drains SDL's event queue, turns events into records or direct handler
 * calls, and owns the opened joystick devices and the cursor settings. PumpSDLEvents starts what
 * needs SDL video, then hands each polled event to HandleSDLEvent. Fingers get small touch ids
 * through fingerIDs_, and devices join joysticks_ beside entries that have no device, told apart
 * by a null joystick_. ShutdownSDL closes the devices before it releases the joystick subsystem
 * they depend on.
 */
#include "input/Input.h"

#include "core/Log.h"
#include "input/InputEvents.h"
#include "window/NativeWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

// Input's SDL side: pumping SDL's events and translating them into input records, the joystick
// devices SDL opens, the cursor SDL shows. Everything else about input is state (Input.cpp).

namespace Kelo
{

void Input::PumpSDLEvents()
{
    pumped_ = false;
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        pumped_ = true;
        // The apply methods do nothing while video is down, so settings made earlier are sent once
        // here. The else branch clears the flag so that they are sent again if video restarts.
        if (!sdlCursorApplied_)
        {
            sdlCursorApplied_ = true;
            ApplySDLCursorVisible();
            ApplySDLMouseMode();
        }
        // Real joysticks only in a windowed run: headless and offscreen runs must not depend on
        // what happens to be plugged into the machine.
        auto* window = GetSubsystem<NativeWindow>();
        // A failed start leaves the flag false and is tried again on the next pump. SDL reports
        // joysticks already plugged in as added devices, so the loop below opens them too.
        if (!joystickSubsystemInit_ && window && window->IsShown())
            joystickSubsystemInit_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;

        SDL_Event event;
        while (SDL_PollEvent(&event))
            HandleSDLEvent(event);
    }
    else
        sdlCursorApplied_ = false;
}

void Input::ShutdownSDL()
{
    CloseJoystickDevices();
    // SDL counts subsystem starts, so only a start that succeeded here is paired with a quit.
    if (joystickSubsystemInit_)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void Input::ApplySDLCursorVisible()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(mouseVisible_ ? SDL_ENABLE : SDL_DISABLE);
}

void Input::ApplySDLMouseMode()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetRelativeMouseMode(mouseMode_ == MM_RELATIVE ? SDL_TRUE : SDL_FALSE);
}

// Returns the touch id of an SDL finger. An unseen finger gets a new id if create is true,
// otherwise -1. Freed ids are reused: with fingers on 0 and 1, lifting the first lets the next
// finger take 0. Under touch emulation the search starts at 1, since the mouse is touch 0.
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
        // Both maps are checked because touches_ can also hold injected touches that have no SDL
        // finger.
        bool used = touches_.count(id) != 0;
        for (const auto& [finger, mapped] : fingerIDs_)
            used = used || mapped == id;
        if (!used)
            break;
    }
    fingerIDs_[fingerID] = id;
    return id;
}

// Takes a device index, which can shift as devices come and go; the instance id read from the
// opened device is what identifies the joystick from then on.
void Input::OpenJoystickDevice(int deviceIndex)
{
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick)
    {
        KELO_LOGERROR(std::string("Input: Cannot open joystick: ") + SDL_GetError());
        return;
    }
    const int id = SDL_JoystickInstanceID(joystick);
    if (FindJoystick(id))
    {
        // Opening a device again adds a reference to the same handle, so this close drops only the
        // extra one.
        SDL_JoystickClose(joystick);
        return;
    }
    JoystickState js;
    const char* name = SDL_JoystickName(joystick);
    js.name_ = name ? name : "Joystick";
    // SDL returns a negative count on error; without the max, the cast would turn it into a huge
    // unsigned size.
    js.Initialize(static_cast<unsigned>(std::max(0, SDL_JoystickNumAxes(joystick))),
                  static_cast<unsigned>(std::max(0, SDL_JoystickNumButtons(joystick))),
                  static_cast<unsigned>(std::max(0, SDL_JoystickNumHats(joystick))));
    js.joystickID_ = id;
    js.joystick_ = joystick;
    // Stored before the event is sent, so a handler can already look the joystick up by its id.
    joysticks_.push_back(js);

    VariantMap& eventData = GetEventDataMap();
    eventData[JoystickConnected::P_JOYSTICKID] = id;
    SendEvent(E_JOYSTICKCONNECTED, eventData);
}

void Input::CloseJoystickDevice(int joystickID)
{
    for (auto it = joysticks_.begin(); it != joysticks_.end(); ++it)
    {
        // The handle test keeps virtual and screen joysticks out of reach of device removal.
        if (it->joystickID_ == joystickID && it->joystick_)
        {
            SDL_JoystickClose(it->joystick_);
            joysticks_.erase(it);
            VariantMap& eventData = GetEventDataMap();
            eventData[JoystickDisconnected::P_JOYSTICKID] = joystickID;
            SendEvent(E_JOYSTICKDISCONNECTED, eventData);
            // The erase invalidated the iterator, and handlers may have changed the list, so the
            // loop must not go on.
            break;
        }
    }
}

void Input::CloseJoystickDevices()
{
    for (JoystickState& js : joysticks_)
    {
        if (js.joystick_)
            SDL_JoystickClose(js.joystick_);
        // Entries stay in the list and no event is sent; clearing the handle prevents a second
        // close.
        js.joystick_ = nullptr;
    }
}

void Input::HandleSDLEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        Process(KeyRecord{event.key.keysym.sym, event.key.keysym.scancode, event.type == SDL_KEYDOWN,
                          event.key.repeat != 0});
        break;
    case SDL_TEXTINPUT:
        Process(TextRecord{event.text.text});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break; // SDL's mouse copy of a touch; the touch itself arrives separately
        // SDL sends a button number, and SDL_BUTTON turns it into a MOUSEB_ flag: 3 becomes 4, the
        // right button.
        Process(MouseButtonRecord{static_cast<int>(SDL_BUTTON(event.button.button)), event.type == SDL_MOUSEBUTTONDOWN,
                                  event.button.clicks});
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            break;
        // In relative mode the cursor is held, so its stored position is passed on and only the
        // motion counts.
        if (mouseMode_ == MM_RELATIVE)
            OnMouseMotion(mousePosition_.x_, mousePosition_.y_, event.motion.xrel, event.motion.yrel);
        else
            OnMouseMotion(event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel);
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            break;
        // A flipped wheel reports the opposite sign; negating it restores the usual direction.
        Process(WheelRecord{event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y});
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        // Skips touches SDL makes up from the mouse, which already arrives as mouse events.
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
            break;
        auto* window = GetSubsystem<NativeWindow>();
        // Finger positions are fractions of the window: 0.5 in a window 1280 wide is pixel 640.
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
                // Dropping the mapping frees the id for a later finger; the copy in id still names
                // the touch to end.
                fingerIDs_.erase(finger);
                OnTouchEnd(id);
            }
        }
        break;
    }
    case SDL_JOYDEVICEADDED:
        // The same field means a device index when added but an instance id when removed.
        OpenJoystickDevice(event.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        CloseJoystickDevice(event.jdevice.which);
        break;
    case SDL_JOYAXISMOTION:
        // The range is -32768 to 32767, so the lowest value divides to slightly under -1 and is
        // clamped.
        Process(JoystickAxisRecord{event.jaxis.which, event.jaxis.axis, std::max(-1.0f, event.jaxis.value / 32767.0f)});
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        Process(JoystickButtonRecord{event.jbutton.which, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN});
        break;
    case SDL_JOYHATMOTION:
        Process(JoystickHatRecord{event.jhat.which, event.jhat.hat, event.jhat.value});
        break;
    case SDL_WINDOWEVENT:
        // On focus loss, held input is released because key and button releases made in another
        // window may not arrive here.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        {
            if (auto* window = GetSubsystem<NativeWindow>())
                window->OnResized(event.window.data1, event.window.data2);
        }
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ReleaseHeldKeysAndButtons();
        break;
    case SDL_QUIT:
        Process(ExitRequestRecord{});
        break;
    default:
        break;
    }
}

} // namespace Kelo
