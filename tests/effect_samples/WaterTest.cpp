/*
 * Runs the Water sample under the test harness and checks its terrain scene and the mirrored view
 * drawn for the water. The reflection camera hangs under the main camera, mirrors about the water
 * plane and renders into the texture that the water's material samples. The first two tests read
 * the state right after Start; the last two step through scripted input to see when the reflection
 * is drawn and how its aspect ratio follows the window. Script lines open with a frame number
 * counted from zero since the start.
 */
#include "harness/TestHarness.h"

#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "graphics/Texture2D.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "render/Skybox.h"
#include "render/StaticModel.h"
#include "render/Terrain.h"
#include "render/TerrainPatch.h"
#include "render/View.h"
#include "render/Viewport.h"
#include "resource/ResourceCache.h"
#include "samples/render/Water.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{

// Null when the app has no reflection node. The tests look the camera up again at each use instead
// of holding it across steps.
Camera* ReflectionCamera(Water* app)
{
    return app->reflectionCameraNode ? app->reflectionCameraNode->GetComponent<Camera>() : nullptr;
}

TEST(Water, TerrainBoxesAndWaterAsTheSceneLists)
{
    TestHarness h;
    auto* app = h.Start<Water>();
    ASSERT_TRUE(app);
    Scene* scene = app->scene_;
    Node* terrainNode = scene->GetChild("Terrain");
    ASSERT_TRUE(terrainNode);
    auto* terrain = terrainNode->GetComponent<Terrain>();
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->GetPatchSize(), 64);
    EXPECT_EQ(terrain->GetSpacing(), Vector3(2.0f, 0.5f, 2.0f));
    EXPECT_TRUE(terrain->GetSmoothing());
    EXPECT_TRUE(terrain->IsOccluder());
    // The 1024-pixel map padded to whole patches: about as large as the 2048-unit water plane.
    EXPECT_EQ(terrain->GetNumVertices(), IntVector2(1025, 1025));
    // 1025 vertices a side span 1024 quads (16 patches of 64), and 1024 * 2.0 spacing gives 2048.
    EXPECT_EQ(terrain->GetSize(), Vector2(2048.0f, 2048.0f));
    ASSERT_TRUE(terrain->GetMaterial());
    EXPECT_EQ(terrain->GetMaterial()->GetName(), "Materials/Terrain.xml");
    ASSERT_TRUE(scene->GetChild("Sky") && scene->GetChild("Sky")->GetComponent<Skybox>());

    unsigned boxes = 0;
    unsigned tilted = 0;
    for (const auto& child : scene->GetChildren())
    {
        if (child->GetName() != "Box")
            continue;
        ++boxes;
        const Vector3 p = child->GetPosition();
        ASSERT_GE(p.x_, -1000.0f);
        ASSERT_LT(p.x_, 1000.0f);
        // The ground height is sampled again at the box's own position. The 2.25 lift runs along
        // world y, not along the normal, even on a slope.
        ASSERT_NEAR(p.y_, terrain->GetHeight(p) + 2.25f, 1e-3f);
        // Up turned onto the ground's normal: boxes stand along the slope.
        const Vector3 up = child->GetRotation() * Vector3::UP;
        const Vector3 normal = terrain->GetNormal(p);
        // For unit vectors, a dot product above 0.9999 leaves less than one degree between them.
        ASSERT_GT(up.Dot(normal), 0.9999f);
        // Counts boxes leaning more than about 8 degrees (cosine 0.99). On flat ground the check
        // above would pass even for boxes that were never turned, so the total has to show real
        // slopes.
        tilted += up.y_ < 0.99f ? 1 : 0;
        EXPECT_EQ(child->GetScale(), Vector3(5.0f, 5.0f, 5.0f));
        auto* model = child->GetComponent<StaticModel>();
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->GetCastShadows());
    }
    EXPECT_EQ(boxes, Water::NUM_OBJECTS);
    EXPECT_GT(tilted, 100u) << "hills tilt many of them";

    ASSERT_TRUE(app->waterNode);
    EXPECT_EQ(app->waterNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(app->waterNode->GetScale(), Vector3(2048.0f, 1.0f, 2048.0f));
    auto* water = app->waterNode->GetComponent<StaticModel>();
    ASSERT_TRUE(water);
    // Only the top bit is set. The reflection camera's mask, 0x7fffffff, holds the other 31, so
    // the two share none and the water stays out of its own reflection.
    EXPECT_EQ(water->GetViewMask(), 0x80000000u);
    Light* light = scene->GetChild("DirectionalLight")->GetComponent<Light>();
    EXPECT_TRUE(light->GetCastShadows());
    EXPECT_EQ(light->GetColor(), Color(1.2f, 1.2f, 1.2f));

    // The camera lives outside the scene.
    EXPECT_EQ(app->cameraNode->GetScene(), nullptr);
    EXPECT_EQ(app->cameraNode->GetComponent<Camera>()->GetFarClip(), 750.0f);
}

