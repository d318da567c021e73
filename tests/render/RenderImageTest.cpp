#include "RendererTestUtils.h"

#include "graphics/Texture2D.h"
#include "render/Technique.h"

#include <gtest/gtest.h>

using namespace KeloTest;

#define KELO_REQUIRE_GL(env, w, h)                                                                                     \
    if (!(env).StartGL(w, h))                                                                                          \
    GTEST_SKIP() << "no OpenGL 3.3 context available"

namespace
{

constexpr int W = 320;
constexpr int H = 180;

SharedPtr<Material> Flat(RenderEnv& env, const Color& color, const char* technique = "Techniques/NoTexture.xml")
{
    SharedPtr<Material> material(new Material(env.context_));
    material->SetTechnique(0, env.cache_->GetResource<Technique>(technique));
    material->SetShaderParameter("MatDiffColor", Vector4(color.r_, color.g_, color.b_, color.a_));
    return material;
}

/// A large flat plane under a light shining straight down, the camera 5 units up looking level.
SceneSetup FlatScene(RenderEnv& env, Material* planeMaterial)
{
    SceneSetup s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    Node* plane = s.scene->CreateChild("Plane");
    plane->SetScale(Vector3(400.0f, 1.0f, 400.0f));
    auto* model = plane->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Plane.mdl"));
    model->SetMaterial(planeMaterial);
    Node* light = s.scene->CreateChild("Sun");
    light->SetDirection(Vector3::DOWN);
    light->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
    s.cameraNode = s.scene->CreateChild("Camera");
    s.cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    s.camera = s.cameraNode->CreateComponent<Camera>();
    return s;
}

bool Near(const Color& a, const Color& b, float eps = 0.04f)
{
    return std::abs(a.r_ - b.r_) <= eps && std::abs(a.g_ - b.g_) <= eps && std::abs(a.b_ - b.b_) <= eps;
}

std::string Str(const Color& c)
{
    return c.ToString();
}

TEST(RenderImageTest, LitPlaneBackgroundAndFog)
{
    RenderEnv env("image");
    KELO_REQUIRE_GL(env, W, H);
    SharedPtr<Material> red = Flat(env, Color(0.8f, 0.1f, 0.1f));
    SceneSetup s = FlatScene(env, red);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    env.Frame(s.scene);
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), W);
    // Above the horizon: the default zone's black fog colour. Below: the lit plane, the light
    // straight down plus 0.1 ambient: 1.1 times the material colour.
    const Color sky = image->GetPixel(W / 2, H / 8);
    const Color ground = image->GetPixel(W / 2, H - 4);
    EXPECT_TRUE(Near(sky, Color::BLACK)) << Str(sky);
    EXPECT_TRUE(Near(ground, Color(0.88f, 0.11f, 0.11f))) << Str(ground);

    // A zone with green fog from 1 to 2 units: the sky clears to green and the plane fades into it.
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-500, -500, -500), Vector3(500, 500, 500)));
    zone->SetFogColor(Color(0.0f, 0.6f, 0.0f));
    zone->SetFogStart(1.0f);
    zone->SetFogEnd(2.0f);
    zone->SetAmbientColor(Color::BLACK);
    env.Frame(s.scene);
    image = env.Capture();
    EXPECT_TRUE(Near(image->GetPixel(W / 2, H / 8), Color(0.0f, 0.6f, 0.0f))) << Str(image->GetPixel(W / 2, H / 8));
    EXPECT_TRUE(Near(image->GetPixel(W / 2, H - 4), Color(0.0f, 0.6f, 0.0f))) << Str(image->GetPixel(W / 2, H - 4));

    // Fog far away, no ambient: the plane shows the light alone, a specular-free 0.8 red.
    zone->SetFogStart(500.0f);
    zone->SetFogEnd(1000.0f);
    env.Frame(s.scene);
    image = env.Capture();
    EXPECT_TRUE(Near(image->GetPixel(W / 2, H - 4), Color(0.8f, 0.1f, 0.1f))) << Str(image->GetPixel(W / 2, H - 4));
}

