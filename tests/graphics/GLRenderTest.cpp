// Real pixels through SDL's offscreen driver: clears, geometry, textures, render targets and the
// shader error path. Skipped where no OpenGL 3.3 context can be created.
#include "GraphicsTestUtils.h"

#include "graphics/GraphicsEvents.h"
#include "graphics/RenderSurface.h"
#include "graphics/null/NullBackend.h"
#include "window/NativeWindow.h"

using namespace Kelo;
using namespace KeloTest;

namespace
{

const std::vector<VertexElement> POS_COLOR = {{TYPE_VECTOR3, SEM_POSITION}, {TYPE_VECTOR4, SEM_COLOR}};
const std::vector<VertexElement> POS_UV = {{TYPE_VECTOR3, SEM_POSITION}, {TYPE_VECTOR2, SEM_TEXCOORD}};

} // namespace

using GLRender = GraphicsFixture;

TEST_F(GLRender, ClearsWholeTargetAndViewportOnly)
{
    KELO_REQUIRE_GL(64, 32);
    ASSERT_FALSE(graphics_->IsHeadless());
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->SetColorWrite(false); // clears ignore the write masks
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color(1, 0, 0, 1));
    // Top-left quarter, in top-left window coordinates.
    graphics_->SetViewport(IntRect(0, 0, 32, 16));
    graphics_->Clear(CLEAR_COLOR, Color(0, 1, 0, 1));
    graphics_->EndFrame();

    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    ASSERT_EQ(shot.GetWidth(), 64);
    ASSERT_EQ(shot.GetHeight(), 32);
    EXPECT_EQ(shot.GetComponents(), 3u);
    EXPECT_TRUE(Near(PixelAt(shot, 0, 0), Color::GREEN));
    EXPECT_TRUE(Near(PixelAt(shot, 31, 15), Color::GREEN));
    EXPECT_TRUE(Near(PixelAt(shot, 32, 15), Color::RED));
    EXPECT_TRUE(Near(PixelAt(shot, 31, 16), Color::RED));
    EXPECT_TRUE(Near(PixelAt(shot, 63, 31), Color::RED));
}

TEST_F(GLRender, ColoredTriangleLandsWhereItShould)
{
    KELO_REQUIRE_GL(64, 64);
    // One triangle in the top-left quadrant of clip space, clockwise as seen, vertex-coloured blue;
    // the material colour tints it.
    auto vb = MakeBuffer({-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, -1, 0, 0, 0, 0, 1, 1}, POS_COLOR);
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    ASSERT_TRUE(UseBasic("VERTEXCOLOR", Color(1, 1, 0.5f, 1)));
    graphics_->SetCullMode(CULL_CCW);
    graphics_->SetVertexBuffer(vb);
    graphics_->Draw(TRIANGLE_LIST, 0, 3);
    EXPECT_EQ(graphics_->GetNumBatches(), 1u);
    EXPECT_EQ(graphics_->GetNumPrimitives(), 1u);
    graphics_->EndFrame();

    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 4, 4), Color(0, 0, 0.5f))); // inside, near the right angle
    EXPECT_TRUE(Near(PixelAt(shot, 28, 28), Color::BLACK));    // past the hypotenuse
    EXPECT_TRUE(Near(PixelAt(shot, 4, 60), Color::BLACK));     // bottom-left quadrant
    EXPECT_TRUE(Near(PixelAt(shot, 60, 4), Color::BLACK));     // top-right quadrant

    // The same triangle culled when its winding is treated as the back.
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    ASSERT_TRUE(UseBasic("VERTEXCOLOR"));
    graphics_->SetVertexBuffer(vb);
    graphics_->SetCullMode(CULL_CW);
    graphics_->Draw(TRIANGLE_LIST, 0, 3);
    graphics_->EndFrame();
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 4, 4), Color::BLACK));
}

