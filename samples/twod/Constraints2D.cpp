/*
 * Lays out a grid of cells, puts a small working example of a 2D constraint in each but one, and
 * lets the user drag dynamic bodies with the mouse or a finger. CreateScene builds one box and one
 * ball as templates, and most cells then clone them, place the clones and join them with a
 * constraint. Dragging goes through BeginGrab and EndGrab for both kinds of input, with pickedNode
 * as the shared state: it is set while a body is held and null otherwise. The move and release
 * handlers are subscribed on a press and dropped on the release. CreateScene must run before any
 * grab, because it supplies the physics world, the camera and the static body that grabs are tied
 * to.
 */
#include "samples/twod/Constraints2D.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionCircle2D.h"
#include "physics2d/CollisionEdge2D.h"
#include "physics2d/CollisionPolygon2D.h"
#include "physics2d/ConstraintDistance2D.h"
#include "physics2d/ConstraintFriction2D.h"
#include "physics2d/ConstraintGear2D.h"
#include "physics2d/ConstraintMotor2D.h"
#include "physics2d/ConstraintMouse2D.h"
#include "physics2d/ConstraintPrismatic2D.h"
#include "physics2d/ConstraintPulley2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"
#include "physics2d/ConstraintWeld2D.h"
#include "physics2d/ConstraintWheel2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "twod/Sprite2D.h"
#include "twod/StaticSprite2D.h"
#include "ui/Font.h"
#include "ui/Text3D.h"

#include <algorithm>
#include <pugixml.hpp>

namespace Kelo
{

KELO_SAMPLE(Constraints2D) = {
    .id = "Constraints2D",
    .title = "2D Constraints",
    .description = "Eleven kinds of 2D constraints",
    .tags = {"2d", "physics", "constraints"},
    .factory = &MakeSample<Constraints2D>,
    .patch = ZOOM_2D_PATCH,
};

namespace
{
/// A copy of a node with all its components and the same name, added to the scene.
Node* CloneNode(Node* source)
{
    // The node is written to an in-memory XML document and read back as a new node. The document
    // must stay alive until InstantiateXML returns, because element is only a handle into it. The
    // source has to be in a scene already, as the copy is added to that same scene.
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("node");
    source->SaveXML(element);
    return source->GetScene()->InstantiateXML(element, source->GetPosition(), source->GetRotation());
}

// Clones are moved to their cell before any constraint is added, because most anchors in
// CreateScene are given as world points that match these positions. A clone that fails comes back
// as null.
Node* CloneAt(Node* source, float x, float y)
{
    Node* node = CloneNode(source);
    if (node)
        node->SetPosition(Vector3(x, y, 0.0f));
    return node;
}

// Clones inherit the dynamic type of their template, so a body meant as a fixed support has to be
// switched afterwards. The node must have a RigidBody2D.
void MakeStatic(Node* node)
{
    node->GetComponent<RigidBody2D>()->SetBodyType(BT_STATIC);
}

// Constraints are joined to bodies, not nodes; this fetches the body for the other end.
RigidBody2D* BodyOf(Node* node)
{
    return node->GetComponent<RigidBody2D>();
}
} // namespace

Constraints2D::Constraints2D(Context* context) : Sample(context, Constraints2DDescriptor)
{
}

// The cursor is shown because bodies are picked under it. There is no separate viewport step here:
// CreateScene sets up the viewport itself as soon as its camera exists.
void Constraints2D::Start()
{
    SampleStart();
    CreateScene();
    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);
    CreateInstructions();
    SubscribeToEvents();
}

std::string Constraints2D::GetSaveFileName() const
{
    return GetProgramDataPath("Scenes/Constraints.xml");
}

