/*
 * Builds two repeatable scenes for shadow tests and returns each as a SceneSetup holding the
 * scene, the camera and a list of the shadow-casting objects. One puts random models under a
 * directional light with cascades, the other puts them under a grid of spot lights. Both seed the
 * random generator before placing anything at random, so a test can rely on the layout. Nothing is
 * rendered here: the caller shows the scene and runs the frames.
 */
#pragma once

#include "RendererTestUtils.h"

#include "graphics/Texture2D.h"

namespace KeloTest
{

/// Mushrooms and boxes on a stone plane under a cascaded shadowed sun: splits 10, 50 and 200,
/// fading from 0.8 of the range, depth bias 0.00025 with slope-scaled 0.5.
inline SceneSetup BuildSunShadowScene(Context* context, unsigned numMushrooms = 60, unsigned numBoxes = 20)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    SceneSetup s;
    s.scene = new Scene(context);
    s.scene->CreateComponent<Octree>();
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* plane = s.scene->CreateChild("Plane");
    plane->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeModel = plane->CreateComponent<StaticModel>();
    planeModel->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeModel->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* lightNode = s.scene->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    // The fourth split of 0 leaves three cascades, ending at 10, 50 and 200 units. The fade starts
    // at 0.8 * 200 = 160 units.
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));

    // The boxes continue the random sequence that the mushrooms started, so a different
    // numMushrooms also moves and resizes the boxes.
    SetRandomSeed(1);
    for (unsigned i = 0; i < numMushrooms; ++i)
    {
        Node* node = s.scene->CreateChild("Mushroom");
        node->SetPosition(Vector3(Random(90.0f) - 45.0f, 0.0f, Random(90.0f) - 45.0f));
        node->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        node->SetScale(0.5f + Random(2.0f));
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        model->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        model->SetCastShadows(true);
        // Only models set to cast are listed, not the plane. Tests fetch a StaticModel from each
        // listed node, so a node without one must not be added.
        s.objects.push_back(node);
    }
    for (unsigned i = 0; i < numBoxes; ++i)
    {
        // Runs from 1 to 11 and also sets the height of the centre: a unit box scaled to 6 is
        // centred at y = 3 and so rests on the ground.
        const float size = 1.0f + Random(10.0f);
        Node* node = s.scene->CreateChild("Box");
        node->SetPosition(Vector3(Random(80.0f) - 40.0f, size * 0.5f, Random(80.0f) - 40.0f));
        node->SetScale(size);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        model->SetCastShadows(true);
        s.objects.push_back(node);
    }
    s.cameraNode = s.scene->CreateChild("Camera");
    s.cameraNode->SetPosition(Vector3(0.0f, 5.0f, -20.0f));
    s.cameraNode->SetRotation(Quaternion(20.0f, 0.0f, 0.0f));
    s.camera = s.cameraNode->CreateComponent<Camera>();
    s.camera->SetFarClip(300.0f);
    return s;
}

