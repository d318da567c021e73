/*
 * Builds a floor with mushrooms that stays still, and two groups of nodes that move: spot lights
 * and sets of smoke billboards. CreateScene keeps the moving nodes in two vectors of shared
 * pointers, and on each update AnimateScene walks them and adds an angle proportional to the time
 * step. Billboards are edited in place through pointers into their set, and each round of edits
 * ends with a Commit. The debug flag is toggled in the camera code and read after the render
 * update.
 */
#include "samples/render/Billboards.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Texture2D.h"
#include "math/Random.h"
#include "render/BillboardSet.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

namespace Kelo
{

KELO_SAMPLE(Billboards) = {
    .id = "Billboards",
    .title = "Billboards",
    .description = "Smoke billboards among mushrooms under spot lights",
    .tags = {"rendering", "billboards", "spot lights", "shadows"},
    .factory = &MakeSample<Billboards>,
    .patch = {.buttons = {DEBUG_BUTTON}},
};

Billboards::Billboards(Context* context) : Sample(context, BillboardsDescriptor)
{
}

void Billboards::Start()
{
    // CreateScene comes before SetupViewport because it creates the camera node, and the events
    // are connected last because their handlers walk the nodes it stores.
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Billboards::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    // Collects the lines that DrawDebugGeometry produces; the debug view needs this component in
    // the scene.
    scene_->CreateComponent<DebugRenderer>();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.1f, 0.1f, 0.1f));
    // Fog is complete at 300, which is also the camera's far clip distance set below, so tiles and
    // mushrooms vanish in fog before they are clipped.
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.5f, -1.0f, 0.5f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetColor(Color(0.2f, 0.2f, 0.2f));
    light->SetSpecularIntensity(1.0f);

    // Tiles 20 wide with gaps of 0.5, their tops at height 0.
    for (int y = -5; y <= 5; ++y)
    {
        for (int x = -5; x <= 5; ++x)
        {
            Node* floorNode = scene_->CreateChild("FloorTile");
            // Centres run from -102.5 to 102.5, so the 11 by 11 tiles reach 112.5 units from the
            // origin on each side. The box is one unit high and centred on its node, hence the
            // -0.5.
            floorNode->SetPosition(Vector3(x * 20.5f, -0.5f, y * 20.5f));
            floorNode->SetScale(Vector3(20.0f, 1.0f, 20.0f));
            auto* floorObject = floorNode->CreateComponent<StaticModel>();
            floorObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
            floorObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        }
    }

    for (unsigned i = 0; i < NUM_MUSHROOMGROUPS; ++i)
    {
        Node* groupNode = scene_->CreateChild("MushroomGroup");
        // A group's centre lies within 95 units of the origin on each axis and its mushrooms
        // within 12.5 of the centre. The farthest stands at 107.5, still on the floor, which ends
        // at 112.5. The random values go into locals one by one because C++ leaves the order of
        // evaluating arguments open.
        const float groupX = Random(190.0f) - 95.0f;
        const float groupZ = Random(190.0f) - 95.0f;
        groupNode->SetPosition(Vector3(groupX, 0.0f, groupZ));
        for (unsigned j = 0; j < NUM_MUSHROOMS; ++j)
        {
            // A child of the group, so the position below is relative to the group's centre.
            Node* mushroomNode = groupNode->CreateChild("Mushroom");
            const float x = Random(25.0f) - 12.5f;
            const float z = Random(25.0f) - 12.5f;
            mushroomNode->SetPosition(Vector3(x, 0.0f, z));
            mushroomNode->SetRotation(Quaternion(0.0f, Random() * 360.0f, 0.0f));
            mushroomNode->SetScale(1.0f + Random() * 4.0f);
            auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
            mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
            mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
            mushroomObject->SetCastShadows(true);
        }
    }

    for (unsigned i = 0; i < NUM_BILLBOARDNODES; ++i)
    {
        Node* smokeNode = scene_->CreateChild("Smoke");
        const float x = Random(200.0f) - 100.0f;
        // Clouds hang between 10 and 30 units up. With the vertical spread of 4 below, no
        // billboard's centre comes lower than 6.
        const float y = Random(20.0f) + 10.0f;
        const float z = Random(200.0f) - 100.0f;
        smokeNode->SetPosition(Vector3(x, y, z));

        auto* billboardObject = smokeNode->CreateComponent<BillboardSet>();
        // Creates the billboards, so it must come before the loop that fetches them by index.
        billboardObject->SetNumBillboards(NUM_BILLBOARDS);
        billboardObject->SetMaterial(cache->GetResource<Material>("Materials/LitSmoke.xml"));
        // Draws the billboards in order of distance from the camera, which overlapping translucent
        // smoke needs to blend correctly.
        billboardObject->SetSorted(true);

        for (unsigned j = 0; j < NUM_BILLBOARDS; ++j)
        {
            Billboard* bb = billboardObject->GetBillboard(j);
            const float bx = Random(12.0f) - 6.0f;
            const float by = Random(8.0f) - 4.0f;
            const float bz = Random(12.0f) - 6.0f;
            bb->position_ = Vector3(bx, by, bz);
            const float width = Random(2.0f) + 3.0f;
            const float height = Random(2.0f) + 3.0f;
            bb->size_ = Vector2(width, height);
            // AnimateScene adds the same angle to each billboard, so the differences set here last
            // and the puffs never line up.
            bb->rotation_ = Random() * 360.0f;
            bb->enabled_ = true;
        }
        // Rebuilds the set's render data once all its billboards are in place.
        billboardObject->Commit();
        billboardNodes.emplace_back(smokeNode);
    }

    for (unsigned i = 0; i < NUM_LIGHTS; ++i)
    {
        Node* spotNode = scene_->CreateChild("SpotLight");
        auto* spot = spotNode->CreateComponent<Light>();
        // Three columns and three rows, 60 units apart and centred on the origin. The row relies
        // on integer division before the cast: light 5 has column 2 and row 1, which gives x = 60
        // and z = 0.
        spotNode->SetPosition(Vector3((float)(i % 3) * 60.0f - 60.0f, 45.0f, (float)(i / 3) * 60.0f - 60.0f));
        // Tilted from straight down towards +Z: the cone's axis meets the floor 30 units away.
        spotNode->SetDirection(Vector3(0.0f, -1.5f, 1.0f));
        spot->SetLightType(LIGHT_SPOT);
        // Long enough for the whole cone to reach the floor. The axis leans about 34 degrees from
        // straight down and the cone adds 22.5, so its far edge travels about 81 units from a
        // height of 45.
        spot->SetRange(90.0f);
        spot->SetRampTexture(cache->GetResource<Texture2D>("Textures/RampExtreme.png"));
        spot->SetFov(45.0f);
        // The low three bits choose full or half strength for red, green and blue. Light 2 has
        // bits 3 and becomes yellowish (1, 1, 0.5). Light 7 has bits 8, whose low three are 0, and
        // is grey; light 8 repeats the colour of light 0.
        const unsigned bits = i + 1;
        spot->SetColor(Color(0.5f + 0.5f * (float)(bits % 2), 0.5f + 0.5f * (float)((bits / 2) % 2),
                             0.5f + 0.5f * (float)((bits / 4) % 2)));
        spot->SetSpecularIntensity(1.0f);
        spot->SetCastShadows(true);
        spot->SetShadowBias(BiasParameters(0.00002f, 0.0f));
        // Fading from 100 to 125 units, half-size maps and a far near plane keep nine shadowed
        // lights affordable.
        spot->SetShadowDistance(125.0f);
        spot->SetShadowFadeDistance(100.0f);
        spot->SetShadowResolution(0.5f);
        spot->SetShadowNearFarRatio(0.01f);
        lightNodes.emplace_back(spotNode);
    }

    cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void Billboards::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "Space to toggle debug geometry");
}

