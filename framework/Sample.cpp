#include "framework/Sample.h"

#include "core/Context.h"
#include "core/StringUtils.h"
#include "core/Time.h"
#include "framework/Modules.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "io/FileSystem.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "runtime/Engine.h"
#include "runtime/EngineParameters.h"
#include "runtime/ModuleRegistry.h"
#include "runtime/Platform.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "ui/Console.h"
#include "ui/Cursor.h"
#include "ui/DebugHud.h"
#include "ui/Font.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "window/NativeWindow.h"

namespace Kelo
{

namespace
{
/// Receives the framework's subscriptions on the sample's behalf.
class SampleEventRelay : public Object
{
    KELO_OBJECT(SampleEventRelay, Object);

public:
    using Object::Object;
};
} // namespace

Sample::Sample(Context* context) : Application(context), frameworkReceiver_(new SampleEventRelay(context))
{
}

Sample::Sample(Context* context, const SampleDescriptor& descriptor) : Sample(context)
{
    descriptor_ = &descriptor;
}

std::string Sample::GetScreenJoystickPatchString() const
{
    return descriptor_ ? BuildScreenJoystickPatch(descriptor_->patch) : std::string();
}

void Sample::Setup(EngineParameters& params)
{
    params.windowTitle = "Kelo3D Sample";
    RegisterSampleModules();
    // Registered by the engine after the engine modules' types, whose attributes the behaviours
    // copy. One entry for whichever sample starts: it replaces the previous sample's.
    std::vector<SampleDescriptor::TypeRegistration> types;
    if (descriptor_)
        types = descriptor_->types;
    ModuleRegistry::AddProgramModule({.name = "sample",
                                      .registerTypes = [types](Context* context)
                                      {
                                          for (SampleDescriptor::TypeRegistration registerTypes : types)
                                              registerTypes(context);
                                      }});
}

Scene* Sample::GetDumpScene()
{
    return scene_.Get();
}

std::string Sample::GetScreenshotPath(const std::string& programDir, const std::string& timeStamp)
{
    std::string stamp = timeStamp;
    for (char& c : stamp)
    {
        if (c == ':' || c == '.' || c == ' ')
            c = '_';
    }
    return programDir + "Data/Screenshot_" + stamp + ".png";
}

std::string Sample::GetProgramDataPath(const std::string& relative) const
{
    auto* fileSystem = GetSubsystem<FileSystem>();
    return (fileSystem ? fileSystem->GetProgramDir() : std::string()) + "Data/" + relative;
}

void Sample::SampleStart()
{
    auto* input = GetSubsystem<Input>();
    const std::string platform = GetPlatform();
    if (platform == "Android" || platform == "iOS" || (input && input->GetTouchEmulation()))
        InitTouchInput();
    else if (input && input->GetNumJoysticks() == 0)
        frameworkReceiver_->SubscribeToEvent(E_TOUCHBEGIN, [this](StringHash type, VariantMap& data)
                                             { HandleTouchBegin(type, data); });

    CreateLogo();
    SetWindowTitleAndIcon();
    CreateConsoleAndDebugHud();
    frameworkReceiver_->SubscribeToEvent(E_KEYDOWN,
                                         [this](StringHash type, VariantMap& data) { HandleKeyDown(type, data); });
    frameworkReceiver_->SubscribeToEvent(E_SCENEUPDATE,
                                         [this](StringHash type, VariantMap& data) { HandleSceneUpdate(type, data); });
}

void Sample::CreateLogo()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!cache || !ui)
        return;
    auto* logoTexture = cache->GetResource<Texture2D>("Textures/LogoLarge.png");
    if (!logoTexture)
        return;

    Sprite* logo = ui->GetRoot()->CreateChild<Sprite>();
    logo->SetTexture(logoTexture);
    const int width = logoTexture->GetWidth();
    const int height = logoTexture->GetHeight();
    logo->SetSize(width, height);
    // 256 pixels wide on screen whatever the texture's resolution, aspect ratio kept.
    logo->SetScale(256.0f / static_cast<float>(width));
    logo->SetHotSpot(0, height);
    logo->SetAlignment(HA_LEFT, VA_BOTTOM);
    logo->SetOpacity(0.75f);
    // Drawn under everything else.
    logo->SetPriority(-100);
    logoSprite_ = logo;
}

