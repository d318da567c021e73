// The viewport samples: two views of one scene with effects on the front one, and a scene drawn into
// a texture that another scene shows.
#include "harness/TestHarness.h"

#include "framework/behaviours/Rotator.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/RenderPath.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Technique.h"
#include "render/View.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "samples/render/MultipleViewports.h"
#include "samples/render/RenderToTexture.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{
// Looks at the scene's direct children and nothing deeper, so a node parented to another node,
// like the rear camera, is not found this way. Matches come in child order, and no match gives an
// empty vector. The pointers hold no reference: they stay good only while something else keeps the
// nodes alive.
std::vector<Node*> Named(Scene* scene, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : scene->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}
} // namespace

TEST(MultipleViewports, SceneCamerasAndOccluders)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("MultipleViewports"));
    auto* app = static_cast<MultipleViewports*>(h.GetApplication());
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene);
    EXPECT_EQ(Named(scene, "Mushroom").size(), 240u);
    const auto boxes = Named(scene, "Box");
    ASSERT_EQ(boxes.size(), 20u);
    unsigned occluders = 0;
    for (Node* box : boxes)
    {
        auto* model = box->GetComponent<StaticModel>();
        ASSERT_TRUE(model);
        // The x scale ties the next two checks together: a box of size 4 must have its centre at
        // height 2, so that it stands on y = 0, and must be an occluder. A size of exactly 3 still
        // counts as large.
        const float size = box->GetScale().x_;
        EXPECT_NEAR(box->GetPosition().y_, size * 0.5f, 1e-4f);
        EXPECT_EQ(model->IsOccluder(), size >= 3.0f) << size;
        EXPECT_TRUE(model->GetCastShadows());
        occluders += model->IsOccluder() ? 1 : 0;
    }
    // The loop would also pass if every box came out small; this makes sure at least one is large
    // enough to occlude.
    EXPECT_GT(occluders, 0u);

    ASSERT_TRUE(app->cameraNode && app->rearCameraNode);
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(app->rearCameraNode->GetParent(), app->cameraNode.Get());
    EXPECT_EQ(app->rearCameraNode->GetName(), "RearCamera");
    auto* rear = app->rearCameraNode->GetComponent<Camera>();
    ASSERT_TRUE(rear);
    EXPECT_FLOAT_EQ(rear->GetFarClip(), 300.0f);
    // Occlusion is turned off by the rear camera's own flags rather than for the whole renderer,
    // which leaves the front view free to use it.
    EXPECT_TRUE(rear->GetViewOverrideFlags() & VO_DISABLE_OCCLUSION);
    EXPECT_FALSE(app->cameraNode->GetComponent<Camera>()->GetViewOverrideFlags() & VO_DISABLE_OCCLUSION);
    // Looking down with the front camera turns the rear one up: the turn lives in the front's frame.
    h.Script("0 mousemove 0 300\n");
    h.Step(2);
    // 300 pixels at 0.1 degrees each pitch the front camera 30 degrees down, so its direction has
    // a y of -0.5. The opposite direction has +0.5, which clears the 0.4 below.
    EXPECT_TRUE(app->rearCameraNode->GetWorldDirection().Equals(-app->cameraNode->GetWorldDirection()));
    EXPECT_GT(app->rearCameraNode->GetWorldDirection().y_, 0.4f);
}