void Constraints2D::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    auto* renderer = GetSubsystem<Renderer>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();
    physicsWorld = scene_->CreateComponent<PhysicsWorld2D>();
    // Joints are included in the physics debug drawing, and drawDebug starts out true, so the
    // constraints are visible without pressing Space first.
    physicsWorld->SetDrawJoint(true);
    drawDebug = true;

    // Its z plays no role: the view is scaled through the zoom.
    cameraNode = scene_->CreateChild("Camera");
    camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    // At zoom 1 the view is as many world units high as the window has pixels, times PIXEL_SIZE.
    // The zoom below then takes the smaller of the two window ratios, so the tighter dimension
    // decides: 640 x 800 gives min(0.5, 1) = 0.5 and a zoom of 0.6, while 1920 x 800 gives
    // min(1.5, 1) = 1 and stays at 1.2.
    camera->SetOrthoSize((float)graphics->GetHeight() * PIXEL_SIZE);
    // 1.2 on a 1280 x 800 window shows the whole grid; smaller windows keep the same area.
    camera->SetZoom(1.2f * std::min((float)graphics->GetWidth() / 1280.0f, (float)graphics->GetHeight() / 800.0f));
    SetupDefaultViewport();

    // This scene creates no zone of its own, so the dark colour goes to the renderer's default
    // zone.
    if (renderer)
        renderer->GetDefaultZone()->SetFogColor(Color(0.1f, 0.1f, 0.1f));

    // The grid: five vertical and four horizontal static edges.
    for (int i = 0; i < 5; ++i)
    {
        // The edges stand at x = -5, -2.5, 0, 2.5 and 5 and run from y = -3 to 3. The first one's
        // body is kept as dummyBody, the fixed partner that BeginGrab needs for its mouse
        // constraint.
        Node* edgeNode = scene_->CreateChild("VerticalEdge");
        auto* edgeBody = edgeNode->CreateComponent<RigidBody2D>();
        if (!dummyBody)
            dummyBody = edgeBody;
        auto* edgeShape = edgeNode->CreateComponent<CollisionEdge2D>();
        edgeShape->SetVertices(Vector2(i * 2.5f - 5.0f, -3.0f), Vector2(i * 2.5f - 5.0f, 3.0f));
        edgeShape->SetFriction(0.5f);
    }
    for (int j = 0; j < 4; ++j)
    {
        // These lie at y = -3, -1, 1 and 3. With the vertical edges they form four columns and
        // three rows, each cell 2.5 wide and 2 high.
        Node* edgeNode = scene_->CreateChild("HorizontalEdge");
        edgeNode->CreateComponent<RigidBody2D>();
        auto* edgeShape = edgeNode->CreateComponent<CollisionEdge2D>();
        edgeShape->SetVertices(Vector2(-5.0f, j * 2.0f - 3.0f), Vector2(5.0f, j * 2.0f - 3.0f));
        edgeShape->SetFriction(0.5f);
    }

    // The templates (they stay as the free bodies of the mouse cell).
    Node* box = scene_->CreateChild("Box");
    // The templates sit in the cell from x = 0 to 2.5 and y = -3 to -1. They must not be given
    // constraints before the cloning below is done, since a clone copies every component its
    // source has at that moment.
    box->SetPosition(Vector3(0.8f, -2.0f, 0.0f));
    box->CreateComponent<StaticSprite2D>()->SetSprite(cache->GetResource<Sprite2D>("Kelo2D/Box.png"));
    auto* boxBody = box->CreateComponent<RigidBody2D>();
    boxBody->SetBodyType(BT_DYNAMIC);
    boxBody->SetLinearDamping(0.0f);
    boxBody->SetAngularDamping(0.0f);
    auto* boxShape = box->CreateComponent<CollisionBox2D>();
    boxShape->SetSize(Vector2(0.32f, 0.32f));
    boxShape->SetDensity(1.0f);
    boxShape->SetFriction(0.5f);
    boxShape->SetRestitution(0.1f);

    Node* ball = scene_->CreateChild("Ball");
    ball->SetPosition(Vector3(1.8f, -2.0f, 0.0f));
    ball->CreateComponent<StaticSprite2D>()->SetSprite(cache->GetResource<Sprite2D>("Kelo2D/Ball.png"));
    auto* ballBody = ball->CreateComponent<RigidBody2D>();
    ballBody->SetBodyType(BT_DYNAMIC);
    ballBody->SetLinearDamping(0.0f);
    ballBody->SetAngularDamping(0.0f);
    auto* ballShape = ball->CreateComponent<CollisionCircle2D>();
    // A radius of 0.16 makes the ball as wide as the 0.32 box. Its restitution of 0.6 against the
    // box's 0.1 makes it bounce far more.
    ballShape->SetRadius(0.16f);
    ballShape->SetDensity(1.0f);
    ballShape->SetFriction(0.5f);
    ballShape->SetRestitution(0.6f);

    // Unlike the box and the ball, this body is never cloned; it only adds another shape to drag.
    Node* polygon = scene_->CreateChild("Polygon");
    polygon->SetPosition(Vector3(1.6f, -2.0f, 0.0f));
    polygon->SetScale(0.7f);
    polygon->CreateComponent<StaticSprite2D>()->SetSprite(cache->GetResource<Sprite2D>("Kelo2D/Aster.png"));
    polygon->CreateComponent<RigidBody2D>()->SetBodyType(BT_DYNAMIC);
    auto* polygonShape = polygon->CreateComponent<CollisionPolygon2D>();
    // The six corners run counter-clockwise and form a convex outline; keep both properties when
    // editing the points.
    polygonShape->SetVertices({Vector2(-0.8f, -0.3f), Vector2(0.5f, -0.8f), Vector2(0.8f, -0.3f), Vector2(0.8f, 0.5f),
                               Vector2(0.5f, 0.9f), Vector2(-0.5f, 0.7f)});
    polygonShape->SetDensity(1.0f);
    polygonShape->SetFriction(0.3f);
    polygonShape->SetRestitution(0.0f);

    // 1. Distance, soft through its frequency and damping ratio.
    CreateFlag("ConstraintDistance2D", -4.97f, 3.0f);
    {
        Node* boxNode = CloneAt(box, -4.5f, 2.0f);
        Node* ballNode = CloneAt(ball, -3.0f, 2.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintDistance2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // Both anchors are world points at the centres of the two clones, so the constraint starts
        // with a length of 1.5. Moving a clone means moving its anchor too.
        constraint->SetOwnerBodyAnchor(Vector2(-4.5f, 2.0f));
        constraint->SetOtherBodyAnchor(Vector2(-3.0f, 2.0f));
        constraint->SetFrequencyHz(4.0f);
        constraint->SetDampingRatio(0.5f);
    }

    // 2. Friction.
    CreateFlag("ConstraintFriction2D", 0.03f, 1.0f);
    {
        Node* boxNode = CloneAt(box, 0.5f, 0.0f);
        Node* ballNode = CloneAt(ball, 1.5f, 0.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintFriction2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        constraint->SetAnchor(Vector2(0.5f, 0.0f));
    }

    // 3. Gear: two balls on revolute constraints to a static base, coupled.
    CreateFlag("ConstraintGear2D", -4.97f, -1.0f);
    {
        Node* baseNode = CloneAt(box, -3.7f, -2.5f);
        MakeStatic(baseNode);
        Node* ball1Node = CloneAt(ball, -4.5f, -2.0f);
        Node* ball2Node = CloneAt(ball, -3.0f, -2.0f);
        // Each revolute constraint pins a ball at its own centre, so the balls can spin but not
        // travel. The gear refers to both constraints, so they have to exist before it is created.
        auto* revolute1 = baseNode->CreateComponent<ConstraintRevolute2D>();
        revolute1->SetOtherBody(BodyOf(ball1Node));
        revolute1->SetAnchor(Vector2(-4.5f, -2.0f));
        auto* revolute2 = baseNode->CreateComponent<ConstraintRevolute2D>();
        revolute2->SetOtherBody(BodyOf(ball2Node));
        revolute2->SetAnchor(Vector2(-3.0f, -2.0f));
        auto* gear = ball1Node->CreateComponent<ConstraintGear2D>();
        gear->SetOtherBody(BodyOf(ball2Node));
        gear->SetOwnerConstraint(revolute1);
        gear->SetOtherConstraint(revolute2);
        gear->SetRatio(1.0f);
        // The push goes to the first ball only; the second one turns because the gear couples it
        // at a ratio of 1.
        BodyOf(ball1Node)->ApplyAngularImpulse(0.015f, true);
    }

    // 4. A car: a long box on two wheel constraints.
    CreateFlag("ConstraintWheel2Ds compound", -2.45f, -1.0f);
    {
        Node* carNode = CloneAt(box, -1.2f, -2.3f);
        // Stretching the clone to four times its width makes the car body. The wheels are placed
        // 0.4 to either side of its centre at x = -1.2 and 0.2 below it.
        carNode->SetScale(Vector3(4.0f, 1.0f, 0.0f));
        carNode->GetComponent<StaticSprite2D>()->SetOrderInLayer(0);
        Node* ball1Node = CloneAt(ball, -1.6f, -2.5f);
        Node* ball2Node = CloneAt(ball, -0.8f, -2.5f);
        const std::pair<Node*, float> wheels[] = {{ball1Node, 20.0f}, {ball2Node, 10.0f}};
        for (const auto& [wheelNode, maxTorque] : wheels)
        {
            // Both constraints belong to the car, one per wheel. The anchor is the wheel's own
            // centre, so the wheel turns about its middle, and the vertical axis makes the
            // suspension move up and down. The two wheels differ only in position and in their
            // torque limit.
            auto* wheel = carNode->CreateComponent<ConstraintWheel2D>();
            wheel->SetOtherBody(BodyOf(wheelNode));
            const Vector3 p = wheelNode->GetPosition();
            wheel->SetAnchor(Vector2(p.x_, p.y_));
            wheel->SetAxis(Vector2(0.0f, 1.0f));
            wheel->SetMaxMotorTorque(maxTorque);
            wheel->SetFrequencyHz(4.0f);
            wheel->SetDampingRatio(0.4f);
        }
    }

    // 5. Motor: the ball held above a static box.
    CreateFlag("ConstraintMotor2D", 2.53f, -1.0f);
    {
        Node* boxNode = CloneAt(box, 3.8f, -2.1f);
        MakeStatic(boxNode);
        Node* ballNode = CloneAt(ball, 3.8f, -1.5f);
        auto* constraint = boxNode->CreateComponent<ConstraintMotor2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // The offset is measured from the static box: its y of -2.1 plus 0.8 puts the ball's
        // target at -1.3, slightly above the -1.5 where it starts. The force and torque limits
        // bound how hard the ball is pulled there.
        constraint->SetLinearOffset(Vector2(0.0f, 0.8f));
        constraint->SetAngularOffset(0.1f);
        constraint->SetMaxForce(5.0f);
        constraint->SetMaxTorque(10.0f);
        constraint->SetCorrectionFactor(1.0f);
        constraint->SetCollideConnected(true);
    }

    // 6. Mouse: the templates; grabs make the constraints.
    CreateFlag("ConstraintMouse2D", 0.03f, -1.0f);

    // 7. Prismatic.
    CreateFlag("ConstraintPrismatic2D", 2.53f, 3.0f);
    {
        Node* boxNode = CloneAt(box, 3.3f, 2.5f);
        MakeStatic(boxNode);
        Node* ballNode = CloneAt(ball, 4.3f, 2.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintPrismatic2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // The ball can slide only along the diagonal. The limits allow 1 unit one way and 0.5 the
        // other, 1.5 units of travel in all.
        constraint->SetAxis(Vector2(1.0f, 1.0f));
        constraint->SetAnchor(Vector2(4.0f, 2.0f));
        constraint->SetLowerTranslation(-1.0f);
        constraint->SetUpperTranslation(0.5f);
        constraint->SetEnableLimit(true);
        constraint->SetMaxMotorForce(1.0f);
        constraint->SetMotorSpeed(0.0f);
    }

    // 8. Pulley.
    CreateFlag("ConstraintPulley2D", 0.03f, 3.0f);
    {
        Node* boxNode = CloneAt(box, 0.5f, 2.0f);
        Node* ballNode = CloneAt(ball, 2.0f, 2.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintPulley2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        constraint->SetOwnerBodyAnchor(Vector2(0.5f, 2.0f));
        constraint->SetOtherBodyAnchor(Vector2(2.0f, 2.0f));
        // Each ground anchor is one unit straight above its body's anchor, so both ropes start
        // with length 1. With a ratio of 1 their sum stays at 2: if the box sinks by 0.2, the ball
        // rises by 0.2.
        constraint->SetOwnerBodyGroundAnchor(Vector2(0.5f, 3.0f));
        constraint->SetOtherBodyGroundAnchor(Vector2(2.0f, 3.0f));
        constraint->SetRatio(1.0f);
    }

    // 9. Revolute, within limits and held by its motor.
    CreateFlag("ConstraintRevolute2D", -2.45f, 3.0f);
    {
        Node* boxNode = CloneAt(box, -2.0f, 1.5f);
        MakeStatic(boxNode);
        Node* ballNode = CloneAt(ball, -1.0f, 2.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintRevolute2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // The pivot lies half a unit below the ball's centre, so the ball swings around it like a
        // weight on an arm.
        constraint->SetAnchor(Vector2(-1.0f, 1.5f));
        constraint->SetLowerAngle(-1.0f);
        constraint->SetUpperAngle(0.5f);
        constraint->SetEnableLimit(true);
        constraint->SetMaxMotorTorque(10.0f);
        // A motor with a target speed of zero acts as a brake: it resists turning with up to the
        // maximum torque set above. It has to be enabled for that to have an effect.
        constraint->SetMotorSpeed(0.0f);
        constraint->SetEnableMotor(true);
    }

    // 10. Rope: from half a unit below the static box's centre.
    CreateFlag("ConstraintRope2D", -4.97f, 1.0f);
    {
        Node* boxNode = CloneAt(box, -3.7f, 0.7f);
        MakeStatic(boxNode);
        Node* ballNode = CloneAt(ball, -4.5f, 0.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintRope2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // This anchor is relative to the box, unlike the world points used for the distance
        // constraint. It lies at (-3.7, 0.2), about 0.82 from the ball's centre at (-4.5, 0). That
        // is under the maximum of 0.9, so the rope starts slightly slack.
        constraint->SetOwnerBodyAnchor(Vector2(0.0f, -0.5f));
        constraint->SetMaxLength(0.9f);
        constraint->SetCollideConnected(true);
    }

    // 11. Weld, soft.
    CreateFlag("ConstraintWeld2D", -2.45f, 1.0f);
    {
        Node* boxNode = CloneAt(box, -0.5f, 0.0f);
        Node* ballNode = CloneAt(ball, -2.0f, 0.0f);
        auto* constraint = boxNode->CreateComponent<ConstraintWeld2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // Both bodies stay dynamic, so the pair can move as one. The anchor is the box's centre,
        // 1.5 units from the ball; the frequency and damping let the joint flex instead of being
        // fully rigid.
        constraint->SetAnchor(Vector2(-0.5f, 0.0f));
        constraint->SetFrequencyHz(4.0f);
        constraint->SetDampingRatio(0.5f);
    }

    // 12. Wheel: a ball on a sprung axle above a box.
    CreateFlag("ConstraintWheel2D", 2.53f, 1.0f);
    {
        Node* boxNode = CloneAt(box, 3.8f, 0.0f);
        Node* ballNode = CloneAt(ball, 3.8f, 0.9f);
        auto* constraint = boxNode->CreateComponent<ConstraintWheel2D>();
        constraint->SetOtherBody(BodyOf(ballNode));
        // The axle is at the ball's centre, 0.9 above the box, and the vertical axis lets it
        // spring up and down. The enabled motor with speed zero brakes the ball's spin.
        constraint->SetAnchor(Vector2(3.8f, 0.9f));
        constraint->SetAxis(Vector2(0.0f, 1.0f));
        constraint->SetMaxMotorTorque(1.0f);
        constraint->SetMotorSpeed(0.0f);
        constraint->SetEnableMotor(true);
        constraint->SetFrequencyHz(4.0f);
        constraint->SetDampingRatio(0.5f);
        // Joined bodies are allowed to collide here, so the ball can rest on the box if the spring
        // gives way that far.
        constraint->SetCollideConnected(true);
    }
}

// The callers pass a point just right of a cell's left edge and level with its top edge, so each
// label starts in the upper left corner of its cell.
void Constraints2D::CreateFlag(const std::string& text, float x, float y)
{
    Node* flagNode = scene_->CreateChild("Flag");
    flagNode->SetPosition(Vector3(x, y, 0.0f));
    auto* flag = flagNode->CreateComponent<Text3D>();
    flag->SetFont("Fonts/Anonymous Pro.ttf", 15.0f);
    flag->SetText(text);
}

void Constraints2D::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move, Use PageUp PageDown to zoom.\n Space to toggle debug "
                          "geometry and joints - F5 to save the scene.");
}

void Constraints2D::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Constraints2D::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &Constraints2D::HandlePostRenderUpdate);
    // Only the press events are subscribed for the whole run. Move and release are added by the
    // press handlers, so no drag handler is called while nothing is pressed. Touch is left out
    // when touchEnabled is false.
    SubscribeToEvent(E_MOUSEBUTTONDOWN, &Constraints2D::HandleMouseButtonDown);
    if (touchEnabled)
        SubscribeToEvent(E_TOUCHBEGIN, &Constraints2D::HandleTouchBegin3);
    UnsubscribeFromSceneUpdate();
}

void Constraints2D::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 4.0f;
    PanZoomCamera2D(timeStep, MOVE_SPEED, 1.01f, 0.99f);
}