void Sample::SetLogoVisible(bool enable)
{
    if (logoSprite_)
        logoSprite_->SetVisible(enable);
}

void Sample::SetWindowTitleAndIcon()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    if (!graphics)
        return;
    NativeWindow* window = graphics->GetWindow();
    if (cache)
        window->SetIcon(cache->GetResource<Image>("Textures/KeloIcon.png"));
    window->SetTitle("Kelo3D Sample");
}

void Sample::CreateConsoleAndDebugHud()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* xmlFile = cache ? cache->GetResource<XMLFile>("UI/DefaultStyle.xml") : nullptr;
    if (!xmlFile)
        return;

    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    Console* console = ui->CreateConsole();
    if (console)
    {
        console->SetDefaultStyle(xmlFile);
        console->GetBackground()->SetOpacity(0.8f);
    }
    DebugHud* debugHud = ui->CreateDebugHud();
    if (debugHud)
        debugHud->SetDefaultStyle(xmlFile);
}

void Sample::UnsubscribeFromSceneUpdate()
{
    frameworkReceiver_->UnsubscribeFromEvent(E_SCENEUPDATE);
}

bool Sample::IsUIFocused() const
{
    auto* ui = GetSubsystem<UI>();
    return ui && ui->GetFocusElement();
}

void Sample::HandleKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    // An OS repeat of a held key is no new press.
    if (eventData[KeyDown::P_REPEAT].GetBool())
        return;
    const int key = eventData[KeyDown::P_KEY].GetInt();
    auto* console = GetSubsystem<Console>();

    // Keys that act whatever has the focus.
    if (key == KEY_ESCAPE)
    {
        if (console && console->IsVisible())
            console->SetVisible(false);
        else if (auto* engine = GetSubsystem<Engine>())
            engine->Exit();
        return;
    }
    if (key == KEY_F1)
    {
        if (console)
            console->Toggle();
        return;
    }
    if (key == KEY_F2)
    {
        if (auto* debugHud = GetSubsystem<DebugHud>())
            debugHud->ToggleAll();
        return;
    }

    // The rest must not fire while typing into the console or a line edit.
    if (IsUIFocused())
        return;
    if (key == KEY_SELECT)
    {
        if (touchEnabled)
            HandleSelectKey();
        return;
    }
    HandleRenderingKey(key);
}

void Sample::HandleSelectKey()
{
    paused = !paused;
    auto* input = GetSubsystem<Input>();
    if (!input)
        return;
    if (screenJoystickSettingsIndex == NO_JOYSTICK)
    {
        // Created on the first press and shown at once, matching paused becoming true.
        auto* cache = GetSubsystem<ResourceCache>();
        XMLFile* layout = cache->GetResource<XMLFile>("UI/ScreenJoystickSettings_Samples.xml");
        XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
        if (layout)
            screenJoystickSettingsIndex = AddScreenJoystick(context_, layout, style);
    }
    else
        input->SetScreenJoystickVisible(static_cast<int>(screenJoystickSettingsIndex), paused);
}

void Sample::HandleRenderingKey(int key)
{
    auto* renderer = GetSubsystem<Renderer>();
    if (key == KEY_9)
    {
        TakeScreenshot();
        return;
    }
    if (!renderer)
        return;

    switch (key)
    {
    case KEY_1:
    {
        int quality = renderer->GetTextureQuality() + 1;
        renderer->SetTextureQuality(static_cast<MaterialQuality>(quality > QUALITY_HIGH ? QUALITY_LOW : quality));
        break;
    }
    case KEY_2:
    {
        int quality = renderer->GetMaterialQuality() + 1;
        renderer->SetMaterialQuality(static_cast<MaterialQuality>(quality > QUALITY_HIGH ? QUALITY_LOW : quality));
        break;
    }
    case KEY_3:
        renderer->SetSpecularLighting(!renderer->GetSpecularLighting());
        break;
    case KEY_4:
        renderer->SetDrawShadows(!renderer->GetDrawShadows());
        break;
    case KEY_5:
    {
        int size = renderer->GetShadowMapSize() * 2;
        renderer->SetShadowMapSize(size > 2048 ? 512 : size);
        break;
    }
    case KEY_6:
    {
        int quality = renderer->GetShadowQuality() + 1;
        renderer->SetShadowQuality(
            static_cast<ShadowQuality>(quality > SHADOWQUALITY_PCF_24BIT ? SHADOWQUALITY_SIMPLE_16BIT : quality));
        break;
    }
    case KEY_7:
        renderer->SetMaxOccluderTriangles(renderer->GetMaxOccluderTriangles() > 0 ? 0 : 5000);
        break;
    case KEY_8:
        renderer->SetDynamicInstancing(!renderer->GetDynamicInstancing());
        break;
    default:
        break;
    }
}