TEST_F(GLRender, TextureRoundTripThroughFullscreenQuad)
{
    KELO_REQUIRE_GL(64, 64);
    // 4x4 image, every texel distinct; row 0 is the top.
    Image image(context_);
    ASSERT_TRUE(image.SetSize(4, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetPixel(x, y, Color(x / 3.0f, y / 3.0f, (x + y) % 2 ? 1.0f : 0.0f, 1.0f));
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    texture->SetNumLevels(1);
    texture->SetFilterMode(FILTER_NEAREST);
    ASSERT_TRUE(texture->SetData(&image));

    // The texture reads back as uploaded.
    Image readBack(context_);
    ASSERT_TRUE(texture->GetImage(readBack));
    EXPECT_EQ(readBack.GetBuffer(), image.GetBuffer());

    // uv (0,0) at the top-left corner of the screen.
    auto vb = MakeBuffer({-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1}, POS_UV);
    auto ib = MakeIndices({0, 1, 2, 2, 1, 3});
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    ASSERT_TRUE(UseBasic("DIFFMAP"));
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetTexture(TU_DIFFUSE, texture);
    graphics_->SetVertexBuffer(vb);
    graphics_->SetIndexBuffer(ib);
    graphics_->Draw(TRIANGLE_LIST, 0, 6, 0, 4);
    graphics_->EndFrame();

    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(Near(PixelAt(shot, x * 16 + 8, y * 16 + 8), image.GetPixel(x, y))) << x << "," << y;
}

TEST_F(GLRender, MipLevelsComeFromTheFileOrAreBuiltAsTheRoundedMean)
{
    KELO_REQUIRE_GL(64, 64);
    // An image without levels: each level is the rounded mean of 2 x 2 texels of the one above.
    Image image(context_);
    ASSERT_TRUE(image.SetSize(8, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            image.SetPixelInt(x, y,
                              0xff000000u | (unsigned)(x * 37 + y * 11) << 16 | (unsigned)(x * y * 7) << 8 |
                                  (unsigned)(255 - x * 29));
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetData(&image));
    ASSERT_EQ(texture->GetLevels(), 4u);
    SharedPtr<Image> expected = image.GetNextLevel();
    for (unsigned level = 1; level < 4; ++level)
    {
        std::vector<unsigned char> data(expected->GetBuffer().size());
        ASSERT_TRUE(texture->GetData(level, data.data()));
        EXPECT_EQ(data, expected->GetBuffer()) << "level " << level;
        expected = expected->GetNextLevel();
    }

    // A file's own chain is taken as it is, not rebuilt: a 4 x 4 DDS whose white level 0 has a
    // green level 1 and a blue level 2.
    std::string dds = "DDS ";
    auto put = [&dds](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            dds.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(124);
    put(0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000); // caps, height, width, pitch, pixel format, mip count
    put(4);
    put(4);
    put(16);
    put(0);
    put(3);
    for (int i = 0; i < 11; ++i)
        put(0);
    for (uint32_t v : {32u, 0x41u, 0u, 32u, 0xffu, 0xff00u, 0xff0000u, 0xff000000u}) // RGBA, 8 bits each
        put(v);
    put(0x1000 | 0x8 | 0x400000); // texture, complex, mipmap
    for (int i = 0; i < 4; ++i)
        put(0);
    // Level 0 white (16 texels), level 1 green (4), level 2 blue (1), bytes R, G, B, A.
    for (auto [count, texel] : {std::pair{16, 0xffffffffu}, std::pair{4, 0xff00ff00u}, std::pair{1, 0xffff0000u}})
        for (int i = 0; i < count; ++i)
            put(texel);
    scratch_.Write("Textures/Chain.dds", dds);
    auto* file = cache_->GetResource<Image>("Textures/Chain.dds");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetNumLevels(), 3u);
    SharedPtr<Texture2D> fromFile(new Texture2D(context_));
    ASSERT_TRUE(fromFile->SetData(file));
    for (unsigned level = 1; level < 3; ++level)
    {
        std::vector<unsigned char> data(file->GetLevel(level)->GetBuffer().size());
        ASSERT_TRUE(fromFile->GetData(level, data.data()));
        EXPECT_EQ(data, file->GetLevel(level)->GetBuffer()) << "level " << level;
        EXPECT_EQ(data[0], 0) << "not the mean of the white level 0";
    }
}

TEST_F(GLRender, RenderToTextureThenSampleIt)
{
    KELO_REQUIRE_GL(32, 32);
    SharedPtr<Texture2D> target(new Texture2D(context_));
    ASSERT_TRUE(target->SetSize(16, 16, FORMAT_RGBA8, TEXTURE_RENDERTARGET));
    SharedPtr<Texture2D> depth(new Texture2D(context_));
    ASSERT_TRUE(depth->SetSize(16, 16, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL));
    // Triangle in the top-left of clip space; with the Y-flipped projection used for textures it
    // must end up in the texture's top rows.
    auto tri = MakeBuffer({-1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, -1, 0, 0, 1, 1, 1, 1}, POS_COLOR);
    Matrix4 flipY = Matrix4::IDENTITY;
    flipY.m11_ = -1.0f;

    const int errorsBefore = log_->Count({"ERROR"});
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->SetRenderTarget(0, target);
    graphics_->SetDepthStencil(depth);
    EXPECT_EQ(graphics_->GetViewport(), IntRect(0, 0, 16, 16));
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color::BLUE);
    ASSERT_TRUE(UseBasic("VERTEXCOLOR", Color::RED));
    graphics_->SetShaderParameter(VSP_VIEWPROJ, flipY);
    graphics_->SetCullMode(CULL_CCW); // still front-facing: Graphics mirrors the winding for textures
    graphics_->SetVertexBuffer(tri);
    graphics_->Draw(TRIANGLE_LIST, 0, 3);
    graphics_->ResetRenderTargets();
    graphics_->EndFrame();
    EXPECT_EQ(log_->Count({"ERROR"}), errorsBefore) << "framebuffer problems were logged";

    Image pixels(context_);
    ASSERT_TRUE(target->GetImage(pixels));
    EXPECT_TRUE(Near(pixels.GetPixel(1, 1), Color::RED));
    EXPECT_TRUE(Near(pixels.GetPixel(14, 14), Color::BLUE));
    EXPECT_TRUE(Near(pixels.GetPixel(1, 14), Color::BLUE));

    // Sampled onto the back buffer with top-left uvs, the image is upright.
    auto quad = MakeBuffer({-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1}, POS_UV);
    ASSERT_TRUE(graphics_->BeginFrame());
    ASSERT_TRUE(UseBasic("DIFFMAP"));
    graphics_->SetCullMode(CULL_NONE);
    target->SetFilterMode(FILTER_NEAREST);
    graphics_->SetTexture(TU_DIFFUSE, target);
    graphics_->SetVertexBuffer(quad);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->EndFrame();
    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 2, 2), Color::RED));
    EXPECT_TRUE(Near(PixelAt(shot, 29, 29), Color::BLUE));
}

