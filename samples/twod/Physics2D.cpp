/*
 * Builds a 2D physics scene once and then leaves the bodies to the physics world: no code here
 * steps or moves them after setup. Start runs the setup in order, and CreateScene fills scene_ and
 * cameraNode, which the later steps rely on. From then on the update event carries the frame's
 * time step through HandleUpdate to MoveCamera, which pans and zooms the view.
 */
#include "samples/twod/Physics2D.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "math/Random.h"
#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionCircle2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "twod/Drawable2D.h"
#include "twod/Sprite2D.h"
#include "twod/StaticSprite2D.h"

#include <algorithm>

namespace Kelo
{

KELO_SAMPLE(Physics2D) = {
    .id = "Physics2D",
    .title = "2D Physics",
    .description = "Boxes and balls under 2D physics",
    .tags = {"2d", "physics"},
    .factory = &MakeSample<Physics2D>,
    .patch = ZOOM_2D_PATCH,
};

Physics2D::Physics2D(Context* context) : Sample(context, Physics2DDescriptor)
{
}

void Physics2D::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Physics2D::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();
    scene_->CreateComponent<PhysicsWorld2D>();

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    // The view height is the window height in pixels times PIXEL_SIZE, so at zoom 1 one screen
    // pixel spans PIXEL_SIZE units.
    camera->SetOrthoSize((float)graphics->GetHeight() * PIXEL_SIZE);
    // 1.2 on a 1280 x 800 window; smaller windows keep the same area in view.
    camera->SetZoom(1.2f * std::min((float)graphics->GetWidth() / 1280.0f, (float)graphics->GetHeight() / 800.0f));

    auto* boxSprite = cache->GetResource<Sprite2D>("Kelo2D/Box.png");
    auto* ballSprite = cache->GetResource<Sprite2D>("Kelo2D/Ball.png");

    Node* groundNode = scene_->CreateChild("Ground");
    groundNode->SetPosition(Vector3(0.0f, -3.0f, 0.0f));
    // The x scale makes the ground wide: the 0.32 box set below becomes 200 * 0.32 = 64 units long
    // and stays 0.32 high, with its top at -3 + 0.16 = -2.84.
    groundNode->SetScale(Vector3(200.0f, 1.0f, 0.0f));
    // No body type is set, so the ground keeps the static default and holds still under the pile.
    groundNode->CreateComponent<RigidBody2D>();
    auto* groundSprite = groundNode->CreateComponent<StaticSprite2D>();
    groundSprite->SetSprite(boxSprite);
    auto* groundShape = groundNode->CreateComponent<CollisionBox2D>();
    groundShape->SetSize(Vector2(0.32f, 0.32f));
    groundShape->SetFriction(0.5f);

    for (unsigned i = 1; i <= NUM_OBJECTS; ++i)
    {
        Node* node = scene_->CreateChild("RigidBody");
        // Heights run from 5.4 (i = 1) to 45 (i = 100). The 0.4 spacing exceeds the 0.32 body
        // size, so neighbours start 0.08 apart instead of overlapping, and the sideways jitter
        // keeps them from stacking in a perfect column.
        node->SetPosition(Vector3(Random(-0.1f, 0.1f), 5.0f + i * 0.4f, 0.0f));
        auto* body = node->CreateComponent<RigidBody2D>();
        body->SetBodyType(BT_DYNAMIC);
        auto* sprite = node->CreateComponent<StaticSprite2D>();
        CollisionShape2D* shape = nullptr;
        // Counting from 1 puts a ball at the bottom and gives fifty of both kinds.
        if (i % 2 == 0)
        {
            sprite->SetSprite(boxSprite);
            auto* box = node->CreateComponent<CollisionBox2D>();
            box->SetSize(Vector2(0.32f, 0.32f));
            shape = box;
        }
        else
        {
            sprite->SetSprite(ballSprite);
            auto* circle = node->CreateComponent<CollisionCircle2D>();
            // Half of 0.32, so a ball is as wide as a box.
            circle->SetRadius(0.16f);
            shape = circle;
        }
        // Either branch has set shape, so the material is written once. Equal density still gives
        // different masses: a box has area 0.1024, a ball about 0.0804.
        shape->SetDensity(1.0f);
        shape->SetFriction(0.5f);
        shape->SetRestitution(0.1f);
    }
}

void Physics2D::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move, Use PageUp PageDown to zoom.");
}

void Physics2D::SetupViewport()
{
    SetupDefaultViewport();
}

void Physics2D::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Physics2D::HandleUpdate);
    // The 2D camera is never turned: touch drags must not rotate it.
    UnsubscribeFromSceneUpdate();
}

void Physics2D::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 4.0f;
    PanZoomCamera2D(timeStep, MOVE_SPEED, 1.01f, 0.99f);
}

void Physics2D::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