TEST(RenderImageTest, PointLightAddsOnTopOfTheDirectionalLight)
{
    RenderEnv env("pointlight");
    KELO_REQUIRE_GL(env, W, H);
    SharedPtr<Material> grey = Flat(env, Color(0.5f, 0.5f, 0.5f));
    SceneSetup s = FlatScene(env, grey);
    s.scene->GetChild("Sun")->GetComponent<Light>()->SetColor(Color(0.2f, 0.2f, 0.2f));
    // A blue point light just above the ground ahead of the camera, lighting only nearby ground.
    Node* lamp = s.scene->CreateChild("Lamp");
    lamp->SetPosition(Vector3(0.0f, 0.5f, 12.0f));
    auto* light = lamp->CreateComponent<Light>();
    light->SetColor(Color(0.0f, 0.0f, 1.0f));
    light->SetRange(6.0f);
    s.cameraNode->LookAt(Vector3(0.0f, 0.0f, 12.0f));
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    env.Frame(s.scene);
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    const Color centre = image->GetPixel(W / 2, H / 2);
    const Color edge = image->GetPixel(4, H - 4);
    // Grey from the sun (0.5 * (0.2 + 0.1 ambient)) everywhere; blue added only near the lamp.
    EXPECT_TRUE(Near(edge, Color(0.15f, 0.15f, 0.15f))) << Str(edge);
    EXPECT_NEAR(centre.r_, 0.15f, 0.04f) << Str(centre);
    EXPECT_GT(centre.b_, 0.35f) << Str(centre);
    EXPECT_EQ(env.GetRenderer()->GetNumLights(), 2u);
}

TEST(RenderImageTest, InstancedAndSingleDrawsGiveTheSamePicture)
{
    RenderEnv env("instancing");
    KELO_REQUIRE_GL(env, W, H);
    SceneSetup s = BuildMushroomScene(env.context_, 200);
    s.cameraNode->SetPosition(Vector3(0.0f, 30.0f, -60.0f));
    s.cameraNode->LookAt(Vector3::ZERO);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    Renderer* renderer = env.GetRenderer();
    env.Frame(s.scene);
    SharedPtr<Image> instanced = env.Capture();
    const unsigned instancedCalls = renderer->GetNumDrawCalls();
    renderer->SetDynamicInstancing(false);
    env.Frame(s.scene);
    SharedPtr<Image> single = env.Capture();
    ASSERT_TRUE(instanced && single);
    EXPECT_LT(instancedCalls, 10u);
    EXPECT_GT(renderer->GetNumDrawCalls(), 150u);
    double diff = 0.0;
    int mushroomPixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const Color a = instanced->GetPixel(x, y);
            const Color b = single->GetPixel(x, y);
            diff += std::abs(a.r_ - b.r_) + std::abs(a.g_ - b.g_) + std::abs(a.b_ - b.b_);
            // The caps are strongly red.
            mushroomPixels += (a.r_ > 0.35f && a.g_ < 0.6f * a.r_) ? 1 : 0;
        }
    EXPECT_LT(diff / (W * H * 3), 0.002);
    EXPECT_GT(mushroomPixels, 300);
}

TEST(RenderImageTest, AShaderThatFailsToCompileSkipsItsObjectNotTheFrame)
{
    RenderEnv env("shaderfail");
    KELO_REQUIRE_GL(env, W, H);
    env.WriteFile("Shaders/Broken.glsl", R"(#ifdef COMPILEVS
in vec3 iPos;
uniform mat4 cViewProj;
uniform mat4x3 cModel;
void main() { gl_Position = cViewProj * vec4(cModel * vec4(iPos, 1.0), 1.0); }
#endif
#ifdef COMPILEPS
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0) this is not glsl; }
#endif
)");
    env.WriteFile("Techniques/Broken.xml",
                  R"(<technique vs="Broken" ps="Broken" psdefines="MYDEFINE"><pass name="base"/></technique>)");
    SharedPtr<Material> good = Flat(env, Color(0.1f, 0.8f, 0.1f));
    SharedPtr<Material> broken = Flat(env, Color::WHITE, "Techniques/Broken.xml");
    SceneSetup s = FlatScene(env, good);
    // A box straight ahead with the broken material: where it would be, the ground shows.
    Node* boxNode = s.scene->CreateChild("Box");
    boxNode->SetPosition(Vector3(0.0f, 5.0f, 6.0f));
    boxNode->SetScale(3.0f);
    auto* box = boxNode->CreateComponent<StaticModel>();
    box->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    box->SetMaterial(broken);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    for (int frame = 0; frame < 2; ++frame)
    {
        env.Frame(s.scene);
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        EXPECT_EQ(env.GetRenderer()->GetNumSkippedBatches(), 1u);
        // The box is not drawn: the centre shows the black background, the ground is lit green.
        EXPECT_TRUE(Near(image->GetPixel(W / 2, H / 2 - 10), Color::BLACK)) << Str(image->GetPixel(W / 2, H / 2 - 10));
        EXPECT_GT(image->GetPixel(W / 2, H - 4).g_, 0.7f);
    }
    // One error naming the file, the variation's defines and the compiler's message, not one per frame.
    EXPECT_EQ(env.log_->Count({"Shaders/Broken.glsl", "MYDEFINE"}), 1) << [&]
    {
        std::string all;
        for (const std::string& l : env.log_->lines_)
            all += l + "\n";
        return all;
    }();
    EXPECT_EQ(env.log_->Count({"Shaders/Broken.glsl", "error"}), 1);
}