/// A floor of tiles with groups of mushrooms under nine coloured shadowed spot lights on a 3x3
/// grid (half-size maps, fading from 100 to 125 units from the camera, near/far ratio 0.01).
inline SceneSetup BuildSpotShadowScene(Context* context, std::vector<Light*>* lights = nullptr)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    SceneSetup s;
    s.scene = new Scene(context);
    s.scene->CreateComponent<Octree>();
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.1f, 0.1f, 0.1f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* sun = s.scene->CreateChild("DirectionalLight");
    sun->SetDirection(Vector3(0.5f, -1.0f, 0.5f));
    // Dim, and not set to cast, so the shadows in this scene come from the spot lights alone.
    auto* sunLight = sun->CreateComponent<Light>();
    sunLight->SetLightType(LIGHT_DIRECTIONAL);
    sunLight->SetColor(Color(0.2f, 0.2f, 0.2f));

    Model* box = cache->GetResource<Model>("Models/Box.mdl");
    Material* stone = cache->GetResource<Material>("Materials/Stone.xml");
    for (int y = -5; y <= 5; ++y)
    {
        for (int x = -5; x <= 5; ++x)
        {
            Node* tile = s.scene->CreateChild("FloorTile");
            // Tiles 20 wide stand 20.5 apart, which leaves gaps of 0.5. One unit thick and centred
            // at y = -0.5, they have their tops at y = 0, where the mushrooms stand. The grid
            // reaches 5 * 20.5 + 10 = 112.5 units from the centre, past the outermost mushrooms at
            // 95 + 12.5 = 107.5.
            tile->SetPosition(Vector3((float)x * 20.5f, -0.5f, (float)y * 20.5f));
            tile->SetScale(Vector3(20.0f, 1.0f, 20.0f));
            auto* model = tile->CreateComponent<StaticModel>();
            model->SetModel(box);
            model->SetMaterial(stone);
        }
    }
    SetRandomSeed(2);
    for (unsigned g = 0; g < 25; ++g)
    {
        Node* group = s.scene->CreateChild("MushroomGroup");
        group->SetPosition(Vector3(Random(190.0f) - 95.0f, 0.0f, Random(190.0f) - 95.0f));
        for (unsigned i = 0; i < 25; ++i)
        {
            Node* node = group->CreateChild("Mushroom");
            node->SetPosition(Vector3(Random(25.0f) - 12.5f, 0.0f, Random(25.0f) - 12.5f));
            node->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
            node->SetScale(1.0f + Random(4.0f));
            auto* model = node->CreateComponent<StaticModel>();
            model->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
            model->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
            model->SetCastShadows(true);
            s.objects.push_back(node);
        }
    }
    for (int i = 0; i < 9; ++i)
    {
        Node* node = s.scene->CreateChild("SpotLight");
        node->SetPosition(Vector3((float)(i % 3) * 60.0f - 60.0f, 45.0f, (float)(i / 3) * 60.0f - 60.0f));
        // From a height of 45 the beam's axis meets the floor 30 units further along +Z, after
        // about 54 units, well within the range of 90.
        node->SetDirection(Vector3(0.0f, -1.5f, 1.0f));
        auto* light = node->CreateComponent<Light>();
        light->SetLightType(LIGHT_SPOT);
        light->SetRange(90.0f);
        light->SetFov(45.0f);
        light->SetRampTexture(cache->GetResource<Texture2D>("Textures/RampExtreme.png"));
        // The low three bits choose red, green and blue, each 0.5 or 1. Light 0 (bits 1) is
        // reddish, light 6 (bits 7) white, light 7 (bits 8) grey, and light 8 (bits 9) repeats the
        // colour of light 0.
        const int bits = i + 1;
        light->SetColor(Color(0.5f + 0.5f * (float)(bits % 2), 0.5f + 0.5f * (float)((bits / 2) % 2),
                              0.5f + 0.5f * (float)((bits / 4) % 2)));
        light->SetCastShadows(true);
        light->SetShadowBias(BiasParameters(0.00002f, 0.0f));
        light->SetShadowFadeDistance(100.0f);
        light->SetShadowDistance(125.0f);
        light->SetShadowResolution(0.5f);
        light->SetShadowNearFarRatio(0.01f);
        // Lights are appended in creation order, so in a vector passed in empty, index i is light
        // i. The vector holds plain pointers and does not keep the lights alive.
        if (lights)
            lights->push_back(light);
    }
    s.cameraNode = s.scene->CreateChild("Camera");
    s.cameraNode->SetPosition(Vector3(0.0f, 60.0f, -110.0f));
    s.cameraNode->SetRotation(Quaternion(35.0f, 0.0f, 0.0f));
    s.camera = s.cameraNode->CreateComponent<Camera>();
    s.camera->SetFarClip(300.0f);
    return s;
}

} // namespace KeloTest
