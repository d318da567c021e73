/*
 * Sets up a scene in which a light's colour, its node's position and a text element's content are
 * driven by key frames instead of per-frame code. CreateInstructions makes the text element, and
 * CreateScene then looks it up by name and attaches an animation to it, so the two must run in
 * that order. The three animations are separate objects that agree only because their key frames
 * use the same times, 0 to 4. The update handler does nothing but move the camera.
 */
#include "samples/render/LightAnimation.h"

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
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/UI.h"

namespace Kelo
{

KELO_SAMPLE(LightAnimation) = {
    .id = "LightAnimation",
    .title = "Light Animation",
    .description = "A light whose colour and path follow key frames",
    .tags = {"rendering", "value animation", "lights"},
    .factory = &MakeSample<LightAnimation>,
};

LightAnimation::LightAnimation(Context* context) : Sample(context, LightAnimationDescriptor)
{
}

void LightAnimation::Start()
{
    SampleStart();
    // The scene finds the text element by name to animate it, so the UI comes first.
    CreateInstructions();
    CreateScene();
    SetupViewport();
    SubscribeToEvents();
}

void LightAnimation::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");

    auto* ui = GetSubsystem<UI>();
    auto* cache = GetSubsystem<ResourceCache>();
    // Without a UI there is no text element, and CreateScene then skips the text animation while
    // the light still animates.
    if (!ui)
        return;
    UIElement* root = ui->GetRoot();
    // One row below the instructions; its text comes from the animation.
    Text* text = root->CreateChild<Text>("animatingText");
    if (cache)
        text->SetFont(cache->GetResource<Font>("Fonts/Anonymous Pro.ttf"), 15);
    text->SetHorizontalAlignment(HA_CENTER);
    text->SetVerticalAlignment(VA_CENTER);
    // The offset counts from the centre because of the alignments above. A root 600 high gives 600
    // / 4 + 20 = 170 below the middle.
    text->SetPosition(0, root->GetHeight() / 4 + 20);
}

void LightAnimation::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    Node* planeNode = scene_->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    // A point light, despite the node's name.
    Node* lightNode = scene_->CreateChild("DirectionalLight");
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_POINT);
    // The light travels at height 5, so a radius of 10 reaches the ground level y = 0 out to about
    // 8.7 units around it, and only a patch of the field is lit at a time.
    light->SetRange(10.0f);

    // Colour, blended linearly; the last key frame repeats the first so the loop is seamless.
    SharedPtr<ValueAnimation> colorAnimation(new ValueAnimation(context_));
    colorAnimation->SetKeyFrame(0.0f, Color::WHITE);
    colorAnimation->SetKeyFrame(1.0f, Color::RED);
    colorAnimation->SetKeyFrame(2.0f, Color::YELLOW);
    colorAnimation->SetKeyFrame(3.0f, Color::GREEN);
    colorAnimation->SetKeyFrame(4.0f, Color::WHITE);
    light->SetAttributeAnimation("Color", colorAnimation);

    // The text cannot be blended: it holds the last key frame reached.
    SharedPtr<ValueAnimation> textAnimation(new ValueAnimation(context_));
    // These times mirror the colour key frames; if one set changes without the other, the text
    // names the wrong colour.
    textAnimation->SetKeyFrame(0.0f, std::string("WHITE"));
    textAnimation->SetKeyFrame(1.0f, std::string("RED"));
    textAnimation->SetKeyFrame(2.0f, std::string("YELLOW"));
    textAnimation->SetKeyFrame(3.0f, std::string("GREEN"));
    textAnimation->SetKeyFrame(4.0f, std::string("WHITE"));
    if (auto* ui = GetSubsystem<UI>())
    {
        if (UIElement* animatingText = ui->GetRoot()->GetChild("animatingText"))
            animatingText->SetAttributeAnimation("Text", textAnimation);
    }

    // Round the corners of the square instead of turning sharply.
    SharedPtr<ValueAnimation> positionAnimation(new ValueAnimation(context_));
    positionAnimation->SetInterpolationMethod(IM_SPLINE);
    positionAnimation->SetSplineTension(0.7f);
    // The key frames visit the four corners at a constant height of 5, one per time unit, and the
    // fifth returns to the start so the path closes.
    positionAnimation->SetKeyFrame(0.0f, Vector3(-30.0f, 5.0f, -30.0f));
    positionAnimation->SetKeyFrame(1.0f, Vector3(30.0f, 5.0f, -30.0f));
    positionAnimation->SetKeyFrame(2.0f, Vector3(30.0f, 5.0f, 30.0f));
    positionAnimation->SetKeyFrame(3.0f, Vector3(-30.0f, 5.0f, 30.0f));
    positionAnimation->SetKeyFrame(4.0f, Vector3(-30.0f, 5.0f, -30.0f));
    lightNode->SetAttributeAnimation("Position", positionAnimation);

    for (unsigned i = 0; i < NUM_OBJECTS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        // Spreads the mushrooms over -45 to 45 on both axes, so a random value of 60 lands at 15.
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        mushroomNode->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        // A single uniform factor between 0.5 and 2.5, so the mushrooms vary in size but keep
        // their proportions.
        mushroomNode->SetScale(0.5f + Random(2.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
    }

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->CreateComponent<Camera>();
    // Starts in the middle of the light's square and at its height, so the light circles around
    // the viewer.
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void LightAnimation::SetupViewport()
{
    SetupDefaultViewport();
}

void LightAnimation::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &LightAnimation::HandleUpdate);
}

void LightAnimation::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void LightAnimation::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // The time step serves the camera alone; the key-frame animations need no call from here.
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
