/*
 * Lets the user paint decals on whatever geometry lies under the mouse cursor. A left click goes
 * from the update handler through MoveCamera to PaintDecal, which asks Raycast for the surface
 * under the cursor and adds the decal to a set on the node that was hit. The cursor links the two
 * modes of control: it is visible while the right button is up, and only then can a click paint.
 * Painting therefore needs the cursor from CreateUI as well as the octree and camera from
 * CreateScene.
 */
#include "samples/render/Decals.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/DecalSet.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/OctreeQuery.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"
#include "ui/Cursor.h"
#include "ui/UI.h"

namespace Kelo
{

KELO_SAMPLE(Decals) = {
    .id = "Decals",
    .title = "Decals",
    .description = "Decals painted on geometry under the cursor",
    .tags = {"rendering", "decals", "ray queries"},
    .factory = &MakeSample<Decals>,
    .patch = {.buttons = {{"Button0", "Paint", "", "LEFT", false}, DEBUG_BUTTON}},
};

Decals::Decals(Context* context) : Sample(context, DecalsDescriptor)
{
}

void Decals::Start()
{
    // The camera node from CreateScene must exist before the viewport is set up, and the handlers
    // are connected last because they use the camera and the cursor.
    SampleStart();
    CreateScene();
    CreateUI();
    SetupViewport();
    SubscribeToEvents();
}

void Decals::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    // Serves both rendering and painting: Raycast fetches this component from the scene and finds
    // nothing to paint on without it.
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<DebugRenderer>();

    Node* planeNode = scene_->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    // Fog is complete at 300, the camera's far clip distance, so nothing is seen to be cut off
    // there.
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));

    for (unsigned i = 0; i < NUM_MUSHROOMS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        mushroomNode->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        mushroomNode->SetScale(0.5f + Random(2.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        mushroomObject->SetCastShadows(true);
    }

    for (unsigned i = 0; i < NUM_BOXES; ++i)
    {
        Node* boxNode = scene_->CreateChild("Box");
        // Sizes run from 1 to 11. A centre at most 40 from the origin plus half a size of at most
        // 5.5 gives 45.5, so boxes stay on the plane, which ends at 50.
        const float size = 1.0f + Random(10.0f);
        const float x = Random(80.0f) - 40.0f;
        const float z = Random(80.0f) - 40.0f;
        // Raised by half its size to rest on the plane: a box of size 6 has its centre at 3 and
        // spans heights 0 to 6.
        boxNode->SetPosition(Vector3(x, size * 0.5f, z));
        boxNode->SetScale(size);
        auto* boxObject = boxNode->CreateComponent<StaticModel>();
        boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        boxObject->SetCastShadows(true);
        // Only large boxes hide enough behind them to be worth drawing into the occlusion buffer.
        if (size >= OCCLUDER_THRESHOLD)
            boxObject->SetOccluder(true);
    }

    cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void Decals::CreateUI()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    // Without a UI there is no cursor, and painting stays off because MoveCamera and Raycast both
    // test for one. The instruction text below is requested in either case.
    if (ui)
    {
        SharedPtr<Cursor> cursor(new Cursor(context_));
        ui->GetRoot()->AddChild(cursor);
        cursor->SetStyleAuto(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));
        // Makes this element the one whose position and visibility MoveCamera and Raycast ask the
        // UI for; being a child of the root is not enough.
        ui->SetCursor(cursor);
        if (auto* graphics = GetSubsystem<Graphics>())
            cursor->SetPosition(graphics->GetWidth() / 2, graphics->GetHeight() / 2);
    }
    CreateInstructionText("Use WASD keys to move\n"
                          "LMB to paint decals, RMB to rotate view\n"
                          "Space to toggle debug geometry\n"
                          "7 to toggle occlusion culling");
}

void Decals::SetupViewport()
{
    SetupDefaultViewport();
}

void Decals::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Decals::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &Decals::HandlePostRenderUpdate);
}

