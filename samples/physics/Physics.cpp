/*
 * Builds a floor, a pyramid of unit boxes and a camera, then lets the user fly around and shoot
 * small boxes. Start sets everything up once; after that two events drive the work. The update
 * event carries the frame's time step into MoveCamera, which moves the camera and then acts on the
 * mouse and keys: spawn, save, load or toggle the debug view. The post-render event draws the
 * physics shapes while drawDebug is on. Both paths work on the shared scene_.
 */
#include "samples/physics/Physics.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "math/BoundingBox.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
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

// The constructor below passes this entry to Sample as PhysicsDescriptor, so the name given to the
// macro and the one used there must change together.
KELO_SAMPLE(Physics) = {
    .id = "Physics",
    .title = "Physics",
    .description = "A pyramid of boxes and boxes shot from the camera",
    .tags = {"physics", "scene files"},
    .factory = &MakeSample<Physics>,
    .patch = PHYSICS_PATCH,
};

Physics::Physics(Context* context) : Sample(context, PhysicsDescriptor)
{
}

// CreateScene sets scene_ and cameraNode, which the input handling uses without a null check, so
// the events are subscribed last.
void Physics::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Physics::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    // Octree and physics world first: drawables and bodies created later need them.
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<PhysicsWorld>();
    scene_->CreateComponent<DebugRenderer>();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(1.0f, 1.0f, 1.0f));
    // Fog is complete at 500, the camera's far clip distance, so objects fade into the fog colour
    // before they are cut off. Change the two together.
    zone->SetFogStart(300.0f);
    zone->SetFogEnd(500.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));

    Node* skyNode = scene_->CreateChild("Sky");
    skyNode->SetScale(500.0f);
    // Made by type name, so the sample still runs (without a sky) where no sky box is registered.
    if (auto* skybox = dynamic_cast<StaticModel*>(skyNode->CreateComponent(StringHash("Skybox"))))
    {
        skybox->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        skybox->SetMaterial(cache->GetResource<Material>("Materials/Skybox.xml"));
    }

    {
        Node* floorNode = scene_->CreateChild("Floor");
        // The box is one unit thick and centred at -0.5, so its top face lies at -0.5 + 0.5 = 0
        // and y reads as height above the floor.
        floorNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        floorNode->SetScale(Vector3(1000.0f, 1.0f, 1000.0f));
        auto* floorObject = floorNode->CreateComponent<StaticModel>();
        floorObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        floorObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));
        // Default settings: mass 0, so the floor is static. The node's scale stretches the shape.
        floorNode->CreateComponent<RigidBody>();
        floorNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    }

    // Row y counts from the top and holds 2y + 1 boxes centred on x = 0. Row 0 is one box at
    // height 8; row 7 has 15 boxes, x = -7 to 7, at height 1; the eight rows make 64 boxes. The
    // lowest boxes span heights 0.5 to 1.5, so the pyramid starts half a unit above the floor.
    for (int y = 0; y < 8; ++y)
    {
        for (int x = -y; x <= y; ++x)
        {
            Node* boxNode = scene_->CreateChild("Box");
            boxNode->SetPosition(Vector3(static_cast<float>(x), -static_cast<float>(y) + 8.0f, 0.0f));
            auto* boxObject = boxNode->CreateComponent<StaticModel>();
            boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
            boxObject->SetMaterial(cache->GetResource<Material>("Materials/StoneEnvMapSmall.xml"));
            boxObject->SetCastShadows(true);
            auto* body = boxNode->CreateComponent<RigidBody>();
            body->SetMass(1.0f);
            body->SetFriction(0.75f);
            boxNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        }
    }

    // Not a child of the scene: saving does not store it and loading does not move it.
    cameraNode = new Node(context_);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(500.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, -20.0f));
}

void Physics::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "LMB to spawn physics objects\n"
                          "F5 to save scene, F7 to load\n"
                          "Space to toggle physics debug geometry");
}

void Physics::SetupViewport()
{
    SetupDefaultViewport();
}

void Physics::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Physics::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &Physics::HandlePostRenderUpdate);
}

std::string Physics::GetSaveFileName() const
{
    return GetProgramDataPath("Scenes/Physics.xml");
}

// The camera moves first, so a box shot in the same frame starts from the new position and view.
void Physics::MoveCamera(float timeStep)
{
    // With a UI element focused, neither the camera nor the keys below act.
    if (!FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        return;
    auto* input = GetSubsystem<Input>();
    if (!input)
        return;

    if (input->GetMouseButtonPress(MOUSEB_LEFT))
        SpawnObject();
    // Save before load, so that both in one frame reload what was just written.
    if (input->GetKeyPress(KEY_F5))
        scene_->SaveXML(GetSaveFileName());
    // Loading works on the same Scene object, so scene_ stays valid while the nodes in it are
    // replaced. Don't keep raw pointers to boxes across this call.
    if (input->GetKeyPress(KEY_F7))
        scene_->LoadXML(GetSaveFileName());
    ToggleDebugGeometryOnSpace();
}

// Shoots one box from the camera. The node scale of 0.25 shrinks the model and the unit collision
// box together, so they keep matching. In camera space the velocity is (0, 2.5, 10), a speed of
// about 10.3; the camera's rotation turns it into world space.
void Physics::SpawnObject()
{
    auto* cache = GetSubsystem<ResourceCache>();
    Node* boxNode = scene_->CreateChild("SmallBox");
    boxNode->SetPosition(cameraNode->GetPosition());
    boxNode->SetRotation(cameraNode->GetRotation());
    boxNode->SetScale(0.25f);
    auto* boxObject = boxNode->CreateComponent<StaticModel>();
    boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    boxObject->SetMaterial(cache->GetResource<Material>("Materials/StoneEnvMapSmall.xml"));
    boxObject->SetCastShadows(true);

    auto* body = boxNode->CreateComponent<RigidBody>();
    body->SetMass(0.25f);
    body->SetFriction(0.75f);
    boxNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);

    // Along the view and a little along the camera's own up axis.
    body->SetLinearVelocity(cameraNode->GetRotation() * Vector3(0.0f, 0.25f, 1.0f) * OBJECT_VELOCITY);
}

void Physics::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

// The physics world is looked up on each call, so no component pointer has to survive a load.
void Physics::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Depth-tested: shapes hide behind closer geometry.
    if (drawDebug && scene_)
        if (auto* world = scene_->GetComponent<PhysicsWorld>())
            world->DrawDebugGeometry(true);
}

} // namespace Kelo
