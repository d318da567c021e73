/*
 * Fills a cube of 200 units a side with boxes and lets the user fly through it. Start builds the
 * scene, then the viewport, and subscribes to the update event last, when the camera exists. From
 * then on HandleUpdate passes the time step to the camera movement alone; the boxes are turned by
 * the Rotator on each node, with no list of them kept here.
 */
#include "samples/scene3d/AnimatingScene.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "framework/behaviours/Rotator.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

namespace Kelo
{

// CreateScene gives each box a Rotator, hence its registration function under types.
KELO_SAMPLE(AnimatingScene) = {
    .id = "AnimatingScene",
    .title = "Animating Scene",
    .description = "Two thousand spinning boxes in fog",
    .tags = {"3d", "behaviours", "fog"},
    .factory = &MakeSample<AnimatingScene>,
    .types = {&Rotator::RegisterObject},
};

AnimatingScene::AnimatingScene(Context* context) : Sample(context, AnimatingSceneDescriptor)
{
}

void AnimatingScene::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void AnimatingScene::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    // Much larger than the cube of boxes, so the fog and ambient colour still hold when the user
    // flies well outside it.
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.05f, 0.1f, 0.15f));
    zone->SetFogColor(Color(0.1f, 0.2f, 0.3f));
    zone->SetFogStart(10.0f);
    zone->SetFogEnd(100.0f);

    for (unsigned i = 0; i < NUM_OBJECTS; ++i)
    {
        Node* boxNode = scene_->CreateChild("Box");
        // Shifts each draw from 0..200 to -100..100. One statement per draw fixes which axis gets
        // which number; as arguments of one call their order would be up to the compiler.
        const float x = Random(200.0f) - 100.0f;
        const float y = Random(200.0f) - 100.0f;
        const float z = Random(200.0f) - 100.0f;
        boxNode->SetPosition(Vector3(x, y, z));
        const float p = Random(360.0f);
        const float yw = Random(360.0f);
        const float r = Random(360.0f);
        boxNode->SetRotation(Quaternion(p, yw, r));
        auto* boxObject = boxNode->CreateComponent<StaticModel>();
        boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));

        // Start has already reset the speed, so this value stands.
        auto* rotator = boxNode->CreateComponent<Rotator>();
        rotator->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
    }

    // No position is set, so the camera starts at the origin, in the middle of the boxes.
    cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    // Nothing beyond the fog's end is drawn.
    camera->SetFarClip(zone->GetFogEnd());

    // Moves with the camera, being on the same node. Boxes between its range of 30 and the far
    // clip of 100 get no light from it, only the ambient colour and fog.
    auto* light = cameraNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_POINT);
    light->SetRange(30.0f);
}

void AnimatingScene::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");
}

void AnimatingScene::SetupViewport()
{
    SetupDefaultViewport();
}

void AnimatingScene::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &AnimatingScene::HandleUpdate);
}

void AnimatingScene::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void AnimatingScene::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
