/*
 * Shows one animated character and switches its animation on mouse clicks. CreateScene and the
 * click handler share animationIndex and spriteNode: the first starts the animation at the current
 * index, the second advances the index and plays the next name. The update event is separate from
 * this and drives just the camera.
 */
#include "samples/twod/SkeletalAnimation2D.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/InputEvents.h"
#include "render/Camera.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "twod/AnimatedSprite2D.h"
#include "twod/AnimationSet2D.h"
#include "twod/Drawable2D.h"

#include <algorithm>

namespace Kelo
{

KELO_SAMPLE(SkeletalAnimation2D) = {
    .id = "SkeletalAnimation2D",
    .title = "2D Skeletal Animation",
    .description = "A Spriter character",
    .tags = {"2d", "animation", "spriter"},
    .factory = &MakeSample<SkeletalAnimation2D>,
    .patch = ZOOM_2D_PATCH,
};

SkeletalAnimation2D::SkeletalAnimation2D(Context* context) : Sample(context, SkeletalAnimation2DDescriptor)
{
}

void SkeletalAnimation2D::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void SkeletalAnimation2D::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    // One screen pixel spans PIXEL_SIZE units at zoom 1; the zoom below then scales that to the
    // window.
    camera->SetOrthoSize((float)graphics->GetHeight() * PIXEL_SIZE);
    // 1.5 on a 1280 x 800 window; smaller windows keep the same area in view.
    camera->SetZoom(1.5f * std::min((float)graphics->GetWidth() / 1280.0f, (float)graphics->GetHeight() / 800.0f));

    auto* animationSet = cache->GetResource<AnimationSet2D>("Kelo2D/imp/imp.scml");
    // Without the animation set the scene and camera still exist, but spriteNode stays null, and
    // the click handler depends on that to do nothing.
    if (!animationSet)
        return;
    spriteNode = scene_->CreateChild("SpriterAnimation");
    auto* animatedSprite = spriteNode->CreateComponent<AnimatedSprite2D>();
    // The set goes in before the animation, because the name on the next line is looked up in it.
    animatedSprite->SetAnimationSet(animationSet);
    // The index starts at 0, so this plays "idle". No loop mode is passed here, unlike in the
    // click handler.
    animatedSprite->SetAnimation(animationNames[animationIndex]);
}

void SkeletalAnimation2D::CreateInstructions()
{
    CreateInstructionText(
        "Mouse click to play next animation, \nUse WASD keys and mouse to move, Use PageUp PageDown to zoom.");
}

void SkeletalAnimation2D::SetupViewport()
{
    SetupDefaultViewport();
}

void SkeletalAnimation2D::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &SkeletalAnimation2D::HandleUpdate);
    // The handler ignores the event data, so whichever mouse button is pressed counts as a click.
    SubscribeToEvent(E_MOUSEBUTTONDOWN, &SkeletalAnimation2D::HandleMouseButtonDown);
    UnsubscribeFromSceneUpdate();
}

void SkeletalAnimation2D::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 4.0f;
    PanZoomCamera2D(timeStep, MOVE_SPEED, 1.01f, 0.99f);
}

void SkeletalAnimation2D::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

void SkeletalAnimation2D::HandleMouseButtonDown(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!spriteNode)
        return;
    // Wraps at the end of the list: from 5 the index goes to 6 ("dead3"), and from 6 to 7 % 7 = 0,
    // "idle" again. It therefore stays a valid index into animationNames.
    animationIndex = (animationIndex + 1) % (unsigned)animationNames.size();
    // Picked by click, every animation loops, whatever the set says.
    if (auto* animatedSprite = spriteNode->GetComponent<AnimatedSprite2D>())
        animatedSprite->SetAnimation(animationNames[animationIndex], LM_FORCE_LOOPED);
}

} // namespace Kelo
