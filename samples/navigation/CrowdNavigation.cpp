/*
 * Runs a crowd on a dynamic navigation mesh and turns mouse input into new agents, targets and
 * obstacles. Each update goes first through MoveCamera, where a click casts a ray from the cursor
 * and ends in SetPathPoint or AddOrRemoveObject; afterwards the Jacks are turned along their
 * velocities. The scene owns the nodes, while jackNodes and mushrooms hold weak pointers, so the
 * loops over them skip nodes that are gone. Mesh, crowd manager and agents are created in that
 * order, and the handlers are subscribed last.
 */
#include "samples/navigation/CrowdNavigation.h"

#include "animation/AnimatedModel.h"
#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "math/Random.h"
#include "navigation/CrowdAgent.h"
#include "navigation/CrowdManager.h"
#include "navigation/DynamicNavigationMesh.h"
#include "navigation/Navigable.h"
#include "navigation/NavigationEvents.h"
#include "navigation/Obstacle.h"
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

// The bindings mirror the input checks below: LSHIFT with LEFT is the spawning branch of
// SetPathPoint, and MIDDLE leads to AddOrRemoveObject. Change both places together.
KELO_SAMPLE(CrowdNavigation) = {
    .id = "CrowdNavigation",
    .title = "Crowd Navigation",
    .description = "A crowd on a dynamic navigation mesh",
    .tags = {"navigation", "crowds", "obstacles"},
    .factory = &MakeSample<CrowdNavigation>,
    .patch = {.buttons = {{"Button3", "Spawn Jack", "LSHIFT", "LEFT", true},
                          {"Button4", "Obstacles", "", "MIDDLE", true},
                          {"Button0", "Set", "", "LEFT", false},
                          DEBUG_BUTTON}},
};

CrowdNavigation::CrowdNavigation(Context* context) : Sample(context, CrowdNavigationDescriptor)
{
}

// CreateScene has to come before the subscriptions, because the handlers use scene_ and
// cameraNode, which it sets.
void CrowdNavigation::Start()
{
    SampleStart();
    CreateScene();
    CreateUI();
    SetupViewport();
    SubscribeToEvents();
}

void CrowdNavigation::CreateScene()
{
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();
    CreateNavigationGround(context_, scene_);
    CreateNavigationBoxes(context_, scene_, NUM_BOXES);

    // Tall enough an agent that no walkable layer forms under the boxes; built from the plane and
    // the boxes only, since the mushrooms come later as obstacles.
    auto* navMesh = scene_->CreateComponent<DynamicNavigationMesh>();
    // Height, tile size and padding are inputs of the build, so they are set before Build() runs.
    navMesh->SetAgentHeight(MESH_AGENT_HEIGHT);
    navMesh->SetTileSize(MESH_TILE_SIZE);
    scene_->CreateComponent<Navigable>();
    navMesh->SetPadding(Vector3(0.0f, 10.0f, 0.0f));
    navMesh->Build();

    crowdManager = scene_->CreateComponent<CrowdManager>();

    SpawnJack(Vector3(-5.0f, 0.0f, 20.0f));
    // Random(90) - 45 gives [-45, 45) on each axis: a draw of 0 lands at -45 and one of 60 at 15.
    // Drawing x and z in separate statements fixes their order.
    for (int i = 0; i < NUM_MUSHROOMS; ++i)
    {
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        CreateMushroom(Vector3(x, 0.0f, z));
    }

    cameraNode = CreateNavigationCamera(scene_);
}

void CrowdNavigation::CreateUI()
{
    CreateNavigationCursor(context_);
    CreateInstructionText("Use WASD keys to move, RMB to rotate view\n"
                          "LMB to set destination, SHIFT+LMB to spawn a Jack\n"
                          "MMB to add or remove obstacles\n"
                          "Space to toggle debug geometry");
}

void CrowdNavigation::SetupViewport()
{
    SetupDefaultViewport();
}

