/*
 * Builds two scenes and joins them by one texture: a camera in the first scene renders into it,
 * and a plane in the second shows it through an unlit material. CreateScene makes the whole link,
 * with the texture, its material and its viewport as locals; the first scene and its camera node
 * are kept as members. The window itself gets the sample's default viewport in SetupViewport.
 * After Start, the update event drives only the user's camera.
 */
#include "samples/render/RenderToTexture.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "framework/behaviours/Rotator.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Technique.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

namespace Kelo
{

// Rotator is listed under types because CreateScene attaches one to each box of the scene in the
// texture.
KELO_SAMPLE(RenderToTexture) = {
    .id = "RenderToTexture",
    .title = "Render to Texture",
    .description = "A scene rendered into a texture on a screen",
    .tags = {"rendering", "render targets", "behaviours"},
    .factory = &MakeSample<RenderToTexture>,
    .types = {&Rotator::RegisterObject},
};

RenderToTexture::RenderToTexture(Context* context) : Sample(context, RenderToTextureDescriptor)
{
}

// The scene and camera nodes exist before the viewport is set up, and the update event is
// subscribed last, so HandleUpdate does not run before there is a camera to move.
void RenderToTexture::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

// The block for the texture's scene comes first: the second block needs rttScene_ and the camera
// on rttCameraNode to make the texture's viewport. Each scene has its own octree, zone and light,
// so the fog and light of one do not reach the other.
void RenderToTexture::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();

    {
        // The scene that only the texture shows: boxes spinning in a close, bluish fog.
        rttScene_ = new Scene(context_);
        rttScene_->CreateComponent<Octree>();

        Node* zoneNode = rttScene_->CreateChild("Zone");
        auto* zone = zoneNode->CreateComponent<Zone>();
        // Reaches 1000 units from the origin on each axis, far past the boxes, whose centres stay
        // within 100, so one ambient colour and one fog cover them all.
        zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
        zone->SetAmbientColor(Color(0.05f, 0.1f, 0.15f));
        zone->SetFogColor(Color(0.1f, 0.2f, 0.3f));
        zone->SetFogStart(10.0f);
        zone->SetFogEnd(100.0f);

        for (unsigned i = 0; i < NUM_OBJECTS; ++i)
        {
            Node* boxNode = rttScene_->CreateChild("Box");
            // Each draw is shifted to be centred on the origin: 150 becomes 50, and 20 becomes
            // -80. The draws are separate statements because C++ leaves the order of evaluating
            // function arguments open; inside the Vector3 call, the same random sequence could
            // land on different axes with another compiler.
            const float x = Random(200.0f) - 100.0f;
            const float y = Random(200.0f) - 100.0f;
            const float z = Random(200.0f) - 100.0f;
            boxNode->SetPosition(Vector3(x, y, z));
            const float boxPitch = Random(360.0f);
            const float boxYaw = Random(360.0f);
            const float boxRoll = Random(360.0f);
            boxNode->SetRotation(Quaternion(boxPitch, boxYaw, boxRoll));
            auto* boxObject = boxNode->CreateComponent<StaticModel>();
            boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
            boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
            auto* rotator = boxNode->CreateComponent<Rotator>();
            rotator->rotationSpeed = Vector3(10.0f, 20.0f, 30.0f);
        }

        // Stays at the origin; its far clip matches the fog end, so boxes past the fog are culled.
        rttCameraNode = rttScene_->CreateChild("Camera");
        auto* camera = rttCameraNode->CreateComponent<Camera>();
        camera->SetFarClip(100.0f);
        // The light shares the camera's node and so shines from the viewpoint. Its range of 30 is
        // shorter than the view of 100: boxes farther away show only ambient light and fog.
        auto* light = rttCameraNode->CreateComponent<Light>();
        light->SetLightType(LIGHT_POINT);
        light->SetRange(30.0f);
    }