void Constraints2D::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // The camera is moved before the input check, so a missing input subsystem only disables the
    // keys below it.
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
    // Whatever has the UI focus.
    auto* input = GetSubsystem<Input>();
    if (!input)
        return;
    // A key press is tested, not a held key, so keeping Space down does not flip the view on every
    // frame.
    if (input->GetKeyPress(KEY_SPACE))
        drawDebug = !drawDebug;
    if (input->GetKeyPress(KEY_F5))
        scene_->SaveXML(GetSaveFileName());
}

void Constraints2D::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // physicsWorld is a weak pointer, so the test also covers a world that has been destroyed.
    if (drawDebug && physicsWorld)
        physicsWorld->DrawDebugGeometry();
}

// Pixels are turned into fractions of the window before the camera maps them: (640, 400) in a 1280
// x 800 window becomes (0.5, 0.5), the middle of the view. A window without width or height
// returns zero early, which avoids dividing by zero. The depth is dropped, since everything
// happens in the x-y plane.
Vector2 Constraints2D::ScreenToWorldXY(int x, int y) const
{
    auto* graphics = GetSubsystem<Graphics>();
    if (!camera || !graphics || graphics->GetWidth() <= 0 || graphics->GetHeight() <= 0)
        return Vector2::ZERO;
    const Vector3 screenPoint((float)x / (float)graphics->GetWidth(), (float)y / (float)graphics->GetHeight(), 0.0f);
    const Vector3 world = camera->ScreenToWorldPoint(screenPoint);
    return Vector2(world.x_, world.y_);
}

