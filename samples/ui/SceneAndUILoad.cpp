/*
 * Loads a 3D scene and a UI layout from XML files and joins them by name: a button found in the
 * layout flips the enabled state of a node found in the scene. Renaming a button or a light in
 * either file therefore cuts the link without an error. After Start, the update event moves the
 * camera and button releases switch the lights.
 */
#include "samples/ui/SceneAndUILoad.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "io/File.h"
#include "render/Camera.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"
#include "ui/Button.h"
#include "ui/Cursor.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

namespace Kelo
{

KELO_SAMPLE(SceneAndUILoad) = {
    .id = "SceneAndUILoad",
    .title = "Scene and UI Load",
    .description = "A scene and a UI loaded from files",
    .tags = {"ui", "ui layouts", "scene files"},
    .factory = &MakeSample<SceneAndUILoad>,
};

SceneAndUILoad::SceneAndUILoad(Context* context) : Sample(context, SceneAndUILoadDescriptor)
{
}

void SceneAndUILoad::Start()
{
    SampleStart();
    // Sets scene_ and cameraNode, so it comes before the viewport set-up and the camera updates.
    CreateScene();
    CreateUI();
    SetupViewport();
    SubscribeToEvents();
}

void SceneAndUILoad::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    // A file that is missing or does not load leaves the scene empty; the cache or the loader has
    // logged why, and the sample goes on with its camera alone.
    if (SharedPtr<File> file = cache->GetFile("Scenes/SceneLoadExample.xml"))
        scene_->LoadXML(*file);

    // Added in code after the load, so the view does not depend on the file holding a camera.
    cameraNode = scene_->CreateChild("Camera");
    cameraNode->CreateComponent<Camera>();
    cameraNode->SetPosition(Vector3(0.0f, 2.0f, -10.0f));
}

void SceneAndUILoad::CreateUI()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    UIElement* root = ui->GetRoot();
    root->SetDefaultStyle(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));

    SharedPtr<Cursor> cursor(new Cursor(context_));
    // Joins the root first, so that the automatic styling on the next line can find the default
    // style set there.
    root->AddChild(cursor);
    cursor->SetStyleAuto();
    ui->SetCursor(cursor);
    if (auto* graphics = GetSubsystem<Graphics>())
        cursor->SetPosition(graphics->GetWidth() / 2, graphics->GetHeight() / 2);

    XMLFile* layoutFile = cache->GetResource<XMLFile>("UI/UILoadExample.xml");
    SharedPtr<UIElement> layoutRoot =
        layoutFile ? ui->LoadLayout(layoutFile, root->GetDefaultStyle()) : SharedPtr<UIElement>();
    // Without a layout the cursor still works, but there are no buttons and the lights keep the
    // state they were loaded with.
    if (!layoutRoot)
        return;
    // The loaded tree becomes part of the UI here. The lookups below search it at any depth, and
    // an element that has the right name but is not a Button counts as missing.
    root->AddChild(layoutRoot);

    // Either button may be missing from an edited layout; its light then stays as loaded.
    if (auto* button = layoutRoot->GetChildDynamicCast<Button>("ToggleLight1", true))
        SubscribeToEvent(button, E_RELEASED, [this](StringHash, VariantMap&) { ToggleLight1(); });
    if (auto* button = layoutRoot->GetChildDynamicCast<Button>("ToggleLight2", true))
        SubscribeToEvent(button, E_RELEASED, [this](StringHash, VariantMap&) { ToggleLight2(); });
}

void SceneAndUILoad::SetupViewport()
{
    SetupDefaultViewport();
}

void SceneAndUILoad::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &SceneAndUILoad::HandleUpdate);
}

void SceneAndUILoad::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    RightButtonLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void SceneAndUILoad::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

void SceneAndUILoad::ToggleLight1()
{
    ToggleNode("Light1");
}

void SceneAndUILoad::ToggleLight2()
{
    ToggleNode("Light2");
}

void SceneAndUILoad::ToggleNode(const std::string& name)
{
    if (!scene_)
        return;
    // The current state is read from the node and not from a flag in this class, so the two cannot
    // disagree: a light saved as disabled is switched on by the first press. An unknown name
    // changes nothing.
    if (Node* node = scene_->GetChild(name, true))
        node->SetEnabled(!node->IsEnabled());
}

} // namespace Kelo
