/*
 * Checks shadow mapping at two levels. The setup tests run frames headless and read the light
 * queues that the view has filled: which lights got a map, its size and format, the splits,
 * matrices and casters. The image test needs a GL context and compares captured pixels with
 * shadows off and on. Each test builds a scene, shows it in a viewport and runs a frame before it
 * looks at results, so whatever a frame should reflect has to be set before that frame.
 */
#include "ShadowScenes.h"

#include "render/View.h"

#include <gtest/gtest.h>

#include <set>

using namespace KeloTest;

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in the test
// body; inside a helper it would leave only the helper.
#define KELO_REQUIRE_GL(env, w, h)                                                                                     \
    if (!(env).StartGL(w, h))                                                                                          \
    GTEST_SKIP() << "no OpenGL 3.3 context available"

namespace
{

// Returns the first queue whose light has the given type, or null if the view is null or has no
// such light, so callers assert on the result. The pointer refers to an element of the view's own
// queues; look it up again after each frame.
const LightBatchQueue* FindQueue(View* view, LightType type)
{
    if (!view)
        return nullptr;
    for (const LightBatchQueue& lq : view->GetLightQueues())
    {
        if (lq.light_->GetLightType() == type)
            return &lq;
    }
    return nullptr;
}

} // namespace

TEST(ShadowSetup, SunCascadesFollowTheSplitsAndSettings)
{
    RenderEnv env("shadowsetup");
    env.StartHeadless(640, 360);
    SceneSetup s = BuildSunShadowScene(env.context_);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    env.Frame(s.scene);
    const LightBatchQueue* lq = FindQueue(renderer->GetView(0), LIGHT_DIRECTIONAL);
    ASSERT_NE(lq, nullptr);
    ASSERT_NE(lq->shadowMap_, nullptr);
    ASSERT_EQ(lq->shadowSplits_.size(), 3u);
    EXPECT_FLOAT_EQ(lq->shadowSplits_[0].farSplit_, 10.0f);
    EXPECT_FLOAT_EQ(lq->shadowSplits_[1].farSplit_, 50.0f);
    EXPECT_FLOAT_EQ(lq->shadowSplits_[2].farSplit_, 200.0f);
    // All three splits share one square map, which is why the renderer counts a single shadow map.
    // No size is set here, so 2048 follows from the renderer's starting settings.
    EXPECT_EQ(lq->shadowMap_->GetWidth(), 2048);
    EXPECT_EQ(lq->shadowMap_->GetHeight(), 2048);
    EXPECT_EQ(renderer->GetNumShadowMaps(), 1u);
}

TEST(ShadowSetup, RendererSettingsReachTheNextFrame)
{
    RenderEnv env("shadowsettings");
    env.StartHeadless(640, 360);
    SceneSetup s = BuildSunShadowScene(env.context_);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    struct Case
    {
        bool draw;
        int size;
        ShadowQuality quality;
        int expectedAtlas; // 0: no shadow map
        TextureFormat format;
    };
    // The map is twice the set size each way, to hold the splits side by side: 512 gives 1024. The
    // fourth case switches shadows off, and its format is not looked at. The last one switches
    // them on again, to show that the map comes back.
    const Case cases[] = {
        {true, 512, SHADOWQUALITY_SIMPLE_16BIT, 1024, FORMAT_D16},
        {true, 2048, SHADOWQUALITY_PCF_24BIT, 4096, FORMAT_D24},
        {true, 1024, SHADOWQUALITY_SIMPLE_24BIT, 2048, FORMAT_D24},
        {false, 1024, SHADOWQUALITY_PCF_16BIT, 0, FORMAT_D16},
        {true, 1024, SHADOWQUALITY_PCF_16BIT, 2048, FORMAT_D16},
    };
    for (const Case& c : cases)
    {
        renderer->SetDrawShadows(c.draw);
        renderer->SetShadowMapSize(c.size);
        renderer->SetShadowQuality(c.quality);
        env.Frame(s.scene);
        env.SendEndFrame();
        const LightBatchQueue* lq = FindQueue(renderer->GetView(0), LIGHT_DIRECTIONAL);
        ASSERT_NE(lq, nullptr);
        // With shadows off the light still has its queue, only without a map. The continue keeps
        // the checks below from following the null pointer.
        if (!c.expectedAtlas)
        {
            EXPECT_EQ(lq->shadowMap_, nullptr);
            EXPECT_EQ(renderer->GetNumShadowMaps(), 0u);
            continue;
        }
        ASSERT_NE(lq->shadowMap_, nullptr) << c.size;
        EXPECT_EQ(lq->shadowMap_->GetWidth(), c.expectedAtlas);
        EXPECT_EQ(lq->shadowMap_->GetFormat(), c.format);
        // A caster may be drawn as an instance in a group or as a batch of its own, so both are
        // counted and only the sum has to be above zero.
        unsigned casters = 0;
        for (const ShadowBatchQueue& split : lq->shadowSplits_)
            casters += split.shadowBatches_.GetNumInstances() + (unsigned)split.shadowBatches_.batches_.size();
        EXPECT_GT(casters, 0u);
    }
}

