/*
 * Builds a scene with a ground plane, a fog zone, a shadow-casting directional light and a crowd
 * of animated characters, then lets a free-look camera move through it. Start sets everything up
 * in one pass: the scene comes before the viewport because it fills scene_ and cameraNode, and the
 * event subscriptions come last, so both handlers find a finished scene. From then on two events
 * drive the sample: the update event moves the camera, and the post-render update event draws
 * debug geometry while drawDebug is set. No handler here steps the walkers; that is left to the
 * Mover on each of their nodes.
 */
#include "samples/scene3d/SkeletalAnimation.h"

#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "animation/AnimationState.h"
#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "framework/behaviours/Mover.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

namespace Kelo
{

// Mover is registered through the types list because CreateScene attaches one to every walker.
KELO_SAMPLE(SkeletalAnimation) = {
    .id = "SkeletalAnimation",
    .title = "Skeletal Animation",
    .description = "One hundred walking characters under cascaded shadows",
    .tags = {"3d", "skinning", "animation", "shadows"},
    .factory = &MakeSample<SkeletalAnimation>,
    .patch = {.buttons = {DEBUG_BUTTON}},
    .types = {&Mover::RegisterObject},
};

SkeletalAnimation::SkeletalAnimation(Context* context) : Sample(context, SkeletalAnimationDescriptor)
{
}

void SkeletalAnimation::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void SkeletalAnimation::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();

    Node* planeNode = scene_->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    // Fog starts at 100 units and is complete at 300, the same distance as the camera's far clip
    // below, so far objects fade into the fog colour before they are cut off. Change the two
    // distances together.
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    // The horizontal part (0.6, 0.8) has length 1, equal to the drop of 1, so the light falls at
    // 45 degrees. Normalizing divides by the square root of 2 and gives about (0.42, -0.71, 0.57).
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f).Normalized());
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    // Cascades up to 200 units cover the whole plane from the starting point of view.
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));

    // The walkers stay within 47 units of the centre; start positions lie inside that.
    const BoundingBox bounds(Vector3(-47.0f, 0.0f, -47.0f), Vector3(47.0f, 0.0f, 47.0f));
    for (unsigned i = 0; i < NUM_MODELS; ++i)
    {
        Node* modelNode = scene_->CreateChild("Jack");
        // A draw between 0 and 90 is shifted to lie between -45 and 45; a draw of 10 gives -35.
        // That leaves a margin of 2 units to the bounds handed to the Mover.
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        modelNode->SetPosition(Vector3(x, 0.0f, z));
        modelNode->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));

        auto* modelObject = modelNode->CreateComponent<AnimatedModel>();
        modelObject->SetModel(cache->GetResource<Model>("Models/Jack.mdl"));
        modelObject->SetMaterial(cache->GetResource<Material>("Materials/Jack.xml"));
        modelObject->SetCastShadows(true);

        // Advanced by hand through the Mover, not by an animation controller.
        auto* walkAnimation = cache->GetResource<Animation>("Models/Jack_Walk.ani");
        // If the animation cannot be loaded, the character is still created and still gets its
        // Mover; it just has no walk state.
        if (walkAnimation)
        {
            AnimationState* state = modelObject->AddAnimationState(walkAnimation);
            if (state)
            {
                // This is the only state added to the model, so it gets full weight. Looping lets
                // the walk go on past the end of the clip.
                state->SetWeight(1.0f);
                state->SetLooped(true);
            }
        }

        // Parameters set after attaching: the behaviour's start hook has already run.
        auto* mover = modelNode->CreateComponent<Mover>();
        mover->SetParameters(MODEL_MOVE_SPEED, MODEL_ROTATE_SPEED, bounds);
    }

    cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void SkeletalAnimation::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\nSpace to toggle debug geometry");
}

void SkeletalAnimation::SetupViewport()
{
    SetupDefaultViewport();
}

void SkeletalAnimation::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &SkeletalAnimation::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &SkeletalAnimation::HandlePostRenderUpdate);
}

void SkeletalAnimation::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    // Space is looked at only when FreeLookCamera returns true, so a frame in which it returns
    // false leaves the debug view as it was.
    if (FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        ToggleDebugGeometryOnSpace();
}

void SkeletalAnimation::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // The frame's time step is passed down so that camera movement can be scaled by elapsed time
    // rather than by frame count.
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

void SkeletalAnimation::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Without depth test, so that bones show through the models and the ground.
    if (drawDebug)
    {
        if (auto* renderer = GetSubsystem<Renderer>())
            renderer->DrawDebugGeometry(false);
    }
}

} // namespace Kelo