TEST_F(GLRender, InstancedDrawUsesPerInstanceMatrices)
{
    KELO_REQUIRE_GL(64, 64);
    // A small square around the origin, moved by each instance's matrix rows.
    auto vb =
        MakeBuffer({-0.1f, 0.1f, 0, 0.1f, 0.1f, 0, -0.1f, -0.1f, 0, 0.1f, -0.1f, 0}, {{TYPE_VECTOR3, SEM_POSITION}});
    auto ib = MakeIndices({0, 1, 2, 2, 1, 3});
    SharedPtr<VertexBuffer> instances(new VertexBuffer(context_));
    ASSERT_TRUE(instances->SetSize(3, GetInstanceMatrixElements(), true));
    const Matrix3x4 transforms[3] = {
        Matrix3x4(Vector3(5, 5, 0), Quaternion::IDENTITY, 1.0f), // skipped by the instance offset
        Matrix3x4(Vector3(-0.5f, 0.5f, 0), Quaternion::IDENTITY, 1.0f),
        Matrix3x4(Vector3(0.5f, -0.5f, 0), Quaternion::IDENTITY, 1.0f),
    };
    ASSERT_TRUE(instances->SetData(transforms));

    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    graphics_->SetShaders(graphics_->GetShader(VS, "Basic", "INSTANCED"), graphics_->GetShader(PS, "Basic", ""));
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    graphics_->SetShaderParameter(VSP_VIEWPROJ, Matrix4::IDENTITY);
    graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color::GREEN);
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetVertexBuffers({vb, instances}, 1);
    graphics_->SetIndexBuffer(ib);
    graphics_->DrawInstanced(TRIANGLE_LIST, 0, 6, 0, 4, 2);
    EXPECT_EQ(graphics_->GetNumPrimitives(), 4u);
    graphics_->EndFrame();

    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 16, 16), Color::GREEN)); // (-0.5, 0.5)
    EXPECT_TRUE(Near(PixelAt(shot, 48, 48), Color::GREEN)); // (0.5, -0.5)
    EXPECT_TRUE(Near(PixelAt(shot, 32, 32), Color::BLACK));
    EXPECT_TRUE(Near(PixelAt(shot, 48, 16), Color::BLACK));
}