TEST(ShadowSetup, OnlyCastersDrawIntoTheMap)
{
    RenderEnv env("shadowcasters");
    env.StartHeadless(640, 360);
    SceneSetup s = BuildSunShadowScene(env.context_);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    // The plane was never set to cast, so clearing the flag on the listed objects leaves no caster
    // in the scene and each split has to be empty.
    for (Node* node : s.objects)
        node->GetComponent<StaticModel>()->SetCastShadows(false);
    env.Frame(s.scene);
    const LightBatchQueue* lq = FindQueue(env.GetRenderer()->GetView(0), LIGHT_DIRECTIONAL);
    ASSERT_NE(lq, nullptr);
    for (const ShadowBatchQueue& split : lq->shadowSplits_)
        EXPECT_TRUE(split.shadowBatches_.IsEmpty());
}

TEST(ShadowSetup, CastersDrawOneLevelOfDetailCoarserThanTheView)
{
    // Mushrooms have three levels (from 25 and 60 units): the view draws the near ones in full,
    // their shadows come from the next level, and the farthest level stays the farthest.
    RenderEnv env("shadowlods");
    env.StartHeadless(640, 360);
    SceneSetup s = BuildSunShadowScene(env.context_);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    env.Frame(s.scene);
    const LightBatchQueue* lq = FindQueue(env.GetRenderer()->GetView(0), LIGHT_DIRECTIONAL);
    ASSERT_NE(lq, nullptr);
    // Gathers the geometries from single batches and from instanced groups alike, since a caster
    // can end up in either.
    std::set<const Geometry*> shadowGeometries;
    for (const ShadowBatchQueue& split : lq->shadowSplits_)
    {
        for (const Batch& batch : split.shadowBatches_.batches_)
            shadowGeometries.insert(batch.geometry_);
        for (const auto& [key, group] : split.shadowBatches_.batchGroups_)
            shadowGeometries.insert(key.geometry_);
    }
    Model* mushroom = env.cache_->GetResource<Model>("Models/Mushroom.mdl");
    ASSERT_EQ(mushroom->GetNumGeometryLodLevels(0), 3u);
    std::set<unsigned> viewLevels;
    for (Node* node : s.objects)
    {
        auto* model = node->GetComponent<StaticModel>();
        // Only models seen in this frame have a level chosen for this camera; boxes are skipped
        // because the check below reads the mushroom's levels.
        if (model->GetModel() != mushroom || !model->IsInView(env.GetRenderer()->GetFrameInfo().frameNumber_))
            continue;
        const unsigned level = model->GetLodLevel(0);
        viewLevels.insert(level);
        // View level 0 casts with 1, 1 with 2, and 2 stays at 2.
        EXPECT_EQ(model->GetShadowGeometry(0), mushroom->GetGeometry(0, std::min(level + 1, 2u))) << node->GetName();
    }
    // Without a mushroom drawn at level 0, the next check would pass without proving anything.
    EXPECT_TRUE(viewLevels.count(0)) << "some mushrooms are near enough for the full level";
    EXPECT_FALSE(shadowGeometries.count(mushroom->GetGeometry(0, 0))) << "no shadow from the full level";
    EXPECT_TRUE(shadowGeometries.count(mushroom->GetGeometry(0, 1)));
    // A model with a single level casts with it.
    Model* box = env.cache_->GetResource<Model>("Models/Box.mdl");
    EXPECT_TRUE(shadowGeometries.count(box->GetGeometry(0, 0)));
}

