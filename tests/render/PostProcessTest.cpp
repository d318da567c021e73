// Render path quads drawn for real: named targets, ping-pong through the scene buffer, parameters,
// output into the viewport's rectangle, tags, and the shipped post-process files.
#include "RendererTestUtils.h"

#include "graphics/Texture2D.h"
#include "render/RenderPath.h"
#include "render/Technique.h"
#include "render/View.h"
#include "resource/XMLFile.h"

#include <gtest/gtest.h>

using namespace KeloTest;

#define KELO_REQUIRE_GL(env, w, h)                                                                                     \
    if (!(env).StartGL(w, h))                                                                                          \
    GTEST_SKIP() << "no OpenGL 3.3 context available"

namespace
{

constexpr int W = 64;
constexpr int H = 32;

// Scales one texture by cScale and adds cOffset; with SHOWPOS writes the screen position instead.
const char* TEST_SHADER = R"(#include "PostProcess.glsl"
#ifdef COMPILEVS
void main() { QuadVertex(); }
#endif
#ifdef COMPILEPS
uniform sampler2D sDiffMap;
uniform vec4 cScale;
uniform vec4 cOffset;
out vec4 fragColor;
void main()
{
#ifdef SHOWPOS
    fragColor = vec4(vScreenPos.x, vScreenPos.y, 0.0, 1.0);
#else
    fragColor = vec4(texture(sDiffMap, vScreenPos).rgb * cScale.rgb + cOffset.rgb, 1.0);
#endif
}
#endif
)";

// Halves the picture into a quarter-size target, then adds 0.1 to red on the way back.
const char* TEST_CHAIN = R"(<renderpath>
    <rendertarget name="Small" tag="Chain" sizedivisor="2 2" format="rgba"/>
    <rendertarget name="Fixed" tag="Chain" size="5 7" format="rgba"/>
    <command type="quad" tag="Chain" vs="TestQuad" ps="TestQuad" output="Small">
        <parameter name="Scale" value="0.5 0.5 0.5 1"/>
        <parameter name="Offset" value="0 0 0 0"/>
        <texture unit="diffuse" name="viewport"/>
    </command>
    <command type="quad" tag="Chain" vs="TestQuad" ps="TestQuad" output="viewport">
        <parameter name="Scale" value="1 1 1 1"/>
        <parameter name="Offset" value="0.1 0 0 0"/>
        <texture unit="diffuse" name="Small"/>
    </command>
</renderpath>)";

struct EmptyScene
{
    SharedPtr<Scene> scene;
    Camera* camera{};
};

/// No geometry: the picture is the zone's fog colour, a known input for the chain.
EmptyScene FogScene(RenderEnv& env, const Color& fog)
{
    EmptyScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-100, -100, -100), Vector3(100, 100, 100)));
    zone->SetFogColor(fog);
    s.camera = s.scene->CreateChild("Camera")->CreateComponent<Camera>();
    return s;
}

bool Near(const Color& a, const Color& b, float eps = 0.02f)
{
    return std::abs(a.r_ - b.r_) <= eps && std::abs(a.g_ - b.g_) <= eps && std::abs(a.b_ - b.b_) <= eps;
}

SharedPtr<RenderPath> PathWith(RenderEnv& env, const char* file)
{
    SharedPtr<RenderPath> path = env.GetRenderer()->GetDefaultRenderPath()->Clone();
    EXPECT_TRUE(path->Append(env.cache_->GetResource<XMLFile>(file))) << file;
    return path;
}

} // namespace

