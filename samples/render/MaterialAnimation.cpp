/*
 * Fills a field with mushrooms that share one material and animates a shader parameter of that
 * material, so a single animation changes them all. CreateScene loads the material and attaches
 * the key frames before it hands the same pointer to each mushroom. After that no code here
 * touches the material; the update handler only moves the camera.
 */
#include "samples/render/MaterialAnimation.h"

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
#include "scene/ValueAnimation.h"

namespace Kelo
{

KELO_SAMPLE(MaterialAnimation) = {
    .id = "MaterialAnimation",
    .title = "Material Animation",
    .description = "A material whose specular colour animates",
    .tags = {"rendering", "value animation", "materials"},
    .factory = &MakeSample<MaterialAnimation>,
};

MaterialAnimation::MaterialAnimation(Context* context) : Sample(context, MaterialAnimationDescriptor)
{
}

void MaterialAnimation::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void MaterialAnimation::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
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

    // The cached instance, so that every mushroom (and any other user of the file) animates together.
    Material* mushroomMaterial = cache->GetResource<Material>("Materials/Mushroom.xml");
    // If the material is missing, only the animation is skipped: the mushrooms are still created
    // below and receive the null pointer.
    if (mushroomMaterial)
    {
        // Bound to the scene, the animation follows the scene's time (and its time scale).
        mushroomMaterial->SetScene(scene_);
        SharedPtr<ValueAnimation> specColorAnimation(new ValueAnimation(context_));
        // All four components are blended, the fourth included: halfway to the next key frame the
        // value is (0.55, 0.05, 0.05, 9). The last key frame equals this one, so the loop restarts
        // without a jump.
        specColorAnimation->SetKeyFrame(0.0f, Vector4(0.1f, 0.1f, 0.1f, 16.0f));
        specColorAnimation->SetKeyFrame(1.0f, Vector4(1.0f, 0.0f, 0.0f, 2.0f));
        specColorAnimation->SetKeyFrame(2.0f, Vector4(1.0f, 1.0f, 0.0f, 2.0f));
        specColorAnimation->SetKeyFrame(3.0f, Vector4(0.1f, 0.1f, 0.1f, 16.0f));
        mushroomMaterial->SetShaderParameterAnimation("MatSpecColor", specColorAnimation);
    }

    for (unsigned i = 0; i < NUM_OBJECTS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        // Random(90) - 45 centres the field on the origin, with coordinates from -45 to 45.
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        mushroomNode->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        // Gives sizes from 0.5 to 2.5, equal on all axes.
        mushroomNode->SetScale(0.5f + Random(2.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        // Assigning the shared pointer matters: a mushroom given its own clone would not follow
        // the animation set on this instance.
        mushroomObject->SetMaterial(mushroomMaterial);
    }

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->CreateComponent<Camera>();
    // The camera starts above the centre of the field, so there are mushrooms in every direction.
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void MaterialAnimation::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");
}

void MaterialAnimation::SetupViewport()
{
    SetupDefaultViewport();
}

void MaterialAnimation::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &MaterialAnimation::HandleUpdate);
}

void MaterialAnimation::MoveCamera(float timeStep)
{
    // World units per second for the movement, while the sensitivity below scales mouse motion.
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void MaterialAnimation::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