    {
        scene_ = new Scene(context_);
        scene_->CreateComponent<Octree>();

        Node* zoneNode = scene_->CreateChild("Zone");
        auto* zone = zoneNode->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
        zone->SetAmbientColor(Color(0.1f, 0.1f, 0.1f));
        zone->SetFogStart(100.0f);
        zone->SetFogEnd(300.0f);

        Node* lightNode = scene_->CreateChild("DirectionalLight");
        lightNode->SetDirection(Vector3(0.5f, -1.0f, 0.5f));
        auto* light = lightNode->CreateComponent<Light>();
        light->SetLightType(LIGHT_DIRECTIONAL);
        light->SetColor(Color(0.2f, 0.2f, 0.2f));
        light->SetSpecularIntensity(1.0f);

        // Eleven by eleven tiles, 20 wide at steps of 20.5, which leaves gaps of 0.5. The outer
        // edge lies at 5 * 20.5 + 10 = 112.5, and a centre at -0.5 with height 1 puts the top of
        // the floor at 0.
        for (int y = -5; y <= 5; ++y)
        {
            for (int x = -5; x <= 5; ++x)
            {
                Node* floorNode = scene_->CreateChild("FloorTile");
                floorNode->SetPosition(Vector3(x * 20.5f, -0.5f, y * 20.5f));
                floorNode->SetScale(Vector3(20.0f, 1.0f, 20.0f));
                auto* floorObject = floorNode->CreateComponent<StaticModel>();
                floorObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
                floorObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
            }
        }

        // The frame, and in front of it the picture (20 x 15, the texture's shape) facing -Z.
        Node* boxNode = scene_->CreateChild("ScreenBox");
        boxNode->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
        boxNode->SetScale(Vector3(21.0f, 16.0f, 0.5f));
        auto* boxObject = boxNode->CreateComponent<StaticModel>();
        boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));

        Node* screenNode = scene_->CreateChild("Screen");
        // The frame is 0.5 deep, so its front face is at -0.25. The picture sits 0.02 before it;
        // in the same plane the two would flicker through each other.
        screenNode->SetPosition(Vector3(0.0f, 10.0f, -0.27f));
        // The plane model lies flat and faces up. This pitch turns its face to -Z, where the
        // user's camera starts, and its local Z axis upright, so the Z scale of 15 is the
        // picture's height.
        screenNode->SetRotation(Quaternion(-90.0f, 0.0f, 0.0f));
        screenNode->SetScale(Vector3(20.0f, 0.0f, 15.0f));
        auto* screenObject = screenNode->CreateComponent<StaticModel>();
        screenObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));

        SharedPtr<Texture2D> renderTexture(new Texture2D(context_));
        // The render target usage gives the texture the surface that GetRenderSurface hands out
        // below, so the size is set first. 1024 / 768 and 20 / 15 are both 4 / 3; change one
        // without the other and the picture is stretched.
        renderTexture->SetSize(1024, 768, Graphics::GetRGBFormat(), TEXTURE_RENDERTARGET);
        renderTexture->SetFilterMode(FILTER_BILINEAR);

        // Unlit, so that the dim light of this scene does not darken the picture.
        SharedPtr<Material> renderMaterial(new Material(context_));
        renderMaterial->SetTechnique(0, cache->GetResource<Technique>("Techniques/DiffUnlit.xml"));
        renderMaterial->SetTexture(TU_DIFFUSE, renderTexture);
        screenObject->SetMaterial(renderMaterial);

        // Drawn in the frames in which the screen is in view (the surface's default update mode).
        if (auto* renderer = GetSubsystem<Renderer>())
        {
            SharedPtr<Viewport> rttViewport(new Viewport(context_, rttScene_, rttCameraNode->GetComponent<Camera>()));
            renderer->SetSurfaceViewport(renderTexture->GetRenderSurface(), rttViewport);
        }

        cameraNode = scene_->CreateChild("Camera");
        auto* camera = cameraNode->CreateComponent<Camera>();
        // Equal to the zone's fog end, so geometry is fully fogged by the distance at which it is
        // cut off.
        camera->SetFarClip(300.0f);
        cameraNode->SetPosition(Vector3(0.0f, 7.0f, -30.0f));
    }
}

void RenderToTexture::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move");
}

// Covers the window only; the texture's viewport was already handed to the renderer in
// CreateScene.
void RenderToTexture::SetupViewport()
{
    SetupDefaultViewport();
}

void RenderToTexture::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &RenderToTexture::HandleUpdate);
}

// Nothing here touches rttCameraNode, so the view in the texture stays put while the user flies.
void RenderToTexture::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 20.0f;
    const float MOUSE_SENSITIVITY = 0.1f;
    FreeLookCamera(timeStep, MOVE_SPEED, MOUSE_SENSITIVITY);
}

void RenderToTexture::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