TEST(PostProcessTest, QuadChainThroughNamedTargetsGivesTheExpectedPixels)
{
    RenderEnv env("postchain");
    KELO_REQUIRE_GL(env, W, H);
    env.WriteFile("Shaders/TestQuad.glsl", TEST_SHADER);
    env.WriteFile("PostProcess/TestChain.xml", TEST_CHAIN);
    EmptyScene s = FogScene(env, Color(0.2f, 0.4f, 0.6f));
    SharedPtr<RenderPath> path = PathWith(env, "PostProcess/TestChain.xml");
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera, path));
    env.GetRenderer()->SetViewport(0, viewport);

    env.Frame(s.scene);
    View* view = viewport->GetView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetNumQuads(), 2u); // the last quad writes the screen itself: no extra copy
    ASSERT_TRUE(view->GetRenderTargetTexture("Small"));
    EXPECT_EQ(view->GetRenderTargetTexture("Small")->GetWidth(), W / 2);
    EXPECT_EQ(view->GetRenderTargetTexture("Small")->GetHeight(), H / 2);
    EXPECT_EQ(view->GetRenderTargetTexture("Fixed")->GetWidth(), 5);
    EXPECT_EQ(view->GetRenderTargetTexture("Fixed")->GetHeight(), 7);
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    const Color expected(0.2f * 0.5f + 0.1f, 0.4f * 0.5f, 0.6f * 0.5f);
    for (const IntVector2& p : {IntVector2(1, 1), IntVector2(W / 2, H / 2), IntVector2(W - 2, H - 2)})
        EXPECT_TRUE(Near(image->GetPixel(p.x_, p.y_), expected))
            << p.x_ << "," << p.y_ << ": " << image->GetPixel(p.x_, p.y_).ToString();

    // Switched off by its tag, the chain leaves the plain picture and draws no quad.
    path->SetEnabled("Chain", false);
    env.Frame(s.scene);
    EXPECT_EQ(viewport->GetView()->GetNumQuads(), 0u);
    image = env.Capture();
    EXPECT_TRUE(Near(image->GetPixel(W / 2, H / 2), Color(0.2f, 0.4f, 0.6f)))
        << image->GetPixel(W / 2, H / 2).ToString();
    // Back on, and a parameter set on the whole path reaches every command that declares it: both
    // quads now add 0.3 to green (and the second no longer adds red).
    path->ToggleEnabled("Chain");
    path->SetShaderParameter("Offset", Vector4(0.0f, 0.3f, 0.0f, 0.0f));
    env.Frame(s.scene);
    image = env.Capture();
    EXPECT_TRUE(Near(image->GetPixel(W / 2, H / 2), Color(0.1f, 0.8f, 0.3f)))
        << image->GetPixel(W / 2, H / 2).ToString();
    EXPECT_EQ(env.log_->Count({"TestQuad"}), 0);
}