TEST(RenderImageTest, ViewsDrawIntoTexturesUpright)
{
    RenderEnv env("rendertexture");
    KELO_REQUIRE_GL(env, W, H);
    SharedPtr<Material> red = Flat(env, Color(0.8f, 0.1f, 0.1f));
    SceneSetup s = FlatScene(env, red);
    SharedPtr<Texture2D> target(new Texture2D(env.context_));
    target->SetNumLevels(1);
    ASSERT_TRUE(target->SetSize(128, 64, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera));
    Renderer* renderer = env.GetRenderer();
    // Nothing on the screen shows the texture: only this mode draws it.
    target->GetRenderSurface()->SetUpdateMode(SURFACE_UPDATEALWAYS);
    renderer->SetSurfaceViewport(target->GetRenderSurface(), viewport);
    env.Frame(s.scene);
    SharedPtr<Image> screen = env.Capture();
    EXPECT_EQ(renderer->GetNumViews(), 1u);
    EXPECT_FLOAT_EQ(s.camera->GetAspectRatio(), 2.0f);
    Image image(env.context_);
    ASSERT_TRUE(target->GetImage(image));
    // Row 0 is the top: the sky there, the lit ground at the bottom.
    EXPECT_TRUE(Near(image.GetPixel(64, 4), Color::BLACK)) << Str(image.GetPixel(64, 4));
    EXPECT_TRUE(Near(image.GetPixel(64, 60), Color(0.88f, 0.11f, 0.11f))) << Str(image.GetPixel(64, 60));
    // Nothing drew on the screen: it is cleared, not left with old pixels.
    ASSERT_TRUE(screen);
    EXPECT_TRUE(Near(screen->GetPixel(W / 2, H - 4), Color::BLACK));
}

TEST(RenderImageTest, SkinnedModelDrawsThroughTheSkinningHook)
{
    RenderEnv env("skinned");
    KELO_REQUIRE_GL(env, W, H);
    SharedPtr<Material> grey = Flat(env, Color(0.3f, 0.3f, 0.3f));
    SceneSetup s = FlatScene(env, grey);
    Node* node = s.scene->CreateChild("Jack");
    node->SetPosition(Vector3(0.0f, 4.0f, 3.0f));
    node->SetRotation(Quaternion(0.0f, 180.0f, 0.0f)); // facing the camera
    auto* jack = node->CreateComponent<SkinnedTestModel>();
    // Emissive blue, so that every visible pixel of the model is blue however it faces the light.
    SharedPtr<Material> blue = Flat(env, Color::BLACK);
    blue->SetShaderParameter("MatEmissiveColor", Vector3(0.0f, 0.0f, 0.9f));
    jack->Setup(env.cache_->GetResource<Model>("Models/Jack.mdl"), blue);
    s.cameraNode->LookAt(Vector3(0.0f, 5.0f, 3.0f));
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    env.Frame(s.scene);
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    int bluePixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const Color c = image->GetPixel(x, y);
            bluePixels += (c.b_ > 0.8f && c.r_ < 0.1f) ? 1 : 0;
        }
    // About 1.8 units tall three units away: a large part of the view.
    EXPECT_GT(bluePixels, W * H / 20);
    EXPECT_EQ(env.GetRenderer()->GetNumSkippedBatches(), 0u);
}

