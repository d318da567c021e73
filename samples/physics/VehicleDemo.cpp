/*
 * Builds a terrain scene with one drivable vehicle and then runs each frame in two halves. The
 * update handler turns keys, mouse and touch into direction bits and camera angles, both kept in
 * the vehicle's own controls; the post-update handler reads the vehicle's node and those angles
 * back and places the follow camera. The vehicle is reached through a weak node pointer and looked
 * up again in each handler, because F7 replaces the nodes of the scene. The camera node stands
 * outside the scene, so it outlives a load.
 */
#include "samples/physics/VehicleDemo.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "framework/Touch.h"
#include "framework/behaviours/Vehicle.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "math/Ray.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/Terrain.h"
#include "render/Zone.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Kelo
{

KELO_SAMPLE(VehicleDemo) = {
    .id = "VehicleDemo",
    .title = "Vehicle Demo",
    .description = "A four-wheeled vehicle over terrain",
    .tags = {"physics", "vehicle", "terrain"},
    .factory = &MakeSample<VehicleDemo>,
    .types = {&Vehicle::RegisterObject},
};

namespace
{
/// Scenery: terrain and mushrooms; the camera's ray tests only this layer.
constexpr unsigned SCENERY_LAYER = 2;
/// The camera stops this far in front of whatever blocks its ray.
constexpr float CAMERA_CLEARANCE = 0.5f;
} // namespace

VehicleDemo::VehicleDemo(Context* context) : Sample(context, VehicleDemoDescriptor)
{
}

void VehicleDemo::Start()
{
    // CreateScene has to run before CreateVehicle, which adds its node to scene_. The handlers are
    // connected last, once the scene, camera and vehicle that they use exist.
    SampleStart();
    CreateScene();
    CreateVehicle();
    CreateInstructions();
    SubscribeToEvents();
}

void VehicleDemo::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<PhysicsWorld>();

    // Not a child of the scene: saving does not store it and loading does not move it.
    cameraNode = new Node(context_);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(500.0f);
    SetupDefaultViewport();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    // Fog thickens from 300 and is complete at 500, the camera's far clip distance, so distant
    // hills fade into the fog colour instead of being cut off at the clip plane. Change the two
    // 500s together.
    zone->SetFogStart(300.0f);
    zone->SetFogEnd(500.0f);
    // Reaches well past the square of 1000 units each way in which the mushrooms are scattered, so
    // all of them get this ambient light and fog.
    zone->SetBoundingBox(BoundingBox(Vector3(-2000.0f, -2000.0f, -2000.0f), Vector3(2000.0f, 2000.0f, 2000.0f)));

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.3f, -0.5f, 0.425f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
    light->SetSpecularIntensity(0.5f);

    Node* terrainNode = scene_->CreateChild("Terrain");
    terrainNode->SetPosition(Vector3::ZERO);
    auto* terrain = terrainNode->CreateComponent<Terrain>();
    terrain->SetPatchSize(64);
    // Two units between vertices, a tenth of a unit per step of the height map.
    terrain->SetSpacing(Vector3(2.0f, 0.1f, 2.0f));
    terrain->SetSmoothing(true);
    terrain->SetHeightMap(cache->GetResource<Image>("Textures/HeightMap.png"));
    terrain->SetMaterial(cache->GetResource<Material>("Materials/Terrain.xml"));
    // Hills hide what lies behind them.
    terrain->SetOccluder(true);
    auto* terrainBody = terrainNode->CreateComponent<RigidBody>();
    // The same layer that HandlePostUpdate passes as its ray mask. On another layer the hills
    // would no longer stop the camera, and it could end up inside them.
    terrainBody->SetCollisionLayer(SCENERY_LAYER);
    // Follows the terrain's heights, now and whenever it rebuilds.
    terrainNode->CreateComponent<CollisionShape>()->SetTerrain();

    for (int i = 0; i < NUM_MUSHROOMS; ++i)
    {
        Node* objectNode = scene_->CreateChild("Mushroom");
        const float x = Random(-1000.0f, 1000.0f);
        const float z = Random(-1000.0f, 1000.0f);
        Vector3 position(x, 0.0f, z);
        // The height can only be asked for once x and z are known, so y starts at 0 and is
        // replaced here. Sinking the foot by 0.1 hides the gap a slope would leave: ground at 12.4
        // puts the mushroom at 12.3.
        position.y_ = terrain->GetHeight(position) - 0.1f;
        objectNode->SetPosition(position);
        // Standing out of the slope.
        objectNode->SetRotation(Quaternion(Vector3::UP, terrain->GetNormal(position)));
        objectNode->SetScale(3.0f);
        auto* object = objectNode->CreateComponent<StaticModel>();
        object->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        object->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        object->SetCastShadows(true);
        auto* body = objectNode->CreateComponent<RigidBody>();
        body->SetCollisionLayer(SCENERY_LAYER);
        // The collision mesh comes from the model that is drawn, so the model must have been set
        // on the StaticModel before this line.
        objectNode->CreateComponent<CollisionShape>()->SetTriangleMesh(object->GetModel(), 0);
    }
}