void Billboards::SetupViewport()
{
    SetupDefaultViewport();
}

void Billboards::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Billboards::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &Billboards::HandlePostRenderUpdate);
}

void Billboards::MoveCamera(float timeStep)
{
    // A false result skips only the debug key. HandleUpdate still calls AnimateScene, so lights
    // and smoke go on moving.
    if (!FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        return;
    ToggleDebugGeometryOnSpace();
}

// Speeds are in degrees per second and scaled by the time step, so the motion does not depend on
// the frame rate. A step of 0.02 turns a light by 0.4 degrees and a billboard by 1; full turns
// take 18 and 7.2 seconds.
void Billboards::AnimateScene(float timeStep)
{
    // About the world's vertical axis: the cones stay parallel and only their footprints circle.
    for (const SharedPtr<Node>& lightNode : lightNodes)
        lightNode->Rotate(Quaternion(0.0f, LIGHT_ROTATION_SPEED * timeStep, 0.0f), TS_WORLD);

    for (const SharedPtr<Node>& billboardNode : billboardNodes)
    {
        auto* billboardObject = billboardNode->GetComponent<BillboardSet>();
        if (!billboardObject)
            continue;
        // Asks the set for its size instead of using NUM_BILLBOARDS, so the loop stays in bounds
        // if a set is resized.
        for (unsigned i = 0; i < billboardObject->GetNumBillboards(); ++i)
            billboardObject->GetBillboard(i)->rotation_ += BILLBOARD_ROTATION_SPEED * timeStep;
        // Once per set after all its angles have changed; without it the new rotations would not
        // reach the render data.
        billboardObject->Commit();
    }
}

void Billboards::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const float timeStep = eventData[Update::P_TIMESTEP].GetFloat();
    MoveCamera(timeStep);
    AnimateScene(timeStep);
}

// Debug lines last for one frame, so they are requested again after each render update for as long
// as the flag is on.
void Billboards::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Depth-tested: with this many objects, geometry drawn through walls would be unreadable.
    if (drawDebug)
        if (auto* renderer = GetSubsystem<Renderer>())
            renderer->DrawDebugGeometry(true);
}

} // namespace Kelo
