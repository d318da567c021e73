/*
 * Sets up rows of standing characters, each wrapped in a trigger capsule and given a CreateRagdoll
 * component, and lets the user throw spheres at them. The sample itself never reacts to a hit;
 * that is left to the component on each character. Start builds the scene once, then the update
 * event passes the time step to the camera and input handling, and the post-render event draws the
 * physics shapes on request. Saving and loading cover the characters and thrown spheres, since
 * they are children of the scene.
 */
#include "samples/physics/Ragdolls.h"

#include "animation/AnimatedModel.h"
#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "framework/behaviours/CreateRagdoll.h"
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

// Besides the usual fields, this entry lists the registration function of CreateRagdoll, the
// component type CreateScene attaches to each character. A further custom component used by the
// sample belongs in the same list.
KELO_SAMPLE(Ragdolls) = {
    .id = "Ragdolls",
    .title = "Ragdolls",
    .description = "Characters collapsing into ragdolls",
    .tags = {"physics", "ragdolls", "constraints", "skinning"},
    .factory = &MakeSample<Ragdolls>,
    .patch = PHYSICS_PATCH,
    .types = {&CreateRagdoll::RegisterObject},
};

Ragdolls::Ragdolls(Context* context) : Sample(context, RagdollsDescriptor)
{
}

// Input handling uses scene_ and cameraNode without checking them, so both are created before any
// event is subscribed.
void Ragdolls::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Ragdolls::CreateScene()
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
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    // Fog is complete at 300, the far clip distance set on the camera below; the two values belong
    // together.
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));

    {
        Node* floorNode = scene_->CreateChild("Floor");
        // Half the floor's thickness of 1 lies above its centre at -0.5, so the top is at height 0
        // and characters placed at y = 0 stand on it.
        floorNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        floorNode->SetScale(Vector3(500.0f, 1.0f, 500.0f));
        auto* floorObject = floorNode->CreateComponent<StaticModel>();
        floorObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        floorObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));
        auto* body = floorNode->CreateComponent<RigidBody>();
        // With the spheres' own, it brings rolling spheres to rest.
        body->SetRollingFriction(0.15f);
        floorNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    }

    // Three rows of nine make 27 characters, 5 units apart: x runs from -20 to 20 and z from -5 to
    // 5. The camera starts at z = -20, so the nearest row is 15 units in front of it along z.
    for (int z = -1; z <= 1; ++z)
    {
        for (int x = -4; x <= 4; ++x)
        {
            Node* modelNode = scene_->CreateChild("Jack");
            modelNode->SetPosition(Vector3(x * 5.0f, 0.0f, z * 5.0f));
            // Facing the camera.
            modelNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
            auto* modelObject = modelNode->CreateComponent<AnimatedModel>();
            modelObject->SetModel(cache->GetResource<Model>("Models/Jack.mdl"));
            modelObject->SetMaterial(cache->GetResource<Material>("Materials/Jack.xml"));
            modelObject->SetCastShadows(true);
            // Bounds keep following the bones once physics moves them, seen or not.
            modelObject->SetUpdateInvisible(true);

            // Reports collisions, pushes nothing. The model's origin is at its feet.
            auto* body = modelNode->CreateComponent<RigidBody>();
            // No mass is set, so the body stays static and the character stands in place. As a
            // trigger it lets a sphere pass into the capsule instead of bouncing off.
            body->SetTrigger(true);
            // The capsule is 2 units high and raised by 1, so it spans heights 0 to 2 above the
            // node. Without the offset, half of it would be below the floor.
            modelNode->CreateComponent<CollisionShape>()->SetCapsule(0.7f, 2.0f, Vector3(0.0f, 1.0f, 0.0f));

            // Added last, when the node already carries its model, body and shape.
            modelNode->CreateComponent<CreateRagdoll>();
        }
    }

    // Not a child of the scene: saving does not store it and loading does not move it.
    cameraNode = new Node(context_);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, -20.0f));
}

void Ragdolls::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "LMB to spawn physics objects\n"
                          "F5 to save scene, F7 to load\n"
                          "Space to toggle physics debug geometry");
}

void Ragdolls::SetupViewport()
{
    SetupDefaultViewport();
}

void Ragdolls::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Ragdolls::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &Ragdolls::HandlePostRenderUpdate);
}

std::string Ragdolls::GetSaveFileName() const
{
    return GetProgramDataPath("Scenes/Ragdolls.xml");
}

// Movement is applied before the mouse button is read, so a sphere leaves from where the camera is
// now, not from where it was in the previous frame.
void Ragdolls::MoveCamera(float timeStep)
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
    // A load replaces the characters and spheres in the scene, while the camera, which is outside
    // it, keeps its place. The scene can thus be restored and watched again from the same view.
    if (input->GetKeyPress(KEY_F7))
        scene_->LoadXML(GetSaveFileName());
    ToggleDebugGeometryOnSpace();
}

// Throws one sphere from the camera. The shape has diameter 1 and the node scale 0.25, so the
// sphere ends up a quarter of a unit across, yet it has mass 1. The launch velocity in camera
// space is OBJECT_VELOCITY times (0, 0.25, 1), which tilts the throw upward by about 14 degrees
// from the view direction.
void Ragdolls::SpawnObject()
{
    auto* cache = GetSubsystem<ResourceCache>();
    Node* sphereNode = scene_->CreateChild("Sphere");
    sphereNode->SetPosition(cameraNode->GetPosition());
    sphereNode->SetRotation(cameraNode->GetRotation());
    sphereNode->SetScale(0.25f);
    auto* sphereObject = sphereNode->CreateComponent<StaticModel>();
    sphereObject->SetModel(cache->GetResource<Model>("Models/Sphere.mdl"));
    sphereObject->SetMaterial(cache->GetResource<Material>("Materials/StoneSmall.xml"));
    sphereObject->SetCastShadows(true);

    auto* body = sphereNode->CreateComponent<RigidBody>();
    body->SetMass(1.0f);
    // The counterpart of the floor's rolling friction. Ordinary friction acts against sliding and
    // hardly slows a ball that rolls.
    body->SetRollingFriction(0.15f);
    sphereNode->CreateComponent<CollisionShape>()->SetSphere(1.0f);

    // Along the view and a little along the camera's own up axis.
    body->SetLinearVelocity(cameraNode->GetRotation() * Vector3(0.0f, 0.25f, 1.0f) * OBJECT_VELOCITY);
}

void Ragdolls::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

// Runs after the update, so a toggle of drawDebug shows in the same frame. With no scene or no
// physics world, nothing is drawn.
void Ragdolls::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Depth-tested: shapes hide behind closer geometry.
    if (drawDebug && scene_)
        if (auto* world = scene_->GetComponent<PhysicsWorld>())
            world->DrawDebugGeometry(true);
}

} // namespace Kelo
