/*
 * Fills a scene with a plane, one directional light and randomly placed, turned and sized
 * mushrooms, and shows it through a free-look camera. Start runs the steps in a fixed order:
 * CreateScene sets scene_ and cameraNode before the viewport is set up, and the update event is
 * subscribed last. The objects are never touched again after creation, so the camera is all that
 * the per-frame handler moves.
 */
#include "samples/scene3d/StaticScene.h"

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

namespace Kelo
{

KELO_SAMPLE(StaticScene) = {
    .id = "StaticScene",
    .title = "Static Scene",
    .description = "A plane with two hundred mushrooms under a directional light",
    .tags = {"3d", "models", "lights"},
    .factory = &MakeSample<StaticScene>,
};

StaticScene::StaticScene(Context* context) : Sample(context, StaticSceneDescriptor)
{
}

void StaticScene::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void StaticScene::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    // Drawables are shown only once the octree exists; its default volume spans -1000..1000.
    scene_->CreateComponent<Octree>();

    Node* planeNode = scene_->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);

    for (unsigned i = 0; i < NUM_OBJECTS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        // Each coordinate falls between -45 and 45, centred on the plane's origin: a draw of 60
        // gives 15. Positions are drawn independently, so mushrooms may overlap.
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        mushroomNode->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        // One factor scales all three axes, which keeps the proportions. It runs from 0.5 to 2.5;
        // a draw of 1.2 gives 1.7. The 0.5 keeps a mushroom from shrinking to nothing.
        mushroomNode->SetScale(0.5f + Random(2.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
    }

    // The camera starts 5 units above the centre of the mushroom field. The node is kept in
    // cameraNode because it must outlive this method for later movement.
    cameraNode = scene_->CreateChild("Camera");
    cameraNode->CreateComponent<Camera>();
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void StaticScene::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");
}

void StaticScene::SetupViewport()
{
    SetupDefaultViewport();
}

void StaticScene::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &StaticScene::HandleUpdate);
}

void StaticScene::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    // The return value is not needed, since this sample has no further keys to handle once the
    // camera has moved.
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void StaticScene::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
