/*
 * Moves a single Jack along paths found on a navigation mesh that is partly rebuilt whenever a
 * mushroom comes or goes. A click sets endPos and fills currentPath, FollowPath consumes that path
 * from the front on each update, and the post-render handler draws what is left of it. An empty
 * currentPath means that Jack has nowhere to go. endPos outlives the search so that
 * AddOrRemoveObject can find a new route to the same goal after changing the mesh.
 */
#include "samples/navigation/Navigation.h"

#include "animation/AnimatedModel.h"
#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "navigation/Navigable.h"
#include "navigation/NavigationMesh.h"
#include "render/DebugRenderer.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "samples/navigation/NavigationScene.h"
#include "scene/Scene.h"

namespace Kelo
{

// The bindings mirror the checks in SetPathPoint and MoveCamera: LSHIFT with LEFT teleports,
// MIDDLE edits the obstacles.
KELO_SAMPLE(Navigation) = {
    .id = "Navigation",
    .title = "Navigation",
    .description = "Path finding on a navigation mesh",
    .tags = {"navigation", "path finding"},
    .factory = &MakeSample<Navigation>,
    .patch = {.buttons = {{"Button3", "Teleport", "LSHIFT", "LEFT", true},
                          {"Button4", "Obstacles", "", "MIDDLE", true},
                          {"Button0", "Set", "", "LEFT", false},
                          DEBUG_BUTTON}},
};

Navigation::Navigation(Context* context) : Sample(context, NavigationDescriptor)
{
}

// The scene comes first because the handlers subscribed at the end rely on scene_, cameraNode and
// jackNode.
void Navigation::Start()
{
    SampleStart();
    CreateScene();
    CreateUI();
    SetupViewport();
    SubscribeToEvents();
}

void Navigation::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();
    CreateNavigationGround(context_, scene_);

    // The mushrooms are plain geometry here, without an obstacle component, so they must exist
    // before the full Build() below; later ones need a partial build. Both coordinates lie in
    // [-45, 45).
    for (int i = 0; i < NUM_MUSHROOMS; ++i)
    {
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        CreateMushroom(Vector3(x, 0.0f, z));
    }
    CreateNavigationBoxes(context_, scene_, NUM_BOXES);

    Node* jack = scene_->CreateChild("Jack");
    jack->SetPosition(Vector3(-5.0f, 0.0f, 20.0f));
    auto* modelObject = jack->CreateComponent<AnimatedModel>();
    modelObject->SetModel(cache->GetResource<Model>("Models/Jack.mdl"));
    modelObject->SetMaterial(cache->GetResource<Material>("Materials/Jack.xml"));
    modelObject->SetCastShadows(true);
    // A weak pointer: the scene owns Jack, and each user of jackNode tests it before use.
    jackNode = jack;

    // The whole scene is navigable; the mesh skips Jack's skinned model by itself. The bounds reach
    // 10 units higher, so that mushrooms set on the tallest boxes still lie inside the rebuilt area.
    auto* navMesh = scene_->CreateComponent<NavigationMesh>();
    scene_->CreateComponent<Navigable>();
    navMesh->SetPadding(Vector3(0.0f, 10.0f, 0.0f));
    navMesh->Build();

    cameraNode = CreateNavigationCamera(scene_);
}

void Navigation::CreateUI()
{
    CreateNavigationCursor(context_);
    CreateInstructionText("Use WASD keys to move, RMB to rotate view\n"
                          "LMB to set destination, SHIFT+LMB to teleport\n"
                          "MMB to add or remove obstacles\n"
                          "Space to toggle debug geometry");
}

void Navigation::SetupViewport()
{
    SetupDefaultViewport();
}

void Navigation::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Navigation::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &Navigation::HandlePostRenderUpdate);
}

