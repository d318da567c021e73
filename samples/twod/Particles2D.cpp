#include "samples/twod/Particles2D.h"

#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "render/Camera.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "twod/Drawable2D.h"
#include "twod/ParticleEffect2D.h"
#include "twod/ParticleEmitter2D.h"

#include <algorithm>

namespace Kelo
{

KELO_SAMPLE(Particles2D) = {
    .id = "Particles2D",
    .title = "2D Particles",
    .description = "Two 2D particle effects",
    .tags = {"2d", "particles"},
    .factory = &MakeSample<Particles2D>,
    .patch = {.hidden = {"Hat0"}},
};

Particles2D::Particles2D(Context* context) : Sample(context, Particles2DDescriptor)
{
}

void Particles2D::Start()
{
    SampleStart();
    // The pointer is what moves the sun: keep it in sight.
    GetSubsystem<Input>()->SetMouseVisible(true);
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Particles2D::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthoSize((float)graphics->GetHeight() * PIXEL_SIZE);
    // 1.2 on a 1280 x 800 window; smaller windows keep the same area in view.
    camera->SetZoom(1.2f * std::min((float)graphics->GetWidth() / 1280.0f, (float)graphics->GetHeight() / 800.0f));

    auto* particleEffect = cache->GetResource<ParticleEffect2D>("Kelo2D/sun.pex");
    if (!particleEffect)
        return;
    particleNode = scene_->CreateChild("ParticleEmitter2D");
    auto* particleEmitter = particleNode->CreateComponent<ParticleEmitter2D>();
    particleEmitter->SetEffect(particleEffect);

    auto* greenSpiralEffect = cache->GetResource<ParticleEffect2D>("Kelo2D/greenspiral.pex");
    if (!greenSpiralEffect)
        return;
    greenSpiralNode = scene_->CreateChild("GreenSpiral");
    auto* greenSpiralEmitter = greenSpiralNode->CreateComponent<ParticleEmitter2D>();
    greenSpiralEmitter->SetEffect(greenSpiralEffect);
}

void Particles2D::CreateInstructions()
{
    CreateInstructionText("Use mouse to move the particle.");
}

void Particles2D::SetupViewport()
{
    SetupDefaultViewport();
}

void Particles2D::SubscribeToEvents()
{
    SubscribeToEvent(E_MOUSEMOVE, &Particles2D::HandleMouseMove);
    if (touchEnabled)
        SubscribeToEvent(E_TOUCHMOVE, &Particles2D::HandleMouseMove);
    // The 2D camera is never turned: touch drags must not rotate it.
    UnsubscribeFromSceneUpdate();
}

void Particles2D::HandleMouseMove(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!particleNode)
        return;
    // Mouse and touch motion name the position alike.
    const float x = (float)eventData[MouseMove::P_X].GetInt();
    const float y = (float)eventData[MouseMove::P_Y].GetInt();
    auto* graphics = GetSubsystem<Graphics>();
    auto* camera = cameraNode->GetComponent<Camera>();
    // Ten units in front of the camera at z = -10: the point under the pointer in the plane z = 0.
    particleNode->SetPosition(
        camera->ScreenToWorldPoint(Vector3(x / (float)graphics->GetWidth(), y / (float)graphics->GetHeight(), 10.0f)));
}

} // namespace Kelo
