/*
 * Builds a flat grid of boxes in one of two modes and rebuilds it when the mode changes.
 * CreateScene reads useGroups to choose the mode and lists each box node in boxNodes either way,
 * so AnimateObjects works without knowing the mode. The scene object and the camera outlive a
 * rebuild, which is why Start sets up the viewport just once. HandleUpdate polls the keys,
 * rebuilds if asked, moves the camera and animates last, on the nodes of the current build.
 */
#include "samples/scene3d/HugeObjectCount.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/StaticModelGroup.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

namespace Kelo
{

// The button keys G and SPACE are the ones HandleUpdate polls, so change them together. The 63,001
// in the text is 251 * 251 and does not follow GRID_HALF_SIZE.
KELO_SAMPLE(HugeObjectCount) = {
    .id = "HugeObjectCount",
    .title = "Huge Object Count",
    .description = "63,001 boxes, one by one or in model groups",
    .tags = {"3d", "instancing", "model groups"},
    .factory = &MakeSample<HugeObjectCount>,
    .patch = {.buttons = {{"Button0", "Group", "G", "", false}, {"Button1", "Animation", "SPACE", "", false}}},
};

HugeObjectCount::HugeObjectCount(Context* context) : Sample(context, HugeObjectCountDescriptor)
{
}

void HugeObjectCount::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

// Runs from Start and again at each press of G. Box nodes are made anew each time, so a rebuild
// also puts spinning boxes back to their unturned state.
void HugeObjectCount::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!scene_)
        scene_ = new Scene(context_);
    else
    {
        // The same scene object is reused, so the viewport stays valid across rebuilds.
        scene_->Clear();
        // The list shares ownership of the nodes. Left uncleared, it would keep the old boxes
        // alive and AnimateObjects would go on turning them along with the new ones.
        boxNodes.clear();
    }

    scene_->CreateComponent<Octree>();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetFogColor(Color(0.2f, 0.2f, 0.2f));
    zone->SetFogStart(200.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(-0.6f, -1.0f, -0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);

    Model* boxModel = cache ? cache->GetResource<Model>("Models/Box.mdl") : nullptr;
    // Room for 251 * 251 = 63,001 entries, so the list does not reallocate while it fills. The
    // casts make the multiplication run in size_t rather than int.
    boxNodes.reserve((size_t)(2 * GRID_HALF_SIZE + 1) * (size_t)(2 * GRID_HALF_SIZE + 1));
    if (!useGroups)
    {
        // Orange light here and grey in the other branch show on screen which mode is active.
        light->SetColor(Color(0.7f, 0.35f, 0.0f));
        for (int y = -GRID_HALF_SIZE; y <= GRID_HALF_SIZE; ++y)
        {
            for (int x = -GRID_HALF_SIZE; x <= GRID_HALF_SIZE; ++x)
            {
                Node* boxNode = scene_->CreateChild("Box");
                // The grid's y index runs along world Z. Index 125 lies at 37.5, and boxes of 0.25
                // at steps of 0.3 leave gaps of 0.05.
                boxNode->SetPosition(Vector3((float)x * GRID_SPACING, 0.0f, (float)y * GRID_SPACING));
                boxNode->SetScale(BOX_SCALE);
                auto* boxObject = boxNode->CreateComponent<StaticModel>();
                boxObject->SetModel(boxModel);
                boxNodes.emplace_back(boxNode);
            }
        }
    }
    else
    {
        light->SetColor(Color(0.6f, 0.6f, 0.6f));
        light->SetSpecularIntensity(1.5f);
        // Groups fill in creation order, row by row: the first takes two rows of 251 and 123 boxes
        // of the third. The 63,001 boxes need 101 groups, 100 full ones and a last one of 501.
        StaticModelGroup* lastGroup = nullptr;
        for (int y = -GRID_HALF_SIZE; y <= GRID_HALF_SIZE; ++y)
        {
            for (int x = -GRID_HALF_SIZE; x <= GRID_HALF_SIZE; ++x)
            {
                // A new group once the current one is full; its own transform plays no part.
                if (!lastGroup || lastGroup->GetNumInstanceNodes() >= MAX_GROUP_INSTANCES)
                {
                    Node* boxGroupNode = scene_->CreateChild("BoxGroup");
                    lastGroup = boxGroupNode->CreateComponent<StaticModelGroup>();
                    lastGroup->SetModel(boxModel);
                }
                Node* boxNode = scene_->CreateChild("Box");
                boxNode->SetPosition(Vector3((float)x * GRID_SPACING, 0.0f, (float)y * GRID_SPACING));
                boxNode->SetScale(BOX_SCALE);
                boxNodes.emplace_back(boxNode);
                // The box node has no model of its own; the group draws an instance at the node's
                // transform. Turning the node therefore turns the drawn box, as in the other mode.
                lastGroup->AddInstanceNode(boxNode);
            }
        }
    }

    // Outside the scene, so that clearing the scene leaves its place and orientation alone.
    if (!cameraNode)
    {
        cameraNode = new Node(context_);
        auto* camera = cameraNode->CreateComponent<Camera>();
        // Matches the zone's fog end, so boxes have faded into the fog where the view stops.
        camera->SetFarClip(300.0f);
        cameraNode->SetPosition(Vector3(0.0f, 10.0f, -100.0f));
    }
}

void HugeObjectCount::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "Space to toggle animation\n"
                          "G to toggle object group optimization");
}

void HugeObjectCount::SetupViewport()
{
    SetupDefaultViewport();
}

void HugeObjectCount::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &HugeObjectCount::HandleUpdate);
}

void HugeObjectCount::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void HugeObjectCount::AnimateObjects(float timeStep)
{
    // One turn, computed once and shared by all boxes: a step of 0.02 seconds gives 15 * 0.02 =
    // 0.3 degrees. Scaling by the step keeps the speed independent of the frame rate.
    const Quaternion rotateQuat(ROTATE_SPEED * timeStep, Vector3::FORWARD);
    for (const SharedPtr<Node>& boxNode : boxNodes)
        boxNode->Rotate(rotateQuat);
}

void HugeObjectCount::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const float timeStep = eventData[Update::P_TIMESTEP].GetFloat();
    auto* input = GetSubsystem<Input>();
    // Read before the camera controller's focus check: they act while the console has focus.
    if (input && input->GetKeyPress(KEY_SPACE))
        animate = !animate;
    // The rebuild finishes within this call, so the code below already sees the new boxNodes. The
    // animate flag is left as it was, and a running animation carries on in the new mode.
    if (input && input->GetKeyPress(KEY_G))
    {
        useGroups = !useGroups;
        CreateScene();
    }
    MoveCamera(timeStep);
    if (animate)
        AnimateObjects(timeStep);
}

} // namespace Kelo
