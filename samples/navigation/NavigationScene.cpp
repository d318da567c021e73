/*
 * Builds the surroundings the navigation samples have in common and finds what lies under the
 * cursor. CursorRaycast depends on the other pieces: it needs the cursor registered with the UI,
 * the Camera component on the given node, and an Octree that the caller has already put on the
 * scene. The setup functions add nodes to the scene, which owns them.
 */
#include "samples/navigation/NavigationScene.h"

#include "core/Context.h"
#include "graphics/Graphics.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"
#include "ui/Cursor.h"
#include "ui/UI.h"

namespace Kelo
{

void CreateNavigationGround(Context* context, Scene* scene)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    Node* planeNode = scene->CreateChild("Plane");
    planeNode->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeObject = planeNode->CreateComponent<StaticModel>();
    planeObject->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeObject->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));

    Node* zoneNode = scene->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    // Far larger than the ground, so that the camera stays inside the zone, and so in its fog and
    // ambient light, wherever it normally flies.
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    zone->SetFogStart(100.0f);
    // Tied to the far clip distance in CreateNavigationCamera; change the two together.
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
}

void CreateNavigationBoxes(Context* context, Scene* scene, int numBoxes)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    for (int i = 0; i < numBoxes; ++i)
    {
        const float size = 1.0f + Random(10.0f);
        Node* boxNode = scene->CreateChild("Box");
        // x is drawn before z: the argument order of a call is unspecified.
        const float x = Random(80.0f) - 40.0f;
        const float z = Random(80.0f) - 40.0f;
        // Half the size as height rests the box on the ground: a box of size 4 has its centre at y
        // = 2 and spans 0 to 4.
        boxNode->SetPosition(Vector3(x, size * 0.5f, z));
        boxNode->SetScale(size);
        auto* boxObject = boxNode->CreateComponent<StaticModel>();
        boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        boxObject->SetCastShadows(true);
        // Boxes smaller than 3 hide too little to be worth testing as occluders.
        if (size >= 3.0f)
            boxObject->SetOccluder(true);
    }
}

Node* CreateNavigationCamera(Scene* scene)
{
    Node* cameraNode = scene->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    // The fog's end: nothing beyond it is visible anyway.
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    return cameraNode;
}

// Without a UI there is no cursor, and CursorRaycast then reports no hit. A missing cache or
// graphics subsystem just skips the styling or the centring.
void CreateNavigationCursor(Context* context)
{
    auto* ui = context->GetSubsystem<UI>();
    auto* cache = context->GetSubsystem<ResourceCache>();
    auto* graphics = context->GetSubsystem<Graphics>();
    if (!ui)
        return;
    SharedPtr<Cursor> cursor(new Cursor(context));
    if (cache)
        cursor->SetStyleAuto(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    ui->SetCursor(cursor);
    if (graphics)
        cursor->SetPosition(graphics->GetWidth() / 2, graphics->GetHeight() / 2);
}

bool CursorRaycast(Context* context, Scene* scene, Node* cameraNode, float maxDistance, Vector3& hitPos,
                   Drawable*& hitDrawable)
{
    // Cleared first, so that each failing return leaves it null. hitPos is written on success
    // alone.
    hitDrawable = nullptr;
    auto* ui = context->GetSubsystem<UI>();
    auto* graphics = context->GetSubsystem<Graphics>();
    if (!ui || !graphics || !scene || !cameraNode)
        return false;
    Cursor* cursor = ui->GetCursor();
    if (!cursor || !cursor->IsVisible())
        return false;
    const IntVector2 pos = ui->GetCursorPosition();
    // Keeps a click on a UI element from also acting on the scene behind it.
    if (ui->GetElementAt(pos, true))
        return false;
    auto* camera = cameraNode->GetComponent<Camera>();
    auto* octree = scene->GetComponent<Octree>();
    // The size test also guards the divisions below against zero.
    if (!camera || !octree || graphics->GetWidth() <= 0 || graphics->GetHeight() <= 0)
        return false;

    // The ray takes window coordinates as fractions: x = 320 in a window 1280 wide becomes 0.25.
    // Without the casts, integer division would give 0.
    const Ray cameraRay = camera->GetScreenRay(static_cast<float>(pos.x_) / static_cast<float>(graphics->GetWidth()),
                                               static_cast<float>(pos.y_) / static_cast<float>(graphics->GetHeight()));
    std::vector<RayQueryResult> results;
    // The geometry mask keeps the light and the zone out of the results.
    RayOctreeQuery query(results, cameraRay, RAY_TRIANGLE, maxDistance, DRAWABLE_GEOMETRY);
    octree->RaycastSingle(query);
    if (results.empty() || !results[0].drawable_)
        return false;
    // The distance runs along the ray: from (0, 5, 0) in direction (0, -0.6, 0.8), a distance of 5
    // gives (0, 2, 4).
    hitPos = cameraRay.origin_ + cameraRay.direction_ * results[0].distance_;
    hitDrawable = results[0].drawable_;
    return true;
}

} // namespace Kelo
