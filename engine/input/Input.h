#pragma once

#include "core/Object.h"
#include "input/InputConstants.h"
#include "input/InputRecord.h"
#include "input/JoystickState.h"
#include "input/TouchState.h"
#include "math/IntVector2.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

union SDL_Event;

namespace Kelo
{

class XMLFile;

/// Keyboard, mouse, touch and joystick state (subsystem).
///
/// Update() runs once per frame: it forgets last frame's presses and motion, then applies the
/// injected input queued since the previous Update, then pumps SDL's events (only when SDL video is
/// initialised; headless runs use injection alone). Injected input and SDL events go through the
/// same handlers, so both change state and send events identically.
class Input : public Object
{
    KELO_OBJECT(Input, Object);

public:
    explicit Input(Context* context);
    ~Input() override;

    /// Per-frame processing; the engine calls it between E_BEGINFRAME and E_UPDATE.
    void Update();

    // Keyboard.
    /// Held down. KEY_SHIFT, KEY_CTRL and KEY_ALT test either side.
    bool GetKeyDown(int key) const;
    /// Went down during this frame.
    bool GetKeyPress(int key) const;
    bool GetScancodeDown(int scancode) const;
    bool GetScancodePress(int scancode) const;
    bool GetQualifierDown(int qualifier) const { return (GetQualifiers() & qualifier) != 0; }
    bool GetQualifierPress(int qualifier) const;
    int GetQualifiers() const;
    /// Upper-case name used by scripts and layouts ("A", "SPACE", "F1", "LSHIFT").
    static std::string GetKeyName(int key);
    /// Case-insensitive; KEY_UNKNOWN for an unknown name.
    static int GetKeyFromName(const std::string& name);
    /// The scan code of the key's US-layout position, SCANCODE_UNKNOWN if it has none.
    static int GetScancodeFromKey(int key);
    /// Mouse button flag from "LEFT", "MIDDLE", "RIGHT", "X1", "X2" (case-insensitive); 0 if unknown.
    static int GetMouseButtonFromName(const std::string& name);

    // Mouse.
    bool GetMouseButtonDown(int button) const { return (mouseButtonDown_ & button) != 0; }
    bool GetMouseButtonPress(int button) const { return (mouseButtonPress_ & button) != 0; }
    int GetMouseButtons() const { return mouseButtonDown_; }
    IntVector2 GetMousePosition() const { return mousePosition_; }
    /// Motion during this frame.
    const IntVector2& GetMouseMove() const { return mouseMove_; }
    int GetMouseMoveX() const { return mouseMove_.x_; }
    int GetMouseMoveY() const { return mouseMove_.y_; }
    /// Wheel steps during this frame.
    int GetMouseMoveWheel() const { return mouseMoveWheel_; }
    /// Shows or hides the OS cursor.
    void SetMouseVisible(bool enable);
    bool IsMouseVisible() const { return mouseVisible_; }
    void SetMouseMode(MouseMode mode);
    MouseMode GetMouseMode() const { return mouseMode_; }

    // Touch.
    /// The mouse acts as touch 0 (its buttons raise touch events instead of mouse button events).
    void SetTouchEmulation(bool enable);
    bool GetTouchEmulation() const { return touchEmulation_; }
    unsigned GetNumTouches() const { return static_cast<unsigned>(touches_.size()); }
    /// By index in ascending touch id order; null past the end.
    TouchState* GetTouch(unsigned index);
    const TouchState* GetTouch(unsigned index) const;
    TouchState* GetTouchByID(int touchID);

    // Joysticks, in connection order.
    unsigned GetNumJoysticks() const { return static_cast<unsigned>(joysticks_.size()); }
    JoystickState* GetJoystick(int joystickID);
    JoystickState* GetJoystickByIndex(unsigned index);
    JoystickState* GetJoystickByName(const std::string& name);
    /// A joystick with no device behind it; fed through InjectJoystick*. Returns its id.
    int AddVirtualJoystick(const std::string& name, unsigned numAxes, unsigned numButtons, unsigned numHats = 0);
    /// Adds a prepared state (the UI's screen joysticks use this). Its id is assigned here and returned.
    int AddJoystickState(const JoystickState& state);
    /// Removes a virtual or screen joystick (a device stays until unplugged). False if unknown.
    bool RemoveJoystick(int joystickID);
    /// Shows or hides a screen joystick's element through the hook the UI sets.
    void SetScreenJoystickVisible(int joystickID, bool enable);
    bool IsScreenJoystickVisible(int joystickID) const;
    /// Builds an on-screen joystick from a UI layout (and style sheet) through the factory the UI
    /// installs. Returns the joystick's id (pass it to SetScreenJoystickVisible), or M_MAX_UNSIGNED
    /// without a UI or for an unusable layout.
    unsigned AddScreenJoystick(XMLFile* layoutFile, XMLFile* styleFile = nullptr);
    /// The UI installs this to build screen joysticks.
    void SetScreenJoystickFactory(std::function<unsigned(XMLFile*, XMLFile*)> factory)
    {
        screenJoystickFactory_ = std::move(factory);
    }
    /// The UI installs this to show/hide its screen joystick elements.
    void SetScreenJoystickVisibilityHook(std::function<void(JoystickState&, bool)> hook)
    {
        screenJoystickVisibilityHook_ = std::move(hook);
    }