// Without an input subsystem this falls back to pixel (0, 0), so the result is the world point
// under that window corner, not the world origin.
Vector2 Constraints2D::GetMousePositionXY() const
{
    auto* input = GetSubsystem<Input>();
    const IntVector2 position = input ? input->GetMousePosition() : IntVector2::ZERO;
    return ScreenToWorldXY(position.x_, position.y_);
}

// The position comes in twice: x and y are window pixels used to find the body, while target is
// the matching world point that the constraint pulls towards. A miss leaves pickedNode null, which
// the move handlers and EndGrab take as nothing held.
void Constraints2D::BeginGrab(int x, int y, const Vector2& target)
{
    // A second press while a body is held changes nothing.
    if (pickedNode || !physicsWorld)
        return;
    RigidBody2D* body = physicsWorld->GetRigidBody(x, y);
    // Static bodies cannot be dragged.
    if (!body || body->GetBodyType() != BT_DYNAMIC)
        return;
    pickedNode = body->GetNode();
    if (auto* sprite = pickedNode->GetComponent<StaticSprite2D>())
        sprite->SetColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    auto* grab = pickedNode->CreateComponent<ConstraintMouse2D>();
    grab->SetTarget(target);
    // The limit grows with the mass, so heavy and light bodies follow the pointer equally well; a
    // mass of 0.1 gives a force of 100.
    grab->SetMaxForce(1000.0f * body->GetMass());
    grab->SetCollideConnected(true);
    // A mouse constraint needs a second body as its fixed reference. The static grid edge kept in
    // dummyBody serves for this and does not move when the grab pulls.
    grab->SetOtherBody(dummyBody);
    grab->SetDampingRatio(0.0f);
}

