/*
 * Scatters tinted sprites over the view and keeps them drifting inside it. CreateScene stores
 * velocity and spin as variables on the nodes and leaves a routine on the scene that calls
 * MoveSprites with the nodes and the box size. On each update event HandleUpdate moves the camera,
 * then finds that routine on the scene and runs it. MoveSprites is a free function that keeps its
 * state in the nodes, so it needs no sample object.
 */
#include "samples/twod/Sprites2D.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "samples/twod/SceneRoutine.h"
#include "scene/Scene.h"
#include "twod/AnimatedSprite2D.h"
#include "twod/AnimationSet2D.h"
#include "twod/Drawable2D.h"
#include "twod/Sprite2D.h"
#include "twod/StaticSprite2D.h"

namespace Kelo
{

KELO_SAMPLE(Sprites2D) = {
    .id = "Sprites2D",
    .title = "2D Sprites",
    .description = "Two hundred bouncing 2D sprites",
    .tags = {"2d", "sprites"},
    .factory = &MakeSample<Sprites2D>,
    .patch = ZOOM_2D_PATCH,
};

Sprites2D::Sprites2D(Context* context) : Sample(context, Sprites2DDescriptor)
{
}

void Sprites2D::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Sprites2D::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    // At zoom 1 this view height equals twice the halfHeight computed below, so the sprites bounce
    // at the edges of the initial view.
    camera->SetOrthoSize((float)graphics->GetHeight() * PIXEL_SIZE);
    camera->SetZoom(1.0f);

    auto* sprite = cache->GetResource<Sprite2D>("Kelo2D/Aster.png");
    // Leaving here also skips the routine and the icon; HandleUpdate copes with the missing
    // routine.
    if (!sprite)
        return;

    // Taken once: resizing the window later moves neither the box nor the camera.
    const float halfWidth = (float)graphics->GetWidth() * PIXEL_SIZE * 0.5f;
    const float halfHeight = (float)graphics->GetHeight() * PIXEL_SIZE * 0.5f;

    // Drops nodes from an earlier call, so the list matches the scene being built.
    spriteNodes.clear();
    for (unsigned i = 0; i < NUM_SPRITES; ++i)
    {
        SharedPtr<Node> spriteNode(scene_->CreateChild("StaticSprite2D"));
        const float x = Random(-halfWidth, halfWidth);
        const float y = Random(-halfHeight, halfHeight);
        spriteNode->SetPosition(Vector3(x, y, 0.0f));
        auto* staticSprite = spriteNode->CreateComponent<StaticSprite2D>();
        // Separate statements fix the order of the draws. C++ leaves the evaluation order of
        // function arguments open, so drawing inside the Color call could give other colours for
        // the same seed.
        const float r = Random(1.0f);
        const float g = Random(1.0f);
        const float b = Random(1.0f);
        staticSprite->SetColor(Color(r, g, b, 1.0f));
        staticSprite->SetBlendMode(BLEND_ALPHA);
        staticSprite->SetSprite(sprite);
        const float moveX = Random(-2.0f, 2.0f);
        const float moveY = Random(-2.0f, 2.0f);
        // Velocity in units per second, up to 2 along either axis.
        spriteNode->SetVar(VAR_MOVESPEED, Vector3(moveX, moveY, 0.0f));
        spriteNode->SetVar(VAR_ROTATESPEED, Random(-90.0f, 90.0f));
        spriteNodes.push_back(spriteNode);
    }

    auto* routine = scene_->CreateComponent<SceneRoutine>(LOCAL);
    // The lambda holds its own copy of the pointer list and of the box size, not the sample. The
    // nodes thus live at least as long as the routine.
    routine->SetRoutine([nodes = spriteNodes, halfWidth, halfHeight](float timeStep)
                        { MoveSprites(nodes, halfWidth, halfHeight, timeStep); });

    auto* animationSet = cache->GetResource<AnimationSet2D>("Kelo2D/GoldIcon.scml");
    if (!animationSet)
        return;
    Node* spriteNode = scene_->CreateChild("AnimatedSprite2D");
    // One unit nearer to the camera than the sprites at z = 0.
    spriteNode->SetPosition(Vector3(0.0f, 0.0f, -1.0f));
    auto* animatedSprite = spriteNode->CreateComponent<AnimatedSprite2D>();
    animatedSprite->SetAnimationSet(animationSet);
    animatedSprite->SetAnimation("idle");
}

void MoveSprites(const std::vector<SharedPtr<Node>>& spriteNodes, float halfWidth, float halfHeight, float timeStep)
{
    for (Node* node : spriteNodes)
    {
        const Vector3 position = node->GetPosition();
        Vector3 moveSpeed = node->GetVar(Sprites2D::VAR_MOVESPEED).GetVector3();
        Vector3 newPosition = position + moveSpeed * timeStep;
        // With halfWidth 6.4, x = 6.39, speed 2 and a step of 0.016, the next x would be 6.422. So
        // x stays at 6.39 and the speed becomes -2, giving 6.358 one step later. A sprite that
        // starts inside the box never leaves it.
        if (newPosition.x_ < -halfWidth || newPosition.x_ > halfWidth)
        {
            newPosition.x_ = position.x_;
            moveSpeed.x_ = -moveSpeed.x_;
            node->SetVar(Sprites2D::VAR_MOVESPEED, moveSpeed);
        }
        // Tested apart from x, so a sprite in a corner reverses both ways. moveSpeed already holds
        // a flipped x, and writing it again keeps both changes.
        if (newPosition.y_ < -halfHeight || newPosition.y_ > halfHeight)
        {
            newPosition.y_ = position.y_;
            moveSpeed.y_ = -moveSpeed.y_;
            node->SetVar(Sprites2D::VAR_MOVESPEED, moveSpeed);
        }
        node->SetPosition(newPosition);
        // Spin scales with the time step: 90 degrees per second over 0.016 s turns the sprite by
        // 1.44 degrees.
        node->Roll(node->GetVar(Sprites2D::VAR_ROTATESPEED).GetFloat() * timeStep);
    }
}

void Sprites2D::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move, Use PageUp PageDown to zoom.");
}

void Sprites2D::SetupViewport()
{
    SetupDefaultViewport();
}

void Sprites2D::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Sprites2D::HandleUpdate);
    // The 2D camera is never turned: touch drags must not rotate it.
    UnsubscribeFromSceneUpdate();
}

void Sprites2D::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 4.0f;
    PanZoomCamera2D(timeStep, MOVE_SPEED, 1.01f, 0.99f);
}

void Sprites2D::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const float timeStep = eventData[Update::P_TIMESTEP].GetFloat();
    MoveCamera(timeStep);
    // The routine is absent when the sprite image failed to load, and the camera still works then.
    if (auto* routine = scene_ ? scene_->GetComponent<SceneRoutine>() : nullptr)
        routine->Run(timeStep);
}

} // namespace Kelo