// A false result from RightButtonLookCamera skips the clicks and the space key as well.
// SetPathPoint relies on the input check made here.
void Navigation::MoveCamera(float timeStep)
{
    if (!RightButtonLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        return;
    auto* input = GetSubsystem<Input>();
    if (!input)
        return;
    if (input->GetMouseButtonPress(MOUSEB_LEFT))
        SetPathPoint();
    if (input->GetMouseButtonPress(MOUSEB_MIDDLE))
        AddOrRemoveObject();
    ToggleDebugGeometryOnSpace();
}

bool Navigation::Raycast(float maxDistance, Vector3& hitPos, Drawable*& hitDrawable)
{
    return CursorRaycast(context_, scene_, cameraNode, maxDistance, hitPos, hitDrawable);
}

// Handles a left click. The hit point is first snapped to the mesh, so that both the teleport and
// the path end at a walkable spot.
void Navigation::SetPathPoint()
{
    Vector3 hitPos;
    Drawable* hitDrawable = nullptr;
    auto* navMesh = scene_->GetComponent<NavigationMesh>();
    Node* jack = jackNode.Get();
    if (!navMesh || !jack || !Raycast(RAYCAST_DISTANCE, hitPos, hitDrawable))
        return;

    const Vector3 pathPos = navMesh->FindNearestPoint(hitPos, Vector3(1.0f, 1.0f, 1.0f));
    auto* input = GetSubsystem<Input>();
    if (input->GetKeyDown(KEY_LSHIFT) || input->GetKeyDown(KEY_RSHIFT))
    {
        // Teleport: turn about the vertical axis only, towards the target at Jack's own height.
        currentPath.clear();
        // Turning comes before moving: from the new position the target would be straight above or
        // below, or Jack's own position, and give no heading. Clearing the path keeps FollowPath
        // from walking him back to the old route.
        jack->LookAt(Vector3(pathPos.x_, jack->GetPosition().y_, pathPos.z_), Vector3::UP);
        jack->SetPosition(pathPos);
    }
    else
    {
        endPos = pathPos;
        // The search starts where Jack stands now, so a click during a walk replaces the rest of
        // the old path.
        navMesh->FindPath(currentPath, jack->GetPosition(), endPos);
    }
}

// Changes the scene first, then rebuilds the mesh within the changed mushroom's bounds, then
// repeats the path search. Each step needs the result of the one before.
void Navigation::AddOrRemoveObject()
{
    Vector3 hitPos;
    Drawable* hitDrawable = nullptr;
    auto* navMesh = scene_->GetComponent<NavigationMesh>();
    if (!navMesh || !Raycast(RAYCAST_DISTANCE, hitPos, hitDrawable))
        return;

    BoundingBox updateBox;
    Node* hitNode = hitDrawable->GetNode();
    if (hitNode->GetName() == "Mushroom")
    {
        // Copied before the node (and the drawable with it) goes away.
        updateBox = hitDrawable->GetWorldBoundingBox();
        hitNode->Remove();
    }
    else
    {
        Node* newNode = CreateMushroom(hitPos);
        updateBox = newNode->GetComponent<StaticModel>()->GetWorldBoundingBox();
    }
    // For a removal the box is where the mushroom stood, for an addition where it stands now;
    // either way it covers the area whose walkable surface may have changed.
    navMesh->Build(updateBox);

    // Route around the change from where Jack stands now.
    if (!currentPath.empty() && jackNode)
        navMesh->FindPath(currentPath, jackNode->GetPosition(), endPos);
}

// The name "Mushroom" is what AddOrRemoveObject tests to tell removal from addition. The caller
// has to rebuild the mesh around the new node.
Node* Navigation::CreateMushroom(const Vector3& pos)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Node* mushroomNode = scene_->CreateChild("Mushroom");
    mushroomNode->SetPosition(pos);
    mushroomNode->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
    mushroomNode->SetScale(2.0f + Random(0.5f));
    auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
    mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
    mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
    mushroomObject->SetCastShadows(true);
    return mushroomNode;
}

// Takes one step towards the front waypoint and drops that waypoint once reached. At most one
// waypoint is dropped per update.
void Navigation::FollowPath(float timeStep)
{
    Node* jack = jackNode.Get();
    if (currentPath.empty() || !jack)
        return;
    const Vector3 nextWaypoint = currentPath.front();
    const float distance = (jack->GetPosition() - nextWaypoint).Length();
    // Never past the waypoint.
    const float move = Min(JACK_SPEED * timeStep, distance);
    // Facing the waypoint first makes the forward step lead straight to it. The waypoint's height
    // counts too, so Jack tilts when it lies above or below him.
    jack->LookAt(nextWaypoint, Vector3::UP);
    jack->Translate(Vector3::FORWARD * move);
    // The distance was measured before the move. With a step of 0.5 and 0.3 left, Jack lands on
    // the waypoint but keeps it until the next update, when the distance is about 0; with 0.05
    // left it is dropped at once.
    if (distance < WAYPOINT_REACHED)
        currentPath.erase(currentPath.begin());
}

// Input first, so that a path set by a click is followed in the same update.
void Navigation::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const float timeStep = eventData[Update::P_TIMESTEP].GetFloat();
    MoveCamera(timeStep);
    FollowPath(timeStep);
}

void Navigation::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!scene_)
        return;
    if (drawDebug)
        if (auto* navMesh = scene_->GetComponent<NavigationMesh>())
            navMesh->DrawDebugGeometry(true);

    auto* debug = scene_->GetComponent<DebugRenderer>();
    Node* jack = jackNode.Get();
    if (currentPath.empty() || !debug || !jack)
        return;
    // The lift raises the lines slightly so that they do not coincide with the ground. The half
    // size gives a marker 0.2 units wide around endPos.
    const Vector3 lift(0.0f, 0.05f, 0.0f);
    const Vector3 half(0.1f, 0.1f, 0.1f);
    debug->AddBoundingBox(BoundingBox(endPos - half, endPos + half), Color::WHITE, true);
    debug->AddLine(jack->GetPosition() + lift, currentPath.front() + lift, Color::WHITE, true);
    // Writing i + 1 < size() avoids the unsigned wrap of size() - 1. Three waypoints give two
    // segments here, plus the line from Jack to the first.
    for (size_t i = 0; i + 1 < currentPath.size(); ++i)
        debug->AddLine(currentPath[i] + lift, currentPath[i + 1] + lift, Color::WHITE, true);
}

} // namespace Kelo