TEST(MultipleViewports, EffectsLiveOnTheFrontViewOnlyAndToggleByKey)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("MultipleViewports"));
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    ASSERT_EQ(renderer->GetNumViewports(), 2u);
    Viewport* front = renderer->GetViewport(0);
    Viewport* rear = renderer->GetViewport(1);
    ASSERT_TRUE(front && rear);
    // The rear viewport uses the renderer's default path, so the front one needs a path of its
    // own: effects added to a shared path would show in both views.
    RenderPath* path = front->GetRenderPath();
    RenderPath* defaultPath = renderer->GetDefaultRenderPath();
    EXPECT_NE(path, defaultPath);
    EXPECT_EQ(rear->GetRenderPath(), defaultPath);
    EXPECT_TRUE(path->IsAdded("Bloom"));
    EXPECT_TRUE(path->IsAdded("FXAA2"));
    // Added and enabled are separate states: both effects sit in the path from the start, but
    // switched off until their key is pressed.
    EXPECT_FALSE(path->IsEnabled("Bloom"));
    EXPECT_FALSE(path->IsEnabled("FXAA2"));
    EXPECT_FALSE(defaultPath->IsAdded("Bloom"));
    EXPECT_EQ(path->GetShaderParameter("BloomMix").GetVector2(), Vector2(0.9f, 0.6f));
    // 1280 x 720: from two thirds across, 32 from the top and right, down to a third of the height.
    EXPECT_EQ(rear->GetRect(), IntRect(853, 32, 1248, 240));

    // B twice returns bloom to off; F is independent; the rear path is never touched.
    h.Script("1 key B\n3 key F\n5 key B\n");
    // Each script line begins with the frame it acts in, counted from the start of the run. These
    // two steps are frames 0 and 1, so B has just been handled; the next two pairs end right after
    // F in frame 3 and B in frame 5.
    h.Step(2);
    EXPECT_TRUE(path->IsEnabled("Bloom"));
    EXPECT_FALSE(path->IsEnabled("FXAA2"));
    h.Step(2);
    EXPECT_TRUE(path->IsEnabled("FXAA2"));
    h.Step(2);
    EXPECT_FALSE(path->IsEnabled("Bloom"));
    EXPECT_TRUE(path->IsEnabled("FXAA2"));
    EXPECT_FALSE(defaultPath->IsAdded("Bloom"));

    // With the console open, B, F and space do nothing and the camera stays.
    auto* app = static_cast<MultipleViewports*>(h.GetApplication());
    const Vector3 position = app->cameraNode->GetPosition();
    h.Script("7 key F1\n9 key B\n9 key F\n9 key SPACE\n9 keydown W\n12 keyup W\n");
    // Six frames have run, so these are frames 6 to 13: the console opens in 7, the keys follow
    // two frames later and W is released before the end.
    h.Step(8);
    // Both states are the ones the earlier keys left behind; a B or F that got through would flip
    // one of them.
    EXPECT_FALSE(path->IsEnabled("Bloom"));
    EXPECT_TRUE(path->IsEnabled("FXAA2"));
    EXPECT_FALSE(app->drawDebug);
    EXPECT_EQ(app->cameraNode->GetPosition(), position);

    // The rectangle was fixed at start: a resize keeps it.
    h.Script("16 resize 800 600\n");
    // The resize falls in frame 16, the last of these three. Worked out afresh for 800 x 600, the
    // rectangle would be (533, 32, 768, 200).
    h.Step(3);
    EXPECT_EQ(rear->GetRect(), IntRect(853, 32, 1248, 240));
}

TEST(MultipleViewports, KeySevenSwitchesOcclusionForTheFrontViewOnly)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("MultipleViewports"));
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    // Turned towards the large boxes, so that the front view has something to hide.
    h.Script("0 mousemove 300 40\n3 key 7\n");
    // Runs frames 0 and 1: the camera has turned 30 degrees right and 4 down, while key 7 waits in
    // frame 3. The counts below are therefore taken with occlusion still on.
    h.Step(2);
    ASSERT_EQ(renderer->GetNumViews(), 2u);
    View* front = renderer->GetView(0);
    View* rear = renderer->GetView(1);
    // Ties view 0 to the front viewport; otherwise the counts below could be credited to the wrong
    // view.
    ASSERT_TRUE(front->GetCamera() == renderer->GetViewport(0)->GetCamera());
    EXPECT_GT(front->GetNumOccluderTriangles(), 0u);
    EXPECT_GT(front->GetNumOccluded(), 0u);
    EXPECT_EQ(rear->GetNumOccluderTriangles(), 0u);
    h.Step(2);
    EXPECT_EQ(renderer->GetMaxOccluderTriangles(), 0);
    // The views are fetched again so that the counts belong to the latest frame. The front one was
    // above zero before the key.
    EXPECT_EQ(renderer->GetView(0)->GetNumOccluded(), 0u);
    EXPECT_EQ(renderer->GetView(1)->GetNumOccluded(), 0u);
}

TEST(MultipleViewports, ARearRectangleInsideOutInATinyWindowShowsNothing)
{
    TestHarness h;
    h.SetOptions({"--size", "80x60"});
    ASSERT_TRUE(h.Start("MultipleViewports"));
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    // 80 x 60: left 53 lies right of right 48, top 32 below bottom 20.
    EXPECT_EQ(renderer->GetViewport(1)->GetRect(), IntRect(53, 32, 48, 20));
    h.Step(3);
    // The width is 48 - 53 = -5 and the height 20 - 32 = -12, so the rear viewport gets no view at
    // all and the front one is left alone.
    EXPECT_EQ(renderer->GetNumViews(), 1u);
    EXPECT_EQ(renderer->GetViewport(1)->GetEffectiveRect(IntVector2(80, 60)), IntRect(0, 0, 0, 0));
}