TEST(PostProcessTest, QuadsWriteOnlyTheViewportRectangleAndUpright)
{
    RenderEnv env("postrect");
    KELO_REQUIRE_GL(env, W, H);
    env.WriteFile("Shaders/TestQuad.glsl", TEST_SHADER);
    // The screen position added to the picture: red grows to the right, green downwards.
    env.WriteFile("PostProcess/ShowPos.xml", R"(<renderpath>
        <command type="quad" tag="Pos" vs="TestQuad" ps="TestQuad" psdefines="SHOWPOS" output="viewport" blend="add"/>
    </renderpath>)");
    EmptyScene back = FogScene(env, Color(0.0f, 0.0f, 1.0f));
    EmptyScene front = FogScene(env, Color(0.5f, 0.5f, 0.5f));
    SharedPtr<RenderPath> path = PathWith(env, "PostProcess/ShowPos.xml");
    Renderer* renderer = env.GetRenderer();
    renderer->SetViewport(0, new Viewport(env.context_, back.scene, back.camera));
    // A blended quad draws over the scene buffer, which is then copied into the rectangle.
    const IntRect rect(32, 0, 64, 16);
    renderer->SetViewport(1, new Viewport(env.context_, front.scene, front.camera, rect, path));
    env.Frame(front.scene);
    EXPECT_EQ(renderer->GetView(1)->GetNumQuads(), 2u);
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    // Outside the rectangle the first viewport stays blue.
    EXPECT_TRUE(Near(image->GetPixel(8, 8), Color::BLUE)) << image->GetPixel(8, 8).ToString();
    EXPECT_TRUE(Near(image->GetPixel(48, 24), Color::BLUE)) << image->GetPixel(48, 24).ToString();
    // Inside, the grey picture with nothing added at the top-left and red and green at the bottom-right.
    const Color topLeft = image->GetPixel(32, 0);
    const Color bottomRight = image->GetPixel(63, 15);
    EXPECT_TRUE(Near(topLeft, Color(0.5f, 0.5f, 0.5f), 0.05f)) << topLeft.ToString();
    EXPECT_GT(bottomRight.r_, 0.95f);
    EXPECT_GT(bottomRight.g_, 0.95f);
    EXPECT_LT(bottomRight.b_, 0.55f);

    // Drawn into a texture, the rows still run top-down.
    SharedPtr<Texture2D> target(new Texture2D(env.context_));
    target->SetNumLevels(1);
    ASSERT_TRUE(target->SetSize(16, 8, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    target->GetRenderSurface()->SetUpdateMode(SURFACE_UPDATEALWAYS);
    renderer->SetSurfaceViewport(target->GetRenderSurface(),
                                 new Viewport(env.context_, front.scene, front.camera, path));
    env.Frame(front.scene);
    env.Capture();
    Image texture(env.context_);
    ASSERT_TRUE(target->GetImage(texture));
    EXPECT_LT(texture.GetPixel(0, 0).g_, 0.6f);
    EXPECT_GT(texture.GetPixel(15, 7).g_, 0.95f);
}

TEST(PostProcessTest, ShippedEffectsCompileAndChangeThePicture)
{
    RenderEnv env("posteffects");
    KELO_REQUIRE_GL(env, 160, 90);
    SharedPtr<Material> orange(new Material(env.context_));
    orange->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/NoTextureUnlit.xml"));
    orange->SetShaderParameter("MatDiffColor", Vector4(1.0f, 0.6f, 0.2f, 1.0f));
    SceneSetup s = BuildMushroomScene(env.context_, 0);
    // An orange box in front of the black sky: hard edges, colour and a highlight for every effect.
    Node* box = s.scene->CreateChild("Box");
    box->SetPosition(Vector3(0.0f, 5.0f, 6.0f));
    box->SetRotation(Quaternion(0.0f, 0.0f, 30.0f));
    auto* model = box->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(orange);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
    env.Frame(s.scene);
    SharedPtr<Image> plain = env.Capture();
    ASSERT_TRUE(plain);

    struct Effect
    {
        const char* file;
        const char* tag;
        unsigned quads;
    };
    const Effect effects[] = {{"PostProcess/Bloom.xml", "Bloom", 4},
                              {"PostProcess/FXAA2.xml", "FXAA2", 1},
                              {"PostProcess/FXAA3.xml", "FXAA3", 1},
                              {"PostProcess/EdgeFilter.xml", "EdgeFilter", 1},
                              {"PostProcess/GammaCorrection.xml", "GammaCorrection", 1},
                              {"PostProcess/GreyScale.xml", "GreyScale", 1},
                              {"PostProcess/BloomHDR.xml", "BloomHDR", 4}};
    for (const Effect& e : effects)
    {
        SCOPED_TRACE(e.file);
        SharedPtr<RenderPath> path = PathWith(env, e.file);
        EXPECT_TRUE(path->IsEnabled(e.tag));
        viewport->SetRenderPath(path);
        env.Frame(s.scene);
        EXPECT_EQ(viewport->GetView()->GetNumQuads(), e.quads);
        // The HDR chain draws the scene itself in float colour.
        ASSERT_TRUE(viewport->GetView()->GetRenderTargetTexture("viewport"));
        EXPECT_EQ(viewport->GetView()->GetRenderTargetTexture("viewport")->GetFormat(),
                  std::string(e.tag) == "BloomHDR" ? FORMAT_RGBA16F : FORMAT_RGBA8);
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        int changed = 0;
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                changed += Near(image->GetPixel(x, y), plain->GetPixel(x, y), 0.03f) ? 0 : 1;
        EXPECT_GT(changed, 10);
    }
    EXPECT_EQ(env.log_->Count({"Shader"}), 0) << (env.log_->lines_.empty() ? "" : env.log_->lines_[0]);
}

TEST(PostProcessTest, PersistentTargetsKeepTheirPixelsPerViewport)
{
    RenderEnv env("postpersistent");
    KELO_REQUIRE_GL(env, W, H);
    env.WriteFile("Shaders/TestQuad.glsl", TEST_SHADER);
    // Each frame adds 0.1 red to a target that is never cleared, then shows it.
    env.WriteFile("PostProcess/Accumulate.xml", R"(<renderpath>
        <rendertarget name="Sum" tag="Acc" size="8 8" format="rgba" persistent="true"/>
        <command type="quad" tag="Acc" vs="TestQuad" ps="TestQuad" output="Sum" blend="add">
            <parameter name="Scale" value="0 0 0 1"/>
            <parameter name="Offset" value="0.1 0 0 0"/>
            <texture unit="diffuse" name="viewport"/>
        </command>
        <command type="quad" tag="Acc" vs="TestQuad" ps="TestQuad" output="viewport">
            <parameter name="Scale" value="1 1 1 1"/>
            <parameter name="Offset" value="0 0 0 0"/>
            <texture unit="diffuse" name="Sum"/>
        </command>
    </renderpath>)");
    EmptyScene s = FogScene(env, Color::BLACK);
    SharedPtr<RenderPath> path = PathWith(env, "PostProcess/Accumulate.xml");
    Renderer* renderer = env.GetRenderer();
    // Two viewports share the path: each has its own sum.
    renderer->SetViewport(0, new Viewport(env.context_, s.scene, s.camera, IntRect(0, 0, W / 2, H), path));
    renderer->SetViewport(1, new Viewport(env.context_, s.scene, s.camera, IntRect(W / 2, 0, W, H), path));
    // The sum starts black.
    SharedPtr<Image> image;
    for (int frame = 0; frame < 4; ++frame)
    {
        env.Frame(s.scene);
        image = env.Capture();
        ASSERT_TRUE(image);
    }
    EXPECT_NEAR(image->GetPixel(W / 4, H / 2).r_, 0.4f, 0.02f);
    EXPECT_NEAR(image->GetPixel(3 * W / 4, H / 2).r_, 0.4f, 0.02f);
}

TEST(PostProcessTest, DepthTestedDebugLinesAreHiddenByTheSceneAlsoAfterAChain)
{
    RenderEnv env("postdebugdepth");
    KELO_REQUIRE_GL(env, W, H);
    EmptyScene s = FogScene(env, Color::BLACK);
    auto* debug = s.scene->CreateComponent<DebugRenderer>();
    SharedPtr<Material> grey(new Material(env.context_));
    grey->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/NoTextureUnlit.xml"));
    grey->SetShaderParameter("MatDiffColor", Vector4(0.5f, 0.5f, 0.5f, 1.0f));
    // A box over the left half of the view, a green line across the whole view behind it.
    Node* box = s.scene->CreateChild("Box");
    box->SetPosition(Vector3(-2.0f, 0.0f, 5.0f));
    box->SetScale(Vector3(4.0f, 4.0f, 1.0f));
    auto* model = box->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(grey);
    SharedPtr<Viewport> viewport(
        new Viewport(env.context_, s.scene, s.camera, PathWith(env, "PostProcess/GreyScale.xml")));
    env.GetRenderer()->SetViewport(0, viewport);
    // With the effect first: the window's own depth buffer has seen no scene yet.
    for (const bool effect : {true, false})
    {
        SCOPED_TRACE(effect ? "with the effect" : "without");
        viewport->GetRenderPath()->SetEnabled("GreyScale", effect);
        env.Frame(s.scene);
        for (int i = 0; i <= 20; ++i)
            debug->AddLine(Vector3(-8.0f, 0.0f, 10.0f), Vector3(8.0f, 0.0f, 10.0f), Color::GREEN, true);
        env.GetRenderer()->RenderDebugGeometry();
        SharedPtr<Image> image = env.Capture();
        ASSERT_TRUE(image);
        const Color behind = image->GetPixel(W / 4, H / 2);
        const Color open = image->GetPixel(3 * W / 4, H / 2);
        EXPECT_TRUE(Near(behind, Color(0.5f, 0.5f, 0.5f), 0.05f)) << behind.ToString();
        EXPECT_GT(open.g_, 0.8f) << open.ToString();
    }
}

TEST(PostProcessTest, ARefractionPassReadsACopyOfThePictureBehindIt)
{
    RenderEnv env("postrefract");
    KELO_REQUIRE_GL(env, W, H);
    // Halves whatever lies behind the surface, read from the picture at the same pixel.
    env.WriteFile("Shaders/TestRefract.glsl", R"(
#ifdef COMPILEVS
#include "Transform.glsl"
in vec3 iPos;
void main() { gl_Position = GetClipPos(iPos); }
#endif
#ifdef COMPILEPS
uniform sampler2D sEnvMap;
out vec4 fragColor;
void main() { fragColor = vec4(texture(sEnvMap, gl_FragCoord.xy / vec2(textureSize(sEnvMap, 0))).rgb * 0.5, 1.0); }
#endif
)");
    env.WriteFile(
        "Techniques/TestRefract.xml",
        R"(<technique vs="TestRefract" ps="TestRefract"><pass name="refract" depthwrite="false"/></technique>)");
    EmptyScene s = FogScene(env, Color(0.2f, 0.4f, 0.6f));
    SharedPtr<Material> glass(new Material(env.context_));
    glass->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/TestRefract.xml"));
    Node* box = s.scene->CreateChild("Glass");
    box->SetPosition(Vector3(0.0f, 0.0f, 5.0f));
    box->SetScale(2.0f);
    auto* model = box->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(glass);
    // The default path, no post-process: the pass alone asks for the picture in a texture.
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera));
    env.GetRenderer()->SetViewport(0, viewport);
    env.Frame(s.scene);
    EXPECT_EQ(viewport->GetView()->GetNumQuads(), 2u); // the copy the pass reads, the final copy
    SharedPtr<Image> image = env.Capture();
    ASSERT_TRUE(image);
    EXPECT_TRUE(Near(image->GetPixel(W / 2, H / 2), Color(0.1f, 0.2f, 0.3f)))
        << image->GetPixel(W / 2, H / 2).ToString();
    EXPECT_TRUE(Near(image->GetPixel(1, 1), Color(0.2f, 0.4f, 0.6f))) << image->GetPixel(1, 1).ToString();
    EXPECT_EQ(env.log_->Count({"TestRefract"}), 0);
}

