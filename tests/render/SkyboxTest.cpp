/*
 * Checks that a sky drawable survives a scene save, is drawn around each view's own camera, lets
 * rays through, casts no shadow and shows the right cube face or fog colour. One builder supplies
 * the scene, a sky and a box under an octree, and each test then moves, turns or replaces what it
 * needs. The fixture tests run headless and read what culling and batching left in the views and
 * their queues, or query the octree directly. The image tests need offscreen GL, compare single
 * pixels of captured frames with known colours, and skip where no GL context can be had. A
 * viewport has to be set on the renderer before a frame is run, since the views come from it.
 */
#include "RendererTestUtils.h"

#include "graphics/TextureCube.h"
#include "io/VectorBuffer.h"
#include "render/Skybox.h"
#include "render/Technique.h"
#include "render/View.h"

#include <gtest/gtest.h>

using namespace KeloTest;

namespace
{

// Set on the sky node by the builder and expected back from the reloaded node and from the batch's
// world matrix. Being far from 1, it shows up a scale that got lost on the way.
constexpr float SKY_SCALE = 500.0f;

/// A scene with the sky as the samples make it (by type name, Box.mdl, Materials/Skybox.xml)
/// and a box on the ground ahead of the camera.
struct SkyScene
{
    // Keeps the scene alive; the raw pointers below point into it and are valid only while this
    // reference is held.
    SharedPtr<Scene> scene;
    Node* skyNode{};
    // Null when creating by type name did not give a Skybox, so tests that use it assert it first.
    Skybox* sky{};
    Node* boxNode{};
    Node* cameraNode{};
    Camera* camera{};
};

// A null skyMaterial selects the stock sky material; the image tests pass their own, so that each
// face has a known colour. The box ends up 10 units along +Z, straight ahead of a camera left at
// its default transform.
SkyScene BuildSkyScene(RenderEnv& env, Material* skyMaterial = nullptr)
{
    SkyScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    s.skyNode = s.scene->CreateChild("Sky");
    s.skyNode->SetScale(SKY_SCALE);
    // Goes through the type hash instead of the template call, so it works only if the type is
    // registered with the context. The cast gives null both when nothing was created and when the
    // component is no StaticModel.
    auto* model = dynamic_cast<StaticModel*>(s.skyNode->CreateComponent(StringHash("Skybox")));
    if (model)
    {
        model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(skyMaterial ? skyMaterial : env.cache_->GetResource<Material>("Materials/Skybox.xml"));
    }
    // Casting a null model gives null again, so a failure above reaches the caller as a null sky.
    s.sky = dynamic_cast<Skybox*>(model);
    s.boxNode = s.scene->CreateChild("Box");
    s.boxNode->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    auto* box = s.boxNode->CreateComponent<StaticModel>();
    box->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    box->SetMaterial(env.cache_->GetResource<Material>("Materials/Stone.xml"));
    s.cameraNode = s.scene->CreateChild("Camera");
    s.camera = s.cameraNode->CreateComponent<Camera>();
    // The fog test picks its fog ends, 250 and 5000, to lie on either side of this distance.
    s.camera->SetFarClip(300.0f);
    return s;
}

/// The sky's batches in a view's post-opaque queue.
std::vector<const Batch*> SkyBatches(View* view, Material* skyMaterial)
{
    std::vector<const Batch*> found;
    // A null view or a queue that does not exist gives an empty result, so the caller's count
    // check fails cleanly.
    const BatchQueue* queue = view ? view->GetBatchQueue(Technique::GetPassIndex("postopaque")) : nullptr;
    if (!queue)
        return found;
    // A batch may be queued alone or inside an instancing group, so both containers are searched;
    // a sky that was grouped is still found here and then caught by the geometry type check. The
    // returned pointers lead into the queue and hold only while it is unchanged.
    for (const Batch& batch : queue->batches_)
        if (batch.material_ == skyMaterial)
            found.push_back(&batch);
    for (const auto& [key, group] : queue->batchGroups_)
        if (group.material_ == skyMaterial)
            found.push_back(&group);
    return found;
}

bool Contains(const std::vector<Drawable*>& drawables, const Drawable* drawable)
{
    return std::find(drawables.begin(), drawables.end(), drawable) != drawables.end();
}

// Headless set-up for the tests that need no picture. gtest builds a new fixture for each test, so
// contexts, scenes and renderers are not shared between them.
class SkyboxTest : public ::testing::Test
{
protected:
    SkyboxTest()
    {
        // The renderer is registered on first request and expects the graphics mode to be set by
        // then, hence this order.
        env_.StartHeadless(640, 360);
        renderer_ = env_.GetRenderer();
    }
    RenderEnv env_{"skybox"};
    // Borrowed from the context that env_ holds.
    Renderer* renderer_{};
};

// Writes the scene to an XML buffer and reads it into a second scene of the same context. Model
// and material are compared by resource name, which shows that the loaded component found its
// resources again.
TEST_F(SkyboxTest, MadeByTypeNameAndKeptThroughASceneSave)
{
    SkyScene s = BuildSkyScene(env_);
    ASSERT_TRUE(s.sky) << "\"Skybox\" is not registered as a StaticModel";
    s.skyNode->SetRotation(Quaternion(0.0f, 30.0f, 0.0f));

    VectorBuffer buffer;
    ASSERT_TRUE(s.scene->SaveXML(buffer));
    SharedPtr<Scene> loaded(new Scene(env_.context_));
    // Writing leaves the position at the end of the buffer, so loading has to start from the
    // beginning again.
    buffer.Seek(0);
    ASSERT_TRUE(loaded->LoadXML(buffer));
    Node* sky = loaded->GetChild("Sky");
    ASSERT_TRUE(sky);
    auto* skybox = sky->GetComponent<Skybox>();
    ASSERT_TRUE(skybox);
    ASSERT_TRUE(skybox->GetModel());
    EXPECT_EQ(skybox->GetModel()->GetName(), "Models/Box.mdl");
    ASSERT_TRUE(skybox->GetMaterial());
    EXPECT_EQ(skybox->GetMaterial()->GetName(), "Materials/Skybox.xml");
    EXPECT_TRUE(sky->GetWorldScale().Equals(Vector3(SKY_SCALE, SKY_SCALE, SKY_SCALE)));
}

// Runs two frames with two viewports on one scene and compares each view's sky batch with its
// sources: the position must come from that view's camera, the rotation and scale from the sky
// node.
TEST_F(SkyboxTest, EachViewDrawsItAroundItsOwnCameraWhereverThatLooks)
{
    SkyScene s = BuildSkyScene(env_);
    ASSERT_TRUE(s.sky);
    Material* skyMaterial = s.sky->GetMaterial();
    ASSERT_TRUE(skyMaterial);
    const Quaternion skyRotation(10.0f, 30.0f, 0.0f);
    s.skyNode->SetRotation(skyRotation);

    // One camera far outside the octree and the sky node's own box, looking away from both;
    // a second close by looking straight down.
    s.cameraNode->SetPosition(Vector3(4000.0f, 50.0f, -3000.0f));
    // From (4000, 50, -3000) this heading leads further from the origin on x, y and z, so a sky
    // culled by its node's place would be missing from the view.
    s.cameraNode->SetDirection(Vector3(1.0f, 0.2f, -1.0f));
    Node* otherNode = s.scene->CreateChild("OtherCamera");
    otherNode->SetPosition(Vector3(-7.0f, 3.0f, 2.0f));
    otherNode->SetDirection(Vector3::DOWN);
    auto* other = otherNode->CreateComponent<Camera>();
    renderer_->SetViewport(0, new Viewport(env_.context_, s.scene, s.camera));
    // Covers a quarter of the 640 by 360 screen. Both views draw the same sky in one frame, so a
    // single transform shared between them would be wrong for one camera.
    renderer_->SetViewport(1, new Viewport(env_.context_, s.scene, other, IntRect(0, 0, 320, 180)));

    // Frame 0 moves the camera by nothing and frame 1 by 100 units, from z -3000 to -2900; a
    // transform kept from the first frame would then fail the position check.
    for (int frame = 0; frame < 2; ++frame)
    {
        // The camera moves between frames: the sky follows.
        s.cameraNode->Translate(Vector3(0.0f, 0.0f, 100.0f * (float)frame), TS_WORLD);
        env_.Frame(s.scene);
        for (unsigned v = 0; v < 2; ++v)
        {
            View* view = renderer_->GetView(v);
            ASSERT_TRUE(view);
            // Taken from the view, so the same checks serve both cameras.
            Node* cameraNode = view->GetCamera()->GetNode();
            EXPECT_TRUE(Contains(view->GetGeometries(), s.sky)) << "view " << v << " culled the sky";
            const std::vector<const Batch*> batches = SkyBatches(view, skyMaterial);
            // A missing sky gives 0 here, and one queued both alone and in a group gives 2.
            ASSERT_EQ(batches.size(), 1u) << "view " << v;
            const Batch& batch = *batches[0];
            // The sky must be an ordinary batch with a transform of its own, which the checks
            // below read.
            EXPECT_NE(batch.geometryType_, GEOM_INSTANCED);
            ASSERT_TRUE(batch.worldTransform_);
            const Matrix3x4& world = *batch.worldTransform_;
            EXPECT_TRUE(world.Translation().Equals(cameraNode->GetWorldPosition()))
                << "view " << v << " frame " << frame << ": " << world.Translation().ToString();
            // The matrix carries the scale of 500, so the directions are normalised before the
            // comparison. Forward and up together fix the whole orientation.
            const Vector3 forward = (world.ToMatrix3() * Vector3::FORWARD).Normalized();
            const Vector3 up = (world.ToMatrix3() * Vector3::UP).Normalized();
            EXPECT_TRUE(forward.Equals(skyRotation * Vector3::FORWARD)) << forward.ToString();
            EXPECT_TRUE(up.Equals(skyRotation * Vector3::UP)) << up.ToString();
            EXPECT_NEAR(world.Scale().x_, SKY_SCALE, 0.01f);
        }
    }
    // Sky and box: nothing else was skipped or dropped along the way.
    EXPECT_EQ(renderer_->GetNumSkippedBatches(), 0u);
}

// Every ray starts at the origin, where the sky node is, and only the box 10 units along +Z may be
// reported, whatever the level of detail asked for.
TEST_F(SkyboxTest, RaysPassThroughTheSky)
{
    SkyScene s = BuildSkyScene(env_);
    ASSERT_TRUE(s.sky);
    Octree* octree = s.scene->GetComponent<Octree>();
    struct Case
    {
        Vector3 direction;
        RayQueryLevel level;
        bool hitsBox;
    };
    // FORWARD meets the box at three levels. BACK and UP have nothing but the sky in their way, so
    // a sky that took part would turn an expected empty result into a hit.
    const Case cases[] = {
        {Vector3::FORWARD, RAY_AABB, true}, {Vector3::FORWARD, RAY_OBB, true},  {Vector3::FORWARD, RAY_TRIANGLE, true},
        {Vector3::BACK, RAY_AABB, false},   {Vector3::UP, RAY_TRIANGLE, false}, {Vector3::BACK, RAY_TRIANGLE_UV, false},
    };
    for (const Case& c : cases)
    {
        std::vector<RayQueryResult> results;
        RayOctreeQuery query(results, Ray(Vector3::ZERO, c.direction), c.level);
        octree->Raycast(query);
        for (const RayQueryResult& r : results)
            EXPECT_NE(r.drawable_, s.sky) << "level " << (int)c.level << " hit the sky";
        EXPECT_EQ(!results.empty(), c.hitsBox) << "level " << (int)c.level;

        // The single query is checked apart because it keeps the nearest hit only: a sky that took
        // part could replace the box here instead of joining it in the list.
        std::vector<RayQueryResult> single;
        RayOctreeQuery singleQuery(single, Ray(Vector3::ZERO, c.direction), c.level);
        octree->RaycastSingle(singleQuery);
        // Has to stop the test on failure, since single[0] is read below.
        ASSERT_EQ(single.size(), c.hitsBox ? 1u : 0u) << "level " << (int)c.level;
        if (c.hitsBox)
        {
            EXPECT_EQ(single[0].node_, s.boxNode);
        }
    }
}

// Asks both the sky and the box to cast, then walks the shadow splits: the sky may be in none, the
// box has to be in at least one. Without the second half the test would also pass on empty queues.
TEST_F(SkyboxTest, NeverCastsAShadowEvenWhenAskedTo)
{
    SkyScene s = BuildSkyScene(env_);
    ASSERT_TRUE(s.sky);
    s.boxNode->GetComponent<StaticModel>()->SetCastShadows(true);
    s.sky->SetCastShadows(true);
    Node* lightNode = s.scene->CreateChild("Sun");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    s.cameraNode->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    renderer_->SetViewport(0, new Viewport(env_.context_, s.scene, s.camera));
    env_.Frame(s.scene);

    View* view = renderer_->GetView(0);
    ASSERT_TRUE(view);
    // The flag was set to true above and is expected not to stick.
    EXPECT_FALSE(s.sky->GetCastShadows());
    bool boxCasts = false;
    for (const LightBatchQueue& lq : view->GetLightQueues())
    {
        for (const ShadowBatchQueue& split : lq.shadowSplits_)
        {
            // The sky's unbounded box would otherwise drag the split's near plane to infinity.
            EXPECT_LT(split.shadowCamera_->GetFarClip(), 10000.0f);
            for (const Batch& batch : split.shadowBatches_.batches_)
                EXPECT_NE(batch.material_, s.sky->GetMaterial());
            for (const auto& [key, group] : split.shadowBatches_.batchGroups_)
            {
                EXPECT_NE(group.material_, s.sky->GetMaterial());
                // One split holding the box is enough, so the result is accumulated. The box may
                // be in an instancing group or in the plain list, hence the same test in the loop
                // below.
                boxCasts = boxCasts || group.material_ == s.boxNode->GetComponent<StaticModel>()->GetMaterial();
            }
            for (const Batch& batch : split.shadowBatches_.batches_)
                boxCasts = boxCasts || batch.material_ == s.boxNode->GetComponent<StaticModel>()->GetMaterial();
        }
    }
    EXPECT_TRUE(boxCasts) << "the shadow map was not drawn at all";
}

// Drawn images.

constexpr int W = 160;
// With both sizes even, W / 2 and H / 2 name pixel (80, 60), right beside the exact centre.
constexpr int H = 120;

/// Face colours in the order +X, -X, +Y, -Y, +Z, -Z.
const Color FACE_COLORS[MAX_CUBEMAP_FACES] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1),
                                              Color(1, 1, 0), Color(0, 1, 1), Color(1, 0, 1)};