TEST(RenderImageTest, DebugLinesWithAndWithoutDepthTest)
{
    RenderEnv env("debuglines");
    KELO_REQUIRE_GL(env, W, H);
    SharedPtr<Material> grey = Flat(env, Color(0.3f, 0.3f, 0.3f));
    SceneSetup s = FlatScene(env, grey);
    auto* debug = s.scene->CreateComponent<DebugRenderer>();
    Node* wallNode = s.scene->CreateChild("Wall");
    wallNode->SetPosition(Vector3(0.0f, 5.0f, 5.0f));
    wallNode->SetScale(Vector3(20.0f, 20.0f, 0.5f));
    auto* wall = wallNode->CreateComponent<StaticModel>();
    wall->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    wall->SetMaterial(grey);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);

    // Vertical lines behind the wall: left one depth-tested (hidden), right one not (visible).
    const float x = 1.0f;
    for (int frame = 0; frame < 2; ++frame)
    {
        env.Frame(s.scene);
        debug->AddLine(Vector3(-x, 0.0f, 10.0f), Vector3(-x, 10.0f, 10.0f), Color::YELLOW, true);
        debug->AddLine(Vector3(x, 0.0f, 10.0f), Vector3(x, 10.0f, 10.0f), Color::YELLOW, false);
        env.GetRenderer()->RenderDebugGeometry();
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        int leftYellow = 0;
        int rightYellow = 0;
        for (int px = 0; px < W; ++px)
        {
            const Color c = image->GetPixel(px, H / 2);
            const bool yellow = c.r_ > 0.8f && c.g_ > 0.8f && c.b_ < 0.3f;
            (px < W / 2 ? leftYellow : rightYellow) += yellow ? 1 : 0;
        }
        EXPECT_EQ(leftYellow, 0);
        EXPECT_GE(rightYellow, 1);
    }
}

} // namespace

TEST(RenderImageTest, DepthTestedLinesOnAFaceAreDrawnWhole)
{
    // Lines lying exactly on the plane, as physics shapes lie on their models: drawn with the depth
    // test they must cover (nearly) the pixels they cover without it, not break into dashes.
    RenderEnv env("debugonface");
    KELO_REQUIRE_GL(env, W, H);
    SharedPtr<Material> grey = Flat(env, Color(0.3f, 0.3f, 0.3f));
    SceneSetup s = FlatScene(env, grey);
    auto* debug = s.scene->CreateComponent<DebugRenderer>();
    s.cameraNode->SetPosition(Vector3(0.0f, 6.0f, 0.0f));
    s.cameraNode->SetRotation(Quaternion(40.0f, 0.0f, 0.0f));
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);

    int covered[2] = {0, 0};
    for (const bool depthTest : {false, true})
    {
        env.Frame(s.scene);
        for (int i = -6; i <= 6; ++i)
        {
            const float x = static_cast<float>(i) * 0.7f;
            debug->AddLine(Vector3(x, 0.0f, 2.0f), Vector3(x * 2.0f, 0.0f, 16.0f), Color::GREEN, depthTest);
            debug->AddLine(Vector3(-8.0f, 0.0f, 3.0f + static_cast<float>(i + 6)),
                           Vector3(8.0f, 0.0f, 3.0f + static_cast<float>(i + 6)), Color::GREEN, depthTest);
        }
        env.GetRenderer()->RenderDebugGeometry();
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px)
            {
                const Color c = image->GetPixel(px, py);
                covered[depthTest] += c.g_ > 0.8f && c.r_ < 0.3f && c.b_ < 0.3f;
            }
    }
    ASSERT_GT(covered[0], 500);
    EXPECT_GE(covered[1], covered[0] * 98 / 100) << covered[1] << " of " << covered[0];
}

TEST(RenderImageTest, APointLightAloneLightsANormalMappedBox)
{
    // The camera carries the only light, as in the fogged box field: a box straight ahead must
    // be lit well above the zone's ambient.
    RenderEnv env("pointalone");
    KELO_REQUIRE_GL(env, W, H);
    SceneSetup s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)));
    zone->SetAmbientColor(Color(0.05f, 0.1f, 0.15f));
    zone->SetFogColor(Color(0.1f, 0.2f, 0.3f));
    zone->SetFogStart(10.0f);
    zone->SetFogEnd(100.0f);
    Node* box = s.scene->CreateChild("Box");
    box->SetPosition(Vector3(0.0f, 0.0f, 3.0f));
    auto* model = box->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(env.cache_->GetResource<Material>("Materials/Stone.xml"));
    s.cameraNode = s.scene->CreateChild("Camera");
    s.camera = s.cameraNode->CreateComponent<Camera>();
    s.cameraNode->CreateComponent<Light>()->SetRange(30.0f);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    env.Frame(s.scene);
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    const Color centre = image->GetPixel(W / 2, H / 2);
    EXPECT_GT(centre.Luma(), 0.2f) << Str(centre);
}
