/*
 * Loads a tile map, puts it in a scene and centres the camera on it. Start runs the setup steps in
 * order; CreateScene first places the camera at the origin and moves it once the map's size is
 * known. Later frames change nothing but the camera, through HandleUpdate and MoveCamera.
 */
#include "samples/twod/TileMap2D.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "render/Camera.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "twod/Drawable2D.h"
#include "twod/TileMap2D.h"
#include "twod/TmxFile2D.h"

#include <algorithm>

namespace Kelo
{

// The macro argument names the descriptor, TileMap2DDescriptor, which the constructor passes on.
// The factory must name the class, TileMap2DSample, because TileMap2D is the map component.
KELO_SAMPLE(TileMap2D) = {
    .id = "TileMap2D",
    .title = "2D Tile Map",
    .description = "An isometric TMX tile map",
    .tags = {"2d", "tile maps"},
    .factory = &MakeSample<TileMap2DSample>,
    .patch = ZOOM_2D_PATCH,
};

TileMap2DSample::TileMap2DSample(Context* context) : Sample(context, TileMap2DDescriptor)
{
}

void TileMap2DSample::Start()
{
    SampleStart();
    CreateScene();
    CreateInstructions();
    SetupViewport();
    SubscribeToEvents();
}

void TileMap2DSample::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();

    cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthoSize((float)graphics->GetHeight() * PIXEL_SIZE);
    // 1.0 on a 1280 x 800 window; smaller windows keep the same area in view.
    camera->SetZoom(1.0f * std::min((float)graphics->GetWidth() / 1280.0f, (float)graphics->GetHeight() / 800.0f));

    auto* tmxFile = cache->GetResource<TmxFile2D>("Kelo2D/isometric_grass_and_water.tmx");
    // If the map fails to load, the sample still runs with an empty scene and the camera at x = 0,
    // y = 0.
    if (!tmxFile)
        return;
    Node* tileMapNode = scene_->CreateChild("TileMap");
    tileMapNode->SetPosition(Vector3(0.0f, 0.0f, -1.0f));
    auto* tileMap = tileMapNode->CreateComponent<TileMap2D>();
    // Must come before GetInfo below, since the map's size comes from this file.
    tileMap->SetTmxFile(tmxFile);

    const TileMapInfo2D& info = tileMap->GetInfo();
    // The map extends from its node's origin towards positive x and y, so half its size is its
    // centre: a map of 20 x 10 units puts the camera at (10, 5). Keeping z at -10 leaves it 9
    // units in front of the map at z = -1.
    cameraNode->SetPosition(Vector3(info.GetMapWidth() * 0.5f, info.GetMapHeight() * 0.5f, -10.0f));
}

void TileMap2DSample::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move, Use PageUp PageDown to zoom.");
}

void TileMap2DSample::SetupViewport()
{
    SetupDefaultViewport();
}

void TileMap2DSample::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &TileMap2DSample::HandleUpdate);
    // The 2D camera is never turned: touch drags must not rotate it.
    UnsubscribeFromSceneUpdate();
}

void TileMap2DSample::MoveCamera(float timeStep)
{
    const float MOVE_SPEED = 4.0f;
    PanZoomCamera2D(timeStep, MOVE_SPEED, 1.01f, 0.99f);
}

void TileMap2DSample::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    MoveCamera(eventData[Update::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
