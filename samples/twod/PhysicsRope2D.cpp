/*
 * Hangs a chain of dynamic bodies from a point on a static ground body and shows it through
 * physics debug drawing. CreateScene links the bodies in a loop, where prevBody carries the last
 * one made into the next joint, and then ties the final body back to the ground with a rope. After
 * setup, HandleUpdate moves the camera first and then asks the physics world to draw.
 */
#include "samples/twod/PhysicsRope2D.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionEdge2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Octree.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Kelo
{

KELO_SAMPLE(PhysicsRope2D) = {
    .id = "PhysicsRope2D",
    .title = "2D Physics Rope",
    .description = "A chain on revolute and rope constraints",
    .tags = {"2d", "physics", "constraints"},
    .factory = &MakeSample<PhysicsRope2D>,
    .patch = ZOOM_2D_PATCH,
};

PhysicsRope2D::PhysicsRope2D(Context* context) : Sample(context, PhysicsRope2DDescriptor)
{
}

void PhysicsRope2D::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void PhysicsRope2D::CreateScene()
{
    auto* graphics = GetSubsystem<Graphics>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();
    auto* physicsWorld = scene_->CreateComponent<PhysicsWorld2D>();
    // Makes the debug drawing include the joints, which have no other picture.
    physicsWorld->SetDrawJoint(true);

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    // A fixed 0.05 units per screen pixel at zoom 1, not the sprites' pixel size.
    camera->SetOrthoSize((float)graphics->GetHeight() * 0.05f);
    // At 1280 x 800 the view is 800 * 0.05 / 1.5, about 26.7 units high. With the camera at y = 5
    // it reaches from about -8.3 to 18.3, so both the ground at 0 and the hanging point at 15 are
    // in sight.
    camera->SetZoom(1.5f * std::min((float)graphics->GetWidth() / 1280.0f, (float)graphics->GetHeight() / 800.0f));

    Node* groundNode = scene_->CreateChild("Ground");
    auto* groundBody = groundNode->CreateComponent<RigidBody2D>();
    auto* groundShape = groundNode->CreateComponent<CollisionEdge2D>();
    groundShape->SetVertices(Vector2(-40.0f, 0.0f), Vector2(40.0f, 0.0f));

    // The chain starts out level at this height and swings down from there. Hanging straight, the
    // block's centre is near y = 6, clear of the ground.
    const float y = 15.0f;
    // Starting with the ground body pins the first plank to a fixed point.
    RigidBody2D* prevBody = groundBody;
    for (int i = 0; i < NUM_OBJECTS; ++i)
    {
        Node* node = scene_->CreateChild("RigidBody");
        auto* body = node->CreateComponent<RigidBody2D>();
        body->SetBodyType(BT_DYNAMIC);
        auto* shape = node->CreateComponent<CollisionBox2D>();
        if (i < NUM_OBJECTS - 1)
        {
            // Plank i covers x from i to i + 1, so its left end lies on its own joint and its
            // right end on the next one.
            node->SetPosition(Vector3(0.5f + i, y, 0.0f));
            shape->SetSize(Vector2(1.0f, 0.25f));
            shape->SetDensity(20.0f);
            shape->SetCategoryBits(0x0001);
            // The mask is 0xFFFD, without the block's category 0x0002. Box2D lets two shapes
            // collide only if both masks agree, so this side alone is enough to keep planks and
            // block apart.
            shape->SetMaskBits(0xFFFF & ~0x0002);
        }
        else
        {
            // The block passes through the planks (it masks out their category and they its).
            node->SetPosition(Vector3((float)i, y, 0.0f));
            // Damps the block's spin so that it settles.
            body->SetAngularDamping(0.4f);
            shape->SetSize(Vector2(3.0f, 3.0f));
            shape->SetDensity(100.0f);
            shape->SetCategoryBits(0x0002);
            shape->SetMaskBits(0xFFFF & ~0x0002);
        }
        shape->SetFriction(0.2f);

        auto* joint = node->CreateComponent<ConstraintRevolute2D>();
        joint->SetOtherBody(prevBody);
        // Anchors are world points. For the block (i = 9) this is its own centre, which is also
        // the right end of the last plank.
        joint->SetAnchor(Vector2((float)i, y));
        // Jointed neighbours touch or overlap at the anchor, and contacts there would push against
        // the joint.
        joint->SetCollideConnected(false);
        prevBody = body;
    }

    // The block weighs 100 * 9 = 900 against 20 * 0.25 = 5 for a plank, a ratio at which revolute
    // joints visibly stretch. The rope caps the distance from the hanging point at 9.01, just
    // above the chain's length of 9.
    auto* rope = groundNode->CreateComponent<ConstraintRope2D>();
    rope->SetOtherBody(prevBody);
    rope->SetOwnerBodyAnchor(Vector2(0.0f, y));
    rope->SetMaxLength(NUM_OBJECTS - 1.0f + 0.01f);
}

void PhysicsRope2D::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move, Use PageUp PageDown to zoom.");
}

void PhysicsRope2D::SetupViewport()
{
    SetupDefaultViewport();
}

void PhysicsRope2D::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &PhysicsRope2D::HandleUpdate);
    UnsubscribeFromSceneUpdate();
}

void PhysicsRope2D::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 4.0f;
    PanZoomCamera2D(timeStep, MOVE_SPEED, 1.01f, 0.99f);
}

void PhysicsRope2D::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
    // Nothing else draws the chain: its debug geometry is the picture, every frame.
    if (auto* physicsWorld = scene_->GetComponent<PhysicsWorld2D>())
        physicsWorld->DrawDebugGeometry();
}

} // namespace Kelo