TEST_F(GLRender, ScissorStencilBlendAndClipPlane)
{
    KELO_REQUIRE_GL(64, 64);
    auto quad = MakeBuffer({-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0}, {{TYPE_VECTOR3, SEM_POSITION}});
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color::BLACK);
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetDepthTest(CMP_ALWAYS);
    graphics_->SetVertexBuffer(quad);

    // Red scissored to the top-left 16x16 square, marking the stencil there.
    ASSERT_TRUE(UseBasic("", Color::RED));
    graphics_->SetScissorTest(true, IntRect(0, 0, 16, 16));
    graphics_->SetStencilTest(true, CMP_ALWAYS, OP_REF, OP_KEEP, OP_KEEP, 1);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->SetScissorTest(false);

    // Additive blue over the right half, clipped by the plane x > 0 (identity transforms, so clip
    // space equals world space).
    ASSERT_TRUE(UseBasic("", Color::BLUE));
    graphics_->SetStencilTest(false);
    graphics_->SetBlendMode(BLEND_ADD);
    graphics_->SetClipPlane(true, Plane(Vector3::RIGHT, Vector3::ZERO), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->SetClipPlane(false);

    // Additive green where the stencil was marked only.
    ASSERT_TRUE(UseBasic("", Color::GREEN));
    graphics_->SetStencilTest(true, CMP_EQUAL, OP_KEEP, OP_KEEP, OP_KEEP, 1);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->SetStencilTest(false);
    graphics_->SetBlendMode(BLEND_REPLACE);
    graphics_->EndFrame();

    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 8, 8), Color::YELLOW));
    EXPECT_TRUE(Near(PixelAt(shot, 8, 40), Color::BLACK));
    EXPECT_TRUE(Near(PixelAt(shot, 40, 8), Color::BLUE));
    EXPECT_TRUE(Near(PixelAt(shot, 40, 40), Color::BLUE));
    EXPECT_TRUE(Near(PixelAt(shot, 20, 8), Color::BLACK));
}

TEST_F(GLRender, ScissorBoxHandedOverWhileDisabledNeverGoesStale)
{
    KELO_REQUIRE_GL(64, 64);
    auto quad = MakeBuffer({-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0}, {{TYPE_VECTOR3, SEM_POSITION}});
    auto drawQuad = [&](const Color& color)
    {
        ASSERT_TRUE(UseBasic("", color));
        graphics_->SetCullMode(CULL_NONE);
        graphics_->SetDepthTest(CMP_ALWAYS);
        graphics_->SetVertexBuffer(quad);
        graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    };
    Image shot(context_);

    // The UI's pattern: a clipped widget, then a batch whose clip is the whole target (so the test
    // turns off). The next frame's clear must still cover the whole target.
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    graphics_->SetScissorTest(true, IntRect(0, 48, 16, 64));
    drawQuad(Color::RED);
    graphics_->SetScissorTest(true, IntRect(0, 0, 64, 64));
    EXPECT_FALSE(graphics_->GetScissorTest());
    drawQuad(Color::BLUE);
    graphics_->EndFrame();
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::GREEN);
    graphics_->EndFrame();
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 8, 56), Color::GREEN));
    EXPECT_TRUE(Near(PixelAt(shot, 40, 8), Color::GREEN)) << "clear confined to the last scissor box";

    // A box given with the test off, then enabled: drawing must clip to it, not to the older box.
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    graphics_->SetScissorTest(true, IntRect(0, 0, 16, 16));
    drawQuad(Color::RED);
    graphics_->SetScissorTest(false, IntRect(32, 32, 64, 64));
    drawQuad(Color::BLACK);
    graphics_->SetScissorTest(true, IntRect(32, 32, 64, 64));
    drawQuad(Color::BLUE);
    graphics_->SetScissorTest(false);
    graphics_->EndFrame();
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 48, 48), Color::BLUE));
    EXPECT_TRUE(Near(PixelAt(shot, 8, 8), Color::BLACK));
}