void Sample::TakeScreenshot()
{
    auto* graphics = GetSubsystem<Graphics>();
    auto* fileSystem = GetSubsystem<FileSystem>();
    if (!graphics || !fileSystem)
        return;
    Image screenshot(context_);
    if (!graphics->TakeScreenShot(screenshot))
        return;
    // Two shots within the stamp's second get "_2", "_3", ... rather than replacing the first.
    const std::string path = GetScreenshotPath(fileSystem->GetProgramDir(), Time::GetTimeStamp());
    std::string unique = path;
    for (int n = 2; fileSystem->FileExists(unique) && n < 1000; ++n)
        unique = path.substr(0, path.size() - 4) + "_" + std::to_string(n) + ".png";
    // Not reported either way: a failed write leaves the program running.
    screenshot.SavePNG(unique);
}

void Sample::InitTouchInput()
{
    touchEnabled = true;
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    // A private copy, so that the patch never reaches the cached layout.
    SharedPtr<XMLFile> layout = cache->GetTempResource<XMLFile>("UI/ScreenJoystick_Samples.xml");
    if (!layout)
        return;
    const std::string patchString = GetScreenJoystickPatchString();
    if (!patchString.empty())
    {
        // A patch that does not parse is ignored: the base layout still works.
        SharedPtr<XMLFile> patchFile(new XMLFile(context_));
        if (patchFile->FromString(patchString))
            layout->Patch(patchFile);
    }
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    screenJoystickIndex = AddScreenJoystick(context_, layout, style);
}

void Sample::HandleTouchBegin(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    InitTouchInput();
    frameworkReceiver_->UnsubscribeFromEvent(E_TOUCHBEGIN);
}

void Sample::HandleSceneUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!touchEnabled || !cameraNode)
        return;
    auto* input = GetSubsystem<Input>();
    auto* graphics = GetSubsystem<Graphics>();
    auto* ui = GetSubsystem<UI>();
    if (!input || !graphics)
        return;

    for (unsigned i = 0; i < input->GetNumTouches(); ++i)
    {
        TouchState* state = input->GetTouch(i);
        if (state->GetTouchedElement())
            continue;
        if (state->delta_.x_ || state->delta_.y_)
        {
            auto* camera = cameraNode->GetComponent<Camera>();
            if (!camera)
                return;
            const float factor = TOUCH_SENSITIVITY * camera->GetFov() / static_cast<float>(graphics->GetHeight());
            yaw += factor * static_cast<float>(state->delta_.x_);
            pitch += factor * static_cast<float>(state->delta_.y_);
            // Not clamped here: the next free-look frame clamps it.
            cameraNode->SetRotation(Quaternion(pitch, yaw, 0.0f));
        }
        else if (ui)
        {
            Cursor* cursor = ui->GetCursor();
            if (cursor && cursor->IsVisible())
                cursor->SetPosition(state->position_);
        }
    }
}

Text* Sample::CreateInstructionText(const std::string& text)
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return nullptr;
    UIElement* root = ui->GetRoot();
    Text* instructionText = root->CreateChild<Text>("InstructionText");
    instructionText->SetText(text);
    if (cache)
        instructionText->SetFont(cache->GetResource<Font>("Fonts/Anonymous Pro.ttf"), 15);
    // Rows of a several-row text centred relative to each other.
    instructionText->SetTextAlignment(HA_CENTER);
    instructionText->SetHorizontalAlignment(HA_CENTER);
    instructionText->SetVerticalAlignment(VA_CENTER);
    instructionText->SetPosition(0, root->GetHeight() / 4);
    return instructionText;
}