// Undoes BeginGrab and does nothing if no body is held. White restores the look because no sprite
// is tinted when the scene is built. Removing one constraint is enough, as BeginGrab refuses a
// second grab while one is active. Clearing pickedNode is what allows the next grab.
void Constraints2D::EndGrab()
{
    if (!pickedNode)
        return;
    if (auto* sprite = pickedNode->GetComponent<StaticSprite2D>())
        sprite->SetColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    if (auto* grab = pickedNode->GetComponent<ConstraintMouse2D>())
        grab->Remove();
    pickedNode = nullptr;
}

// The move and release events are subscribed even if the press hit nothing; the handlers then find
// pickedNode null and leave the scene alone. The button is not checked, so any mouse button can
// start a drag.
void Constraints2D::HandleMouseButtonDown(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    auto* input = GetSubsystem<Input>();
    const IntVector2 position = input ? input->GetMousePosition() : IntVector2::ZERO;
    BeginGrab(position.x_, position.y_, GetMousePositionXY());
    SubscribeToEvent(E_MOUSEMOVE, &Constraints2D::HandleMouseMove);
    SubscribeToEvent(E_MOUSEBUTTONUP, &Constraints2D::HandleMouseButtonUp);
}

void Constraints2D::HandleMouseMove(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // pickedNode is a weak pointer, so this also stops the drag if the held node has been
    // destroyed in the meantime.
    if (!pickedNode)
        return;
    if (auto* grab = pickedNode->GetComponent<ConstraintMouse2D>())
        grab->SetTarget(GetMousePositionXY());
}