TEST(Water, ReflectionCameraMirrorsAboutTheWaterAndLeavesItOut)
{
    TestHarness h;
    auto* app = h.Start<Water>();
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->waterPlane.normal_.Equals(Vector3::UP));
    // The plane is level, so x and z do not matter: the water lies at y = 5 and the clip plane 0.1
    // below it.
    EXPECT_FLOAT_EQ(app->waterPlane.Distance(Vector3(3.0f, 5.0f, -7.0f)), 0.0f);
    EXPECT_FLOAT_EQ(app->waterClipPlane.Distance(Vector3(3.0f, 4.9f, -7.0f)), 0.0f);

    Camera* reflection = ReflectionCamera(app);
    ASSERT_TRUE(reflection);
    EXPECT_EQ(app->reflectionCameraNode->GetParent(), app->cameraNode.Get());
    // With no local offset, the child node takes its position from the main camera; the mirroring
    // comes from the reflection plane, not from moving the node.
    EXPECT_EQ(app->reflectionCameraNode->GetPosition(), Vector3::ZERO);
    EXPECT_EQ(reflection->GetViewMask(), 0x7fffffffu);
    EXPECT_EQ(reflection->GetViewMask() & app->waterNode->GetComponent<StaticModel>()->GetViewMask(), 0u);
    EXPECT_EQ(reflection->GetFarClip(), 750.0f);
    EXPECT_TRUE(reflection->GetUseReflection());
    EXPECT_EQ(reflection->GetReflectionPlane(), app->waterPlane);
    EXPECT_TRUE(reflection->GetUseClipping());
    EXPECT_EQ(reflection->GetClipPlane(), app->waterClipPlane);
    // With the automatic ratio off, the app has to set the ratio itself when the window changes
    // shape, which the last test covers.
    EXPECT_FALSE(reflection->GetAutoAspectRatio());
    EXPECT_FLOAT_EQ(reflection->GetAspectRatio(), 1280.0f / 720.0f);

    // The texture the water material (the cached instance) reads.
    auto* material = app->GetSubsystem<ResourceCache>()->GetResource<Material>("Materials/Water.xml");
    ASSERT_TRUE(material);
    // The pointers must match, not just the names: the texture read below is the one the water
    // shows only if both use the same material instance.
    EXPECT_EQ(app->waterNode->GetComponent<StaticModel>()->GetMaterial(), material);
    auto* texture = dynamic_cast<Texture2D*>(material->GetTexture(TU_DIFFUSE));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 1024);
    EXPECT_EQ(texture->GetHeight(), 1024);
    RenderSurface* surface = texture->GetRenderSurface();
    ASSERT_TRUE(surface);
    // In this mode the surface is redrawn only while something visible uses its texture. The next
    // test measures that by counting views.
    EXPECT_EQ(surface->GetUpdateMode(), SURFACE_UPDATEVISIBLE);
    Viewport* viewport = app->GetSubsystem<Renderer>()->GetSurfaceViewport(surface);
    ASSERT_TRUE(viewport);
    EXPECT_EQ(viewport->GetCamera(), reflection);
    EXPECT_EQ(viewport->GetScene(), app->scene_.Get());
}

TEST(Water, ReflectionIsDrawnOnlyWhileTheWaterIsSeen)
{
    TestHarness h;
    auto* app = h.Start<Water>();
    ASSERT_TRUE(app);
    auto* renderer = app->GetSubsystem<Renderer>();
    h.Step(2);
    // Ahead lies the lake: the main view and the reflection.
    EXPECT_EQ(renderer->GetNumViews(), 2u);
    // Straight up into the sky, no water in view: the reflection is not drawn.
    h.Script("2 mousemove 0 -900\n");
    // Frames 2 and 3, with the camera turned up at frame 2.
    h.Step(2);
    EXPECT_EQ(renderer->GetNumViews(), 1u);
    // The reflection view itself never draws the water.
    h.Script("4 mousemove 0 900\n");
    h.Step(2);
    ASSERT_EQ(renderer->GetNumViews(), 2u);
    for (unsigned i = 0; i < renderer->GetNumViews(); ++i)
    {
        View* view = renderer->GetView(i);
        // Views are matched by their camera, so the order in which the renderer lists them does
        // not matter.
        if (view->GetCamera() != ReflectionCamera(app))
            continue;
        for (Drawable* drawable : view->GetGeometries())
            EXPECT_NE(drawable->GetNode(), app->waterNode.Get());
        // Without this, the water check above would also pass for a reflection that holds no
        // geometry at all.
        bool terrainSeen = false;
        for (Drawable* drawable : view->GetGeometries())
            terrainSeen = terrainSeen || drawable->IsInstanceOf<TerrainPatch>();
        EXPECT_TRUE(terrainSeen) << "the hills are reflected";
    }
}

TEST(Water, ReflectionFollowsTheWindowShapeUnlessTheConsoleHasFocus)
{
    TestHarness h;
    auto* app = h.Start<Water>();
    ASSERT_TRUE(app);
    h.Script("1 resize 800 600\n");
    // Frames 0 to 2. The new ratio, about 1.333, differs from the starting 1280 / 720, about
    // 1.778, so a value left unchanged would fail.
    h.Step(3);
    EXPECT_FLOAT_EQ(ReflectionCamera(app)->GetAspectRatio(), 800.0f / 600.0f);
    h.Script("4 key F1\n6 resize 1000 500\n");
    // Frames 3 to 8: the console takes the focus at 4, before the resize at 6, so the ratio stays
    // at 1.333 although the window is now 1000 by 500.
    h.Step(6);
    ASSERT_TRUE(app->IsUIFocused());
    EXPECT_FLOAT_EQ(ReflectionCamera(app)->GetAspectRatio(), 800.0f / 600.0f) << "kept while the console has focus";
    h.Script("10 key F1\n");
    // Frames 9 to 11 close the console at 10 with no further resize scripted, so the ratio has to
    // catch up with the current window size, 1000 / 500 = 2, once the focus is gone.
    h.Step(3);
    EXPECT_FLOAT_EQ(ReflectionCamera(app)->GetAspectRatio(), 2.0f);
}

} // namespace