TEST(ShadowSetup, CascadesStayOnWholeTexelsAsTheCameraMoves)
{
    RenderEnv env("shadowsnap");
    env.StartHeadless(640, 360);
    SceneSetup s = BuildSunShadowScene(env.context_);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    const Vector3 probe(3.0f, 0.0f, 4.0f);
    env.Frame(s.scene);
    const LightBatchQueue* lq = FindQueue(renderer->GetView(0), LIGHT_DIRECTIONAL);
    ASSERT_NE(lq, nullptr);
    const int mapSize = lq->shadowMap_->GetWidth();
    Vector4 before[3];
    for (unsigned i = 0; i < 3; ++i)
        before[i] = lq->shadowMatrices_[i] * Vector4(probe, 1.0f);

    // Small moves and a turn: the split size must not change and the map may only slide by whole texels.
    s.cameraNode->Translate(Vector3(0.137f, 0.05f, 0.291f));
    s.cameraNode->Rotate(Quaternion(3.0f, 17.0f, 0.0f));
    env.SendEndFrame();
    env.Frame(s.scene);
    lq = FindQueue(renderer->GetView(0), LIGHT_DIRECTIONAL);
    ASSERT_NE(lq, nullptr);
    for (unsigned i = 0; i < 3; ++i)
    {
        const Vector4 after = lq->shadowMatrices_[i] * Vector4(probe, 1.0f);
        // The matrices lead to map coordinates from 0 to 1, so multiplying by the map's width
        // gives texels: a shift of 3 / 2048 becomes 3. A changed split size would scale the
        // probe's position and leave a fraction here. The width also serves for y because the map
        // is square.
        const float dx = (after.x_ - before[i].x_) * (float)mapSize;
        const float dy = (after.y_ - before[i].y_) * (float)mapSize;
        EXPECT_NEAR(dx, std::round(dx), 0.02f) << "split " << i;
        EXPECT_NEAR(dy, std::round(dy), 0.02f) << "split " << i;
    }
}

TEST(ShadowSetup, SpotShadowsUseResolutionAndCameraDistance)
{
    RenderEnv env("shadowspots");
    env.StartHeadless(640, 360);
    std::vector<Light*> lights;
    SceneSetup s = BuildSpotShadowScene(env.context_, &lights);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    renderer->SetShadowMapSize(1024);
    // The camera above light 4 (at 0, 45, 0): 20 units away, light 8 at (60, 45, 60) 85 away,
    // light 0 at (-60, 45, -60) also 85 away.
    s.cameraNode->SetPosition(Vector3(0.0f, 65.0f, 0.0f));
    s.cameraNode->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
    s.camera->SetFov(120.0f);
    env.Frame(s.scene);
    View* view = renderer->GetView(0);
    ASSERT_NE(view, nullptr);
    unsigned shadowed = 0;
    for (const LightBatchQueue& lq : view->GetLightQueues())
    {
        if (lq.light_->GetLightType() != LIGHT_SPOT || !lq.shadowMap_)
            continue;
        ++shadowed;
        // The light's resolution of 0.5 halves the set size: 1024 * 0.5 = 512. The near split
        // below is the near/far ratio times the range: 0.01 * 90 = 0.9.
        EXPECT_EQ(lq.shadowMap_->GetWidth(), 512);
        ASSERT_EQ(lq.shadowSplits_.size(), 1u);
        EXPECT_NEAR(lq.shadowSplits_[0].nearSplit_, 0.9f, 1e-4f);
        EXPECT_FLOAT_EQ(lq.shadowSplits_[0].farSplit_, 90.0f);
        EXPECT_FLOAT_EQ(lq.shadowParams_.w_, 0.0f);
    }
    // Makes sure that the loop checked at least one light.
    EXPECT_GT(shadowed, 0u);

    // Beyond the shadow distance no map; between fade and shadow distance a partial fade.
    s.cameraNode->SetPosition(Vector3(0.0f, 45.0f, -110.0f));
    s.cameraNode->SetRotation(Quaternion(0.0f, 0.0f, 0.0f));
    env.SendEndFrame();
    env.Frame(s.scene);
    view = renderer->GetView(0);
    for (const LightBatchQueue& lq : view->GetLightQueues())
    {
        if (lq.light_->GetLightType() != LIGHT_SPOT)
            continue;
        const float distance = (lq.light_->GetNode()->GetWorldPosition() - s.cameraNode->GetWorldPosition()).Length();
        if (distance >= 125.0f)
            EXPECT_EQ(lq.shadowMap_, nullptr) << distance;
        else if (distance > 100.0f)
        {
            ASSERT_NE(lq.shadowMap_, nullptr) << distance;
            EXPECT_NEAR(lq.shadowParams_.w_, (distance - 100.0f) / 25.0f, 1e-4f);
        }
    }
}