TEST(RenderToTexture, TwoScenesTextureAndMaterial)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("RenderToTexture"));
    auto* app = static_cast<RenderToTexture*>(h.GetApplication());
    ASSERT_TRUE(app->rttScene_ && app->scene_ && app->rttCameraNode);
    const auto boxes = Named(app->rttScene_, "Box");
    ASSERT_EQ(boxes.size(), 2000u);
    // The two ends of the child order stand in for all 2000 boxes.
    for (Node* box : {boxes.front(), boxes.back()})
    {
        auto* rotator = box->GetComponent<Rotator>();
        ASSERT_TRUE(rotator);
        EXPECT_EQ(rotator->rotationSpeed, Vector3(10.0f, 20.0f, 30.0f));
        for (float c : {box->GetPosition().x_, box->GetPosition().y_, box->GetPosition().z_})
        {
            EXPECT_GE(c, -100.0f);
            EXPECT_LT(c, 100.0f);
        }
    }
    auto* rttCamera = app->rttCameraNode->GetComponent<Camera>();
    ASSERT_TRUE(rttCamera);
    EXPECT_FLOAT_EQ(rttCamera->GetFarClip(), 100.0f);
    // The light sits on the camera's node and moves with it. Its range of 30 is shorter than the
    // far clip of 100, so distant boxes are drawn without being reached by it.
    auto* pointLight = app->rttCameraNode->GetComponent<Light>();
    ASSERT_TRUE(pointLight);
    EXPECT_EQ(pointLight->GetLightType(), LIGHT_POINT);
    EXPECT_FLOAT_EQ(pointLight->GetRange(), 30.0f);

    EXPECT_EQ(Named(app->scene_, "FloorTile").size(), 121u);
    const auto screens = Named(app->scene_, "Screen");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0]->GetPosition(), Vector3(0.0f, 10.0f, -0.27f));
    // A zero scale is kept just above zero by the node.
    EXPECT_FLOAT_EQ(screens[0]->GetScale().x_, 20.0f);
    EXPECT_NEAR(screens[0]->GetScale().y_, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(screens[0]->GetScale().z_, 15.0f);
    Material* material = screens[0]->GetComponent<StaticModel>()->GetMaterial();
    ASSERT_TRUE(material && material->GetTechnique(0));
    EXPECT_EQ(material->GetTechnique(0)->GetName(), "Techniques/DiffUnlit.xml");
    // The cast gives null for an empty unit as well as for another kind of texture, and the
    // assertion stops on both.
    auto* texture = dynamic_cast<Texture2D*>(material->GetTexture(TU_DIFFUSE));
    ASSERT_TRUE(texture);
    // 1024 x 768 is 4:3, the same as the 20 x 15 screen, so the picture is not stretched.
    EXPECT_EQ(texture->GetWidth(), 1024);
    EXPECT_EQ(texture->GetHeight(), 768);
    EXPECT_EQ(texture->GetFormat(), Graphics::GetRGBFormat());
    EXPECT_TRUE(texture->IsRenderTarget());
    RenderSurface* surface = texture->GetRenderSurface();
    EXPECT_EQ(surface->GetUpdateMode(), SURFACE_UPDATEVISIBLE);
    Viewport* rttViewport = h.GetContext()->GetSubsystem<Renderer>()->GetSurfaceViewport(surface);
    ASSERT_TRUE(rttViewport);
    // The surface's viewport must show rttScene_: with scene_ here, the screen would be drawn into
    // the texture it displays.
    EXPECT_EQ(rttViewport->GetScene(), app->rttScene_.Get());
    EXPECT_EQ(rttViewport->GetCamera(), rttCamera);
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 7.0f, -30.0f));
}

TEST(RenderToTexture, TheTextureIsDrawnOnlyWhileTheScreenIsInView)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("RenderToTexture"));
    auto* app = static_cast<RenderToTexture*>(h.GetApplication());
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    h.Step(2);
    EXPECT_EQ(renderer->GetNumViews(), 2u);
    // Turned around (1800 pixels at 0.1 degrees each): the screen is behind and only the screen's
    // own view is drawn; the boxes keep turning all the same.
    const Quaternion before = Named(app->rttScene_, "Box")[0]->GetRotation();
    h.Script("2 mousemove 1800 0\n5 mousemove -1800 0\n");
    // Frames 2 and 3. The second turn waits in frame 5, the last of the final pair, so the
    // texture's view has to be back in the very frame the camera turns.
    h.Step(2);
    EXPECT_EQ(renderer->GetNumViews(), 1u);
    EXPECT_FALSE(Named(app->rttScene_, "Box")[0]->GetRotation().Equals(before));
    h.Step(2);
    EXPECT_EQ(renderer->GetNumViews(), 2u);
}