// Drops the two subscriptions made by the press handler, so the sample is back to waiting for the
// next press whether or not a body was held.
void Constraints2D::HandleMouseButtonUp(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    EndGrab();
    UnsubscribeFromEvent(E_MOUSEMOVE);
    UnsubscribeFromEvent(E_MOUSEBUTTONUP);
}

// The touch path mirrors the mouse path but takes the pixel from the event instead of the cursor,
// and converts it with the same ScreenToWorldXY.
void Constraints2D::HandleTouchBegin3(StringHash /*eventType*/, VariantMap& eventData)
{
    const int x = eventData[TouchBegin::P_X].GetInt();
    const int y = eventData[TouchBegin::P_Y].GetInt();
    BeginGrab(x, y, ScreenToWorldXY(x, y));
    SubscribeToEvent(E_TOUCHMOVE, &Constraints2D::HandleTouchMove3);
    SubscribeToEvent(E_TOUCHEND, &Constraints2D::HandleTouchEnd3);
}

void Constraints2D::HandleTouchMove3(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!pickedNode)
        return;
    // Only the target moves; the body itself is pulled after it by the physics step, so it can lag
    // behind or be stopped by the grid edges.
    if (auto* grab = pickedNode->GetComponent<ConstraintMouse2D>())
        grab->SetTarget(ScreenToWorldXY(eventData[TouchMove::P_X].GetInt(), eventData[TouchMove::P_Y].GetInt()));
}

void Constraints2D::HandleTouchEnd3(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The body is released before the touch subscriptions are removed, in the same order as for
    // the mouse.
    EndGrab();
    UnsubscribeFromEvent(E_TOUCHMOVE);
    UnsubscribeFromEvent(E_TOUCHEND);
}

} // namespace Kelo