void CrowdNavigation::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &CrowdNavigation::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &CrowdNavigation::HandlePostRenderUpdate);
    SubscribeToEvent(E_CROWD_AGENT_FAILURE, &CrowdNavigation::HandleCrowdAgentFailure);
}

// Adds an agent at pos and records it in jackNodes, whose order matters: the entry at index 0 gets
// the exact target. The returned node belongs to the scene. A Jack spawned after a target was set
// does not inherit it; it waits for the next click.
Node* CrowdNavigation::SpawnJack(const Vector3& pos)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Node* jackNode = scene_->CreateChild("Jack");
    jackNode->SetPosition(pos);
    auto* modelObject = jackNode->CreateComponent<AnimatedModel>();
    modelObject->SetModel(cache->GetResource<Model>("Models/Jack.mdl"));
    modelObject->SetMaterial(cache->GetResource<Material>("Materials/Jack.xml"));
    modelObject->SetCastShadows(true);
    auto* agent = jackNode->CreateComponent<CrowdAgent>();
    // The agent's own height of 2, not the height of 10 used to build the mesh.
    agent->SetHeight(AGENT_HEIGHT);
    // Stands still until the first target.
    agent->SetEnabled(false);
    jackNodes.emplace_back(jackNode);
    return jackNode;
}

// Creates a mushroom that works as an obstacle without a call to Build(). The node name matters,
// since AddOrRemoveObject recognises mushrooms by it.
Node* CrowdNavigation::CreateMushroom(const Vector3& pos)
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
    auto* obstacle = mushroomNode->CreateComponent<Obstacle>();
    // The scale is uniform, so x stands for all axes; a scale of 2.3 gives a radius of 2.3. The
    // scale must already be set here.
    obstacle->SetRadius(mushroomNode->GetScale().x_);
    mushrooms.emplace_back(mushroomNode);
    return mushroomNode;
}

// When RightButtonLookCamera returns false, clicks and the space key are ignored for this frame
// too. The null check on input also covers SetPathPoint, which uses the subsystem without testing
// it again.
void CrowdNavigation::MoveCamera(float timeStep)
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

bool CrowdNavigation::Raycast(float maxDistance, Vector3& hitPos, Drawable*& hitDrawable)
{
    return CursorRaycast(context_, scene_, cameraNode, maxDistance, hitPos, hitDrawable);
}

// Handles a left click: snaps the hit point to the mesh, then either spawns a Jack there or sends
// the whole crowd towards it. Without a mesh or a hit, nothing changes.
void CrowdNavigation::SetPathPoint()
{
    Vector3 hitPos;
    Drawable* hitDrawable = nullptr;
    auto* navMesh = scene_->GetComponent<DynamicNavigationMesh>();
    if (!navMesh || !Raycast(RAYCAST_DISTANCE, hitPos, hitDrawable))
        return;
    const Vector3 extents(1.0f, 1.0f, 1.0f);
    const Vector3 pathPos = navMesh->FindNearestPoint(hitPos, extents);

    auto* input = GetSubsystem<Input>();
    if (input->GetKeyDown(KEY_LSHIFT) || input->GetKeyDown(KEY_RSHIFT))
    {
        SpawnJack(pathPos);
        return;
    }
    // Jacks without a live node or an agent are skipped but keep their index, so if the first one
    // is gone the others still get scattered targets.
    for (size_t i = 0; i < jackNodes.size(); ++i)
    {
        Node* jackNode = jackNodes[i].Get();
        auto* agent = jackNode ? jackNode->GetComponent<CrowdAgent>() : nullptr;
        if (!agent)
            continue;
        agent->SetEnabled(true);
        if (i == 0)
            agent->SetTargetPosition(pathPos);
        else
        {
            // Each offset lies in [-4.5, 4.5): a draw of 6 from Random(9) gives 1.5. The scattered
            // point may fall off the mesh, for instance inside a box, hence the second snap.
            const float dx = Random(2.0f * TARGET_SCATTER) - TARGET_SCATTER;
            const float dz = Random(2.0f * TARGET_SCATTER) - TARGET_SCATTER;
            agent->SetTargetPosition(navMesh->FindNearestPoint(pathPos + Vector3(dx, 0.0f, dz), extents));
        }
    }
}