    // Injection: queued and applied in the next Update, exactly like the matching SDL event.
    void InjectKeyDown(int key, int scancode = SCANCODE_UNKNOWN, bool repeat = false);
    void InjectKeyUp(int key, int scancode = SCANCODE_UNKNOWN);
    /// Relative motion; the cursor position moves with it.
    void InjectMouseMove(int dx, int dy);
    /// Absolute cursor position; the motion is the difference from the last position.
    void InjectMousePosition(int x, int y);
    void InjectMouseButton(int button, bool down, int clicks = 1);
    void InjectWheel(int delta);
    void InjectText(const std::string& text);
    void InjectTouchBegin(int touchID, int x, int y, float pressure = 1.0f);
    void InjectTouchMove(int touchID, int x, int y, float pressure = 1.0f);
    void InjectTouchEnd(int touchID);
    void InjectJoystickAxis(int joystickID, unsigned axis, float position);
    void InjectJoystickButton(int joystickID, unsigned button, bool down);
    void InjectJoystickHat(int joystickID, unsigned hat, int position);
    void InjectExitRequest();

    /// Whether the SDL event pump ran in the last Update.
    bool IsPumpingSDLEvents() const { return pumped_; }

private:
    // State (Input.cpp): every record, injected or translated from SDL, is applied here.
    void ResetFrameState();
    void Process(const InputRecord& record);
    void Apply(const KeyRecord& record);
    void Apply(const MouseButtonRecord& record);
    void Apply(const MouseMoveRecord& record);
    void Apply(const MousePositionRecord& record);
    void Apply(const WheelRecord& record);
    void Apply(const TextRecord& record);
    void Apply(const TouchBeginRecord& record);
    void Apply(const TouchMoveRecord& record);
    void Apply(const TouchEndRecord& record);
    void Apply(const JoystickAxisRecord& record);
    void Apply(const JoystickButtonRecord& record);
    void Apply(const JoystickHatRecord& record);
    void Apply(const ExitRequestRecord& record);
    /// Focus went elsewhere: every held key and mouse button is released.
    void ReleaseHeldKeysAndButtons();
    void OnKey(int key, int scancode, bool down, bool repeat);
    void OnMouseButton(int button, bool down, int clicks);
    void OnMouseMotion(int x, int y, int dx, int dy);
    void OnTouchBegin(int touchID, int x, int y, float pressure);
    void OnTouchMove(int touchID, int x, int y, float pressure);
    void OnTouchEnd(int touchID);
    JoystickState* FindJoystick(int joystickID);

    // SDL (InputSDL.cpp): the event pump and its translation into records, joystick devices,
    // the cursor.
    void PumpSDLEvents();
    void HandleSDLEvent(const SDL_Event& event);
    void ShutdownSDL();
    void ApplySDLCursorVisible();
    void ApplySDLMouseMode();
    int MapFinger(long long fingerID, bool create);
    void OpenJoystickDevice(int deviceIndex);
    void CloseJoystickDevice(int joystickID);
    void CloseJoystickDevices();

    std::unordered_set<int> keyDown_;
    std::unordered_set<int> keyPress_;
    std::unordered_set<int> scancodeDown_;
    std::unordered_set<int> scancodePress_;
    int mouseButtonDown_{0};
    int mouseButtonPress_{0};
    IntVector2 mousePosition_;
    IntVector2 mouseMove_;
    int mouseMoveWheel_{0};
    bool mouseVisible_{true};
    MouseMode mouseMode_{MM_ABSOLUTE};
    bool touchEmulation_{false};
    std::map<int, TouchState> touches_;
    /// SDL finger id -> our small touch id.
    std::map<long long, int> fingerIDs_;
    std::vector<JoystickState> joysticks_;
    int nextVirtualJoystickID_{0x10000};
    std::function<void(JoystickState&, bool)> screenJoystickVisibilityHook_;
    std::function<unsigned(XMLFile*, XMLFile*)> screenJoystickFactory_;
    std::map<int, bool> screenJoystickVisible_;
    std::deque<InputRecord> pending_;
    bool joystickSubsystemInit_{false};
    bool pumped_{false};
    /// Cursor visibility and mode last given to SDL; reapplied once SDL video comes up.
    bool sdlCursorApplied_{false};
    /// Mouse buttons held while they act as touch 0.
    int emulatedTouchButtons_{0};
};

} // namespace Kelo
