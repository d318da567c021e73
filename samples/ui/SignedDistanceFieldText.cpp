/*
 * Scatters mushrooms over a tiled plane and hangs a numbered 3D title above each one, with three
 * text styles taking turns. CreateScene makes all the content once; after that the update event
 * passes its time step to MoveCamera and nothing else in the scene is changed here.
 */
#include "samples/ui/SignedDistanceFieldText.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "ui/Font.h"
#include "ui/Text3D.h"

#include <string>

namespace Kelo
{

KELO_SAMPLE(SignedDistanceFieldText) = {
    .id = "SignedDistanceFieldText",
    .title = "Signed Distance Field Text",
    .description = "Floating 3D titles in a distance-field font",
    .tags = {"ui", "text", "fonts", "3d text"},
    .factory = &MakeSample<SignedDistanceFieldText>,
};

SignedDistanceFieldText::SignedDistanceFieldText(Context* context) : Sample(context, SignedDistanceFieldTextDescriptor)
{
}

void SignedDistanceFieldText::Start()
{
    SampleStart();
    // Fills scene_ and cameraNode, so it runs before the viewport set-up and the camera updates.
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void SignedDistanceFieldText::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    // Created ahead of the models, the light and the titles, which are found for drawing through
    // the scene's octree.
    scene_->CreateComponent<Octree>();

    Node* planeNode = scene_->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    // A directional light depends on its direction alone, so the node is given no position.
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);

    // Fetched once before the loop and shared by all the titles.
    Font* font = cache->GetResource<Font>("Fonts/BlueHighway.sdf");
    // Counts from 1 up to and including NUM_OBJECTS because i is also the number in the title, so
    // the last one reads "Mushroom 200".
    for (unsigned i = 1; i <= NUM_OBJECTS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        // Random(90.0f) starts at 0, so subtracting 45 centres the field on the origin: a draw of
        // 10 gives -35. The camera starts above the middle of this square.
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        // Uniform scale between 0.5 and 2.5.
        mushroomNode->SetScale(0.5f + Random(2.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));

        // A child of the mushroom, so the title scales with it.
        Node* titleNode = mushroomNode->CreateChild("MushroomTitle");
        // Measured in the mushroom's own space: at scale 2 the title floats 2.4 units up, at scale
        // 0.5 only 0.6, so it keeps its place relative to the cap.
        titleNode->SetPosition(Vector3(0.0f, 1.2f, 0.0f));
        auto* title = titleNode->CreateComponent<Text3D>();
        title->SetText("Mushroom " + std::to_string(i));
        title->SetFont(font, 24.0f);
        title->SetAlignment(HA_CENTER, VA_CENTER);
        // The remainder picks the style, so neighbouring numbers differ: 1, 4, 7 are green with a
        // shadow, 2, 5, 8 yellow with a stroke, and 3, 6, 9 plain red. Over 200 mushrooms that
        // makes 67, 67 and 66.
        switch (i % 3)
        {
        case 1:
            title->SetColor(Color(0.0f, 1.0f, 0.0f));
            title->SetTextEffect(TE_SHADOW);
            title->SetEffectColor(Color(0.5f, 0.5f, 0.5f));
            break;
        case 2:
            title->SetColor(Color(1.0f, 1.0f, 0.0f));
            title->SetTextEffect(TE_STROKE);
            title->SetEffectColor(Color(0.5f, 0.5f, 0.5f));
            break;
        // Remainder 0. No text effect is chosen, so no effect colour is needed either.
        default:
            title->SetColor(Color(1.0f, 0.0f, 0.0f));
            break;
        }
    }

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->CreateComponent<Camera>();
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void SignedDistanceFieldText::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");
}

void SignedDistanceFieldText::SetupViewport()
{
    SetupDefaultViewport();
}

void SignedDistanceFieldText::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &SignedDistanceFieldText::HandleUpdate);
}

void SignedDistanceFieldText::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void SignedDistanceFieldText::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