// Compares red, green and blue and ignores alpha. The default of 0.05 is about 12 steps of an
// 8-bit channel, which absorbs rounding, while two different face colours are a full 1.0 apart in
// some channel.
bool Near(const Color& a, const Color& b, float eps = 0.05f)
{
    return std::abs(a.r_ - b.r_) <= eps && std::abs(a.g_ - b.g_) <= eps && std::abs(a.b_ - b.b_) <= eps;
}

/// A sky whose six faces are plain colours (FACE_COLORS), so each pixel tells which face it shows.
SharedPtr<Material> FaceColourSky(RenderEnv& env)
{
    SharedPtr<TextureCube> cube(new TextureCube(env.context_));
    // Keeps the images alive: faces holds plain pointers, and without this each image would be
    // freed at the end of its loop pass.
    std::vector<SharedPtr<Image>> images;
    std::vector<Image*> faces;
    // The position in FACE_COLORS becomes the cube face index, which lets the tests look up the
    // expected colour as FACE_COLORS[face].
    for (const Color& color : FACE_COLORS)
    {
        SharedPtr<Image> image(new Image(env.context_));
        image->SetSize(8, 8, 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image->SetPixel(x, y, color);
        images.push_back(image);
        faces.push_back(image);
    }
    // An empty pointer means the cube could not be filled; both image tests assert on it.
    if (!cube->SetData(faces))
        return {};
    SharedPtr<Material> skyMaterial(new Material(env.context_));
    skyMaterial->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/DiffSkybox.xml"));
    skyMaterial->SetTexture(TU_ENVIRONMENT, cube);
    // The camera is inside the sky's box and sees its faces from behind, so back-face culling has
    // to be off.
    skyMaterial->SetCullMode(CULL_NONE);
    return skyMaterial;
}

// Reads two pixels per view direction: one near the corner, which must show the sky, and the
// centre, which must show the box if it is ahead and the sky otherwise.
TEST(SkyboxImageTest, SkyShowsTheFaceAheadAndNeverHidesTheWorld)
{
    RenderEnv env("skyboximage");
    if (!env.StartGL(W, H))
        GTEST_SKIP() << "no OpenGL 3.3 context available";

    SharedPtr<Material> skyMaterial = FaceColourSky(env);
    ASSERT_TRUE(skyMaterial);

    SkyScene s = BuildSkyScene(env, skyMaterial);
    ASSERT_TRUE(s.sky);
    // A small sky far from the camera: were it drawn where its node is, it would be culled or
    // would hide the box ahead, which stands well outside it.
    s.skyNode->SetScale(1.0f);
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-5000, -5000, -5000), Vector3(5000, 5000, 5000)));
    zone->SetFogColor(Color::BLACK);
    // Starts well beyond the far clip of 300, so fog should tint neither box nor sky and the
    // pixels can be compared with plain colours.
    zone->SetFogStart(2000.0f);
    zone->SetFogEnd(3000.0f);
    const Color boxColor(0.5f, 0.5f, 0.5f);
    // Unlit, because the scene has no light. At 0.5 per channel the grey is also far from every
    // face colour, whose channels are 0 or 1.
    SharedPtr<Material> grey(new Material(env.context_));
    grey->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/NoTextureUnlit.xml"));
    grey->SetShaderParameter("MatDiffColor", Vector4(boxColor.r_, boxColor.g_, boxColor.b_, 1.0f));
    const Vector3 eye(300.0f, 0.0f, 200.0f);
    // Puts the box at (300, 0, 240), in front of the unrotated camera; at scale 10 it should fill
    // the centre and leave the corner pixel to the sky.
    s.boxNode->SetPosition(eye + Vector3(0.0f, 0.0f, 40.0f));
    s.boxNode->SetScale(10.0f);
    s.boxNode->GetComponent<StaticModel>()->SetMaterial(grey);
    s.cameraNode->SetPosition(eye);
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera));
    env.GetRenderer()->SetViewport(0, viewport);

    struct Case
    {
        Quaternion cameraRotation;
        Quaternion skyRotation;
        CubeMapFace face;
        bool boxAhead;
    };
    // A yaw of 90 turns the view from +Z to +X and a pitch of 90 turns it down to -Y. The box
    // stays on the +Z side, so only the two cases with an unrotated camera expect it.
    const Case cases[] = {
        {Quaternion::IDENTITY, Quaternion::IDENTITY, FACE_POSITIVE_Z, true},
        {Quaternion(0.0f, 90.0f, 0.0f), Quaternion::IDENTITY, FACE_POSITIVE_X, false},
        {Quaternion(0.0f, 180.0f, 0.0f), Quaternion::IDENTITY, FACE_NEGATIVE_Z, false},
        {Quaternion(-90.0f, 0.0f, 0.0f), Quaternion::IDENTITY, FACE_POSITIVE_Y, false},
        {Quaternion(90.0f, 0.0f, 0.0f), Quaternion::IDENTITY, FACE_NEGATIVE_Y, false},
        // The sky turns with its node: turned right, its -X face comes round to the front.
        {Quaternion::IDENTITY, Quaternion(0.0f, 90.0f, 0.0f), FACE_NEGATIVE_X, true},
    };
    for (const Case& c : cases)
    {
        s.cameraNode->SetRotation(c.cameraRotation);
        s.skyNode->SetRotation(c.skyRotation);
        env.Frame(s.scene);
        // Frame leaves the graphics frame open; Capture reads the picture and then ends it, so the
        // two calls go in pairs.
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        const Color corner = image->GetPixel(3, 3);
        const Color centre = image->GetPixel(W / 2, H / 2);
        EXPECT_TRUE(Near(corner, FACE_COLORS[c.face])) << "face " << (int)c.face << ": " << corner.ToString();
        EXPECT_TRUE(Near(centre, c.boxAhead ? boxColor : FACE_COLORS[c.face]))
            << "face " << (int)c.face << ": " << centre.ToString();
    }
}

