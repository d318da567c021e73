/*
 * Builds a floor with randomly placed static mushrooms and starts a coroutine that drops boxes
 * onto them while the user flies around and shoots more. Setup runs once from Start; afterwards
 * the update event drives camera and input, the post-render event draws debug shapes, and the
 * scheduler resumes the rain independently of both. The rain holds only a weak reference to the
 * scene and shares its counter with the sample, so it needs no pointer to the sample itself.
 * Everything it creates goes into the same scene that saving and loading work on.
 */
#include "samples/physics/PhysicsStressTest.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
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

// The constructor below refers to this entry as PhysicsStressTestDescriptor, a name built from the
// macro's argument.
KELO_SAMPLE(PhysicsStressTest) = {
    .id = "PhysicsStressTest",
    .title = "Physics Stress Test",
    .description = "A thousand boxes on triangle-mesh mushrooms",
    .tags = {"physics", "triangle meshes", "coroutines"},
    .factory = &MakeSample<PhysicsStressTest>,
    .patch = PHYSICS_PATCH,
};

PhysicsStressTest::PhysicsStressTest(Context* context) : Sample(context, PhysicsStressTestDescriptor)
{
}

// The rain is already scheduled by the time CreateScene returns. The input and debug handlers are
// connected last, once scene_ and cameraNode exist.
void PhysicsStressTest::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void PhysicsStressTest::CreateScene()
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
    // Fog ends at 300, where the camera's far clip lies, so distant mushrooms fade out instead of
    // being cut off.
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
        floorNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        // The floor reaches from -250 to 250 on x and z, which leaves a margin of 50 around the
        // mushroom positions below. Its top face is at height 0, where the mushrooms stand.
        floorNode->SetScale(Vector3(500.0f, 1.0f, 500.0f));
        auto* floorObject = floorNode->CreateComponent<StaticModel>();
        floorObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        floorObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));
        floorNode->CreateComponent<RigidBody>();
        floorNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    }

    for (int i = 0; i < NUM_MUSHROOMS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        // Separate variables fix the order of the two draws, x before z. As arguments of one call
        // they could be evaluated in either order, and the same random sequence could then give
        // different layouts on different compilers.
        const float x = Random(-200.0f, 200.0f);
        const float z = Random(-200.0f, 200.0f);
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        mushroomNode->SetRotation(Quaternion(0.0f, Random(0.0f, 360.0f), 0.0f));
        // A uniform scale between 5 and 10. The collision mesh hangs on the same node, so it grows
        // with the visible model.
        mushroomNode->SetScale(5.0f + Random(0.0f, 5.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        mushroomObject->SetCastShadows(true);
        // Mass 0: static. The most detailed level's triangles, scaled by the node.
        mushroomNode->CreateComponent<RigidBody>();
        // The shape takes its triangles from the model held by the drawable, so SetModel has to
        // come first.
        mushroomNode->CreateComponent<CollisionShape>()->SetTriangleMesh(mushroomObject->GetModel(), 0);
    }

    // The coroutine gets a weak scene pointer, so it does not keep the scene alive, and a shared
    // counter. Without a scheduler there is no rain and the count stays 0; the rest of the sample
    // still works.
    if (auto* scheduler = GetSubsystem<CoroutineScheduler>())
        scheduler->Start(BoxRain(WeakPtr<Scene>(scene_), rainCount_));

    // Not a child of the scene: saving does not store it and loading does not move it.
    cameraNode = new Node(context_);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 3.0f, -20.0f));
}