void Sample::SetupDefaultViewport()
{
    auto* renderer = GetSubsystem<Renderer>();
    if (!renderer || !scene_ || !cameraNode)
        return;
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, cameraNode->GetComponent<Camera>()));
    renderer->SetViewport(0, viewport);
}

bool Sample::FreeLookCamera(float timeStep, float moveSpeed, float mouseSensitivity)
{
    if (IsUIFocused())
        return false;
    auto* input = GetSubsystem<Input>();
    if (!input || !cameraNode)
        return true;

    const IntVector2 mouseMove = input->GetMouseMove();
    yaw += mouseSensitivity * static_cast<float>(mouseMove.x_);
    pitch += mouseSensitivity * static_cast<float>(mouseMove.y_);
    pitch = Clamp(pitch, -90.0f, 90.0f);
    cameraNode->SetRotation(Quaternion(pitch, yaw, 0.0f));

    if (input->GetKeyDown(KEY_W))
        cameraNode->Translate(Vector3::FORWARD * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_S))
        cameraNode->Translate(Vector3::BACK * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_A))
        cameraNode->Translate(Vector3::LEFT * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_D))
        cameraNode->Translate(Vector3::RIGHT * moveSpeed * timeStep);
    return true;
}

bool Sample::RightButtonLookCamera(float timeStep, float moveSpeed, float mouseSensitivity)
{
    auto* input = GetSubsystem<Input>();
    auto* ui = GetSubsystem<UI>();
    if (!input)
        return !IsUIFocused();
    const bool looking = input->GetMouseButtonDown(MOUSEB_RIGHT);
    // The cursor follows the right button even while something has the focus.
    if (ui && ui->GetCursor())
        ui->GetCursor()->SetVisible(!looking);
    if (IsUIFocused())
        return false;
    if (!cameraNode)
        return true;

    if (looking)
    {
        const IntVector2 mouseMove = input->GetMouseMove();
        yaw += mouseSensitivity * static_cast<float>(mouseMove.x_);
        pitch += mouseSensitivity * static_cast<float>(mouseMove.y_);
        pitch = Clamp(pitch, -90.0f, 90.0f);
        cameraNode->SetRotation(Quaternion(pitch, yaw, 0.0f));
    }
    if (input->GetKeyDown(KEY_W))
        cameraNode->Translate(Vector3::FORWARD * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_S))
        cameraNode->Translate(Vector3::BACK * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_A))
        cameraNode->Translate(Vector3::LEFT * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_D))
        cameraNode->Translate(Vector3::RIGHT * moveSpeed * timeStep);
    return true;
}

bool Sample::PanZoomCamera2D(float timeStep, float moveSpeed, float zoomInFactor, float zoomOutFactor)
{
    if (IsUIFocused())
        return false;
    auto* input = GetSubsystem<Input>();
    if (!input || !cameraNode)
        return true;

    if (input->GetKeyDown(KEY_W))
        cameraNode->Translate(Vector3::UP * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_S))
        cameraNode->Translate(Vector3::DOWN * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_A))
        cameraNode->Translate(Vector3::LEFT * moveSpeed * timeStep);
    if (input->GetKeyDown(KEY_D))
        cameraNode->Translate(Vector3::RIGHT * moveSpeed * timeStep);

    if (auto* camera = cameraNode->GetComponent<Camera>())
    {
        // Per frame, not per second: the zoom steps ignore the time step.
        if (input->GetKeyDown(KEY_PAGEUP))
            camera->SetZoom(camera->GetZoom() * zoomInFactor);
        if (input->GetKeyDown(KEY_PAGEDOWN))
            camera->SetZoom(camera->GetZoom() * zoomOutFactor);
    }
    return true;
}

void Sample::ToggleDebugGeometryOnSpace()
{
    auto* input = GetSubsystem<Input>();
    if (input && input->GetKeyPress(KEY_SPACE))
        drawDebug = !drawDebug;
}

} // namespace Kelo