// Each case sets the fog range, turns the camera and reads one pixel, which must have the fog
// colour below the horizon and the plain face colour above it.
TEST(SkyboxImageTest, BelowTheHorizonTheSkyTakesTheFogTheGroundFadesInto)
{
    RenderEnv env("skyboxfog");
    if (!env.StartGL(W, H))
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    SharedPtr<Material> skyMaterial = FaceColourSky(env);
    ASSERT_TRUE(skyMaterial);
    SkyScene s = BuildSkyScene(env, skyMaterial);
    // The box stands 10 units ahead of the camera and could cover pixels that are meant to show
    // the sky.
    s.boxNode->SetEnabled(false);
    const Color fog(0.9f, 0.9f, 0.95f);
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-5000, -5000, -5000), Vector3(5000, 5000, 5000)));
    zone->SetFogColor(fog);
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera));
    env.GetRenderer()->SetViewport(0, viewport);

    struct Case
    {
        float fogEnd; // the camera's far clip is 300
        Quaternion rotation;
        int x, y;
        Color expected;
        const char* what;
    };
    // Image rows count downwards, so H - 4, row 116 of 120, looks below the horizon of a level
    // camera. A negative pitch looks up.
    const Case cases[] = {
        {250.0f, Quaternion(90.0f, 0.0f, 0.0f), W / 2, H / 2, fog, "straight down, fog ends before the far plane"},
        {250.0f, Quaternion::IDENTITY, W / 2, H - 4, fog, "just below the horizon"},
        {250.0f, Quaternion(-90.0f, 0.0f, 0.0f), W / 2, H / 2, FACE_COLORS[FACE_POSITIVE_Y], "straight up"},
        {250.0f, Quaternion(-20.0f, 0.0f, 0.0f), W / 2, H / 2, FACE_COLORS[FACE_POSITIVE_Z], "well above the horizon"},
        // Fog that never reaches the far plane leaves the ground unfogged at its edge: the sky too.
        {5000.0f, Quaternion(90.0f, 0.0f, 0.0f), W / 2, H / 2, FACE_COLORS[FACE_NEGATIVE_Y], "fog beyond the far plane"},
    };
    for (const Case& c : cases)
    {
        // The fog starts at half its end. From 125 to 250 it is complete before the far clip of
        // 300; from 2500 to 5000 it has not even begun there.
        zone->SetFogStart(c.fogEnd * 0.5f);
        zone->SetFogEnd(c.fogEnd);
        s.cameraNode->SetRotation(c.rotation);
        env.Frame(s.scene);
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        const Color pixel = image->GetPixel(c.x, c.y);
        EXPECT_TRUE(Near(pixel, c.expected)) << c.what << ": " << pixel.ToString();
        // Drawn everywhere: never cut by the far plane, whatever the camera's range.
        for (const IntVector2 corner : {IntVector2(0, 0), IntVector2(W - 1, 0), IntVector2(0, H - 1), IntVector2(W - 1, H - 1)})
            EXPECT_GT(image->GetPixel(corner.x_, corner.y_).SumRGB(), 0.3f) << c.what << " corner " << corner.ToString();
    }
}

} // namespace