namespace
{
/// A slab floating two units over a plane, lit from the side: its shadow lies two units to its +X.
SceneSetup FloatingBox(RenderEnv& env)
{
    SceneSetup s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    Node* plane = s.scene->CreateChild("Plane");
    plane->SetScale(Vector3(200.0f, 1.0f, 200.0f));
    auto* planeModel = plane->CreateComponent<StaticModel>();
    planeModel->SetModel(env.cache_->GetResource<Model>("Models/Plane.mdl"));
    // The floor casts as well, so it is drawn into the map it is later compared with. That is what
    // would bring out acne if the bias did not hold it back.
    planeModel->SetCastShadows(true);
    Node* box = s.scene->CreateChild("Box");
    box->SetPosition(Vector3(0.0f, 2.0f, 10.0f));
    box->SetScale(Vector3(4.0f, 0.5f, 4.0f));
    auto* boxModel = box->CreateComponent<StaticModel>();
    boxModel->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    boxModel->SetCastShadows(true);
    Node* sun = s.scene->CreateChild("Sun");
    // At 45 degrees a point at height h throws its shadow h units towards +X. The slab spans x
    // from -2 to 2 at a height of about 2, so floor point (3.5, 0, 10) traces back to x = 1.5
    // inside it and is in shadow.
    sun->SetDirection(Vector3(1.0f, -1.0f, 0.0f));
    auto* light = sun->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
    s.cameraNode = s.scene->CreateChild("Camera");
    s.cameraNode->SetPosition(Vector3(0.0f, 6.0f, 0.0f));
    s.cameraNode->SetRotation(Quaternion(30.0f, 0.0f, 0.0f));
    s.camera = s.cameraNode->CreateComponent<Camera>();
    return s;
}

float Luma(const Color& c)
{
    return (c.r_ + c.g_ + c.b_) / 3.0f;
}
} // namespace

TEST(ShadowImage, ShadowFallsUnderTheCasterWithoutAcneOnEveryQuality)
{
    RenderEnv env("shadowimage");
    KELO_REQUIRE_GL(env, 320, 180);
    SceneSetup s = FloatingBox(env);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    auto pixel = [](const Image& image, const Vector2& p)
    { return image.GetPixel((int)(p.x_ * (float)image.GetWidth()), (int)(p.y_ * (float)image.GetHeight())); };

    // The picture without shadows is the reference. Both floor points have to be equally bright in
    // it, so that a later difference can only come from the shadow.
    renderer->SetDrawShadows(false);
    env.Frame(s.scene);
    SharedPtr<Image> off = env.Capture();
    ASSERT_TRUE(off);
    // Floor points (after a frame has given the camera the view's aspect ratio): in the slab's
    // shadow, seen past its front edge, and open floor.
    const Vector2 shadowed = s.camera->WorldToScreenPoint(Vector3(3.5f, 0.0f, 10.0f));
    // Traced back towards the sun, this point passes the slab's height at x = -8, far outside it.
    // Its brightness without shadows is what each quality has to match below, and acne would
    // darken it.
    const Vector2 open = s.camera->WorldToScreenPoint(Vector3(-6.0f, 0.0f, 6.0f));
    EXPECT_NEAR(Luma(pixel(*off, shadowed)), Luma(pixel(*off, open)), 0.02f);
    const float openLit = Luma(pixel(*off, open));
    for (int q = 0; q < NUM_SHADOWQUALITY_LEVELS; ++q)
    {
        renderer->SetDrawShadows(true);
        renderer->SetShadowQuality((ShadowQuality)q);
        env.Frame(s.scene);
        SharedPtr<Image> on = env.Capture();
        ASSERT_TRUE(on);
        // Ambient only under the box (the default zone's 0.1), full light elsewhere.
        EXPECT_LT(Luma(pixel(*on, shadowed)), 0.2f) << "quality " << q;
        EXPECT_NEAR(Luma(pixel(*on, open)), openLit, 0.02f) << "quality " << q;
    }
}
