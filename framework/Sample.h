#pragma once

#include "core/Ptr.h"
#include "math/MathDefs.h"
#include "runtime/Application.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <string>

namespace Kelo
{

class Node;
class Scene;
class Sprite;
class Text;
struct SampleDescriptor;

/// What every sample shares: the start-up (logo, window title and icon, console and debug HUD,
/// the global keys), touch input with the per-sample screen joystick patch, and the scaffolding of
/// instruction text, viewport and camera controllers. A sample derives from it, calls SampleStart
/// first in its Start and then builds its own content.
class Sample : public Application
{
    KELO_OBJECT(Sample, Application);

public:
    /// Factor of touch camera rotation and pinch zoom.
    static constexpr float TOUCH_SENSITIVITY = 2.0f;
    /// Index value that names no screen joystick.
    static constexpr unsigned NO_JOYSTICK = M_MAX_UNSIGNED;

    explicit Sample(Context* context);
    /// A gallery sample: takes its registered types and touch layout patch from the descriptor.
    Sample(Context* context, const SampleDescriptor& descriptor);

    /// Enables the engine modules the samples need and hands the descriptor's types to the module
    /// registry, before the engine starts.
    void Setup(EngineParameters& params) override;
    Scene* GetDumpScene() override;

    /// Shows or hides the logo; nothing happens when there is none.
    void SetLogoVisible(bool enable);
    /// The sample's touch layout patch (an XML patch document); empty for the base layout. Built
    /// from the descriptor's patch; a sample without descriptor has none unless it overrides this.
    virtual std::string GetScreenJoystickPatchString() const;
    /// Null for a sample made without descriptor.
    const SampleDescriptor* GetDescriptor() const { return descriptor_; }

    // Framework state shared with the sample (named as the gallery documents them).
    SharedPtr<Scene> scene_;
    SharedPtr<Node> cameraNode;
    float yaw{0.0f};
    float pitch{0.0f};
    bool drawDebug{false};
    bool paused{false};
    bool touchEnabled{false};
    unsigned screenJoystickIndex{NO_JOYSTICK};
    unsigned screenJoystickSettingsIndex{NO_JOYSTICK};

    Sprite* GetLogoSprite() const { return logoSprite_; }
    /// Path the screenshot of key 9 is written to for a time stamp text.
    static std::string GetScreenshotPath(const std::string& programDir, const std::string& timeStamp);
    /// A file under the program's own data folder ("Data/" + relative), where saves are written.
    std::string GetProgramDataPath(const std::string& relative) const;

    /// Camera controllers, run from a sample's MoveCamera. They return false when a UI element has
    /// the focus (nothing happened and the sample's extra keys must be skipped too).
    /// Free look: the mouse turns the camera, W/S/A/D move it in its own frame.
    bool FreeLookCamera(float timeStep, float moveSpeed = 20.0f, float mouseSensitivity = 0.1f);
    /// Like free look, but the mouse turns the camera only while the right button is held; the UI
    /// cursor is shown while it is released.
    bool RightButtonLookCamera(float timeStep, float moveSpeed = 20.0f, float mouseSensitivity = 0.1f);
    /// 2D: W/S/A/D pan along the screen axes, Page Up/Down zoom by the given factors per frame.
    bool PanZoomCamera2D(float timeStep, float moveSpeed = 4.0f, float zoomInFactor = 1.01f,
                         float zoomOutFactor = 0.99f);
    /// Space pressed this frame flips drawDebug (an extra key: call it after a controller).
    void ToggleDebugGeometryOnSpace();

    /// True while some UI element (the console's line, a line edit) has the input focus.
    bool IsUIFocused() const;
    /// Stops the touch camera rotation (samples that steer their camera otherwise).
    void UnsubscribeFromSceneUpdate();
    /// The object that receives the framework's own events, so that a sample's handlers of the
    /// same events (its own key handler, say) do not replace them.
    Object* GetFrameworkReceiver() const { return frameworkReceiver_; }

protected:
    /// Call first in Start.
    void SampleStart();
    /// The instruction text of the scaffolding: Anonymous Pro 15, centred, a quarter of the UI
    /// height below the middle.
    Text* CreateInstructionText(const std::string& text);
    /// Viewport slot 0 shows scene_ through cameraNode's camera over the whole window.
    void SetupDefaultViewport();

    void InitTouchInput();
    void HandleTouchBegin(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    void HandleSceneUpdate(StringHash eventType, VariantMap& eventData);

private:
    void CreateLogo();
    void SetWindowTitleAndIcon();
    void CreateConsoleAndDebugHud();
    void TakeScreenshot();
    void HandleSelectKey();
    void HandleRenderingKey(int key);

    WeakPtr<Sprite> logoSprite_;
    SharedPtr<Object> frameworkReceiver_;
    const SampleDescriptor* descriptor_{nullptr};
};

} // namespace Kelo