// A hit on a mushroom removes it; a hit on anything else, boxes and Jacks included, puts a new one
// at the hit point.
void CrowdNavigation::AddOrRemoveObject()
{
    Vector3 hitPos;
    Drawable* hitDrawable = nullptr;
    if (!Raycast(RAYCAST_DISTANCE, hitPos, hitDrawable))
        return;
    Node* hitNode = hitDrawable->GetNode();
    if (hitNode->GetName() == "Mushroom")
    {
        // The entry is looked up while the node is still alive; once the node is destroyed its
        // weak pointer reads null and could no longer be matched.
        const int index = GetIndexOf(mushrooms, hitNode);
        if (index >= 0)
            mushrooms.erase(mushrooms.begin() + index);
        // Its obstacle leaves the mesh with it; the mesh updates the touched tiles by itself.
        hitNode->Remove();
    }
    else
        CreateMushroom(hitPos);
}

// Returns the position of the first match, or -1 when there is none. An expired entry reads as
// null, so it cannot match a live node.
int CrowdNavigation::GetIndexOf(const std::vector<WeakPtr<Node>>& tableTarget, const Node* objectTarget)
{
    for (size_t i = 0; i < tableTarget.size(); ++i)
        if (tableTarget[i].Get() == objectTarget)
            return static_cast<int>(i);
    return -1;
}

// Input comes before the loop because a click may append to jackNodes, which would invalidate the
// iterators of a running range-for.
void CrowdNavigation::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
    // Face the way each one walks; a zero velocity leaves the rotation as it was.
    for (const WeakPtr<Node>& weak : jackNodes)
        if (Node* jackNode = weak.Get())
            if (auto* agent = jackNode->GetComponent<CrowdAgent>())
                jackNode->SetWorldDirection(agent->GetActualVelocity());
}

// Does nothing unless drawDebug is set. Components are looked up on every call, so nodes removed
// since the last frame are simply left out.
void CrowdNavigation::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!drawDebug || !scene_)
        return;
    if (auto* navMesh = scene_->GetComponent<DynamicNavigationMesh>())
        navMesh->DrawDebugGeometry(true);
    for (const WeakPtr<Node>& weak : jackNodes)
        if (Node* jackNode = weak.Get())
            if (auto* agent = jackNode->GetComponent<CrowdAgent>())
                agent->DrawDebugGeometry(true);
    for (const WeakPtr<Node>& weak : mushrooms)
        if (Node* mushroom = weak.Get())
            if (auto* obstacle = mushroom->GetComponent<Obstacle>())
                obstacle->DrawDebugGeometry(true);
}

// Reacts to CA_STATE_INVALID alone; other states, or an event without a node, are ignored.
void CrowdNavigation::HandleCrowdAgentFailure(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* node = dynamic_cast<Node*>(eventData[CrowdAgentFailure::P_NODE].GetPtr());
    const int agentState = eventData[CrowdAgentFailure::P_CROWD_AGENT_STATE].GetInt();
    // Off the mesh (spawned on a box's side, say): put it back on the nearest mesh point.
    if (!node || agentState != CA_STATE_INVALID)
        return;
    // The search extents of 5 are wider than the 1 used for clicks, since a lost agent may stand
    // further from the mesh than a clicked point.
    if (auto* navMesh = scene_->GetComponent<DynamicNavigationMesh>())
        node->SetWorldPosition(navMesh->FindNearestPoint(node->GetWorldPosition(), Vector3(5.0f, 5.0f, 5.0f)));
}

} // namespace Kelo