// Moves the camera, then handles the debug key and painting. When the look helper returns false,
// as with the console focused, both are skipped for that frame.
void Decals::MoveCamera(float timeStep)
{
    // Shows the cursor exactly while the right button is up, even with the console focused.
    if (!RightButtonLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        return;
    ToggleDebugGeometryOnSpace();

    auto* ui = GetSubsystem<UI>();
    auto* input = GetSubsystem<Input>();
    const bool cursorShown = ui && ui->GetCursor() && ui->GetCursor()->IsVisible();
    // True only in the frame in which the button goes down, so one click paints one decal and
    // holding the button does not leave a trail. While the right button turns the view the cursor
    // is hidden and left clicks do nothing.
    if (cursorShown && input && input->GetMouseButtonPress(MOUSEB_LEFT))
        PaintDecal();
}

// Decals belong to the node they were painted on, so each node gets one DecalSet. The first hit on
// a box creates the set and gives it its material; a second hit finds that set and only adds to
// it. A click that meets no geometry changes nothing.
void Decals::PaintDecal()
{
    Vector3 hitPos;
    Drawable* hitDrawable = nullptr;
    if (!Raycast(PAINT_RAY_LENGTH, hitPos, hitDrawable))
        return;

    Node* targetNode = hitDrawable->GetNode();
    auto* decal = targetNode->GetComponent<DecalSet>();
    if (!decal)
    {
        auto* cache = GetSubsystem<ResourceCache>();
        decal = targetNode->CreateComponent<DecalSet>();
        decal->SetMaterial(cache->GetResource<Material>("Materials/KeloDecal.xml"));
    }
    // Projected along the view, its edges lined up with the screen's.
    decal->AddDecal(hitDrawable, hitPos, cameraNode->GetRotation(), 0.5f, 1.0f, 1.0f, Vector2::ZERO, Vector2::ONE);
}

// Finds the nearest geometry under the cursor, up to maxDistance away. On success both outputs are
// filled in and the drawable is not null. On failure hitDrawable is null and hitPos keeps its old
// value, so the caller must test the result before using the position.
bool Decals::Raycast(float maxDistance, Vector3& hitPos, Drawable*& hitDrawable)
{
    hitDrawable = nullptr;
    auto* ui = GetSubsystem<UI>();
    auto* graphics = GetSubsystem<Graphics>();
    if (!ui || !graphics || !scene_ || !cameraNode)
        return false;
    const IntVector2 pos = ui->GetCursorPosition();
    // Nothing under a hidden cursor, or under an element that takes the click itself.
    if (!ui->GetCursor() || !ui->GetCursor()->IsVisible() || ui->GetElementAt(pos, true))
        return false;

    auto* camera = cameraNode->GetComponent<Camera>();
    auto* octree = scene_->GetComponent<Octree>();
    // Besides the missing components, this rules out a window with no area, whose width or height
    // of 0 would be a divisor below.
    if (!camera || !octree || graphics->GetWidth() <= 0 || graphics->GetHeight() <= 0)
        return false;
    // The camera expects screen coordinates from 0 to 1, not pixels. The casts come before the
    // division, since whole numbers would give 0 almost everywhere: pixel 480 in a window 1920
    // wide becomes 0.25.
    const Ray cameraRay =
        camera->GetScreenRay((float)pos.x_ / (float)graphics->GetWidth(), (float)pos.y_ / (float)graphics->GetHeight());
    std::vector<RayQueryResult> results;
    // Tests the actual triangles, so the position lies on the visible surface and not on a
    // bounding box. The geometry flag leaves out lights and zones, which are drawables too. The
    // query writes into results by reference, so the vector must live as long as the query.
    RayOctreeQuery query(results, cameraRay, RAY_TRIANGLE, maxDistance, DRAWABLE_GEOMETRY);
    // Keeps only the closest hit, which is why the code below looks at element 0 alone.
    octree->RaycastSingle(query);
    // Empty when the ray goes past all geometry or when the first surface is farther away than
    // maxDistance.
    if (results.empty() || !results[0].drawable_)
        return false;
    hitPos = results[0].position_;
    hitDrawable = results[0].drawable_;
    return true;
}

void Decals::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // All work of a frame hangs on the camera step; this scene has no animation of its own.
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

void Decals::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Through everything, so that the objects left out by occlusion culling can be seen.
    if (drawDebug)
        if (auto* renderer = GetSubsystem<Renderer>())
            renderer->DrawDebugGeometry(false);
}

} // namespace Kelo