// Static, because the rain may run after the sample is gone; the cache is therefore reached
// through the scene. The caller must pass a live scene.
Node* PhysicsStressTest::CreateFallingBox(Scene* scene)
{
    auto* cache = scene->GetSubsystem<ResourceCache>();
    Node* boxNode = scene->CreateChild("Box");
    boxNode->SetPosition(Vector3(0.0f, 100.0f, 0.0f));
    auto* boxObject = boxNode->CreateComponent<StaticModel>();
    boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    boxObject->SetMaterial(cache->GetResource<Material>("Materials/StoneSmall.xml"));
    boxObject->SetCastShadows(true);
    auto* body = boxNode->CreateComponent<RigidBody>();
    body->SetMass(1.0f);
    body->SetFriction(1.0f);
    // A thousand boxes touching each other in every step: nobody needs to hear about it.
    body->SetCollisionEventMode(COLLISION_NEVER);
    boxNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    // The box starts at full speed rather than from rest. At 50 units per second and one box every
    // 0.1 seconds, a box is about 5 units below the start point when the next appears, so the unit
    // boxes do not overlap as they are created.
    body->SetLinearVelocity(Vector3(0.0f, -50.0f, 0.0f));
    return boxNode;
}

// Both parameters are taken by value because the coroutine's frame outlives the call that started
// it. A reference to the caller's temporaries would dangle after the first pause. The pauses alone
// add up to 1000 * 0.1 = 100 seconds.
Task PhysicsStressTest::BoxRain(WeakPtr<Scene> scene, std::shared_ptr<int> count)
{
    // The rain keeps its own count: a load in between neither stops nor resets it.
    while (*count < NUM_OBJECTS)
    {
        // Tested again after each pause, since the scene can be destroyed while the coroutine
        // sleeps. The raw pointer taken below is used only before the next pause.
        if (!scene)
            co_return;
        CreateFallingBox(scene.Get());
        // Counted before the pause, so GetNumRainedBoxes includes a box as soon as it exists.
        ++*count;
        co_await Sleep(BOX_INTERVAL);
    }
}

void PhysicsStressTest::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "LMB to spawn physics objects\n"
                          "F5 to save scene, F7 to load\n"
                          "Space to toggle physics debug geometry");
}

void PhysicsStressTest::SetupViewport()
{
    SetupDefaultViewport();
}

void PhysicsStressTest::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &PhysicsStressTest::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &PhysicsStressTest::HandlePostRenderUpdate);
}

std::string PhysicsStressTest::GetSaveFileName() const
{
    return GetProgramDataPath("Scenes/PhysicsStressTest.xml");
}

void PhysicsStressTest::MoveCamera(float timeStep)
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
    // The Scene object survives a load, so the rain carries on into the loaded content. Save at
    // 300 boxes and load at 500: the scene then holds 300, the remaining 500 still fall, and it
    // ends with 800 rained boxes while the counter reads 1000.
    if (input->GetKeyPress(KEY_F7))
        scene_->LoadXML(GetSaveFileName());
    ToggleDebugGeometryOnSpace();
}

// Shot boxes are not part of the rain: they leave its counter alone and keep the default collision
// event mode. Scaled by 0.25, they are a quarter of a rain box along each edge, with a quarter of
// its mass.
void PhysicsStressTest::SpawnObject()
{
    auto* cache = GetSubsystem<ResourceCache>();
    Node* boxNode = scene_->CreateChild("SmallBox");
    boxNode->SetPosition(cameraNode->GetPosition());
    boxNode->SetRotation(cameraNode->GetRotation());
    boxNode->SetScale(0.25f);
    auto* boxObject = boxNode->CreateComponent<StaticModel>();
    boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    boxObject->SetMaterial(cache->GetResource<Material>("Materials/StoneSmall.xml"));
    boxObject->SetCastShadows(true);

    auto* body = boxNode->CreateComponent<RigidBody>();
    body->SetMass(0.25f);
    body->SetFriction(0.75f);
    boxNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);

    // Along the view and a little along the camera's own up axis.
    body->SetLinearVelocity(cameraNode->GetRotation() * Vector3(0.0f, 0.25f, 1.0f) * OBJECT_VELOCITY);
}

void PhysicsStressTest::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

// Finds the world through the scene each time, so it also works on the one a load has just
// created.
void PhysicsStressTest::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Depth-tested: shapes hide behind closer geometry, the mushrooms' triangles included.
    if (drawDebug && scene_)
        if (auto* world = scene_->GetComponent<PhysicsWorld>())
            world->DrawDebugGeometry(true);
}

} // namespace Kelo