void VehicleDemo::CreateVehicle()
{
    Node* node = scene_->CreateChild("Vehicle");
    // A fixed height of 5 above the origin; unlike the mushrooms, the vehicle does not ask the
    // terrain for its height.
    node->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    vehicleNode = node;
    auto* vehicle = node->CreateComponent<Vehicle>();
    // Init is for a vehicle made from nothing. One that comes out of a saved file gets PostInit in
    // HandleUpdate instead.
    vehicle->Init();
}

void VehicleDemo::CreateInstructions()
{
    CreateInstructionText("Use WASD keys to drive, mouse/touch to rotate camera\n"
                          "F5 to save scene, F7 to load");
}

void VehicleDemo::SubscribeToEvents()
{
    // Input is read in the update event and the camera placed in the post-update event of the same
    // frame, so the camera uses this frame's angles.
    SubscribeToEvent(E_UPDATE, &VehicleDemo::HandleUpdate);
    SubscribeToEvent(E_POSTUPDATE, &VehicleDemo::HandlePostUpdate);
    // The camera is placed here, after physics, not by the touch camera rotation.
    UnsubscribeFromSceneUpdate();
}

std::string VehicleDemo::GetSaveFileName() const
{
    return GetProgramDataPath("Scenes/VehicleDemo.xml");
}

Vehicle* VehicleDemo::GetVehicle() const
{
    // The weak pointer tests as null once its node is destroyed, so callers have to check the
    // result each time and must not keep it across a load.
    return vehicleNode ? vehicleNode->GetComponent<Vehicle>() : nullptr;
}