TEST(PostProcessTest, BuffersOfSizesNoLongerUsedAreLetGo)
{
    RenderEnv env("postprune");
    env.StartHeadless(640, 360);
    EmptyScene s = FogScene(env, Color::GRAY);
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera, PathWith(env, "PostProcess/Bloom.xml")));
    env.GetRenderer()->SetViewport(0, viewport);
    env.Frame(s.scene);
    const unsigned objects = env.graphics_->GetNumGPUObjects();
    // A viewport resized every frame (a window being dragged) asks for new sizes all the time.
    unsigned most = 0;
    for (int i = 0; i < 300; ++i)
    {
        viewport->SetRect(IntRect(0, 0, 200 + i, 100 + i / 2));
        env.Frame(s.scene);
        most = Max(most, env.graphics_->GetNumGPUObjects());
    }
    EXPECT_EQ(viewport->GetView()->GetNumQuads(), 4u);
    // About a second's worth of sizes stays pooled, not every size ever seen.
    EXPECT_LT(most, objects + 70 * 5);
    viewport->SetRect(IntRect::ZERO);
    for (int i = 0; i < 70; ++i)
        env.Frame(s.scene);
    EXPECT_LE(env.graphics_->GetNumGPUObjects(), objects + 2);
}

TEST(PostProcessTest, MissingPostProcessFileLeavesTogglesHarmless)
{
    RenderEnv env("postmissing");
    env.StartHeadless(W, H);
    SharedPtr<RenderPath> path = env.GetRenderer()->GetDefaultRenderPath()->Clone();
    const unsigned before = path->GetNumCommands();
    EXPECT_FALSE(path->Append(env.cache_->GetResource<XMLFile>("PostProcess/NoSuchEffect.xml")));
    EXPECT_EQ(env.log_->Count({"PostProcess/NoSuchEffect.xml"}), 1);
    path->ToggleEnabled("NoSuchEffect");
    path->SetShaderParameter("BloomMix", Vector2(0.9f, 0.6f));
    EXPECT_FALSE(path->IsEnabled("NoSuchEffect"));
    EXPECT_EQ(path->GetNumCommands(), before);
    EmptyScene s = FogScene(env, Color::GRAY);
    SharedPtr<Viewport> viewport(new Viewport(env.context_, s.scene, s.camera, path));
    env.GetRenderer()->SetViewport(0, viewport);
    env.Frame(s.scene);
    EXPECT_EQ(viewport->GetView()->GetNumQuads(), 0u);
}