TEST_F(GLRender, ShaderCompileErrorIsLoggedAndDrawSkipped)
{
    KELO_REQUIRE_GL(32, 32);
    scratch_.Write("Shaders/Broken.glsl",
                   "#ifdef COMPILEVS\nin vec3 iPos;\nvoid main() { gl_Position = vec4(iPos, 1.0); }\n"
                   "#endif\n#ifdef COMPILEPS\nout vec4 fragColor;\n"
                   "void main() { fragColor = undefinedThing * 2.0; }\n#endif\n");
    ShaderVariation* vs = graphics_->GetShader(VS, "Broken", "FOO BAR");
    ShaderVariation* ps = graphics_->GetShader(PS, "Broken", "FOO BAR");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);

    auto quad = MakeBuffer({-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0}, {{TYPE_VECTOR3, SEM_POSITION}});
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE(graphics_->BeginFrame());
        graphics_->Clear(CLEAR_COLOR, Color::GREEN);
        graphics_->SetShaders(vs, ps);
        EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
        graphics_->SetVertexBuffer(quad);
        graphics_->Draw(TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(graphics_->GetNumBatches(), 0u);
        EXPECT_EQ(graphics_->GetNumSkippedDraws(), 1u);
        graphics_->EndFrame();
    }
    // One line naming the file, the defines and the compiler's complaint; not one per frame.
    EXPECT_EQ(log_->Count({"Shaders/Broken.glsl", "\"BAR FOO\"", "undefinedThing"}), 1);
    EXPECT_TRUE(ps->HasCompileFailed());
    EXPECT_NE(ps->GetCompilerOutput().find("undefinedThing"), std::string::npos);
    EXPECT_FALSE(vs->HasCompileFailed());

    // The rest of the frame still renders.
    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 16, 16), Color::GREEN));

    // A working shader afterwards draws normally.
    ASSERT_TRUE(graphics_->BeginFrame());
    ASSERT_TRUE(UseBasic("", Color::RED));
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetVertexBuffer(quad);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->EndFrame();
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_TRUE(Near(PixelAt(shot, 16, 16), Color::RED));
}

TEST_F(GLRender, ResizeAndDeviceSwitchKeepObjects)
{
    // Objects made headless survive the move to a GL device: buffers come back from their CPU copy.
    auto quad = MakeBuffer({-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0}, {{TYPE_VECTOR3, SEM_POSITION}});
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetSize(4, 4, FORMAT_RGBA8));
    // A texture from a file is reloaded from it.
    Image image(context_);
    ASSERT_TRUE(image.SetSize(2, 2, 4));
    image.SetPixel(0, 0, Color::RED);
    image.SetPixel(1, 1, Color::BLUE);
    ASSERT_TRUE(image.SavePNG(scratch_.Dir() + "Textures/Small.png"));
    scratch_.Write("Textures/Small.xml", "<texture><mipmap enable=\"false\"/></texture>");
    auto* fromFile = cache_->GetResource<Texture2D>("Textures/Small.png");
    ASSERT_NE(fromFile, nullptr);

    KELO_REQUIRE_GL(32, 32);
    ASSERT_FALSE(graphics_->GetBackend()->IsNull());
    EXPECT_NE(quad->GetGPUObject(), 0u);
    EXPECT_NE(texture->GetGPUObject(), 0u);
    EXPECT_TRUE(texture->IsDataLost()); // made in code, nothing to restore it from
    EXPECT_FALSE(quad->IsDataLost());
    EXPECT_FALSE(fromFile->IsDataLost());
    Image restored(context_);
    ASSERT_TRUE(fromFile->GetImage(restored));
    EXPECT_EQ(restored.GetBuffer(), image.GetBuffer());

    int width = 0, height = 0;
    log_->SubscribeToEvent(E_SCREENMODE,
                           [&](StringHash, VariantMap& data)
                           {
                               width = data[ScreenMode::P_WIDTH].GetInt();
                               height = data[ScreenMode::P_HEIGHT].GetInt();
                           });
    graphics_->OnWindowResized(48, 24);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 24);

    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH, Color::BLACK);
    ASSERT_TRUE(UseBasic("", Color::WHITE));
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetVertexBuffer(quad);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->EndFrame();
    Image shot(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(shot));
    EXPECT_EQ(shot.GetWidth(), 48);
    EXPECT_EQ(shot.GetHeight(), 24);
    EXPECT_TRUE(Near(PixelAt(shot, 47, 23), Color::WHITE));

    // Back to headless: no screenshots, objects still valid.
    ASSERT_TRUE(graphics_->SetMode(GraphicsMode::Headless, 48, 24, false, false));
    EXPECT_FALSE(graphics_->TakeScreenShot(shot));
    EXPECT_NE(quad->GetGPUObject(), 0u);
    EXPECT_EQ(graphics_->GetWindow()->GetHandle(), nullptr);
}
