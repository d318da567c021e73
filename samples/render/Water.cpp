#include "samples/render/Water.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "graphics/Texture2D.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/Skybox.h"
#include "render/StaticModel.h"
#include "render/Terrain.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

namespace Kelo
{

KELO_SAMPLE(Water) = {
    .id = "Water",
    .title = "Water",
    .description = "Terrain, sky box and a reflecting water plane",
    .tags = {"rendering", "terrain", "sky box", "reflection"},
    .factory = &MakeSample<Water>,
};

Water::Water(Context* context) : Sample(context, WaterDescriptor)
{
}

void Water::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void Water::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(1.0f, 1.0f, 1.0f));
    zone->SetFogStart(500.0f);
    zone->SetFogEnd(750.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
    light->SetSpecularIntensity(0.5f);
    // Slightly overbright, to match the sky box.
    light->SetColor(Color(1.2f, 1.2f, 1.2f));

    // A sky box is always drawn around the camera: the node's scale has no effect.
    Node* skyNode = scene_->CreateChild("Sky");
    skyNode->SetScale(500.0f);
    auto* skybox = skyNode->CreateComponent<Skybox>();
    skybox->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    skybox->SetMaterial(cache->GetResource<Material>("Materials/Skybox.xml"));

    Node* terrainNode = scene_->CreateChild("Terrain");
    terrainNode->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    auto* terrain = terrainNode->CreateComponent<Terrain>();
    terrain->SetPatchSize(64);
    // Two units between height samples, half a unit of height per step of the map.
    terrain->SetSpacing(Vector3(2.0f, 0.5f, 2.0f));
    terrain->SetSmoothing(true);
    terrain->SetHeightMap(cache->GetResource<Image>("Textures/HeightMap.png"));
    terrain->SetMaterial(cache->GetResource<Material>("Materials/Terrain.xml"));
    // Its large triangles let a hill hide what lies behind it.
    terrain->SetOccluder(true);

    for (unsigned i = 0; i < NUM_OBJECTS; ++i)
    {
        Node* objectNode = scene_->CreateChild("Box");
        Vector3 position(Random(2000.0f) - 1000.0f, 0.0f, Random(2000.0f) - 1000.0f);
        position.y_ = terrain->GetHeight(position) + 2.25f;
        objectNode->SetPosition(position);
        // Stand along the local slope.
        objectNode->SetRotation(Quaternion(Vector3::UP, terrain->GetNormal(position)));
        objectNode->SetScale(5.0f);
        auto* object = objectNode->CreateComponent<StaticModel>();
        object->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        object->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        object->SetCastShadows(true);
    }

    waterNode = scene_->CreateChild("Water");
    waterNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    waterNode->SetScale(Vector3(2048.0f, 1.0f, 2048.0f));
    auto* water = waterNode->CreateComponent<StaticModel>();
    water->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    water->SetMaterial(cache->GetResource<Material>("Materials/Water.xml"));
    water->SetViewMask(WATER_VIEW_MASK);

    // Outside the scene, so that saving or reloading the scene leaves it alone.
    cameraNode = new Node(context_);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(750.0f);
    cameraNode->SetPosition(Vector3(0.0f, 7.0f, -20.0f));
}

void Water::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");
}

void Water::SetupViewport()
{
    auto* graphics = GetSubsystem<Graphics>();
    auto* renderer = GetSubsystem<Renderer>();
    auto* cache = GetSubsystem<ResourceCache>();
    SetupDefaultViewport();
    if (!renderer || !graphics || !waterNode || !cameraNode)
        return;

    // The water's surface, and the same plane a little lower for clipping: geometry right at the
    // waterline is not cut away.
    const Vector3 waterNormal = waterNode->GetWorldRotation() * Vector3::UP;
    waterPlane = Plane(waterNormal, waterNode->GetWorldPosition());
    waterClipPlane = Plane(waterNormal, waterNode->GetWorldPosition() - Vector3(0.0f, 0.1f, 0.0f));

    // Where the main camera is, with no offset or turn of its own.
    reflectionCameraNode = cameraNode->CreateChild();
    auto* reflectionCamera = reflectionCameraNode->CreateComponent<Camera>();
    reflectionCamera->SetFarClip(750.0f);
    reflectionCamera->SetViewMask(0x7fffffffu);
    // The window's shape, not the square texture's: the water looks the reflection up on the screen.
    reflectionCamera->SetAutoAspectRatio(false);
    if (graphics->GetHeight() > 0)
        reflectionCamera->SetAspectRatio((float)graphics->GetWidth() / (float)graphics->GetHeight());
    reflectionCamera->SetUseReflection(true);
    reflectionCamera->SetReflectionPlane(waterPlane);
    reflectionCamera->SetUseClipping(true);
    reflectionCamera->SetClipPlane(waterClipPlane);

    SharedPtr<Texture2D> renderTexture(new Texture2D(context_));
    renderTexture->SetSize(REFLECTION_SIZE, REFLECTION_SIZE, Graphics::GetRGBFormat(), TEXTURE_RENDERTARGET);
    renderTexture->SetFilterMode(FILTER_BILINEAR);
    // Drawn only in frames in which the water is seen (the surface's default update mode).
    SharedPtr<Viewport> reflectionViewport(new Viewport(context_, scene_, reflectionCamera));
    renderer->SetSurfaceViewport(renderTexture->GetRenderSurface(), reflectionViewport);

    // The cached instance: the one the water plane draws with.
    if (Material* waterMaterial = cache ? cache->GetResource<Material>("Materials/Water.xml") : nullptr)
        waterMaterial->SetTexture(TU_DIFFUSE, renderTexture);
}

void Water::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &Water::HandleUpdate);
}

void Water::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    if (!FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY))
        return;

    // Follow a change of resolution; a minimised window (height 0) keeps the last ratio.
    auto* graphics = GetSubsystem<Graphics>();
    Camera* reflectionCamera = reflectionCameraNode ? reflectionCameraNode->GetComponent<Camera>() : nullptr;
    if (graphics && reflectionCamera && graphics->GetHeight() > 0)
        reflectionCamera->SetAspectRatio((float)graphics->GetWidth() / (float)graphics->GetHeight());
}

void Water::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
