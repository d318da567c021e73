/*
 * Renders one scene through two cameras: a main view with optional bloom and edge antialiasing,
 * and a small rear view in the upper right of the window. The rear camera is a child of the front
 * one, so moving the front node carries both. SetupViewports gives the main viewport its own copy
 * of the render path with both effects added but switched off. MoveCamera later fetches that copy
 * back from viewport 0 to toggle them by name. Debug geometry is drawn after the render update
 * while the inherited drawDebug flag is set.
 */
#include "samples/render/MultipleViewports.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/RenderPath.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"

namespace Kelo
{

KELO_SAMPLE(MultipleViewports) = {
    .id = "MultipleViewports",
    .title = "Multiple Viewports",
    .description = "A rear-view viewport, bloom and edge antialiasing",
    .tags = {"rendering", "viewports", "post-process"},
    .factory = &MakeSample<MultipleViewports>,
    .patch = {.buttons = {{"Button3", "FXAA", "F", "", true}, {"Button0", "Bloom", "B", "", false}, DEBUG_BUTTON}},
};

MultipleViewports::MultipleViewports(Context* context) : Sample(context, MultipleViewportsDescriptor)
{
}

void MultipleViewports::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    // Needs both camera nodes from CreateScene, since it reads their Camera components without
    // checking the nodes.
    SetupViewports();
    SubscribeToEvents();
}

void MultipleViewports::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    // The debug geometry requested in HandlePostRenderUpdate is drawn through this component.
    scene_->CreateComponent<DebugRenderer>();

    Node* planeNode = scene_->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    // Large enough to hold the whole field, so the same ambient light and fog apply wherever the
    // camera normally goes.
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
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
        // Coordinates run from -45 to 45 around the origin, where the camera starts.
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
        const float size = 1.0f + Random(10.0f);
        const float x = Random(80.0f) - 40.0f;
        const float z = Random(80.0f) - 40.0f;
        // Raising the centre by half the size rests the box on the ground: a box of size 4 sits at
        // y = 2 and spans 0 to 4.
        boxNode->SetPosition(Vector3(x, size * 0.5f, z));
        boxNode->SetScale(size);
        auto* boxObject = boxNode->CreateComponent<StaticModel>();
        boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        boxObject->SetCastShadows(true);
        // Sizes range from 1 to 11. Only boxes at or above the threshold become occluders, as
        // small ones hide too little to be worth testing against.
        if (size >= OCCLUDER_SIZE_THRESHOLD)
            boxObject->SetOccluder(true);
    }

    cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);

    // Looks the opposite way inside the front camera's frame: when the front looks down, it looks up.
    rearCameraNode = cameraNode->CreateChild("RearCamera");
    // The half turn is relative to the parent, so it holds however the front camera is turned.
    rearCameraNode->Rotate(Quaternion(180.0f, Vector3::UP));
    auto* rearCamera = rearCameraNode->CreateComponent<Camera>();
    rearCamera->SetFarClip(300.0f);
    // The rear view is small: occlusion culling would not pay for itself there.
    rearCamera->SetViewOverrideFlags(VO_DISABLE_OCCLUSION);

    // The rear camera follows this move as a child node, so it needs no position of its own.
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

void MultipleViewports::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "B to toggle bloom, F to toggle FXAA\n"
                          "Space to toggle debug geometry\n");
}

void MultipleViewports::SetupViewports()
{
    auto* renderer = GetSubsystem<Renderer>();
    auto* graphics = GetSubsystem<Graphics>();
    auto* cache = GetSubsystem<ResourceCache>();
    // Without a renderer or graphics there are no viewports to set up, and the rest of the sample
    // copes: MoveCamera and HandlePostRenderUpdate check for the renderer again.
    if (!renderer || !graphics)
        return;
    renderer->SetNumViewports(2);

    // No rectangle is given, so this view covers the whole window; the rear view passes one.
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, cameraNode->GetComponent<Camera>()));
    renderer->SetViewport(0, viewport);

    // A copy, so that the effects never reach the rear view's default path.
    SharedPtr<RenderPath> effectRenderPath = viewport->GetRenderPath()->Clone();
    // The order of the two appends matters: bloom comes first, so the antialiasing works on the
    // image that already has the glow.
    effectRenderPath->Append(cache->GetResource<XMLFile>("PostProcess/Bloom.xml"));
    effectRenderPath->Append(cache->GetResource<XMLFile>("PostProcess/FXAA2.xml"));
    // A stronger bloom than the file's default.
    effectRenderPath->SetShaderParameter("BloomMix", Vector2(0.9f, 0.6f));
    // Both effects start disabled. The names must match the tags in the effect files and the ones
    // MoveCamera toggles, or the keys would do nothing.
    effectRenderPath->SetEnabled("Bloom", false);
    effectRenderPath->SetEnabled("FXAA2", false);
    // Until this call the viewport still uses its former path; from here on GetRenderPath returns
    // the copy, which the key handling relies on.
    viewport->SetRenderPath(effectRenderPath);

    // Fixed at start: later resizes neither move nor resize it. A window too small for it turns the
    // rectangle inside out, which shows nothing.
    const int width = graphics->GetWidth();
    const int height = graphics->GetHeight();
    // The rectangle is left, top, right, bottom. A 1200 by 900 window gives 800, 32, 1168, 300:
    // the right third, with a margin of 32 at the top and right. At a width of 90 the left edge,
    // 60, passes the right edge, 58.
    SharedPtr<Viewport> rearViewport(new Viewport(context_, scene_, rearCameraNode->GetComponent<Camera>(),
                                                  IntRect(width * 2 / 3, 32, width - 32, height / 3)));
    renderer->SetViewport(1, rearViewport);
}

void MultipleViewports::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &MultipleViewports::HandleUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &MultipleViewports::HandlePostRenderUpdate);
}

void MultipleViewports::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    // When the camera controller returns false, the effect and debug keys are ignored for this
    // frame as well.
    if (!FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        return;

    auto* input = GetSubsystem<Input>();
    auto* renderer = GetSubsystem<Renderer>();
    Viewport* viewport = renderer ? renderer->GetViewport(0) : nullptr;
    // A missing renderer, viewport or path all end up as null here, which skips the two effect
    // keys but not the debug toggle below.
    if (RenderPath* effectRenderPath = viewport ? viewport->GetRenderPath() : nullptr)
    {
        // A key press toggles the effect once, and the two effects are independent, so both can be
        // on together.
        if (input->GetKeyPress(KEY_B))
            effectRenderPath->ToggleEnabled("Bloom");
        if (input->GetKeyPress(KEY_F))
            effectRenderPath->ToggleEnabled("FXAA2");
    }
    ToggleDebugGeometryOnSpace();
}

void MultipleViewports::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

void MultipleViewports::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Without depth test, so that what occlusion culling leaves out can be seen.
    if (drawDebug)
    {
        if (auto* renderer = GetSubsystem<Renderer>())
            renderer->DrawDebugGeometry(false);
    }
}

} // namespace Kelo