void VehicleDemo::HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    Vehicle* vehicle = GetVehicle();
    auto* input = GetSubsystem<Input>();
    if (!vehicle || !input)
        return;

    // The control bits stay on the vehicle from frame to frame. Returning without clearing them
    // would leave the last key held down for as long as the user types in the interface.
    if (IsUIFocused())
    {
        // Coasting: no direction bits; the camera angles stay.
        vehicle->controls.Set(CTRL_FORWARD | CTRL_BACK | CTRL_LEFT | CTRL_RIGHT, false);
        return;
    }

    // Each bit is written whether its key is up or down, so letting go of a key clears it.
    // Opposite keys may both be set; nothing here picks between them.
    vehicle->controls.Set(CTRL_FORWARD, input->GetKeyDown(KEY_W));
    vehicle->controls.Set(CTRL_BACK, input->GetKeyDown(KEY_S));
    vehicle->controls.Set(CTRL_LEFT, input->GetKeyDown(KEY_A));
    vehicle->controls.Set(CTRL_RIGHT, input->GetKeyDown(KEY_D));

    // The angles move the camera only; the vehicle does not react to them.
    if (touchEnabled)
    {
        auto* graphics = GetSubsystem<Graphics>();
        auto* camera = cameraNode->GetComponent<Camera>();
        // Testing graphics and camera in the loop condition gives zero passes when either is
        // missing, so the body may use both without further checks.
        for (unsigned i = 0; graphics && camera && i < input->GetNumTouches(); ++i)
        {
            const TouchState* state = input->GetTouch(i);
            if (state->GetTouchedElement())
                continue;
            // Field of view over window height is degrees per pixel, so a drag feels alike at any
            // resolution. With 45 degrees and 900 pixels that is 0.05, and a drag of 100 pixels
            // turns 5 degrees times the sensitivity.
            const float factor = TOUCH_SENSITIVITY * camera->GetFov() / static_cast<float>(graphics->GetHeight());
            vehicle->controls.yaw_ += factor * static_cast<float>(state->delta_.x_);
            vehicle->controls.pitch_ += factor * static_cast<float>(state->delta_.y_);
        }
    }
    else
    {
        vehicle->controls.yaw_ += static_cast<float>(input->GetMouseMoveX()) * YAW_SENSITIVITY;
        vehicle->controls.pitch_ += static_cast<float>(input->GetMouseMoveY()) * YAW_SENSITIVITY;
    }
    // Applies to touch and mouse alike. At 78 degrees, a mouse move of 50 adds 5 and the resulting
    // 83 is cut to 80. Yaw needs no limit, since rotations repeat after a full turn.
    vehicle->controls.pitch_ = std::clamp(vehicle->controls.pitch_, MIN_PITCH, MAX_PITCH);

    if (input->GetKeyPress(KEY_F5))
        scene_->SaveXML(GetSaveFileName());
    if (input->GetKeyPress(KEY_F7))
    {
        // The old vehicle node goes with the load, so the new one is searched for by name through
        // the whole tree before anything else uses vehicleNode.
        scene_->LoadXML(GetSaveFileName());
        // Before the next physics step, so that FixedUpdate never runs without its parts.
        vehicleNode = scene_->GetChild("Vehicle", true);
        if (Vehicle* loaded = GetVehicle())
            loaded->PostInit();
    }
}

void VehicleDemo::HandlePostUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    Vehicle* vehicle = GetVehicle();
    if (!vehicle)
        return;

    // The vehicle's heading, not its pitch or roll, then the camera's own angles.
    const Quaternion dir(vehicleNode->GetRotation().YawAngle(), Vector3::UP);
    // The rightmost factor acts first: pitch, then the camera's yaw, then the vehicle's heading.
    // With heading and yaw 0 and pitch 30, the camera ends up 5 units above the vehicle and about
    // 8.66 behind it.
    const Quaternion view =
        dir * Quaternion(vehicle->controls.yaw_, Vector3::UP) * Quaternion(vehicle->controls.pitch_, Vector3::RIGHT);

    const Vector3 start = vehicleNode->GetPosition();
    Vector3 target = start - view * Vector3(0.0f, 0.0f, CAMERA_DISTANCE);
    const Vector3 rayDir = (target - start).Normalized();
    PhysicsRaycastResult result;
    // Cast from the vehicle outwards, so the hit is the obstacle nearest the vehicle, and the
    // camera stays on the vehicle's side of it.
    if (auto* world = scene_->GetComponent<PhysicsWorld>())
        world->RaycastSingle(result, Ray(start, rayDir), CAMERA_DISTANCE, SCENERY_LAYER);
    // Without a hit body_ stays null and the camera keeps its full distance of 10. A hill hit at 6
    // units brings it in to 5.5.
    if (result.body_)
        target = start + rayDir * (result.distance_ - CAMERA_CLEARANCE);

    // The camera node has no parent, so these local values are also its world position and
    // rotation.
    cameraNode->SetPosition(target);
    cameraNode->SetRotation(view);
}

} // namespace Kelo
