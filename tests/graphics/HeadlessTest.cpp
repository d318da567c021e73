// The graphics API without a device: objects, tracking, shader reflection and statistics.
#include "GraphicsTestUtils.h"

#include "graphics/GraphicsEvents.h"
#include "graphics/RenderSurface.h"
#include "graphics/TextureCube.h"
#include "graphics/null/NullBackend.h"
#include "math/Plane.h"
#include "window/NativeWindow.h"

#include <cstring>

using namespace Kelo;
using namespace KeloTest;

using HeadlessGraphics = GraphicsFixture;

// Checks that element offsets are packed in declaration order, then that partial writes and locks
// reach the right bytes of the CPU-side shadow copy.
TEST_F(HeadlessGraphics, VertexLayoutOffsetsAndShadowData)
{
    struct Case
    {
        std::vector<VertexElement> elements;
        std::vector<unsigned> offsets;
        unsigned size;
    };
    // Each offset is the sum of the sizes before it. In the third case the position takes 12 bytes
    // and the packed colour 4, so the tangent starts at 16 and the vertex ends at 32. The instance
    // matrix is three rows of 16 bytes.
    const Case cases[] = {
        {{{TYPE_VECTOR3, SEM_POSITION}}, {0}, 12},
        {{{TYPE_VECTOR3, SEM_POSITION}, {TYPE_VECTOR3, SEM_NORMAL}, {TYPE_VECTOR2, SEM_TEXCOORD}}, {0, 12, 24}, 32},
        {{{TYPE_VECTOR3, SEM_POSITION}, {TYPE_UBYTE4_NORM, SEM_COLOR}, {TYPE_VECTOR4, SEM_TANGENT}}, {0, 12, 16}, 32},
        {{{TYPE_VECTOR4, SEM_BLENDWEIGHTS}, {TYPE_UBYTE4, SEM_BLENDINDICES}, {TYPE_FLOAT, SEM_OBJECTINDEX}},
         {0, 16, 20},
         24},
        {GetInstanceMatrixElements(), {0, 16, 32}, 48},
    };
    for (const Case& c : cases)
    {
        VertexBuffer vb(context_);
        ASSERT_TRUE(vb.SetSize(3, c.elements));
        EXPECT_EQ(vb.GetVertexSize(), c.size);
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_EQ(vb.GetElements()[i].offset_, c.offsets[i]);
        EXPECT_TRUE(vb.IsShadowed());
        // Even without a device a buffer gets a nonzero object name, so code that tests for one
        // behaves as it does with GL.
        EXPECT_NE(vb.GetGPUObject(), 0u);
    }

    VertexBuffer vb(context_);
    ASSERT_TRUE(vb.SetSize(4, {{TYPE_VECTOR3, SEM_POSITION}}));
    const float first[6] = {1, 2, 3, 4, 5, 6};
    // Arguments are the first vertex and the vertex count, not floats or bytes. Vertices 1 and 2
    // cover floats 3 to 8 of the shadow copy.
    ASSERT_TRUE(vb.SetDataRange(first, 1, 2));
    const float* shadow = reinterpret_cast<const float*>(vb.GetShadowData());
    EXPECT_EQ(shadow[0], 0.0f); // untouched vertices stay zero
    EXPECT_EQ(shadow[3], 1.0f);
    EXPECT_EQ(shadow[8], 6.0f);
    // Out-of-range writes are refused and change nothing.
    EXPECT_FALSE(vb.SetDataRange(first, 3, 2));
    // Vertex 5 lies outside the four vertices, while the write before this starts inside but would
    // end at 3 + 2 = 5.
    EXPECT_FALSE(vb.SetDataRange(first, 5, 1));
    EXPECT_FALSE(vb.SetDataRange(nullptr, 0, 1));
    // Float 9 is the x of vertex 3, the first value a partly applied write from vertex 3 would
    // have changed.
    EXPECT_EQ(shadow[9], 0.0f);

    float* locked = static_cast<float*>(vb.Lock(3, 1));
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(vb.Lock(0, 1), nullptr); // no nested lock
    // The pointer starts at vertex 3, so index 2 here is float 3 * 3 + 2 = 11 of the whole buffer.
    locked[2] = 42.0f;
    vb.Unlock();
    EXPECT_EQ(reinterpret_cast<const float*>(vb.GetShadowData())[11], 42.0f);
}

// Checks the vertex span computed from the stored indices, for both 16-bit and 32-bit buffers.
TEST_F(HeadlessGraphics, IndexBufferRangesAndSizes)
{
    IndexBuffer small(context_);
    ASSERT_TRUE(small.SetSize(6, false));
    const unsigned short idx[6] = {4, 5, 6, 6, 9, 4};
    ASSERT_TRUE(small.SetData(idx));
    EXPECT_EQ(small.GetIndexSize(), 2u);
    unsigned minVertex = 0, count = 0;
    ASSERT_TRUE(small.GetUsedVertexRange(0, 6, minVertex, count));
    EXPECT_EQ(minVertex, 4u);
    // The count is a span, not the number of distinct vertices: 9 - 4 + 1 = 6, although 7 and 8
    // are not referenced.
    EXPECT_EQ(count, 6u);
    // Start 1 and count 2 select the indices 5 and 6 only.
    ASSERT_TRUE(small.GetUsedVertexRange(1, 2, minVertex, count));
    EXPECT_EQ(minVertex, 5u);
    EXPECT_EQ(count, 2u);
    // 4 + 3 = 7 runs past the six indices, so the query fails.
    EXPECT_FALSE(small.GetUsedVertexRange(4, 3, minVertex, count));

    IndexBuffer large(context_);
    ASSERT_TRUE(large.SetSize(3, true));
    // 70000 and 65536 do not fit in 16 bits, so truncated storage would give a wrong minimum or
    // span here.
    const unsigned idx32[3] = {70000, 1, 65536};
    ASSERT_TRUE(large.SetData(idx32));
    ASSERT_TRUE(large.GetUsedVertexRange(0, 3, minVertex, count));
    EXPECT_EQ(minVertex, 1u);
    EXPECT_EQ(count, 70000u);
    EXPECT_EQ(large.GetDataSize(), 12u);
}

// Compares object and memory counts against a baseline taken first, so whatever the fixture itself
// created does not matter.
TEST_F(HeadlessGraphics, ObjectsAreTrackedAndFreed)
{
    // The cast relies on no test code having switched the mode: Graphics starts out on the null
    // backend, which the next check confirms.
    auto* backend = static_cast<NullBackend*>(graphics_->GetBackend());
    ASSERT_TRUE(backend->IsNull());
    const unsigned before = backend->GetNumObjects();
    const unsigned long long memoryBefore = graphics_->GetGPUMemoryUse();
    {
        VertexBuffer vb(context_);
        vb.SetSize(100, {{TYPE_VECTOR3, SEM_POSITION}, {TYPE_VECTOR2, SEM_TEXCOORD}});
        IndexBuffer ib(context_);
        ib.SetSize(30, true);
        Texture2D texture(context_);
        // Zero asks for the full mip chain, and has to be set before the storage is sized.
        texture.SetNumLevels(0);
        ASSERT_TRUE(texture.SetSize(16, 8, FORMAT_RGBA8));
        EXPECT_EQ(texture.GetLevels(), 5u); // 16x8, 8x4, 4x2, 2x1, 1x1
        // 4 bytes * (128 + 32 + 8 + 2 + 1)
        EXPECT_EQ(texture.GetMemoryUse(), 4u * 171u);
        EXPECT_EQ(backend->GetNumObjects(), before + 3);
        // Vertices are 12 + 8 = 20 bytes and large indices 4, so the total is 2000 + 120 + 684 =
        // 2804 bytes.
        EXPECT_EQ(graphics_->GetGPUMemoryUse() - memoryBefore, 100ull * 20 + 30 * 4 + 4 * 171);
        // Graphics and the backend must agree on the total.
        EXPECT_EQ(backend->GetMemoryUse(), graphics_->GetGPUMemoryUse());

        // Resizing replaces the storage rather than leaking it.
        vb.SetSize(10, {{TYPE_VECTOR3, SEM_POSITION}});
        EXPECT_EQ(backend->GetNumObjects(), before + 3);
    }
    // The buffers and the texture left scope above, so both counters must be back at the baseline.
    EXPECT_EQ(backend->GetNumObjects(), before);
    EXPECT_EQ(graphics_->GetGPUMemoryUse(), memoryBefore);
}

// Covers refused texture sizes and formats, the surface of a render target, and what Graphics does
// with a texture that is bound, sampled or destroyed while it is a target.
TEST_F(HeadlessGraphics, TextureSizesFormatsAndSurfaces)
{
    Texture2D texture(context_);
    EXPECT_FALSE(texture.SetSize(0, 4, FORMAT_RGBA8));
    EXPECT_FALSE(texture.SetSize(4, 4, FORMAT_NONE));
    // A colour format cannot serve as depth-stencil, so this combination is refused like the zero
    // width and the missing format.
    EXPECT_FALSE(texture.SetSize(4, 4, FORMAT_RGBA8, TEXTURE_DEPTHSTENCIL));
    // None of the failed calls may leave a surface behind.
    EXPECT_EQ(texture.GetRenderSurface(), nullptr);

    ASSERT_TRUE(texture.SetSize(32, 32, FORMAT_RGBA8, TEXTURE_RENDERTARGET));
    RenderSurface* surface = texture.GetRenderSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetParentTexture(), &texture);
    EXPECT_EQ(surface->GetWidth(), 32);
    EXPECT_EQ(texture.GetLevels(), 1u); // render targets default to one level
    // A manual surface is updated on request, so the queued flag must come from the explicit call
    // that follows.
    surface->SetUpdateMode(SURFACE_MANUALUPDATE);
    surface->QueueUpdate();
    EXPECT_TRUE(surface->IsUpdateQueued());

    // A depth format is a depth-stencil texture whatever usage was asked.
    Texture2D depth(context_);
    ASSERT_TRUE(depth.SetSize(32, 32, Graphics::GetShadowMapFormat(), TEXTURE_RENDERTARGET));
    EXPECT_EQ(depth.GetUsage(), TEXTURE_DEPTHSTENCIL);
    EXPECT_EQ(Graphics::GetShadowMapFormat(), FORMAT_D16);
    EXPECT_EQ(Graphics::GetHiresShadowMapFormat(), FORMAT_D24);
    // D16 takes two bytes per texel and there is a single level.
    EXPECT_EQ(depth.GetMemoryUse(), 32u * 32u * 2u);

    // Render target bookkeeping and dimensions.
    graphics_->SetRenderTarget(0, &texture);
    EXPECT_EQ(graphics_->GetRenderTargetDimensions(), IntVector2(32, 32));
    // Setting a target also resets the viewport to cover it.
    EXPECT_EQ(graphics_->GetViewport(), IntRect(0, 0, 32, 32));
    // Sampling a texture while rendering into it is undefined in OpenGL, so the binding is
    // dropped.
    graphics_->SetTexture(TU_DIFFUSE, &texture);
    EXPECT_EQ(graphics_->GetTexture(TU_DIFFUSE), nullptr); // not while it is the target
    graphics_->ResetRenderTargets();
    // With no target set, the dimensions fall back to those of the window.
    EXPECT_EQ(graphics_->GetRenderTargetDimensions(), graphics_->GetSize());

    // A destroyed target is not left dangling in Graphics.
    {
        // The inner scope destroys the texture while it is still set as target 0, so Graphics must
        // clear its reference by itself.
        Texture2D temp(context_);
        temp.SetSize(8, 8, FORMAT_RGBA8, TEXTURE_RENDERTARGET);
        graphics_->SetRenderTarget(0, &temp);
    }
    EXPECT_EQ(graphics_->GetRenderTarget(0), nullptr);
}

// Loads images through the cache, with and without an XML file of the same base name that carries
// the sampling settings.
TEST_F(HeadlessGraphics, TextureLoadsFromCacheWithParameterFile)
{
    Image image(context_);
    ASSERT_TRUE(image.SetSize(16, 16, 4));
    image.Clear(Color::RED);
    ASSERT_TRUE(image.SavePNG(scratch_.Dir() + "Textures/Red.png"));
    // The XML must exist before the image is first requested, because it is read as part of that
    // load.
    scratch_.Write("Textures/Red.xml",
                   "<texture><address coord=\"u\" mode=\"clamp\"/><address coord=\"v\" mode=\"mirror\"/>"
                   "<filter mode=\"nearest\" anisotropy=\"8\"/><mipmap enable=\"false\"/>"
                   "<border color=\"1 0 0 1\"/><srgb enable=\"true\"/></texture>");
    auto* texture = cache_->GetResource<Texture2D>("Textures/Red.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetFormat(), FORMAT_RGBA8);
    EXPECT_EQ(texture->GetAddressMode(COORD_U), ADDRESS_CLAMP);
    EXPECT_EQ(texture->GetAddressMode(COORD_V), ADDRESS_MIRROR);
    // The file names only u and v, so w keeps its default.
    EXPECT_EQ(texture->GetAddressMode(COORD_W), ADDRESS_WRAP);
    EXPECT_EQ(texture->GetFilterMode(), FILTER_NEAREST);
    EXPECT_EQ(texture->GetAnisotropy(), 8u);
    // Mipmaps are disabled in the file; the same size without one gets 16, 8, 4, 2, 1, or five
    // levels.
    EXPECT_EQ(texture->GetLevels(), 1u);
    EXPECT_TRUE(texture->GetSRGB());
    EXPECT_EQ(texture->GetBorderColor(), Color::RED);
    EXPECT_NE(texture->GetGPUObject(), 0u);

    // Without a parameter file: full mip chain, defaults.
    ASSERT_TRUE(image.SavePNG(scratch_.Dir() + "Textures/Plain.png"));
    auto* plain = cache_->GetResource<Texture2D>("Textures/Plain.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetLevels(), 5u);
    EXPECT_EQ(plain->GetFilterMode(), FILTER_DEFAULT);

    // Missing and corrupt files give null, not a crash.
    EXPECT_EQ(cache_->GetResource<Texture2D>("Textures/Missing.png"), nullptr);
    // The extension is right but the content is not, so the failure has to come from decoding
    // rather than from the lookup.
    scratch_.Write("Textures/Corrupt.png", "not a png at all");
    EXPECT_EQ(cache_->GetResource<Texture2D>("Textures/Corrupt.png"), nullptr);
}

// Checks how the quality setting drops the largest mip levels when image data is uploaded.
TEST_F(HeadlessGraphics, MipsSkippedByTextureQuality)
{
    Image image(context_);
    ASSERT_TRUE(image.SetSize(64, 32, 3));
    struct Case
    {
        MaterialQuality quality;
        int width;
    };
    // Default skips: low 2, medium 1, high 0.
    for (const Case& c : {Case{QUALITY_LOW, 16}, Case{QUALITY_MEDIUM, 32}, Case{QUALITY_HIGH, 64}})
    {
        // Quality is applied when the data is set, so it is chosen first and each pass uses a new
        // texture. Every skipped level halves the width: 64 becomes 32, then 16.
        graphics_->SetTextureQuality(c.quality);
        Texture2D texture(context_);
        ASSERT_TRUE(texture.SetData(&image));
        EXPECT_EQ(texture.GetWidth(), c.width) << "quality " << c.quality;
        EXPECT_EQ(texture.GetFormat(), FORMAT_RGB8);
    }
    // Skipping never goes below one pixel, and lower qualities never skip less.
    graphics_->SetTextureQuality(QUALITY_LOW);
    Texture2D tiny(context_);
    // Raising the medium skip to 10 lifts the low one from 2 to 10 as well, which keeps lower
    // qualities from loading more detail.
    tiny.SetMipsToSkip(QUALITY_MEDIUM, 10);
    EXPECT_EQ(tiny.GetMipsToSkip(QUALITY_LOW), 10);
    Image small(context_);
    ASSERT_TRUE(small.SetSize(4, 2, 4));
    ASSERT_TRUE(tiny.SetData(&small));
    // A 4x2 image reaches 1x1 after two halvings, so the rest of the ten skips have no effect.
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);
}

// Builds a cube map from six image files and an XML list, then checks that incomplete or
// mismatched faces are rejected.
TEST_F(HeadlessGraphics, CubeMapFromXmlListingFaces)
{
    // The listing follows the usual cube face order, positive before negative on x, y and z.
    const char* names[] = {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"};
    std::string xml = "<cubemap>";
    for (const char* n : names)
    {
        Image face(context_);
        ASSERT_TRUE(face.SetSize(8, 8, 4));
        // Each face is saved under the same name that goes into the listing, so the cache can
        // resolve it from the scratch directory.
        ASSERT_TRUE(face.SavePNG(scratch_.Dir() + "Textures/Sky" + n + ".png"));
        xml += std::string("<face name=\"Textures/Sky") + n + ".png\"/>";
    }
    scratch_.Write("Textures/Sky.xml", xml + "<filter mode=\"bilinear\"/></cubemap>");
    auto* cube = cache_->GetResource<TextureCube>("Textures/Sky.xml");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetWidth(), 8);
    EXPECT_EQ(cube->GetTarget(), TARGET_CUBE);
    EXPECT_EQ(cube->GetFilterMode(), FILTER_BILINEAR);
    // Six faces of four bytes per texel with levels 8, 4, 2 and 1 come to 6 * 4 * 85 = 2040 bytes.
    EXPECT_EQ(cube->GetMemoryUse(), 6u * 4u * (64 + 16 + 4 + 1));

    // Five faces, or a missing face image, is an error and no cube.
    scratch_.Write("Textures/Five.xml",
                   "<cubemap><face name=\"Textures/SkyPosX.png\"/><face name=\"Textures/SkyPosX.png\"/>"
                   "<face name=\"Textures/SkyPosX.png\"/><face name=\"Textures/SkyPosX.png\"/>"
                   "<face name=\"Textures/SkyPosX.png\"/></cubemap>");
    EXPECT_EQ(cache_->GetResource<TextureCube>("Textures/Five.xml"), nullptr);
    scratch_.Write("Textures/Hole.xml", "<cubemap><face name=\"Textures/Nope.png\"/></cubemap>");
    EXPECT_EQ(cache_->GetResource<TextureCube>("Textures/Hole.xml"), nullptr);

    // Faces of different sizes are refused.
    Image a(context_), b(context_);
    a.SetSize(8, 8, 4);
    b.SetSize(4, 4, 4);
    TextureCube mixed(context_);
    // Only the fourth face differs, so comparing just the first two would not be enough.
    EXPECT_FALSE(mixed.SetData({&a, &a, &a, &b, &a, &a}));
}

// Feeds the null backend's reflection a source where comments and preprocessor branches hide some
// declarations. Only what a real compiler would see may be reported, in source order.
TEST(NullBackendReflect, ConditionalDeclarations)
{
    // With A defined, B undefined and COUNT 4, the "#elif 1" is true but must be skipped because
    // its first branch was taken. COUNT > 8 fails, so the sampler branch applies. The inner
    // "#ifdef A" must not switch output back on inside the inactive "#ifdef B".
    const std::string source =
        "#define COMPILEVS\n#define A\n#define COUNT 4\n"
        "uniform vec4 cAlways; // uniform vec4 cCommented;\n"
        "/* uniform float cBlock; */\n"
        "#ifdef A\nuniform mat4 cIfA;\n#else\nuniform mat4 cNotA;\n#endif\n"
        "#ifndef B\nuniform mat4x3 cNoB[COUNT];\n#endif\n"
        "#if defined(A) && !defined(B)\nuniform mat3 cAandNotB;\n#elif 1\nuniform float cElif;\n#endif\n"
        "#if defined(B) || COUNT > 8\nuniform float cNever;\n#elif COUNT == 4\nuniform sampler2D sDiffMap;\n#endif\n"
        "#ifdef B\n#ifdef A\nuniform float cNested;\n#endif\n#endif\n"
        "in vec3 iPos;\nin vec4 iColor, iTexCoord;\n"
        "float f(in float x) { return x; }\n";
    ProgramReflection r;
    NullBackend::Reflect(source, true, r);
    std::vector<std::string> names;
    for (const auto& u : r.uniforms_)
        names.push_back(u.name_);
    EXPECT_EQ(names, (std::vector<std::string>{"cAlways", "cIfA", "cNoB", "cAandNotB", "sDiffMap"}));
    // GLSL's mat4x3 has four columns of three rows, which the engine calls a 3x4 matrix.
    EXPECT_EQ(r.uniforms_[2].type_, SPT_MATRIX3X4);
    // The array size is written as a macro, so COUNT has to be expanded to 4.
    EXPECT_EQ(r.uniforms_[2].arraySize_, 4u);
    EXPECT_EQ(r.uniforms_[4].type_, SPT_SAMPLER);
    ASSERT_EQ(r.attributes_.size(), 3u); // the function parameter is not an input
    // One declaration lists two inputs, and each must become its own attribute.
    EXPECT_EQ(r.attributes_[1].name_, "iColor");
    EXPECT_EQ(r.attributes_[2].name_, "iTexCoord");
}

// Follows a shader from define string to variation, then to linked program and its reflected
// parameters, and checks that variations and programs are shared instead of rebuilt.
TEST_F(HeadlessGraphics, ShaderVariationsAndProgramReflection)
{
    ShaderVariation* vs = graphics_->GetShader(VS, "Basic", "VERTEXCOLOR DIFFMAP");
    ShaderVariation* ps = graphics_->GetShader(PS, "Basic", "DIFFMAP VERTEXCOLOR VERTEXCOLOR");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    // Define order and repeats select the same variation.
    EXPECT_EQ(vs, graphics_->GetShader(VS, "Basic", " DIFFMAP  VERTEXCOLOR "));
    // The repeated define is dropped from the stored string, so equal sets of defines share one
    // key.
    EXPECT_EQ(ps->GetDefines(), "DIFFMAP VERTEXCOLOR");
    // The include was resolved into the source.
    Shader* shader = cache_->GetResource<Shader>("Shaders/Basic.glsl");
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader->GetSourceCode().find("GetClipPos"), std::string::npos);
    EXPECT_EQ(shader->GetSourceCode().find("#include"), std::string::npos);
    const std::string full = shader->GetFullSource(PS, "A B");
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. GLSL needs the version line ahead of the defines.
    EXPECT_EQ(full.rfind("#version 330 core\n#define COMPILEPS\n#define A\n#define B\n", 0), 0u);

    graphics_->SetShaders(vs, ps);
    ShaderProgram* program = graphics_->GetShaderProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(graphics_->HasShaderParameter(VSP_VIEWPROJ));
    EXPECT_TRUE(graphics_->HasShaderParameter(VSP_MODEL));
    EXPECT_TRUE(graphics_->HasShaderParameter(PSP_MATDIFFCOLOR));
    // Parameters are not looked up by their raw GLSL name, so hashing the name with its prefix
    // finds nothing.
    EXPECT_FALSE(graphics_->HasShaderParameter(StringHash("cMatDiffColor")));
    EXPECT_FALSE(graphics_->HasShaderParameter(PSP_FOGCOLOR));
    // The unit follows from the sampler's name.
    EXPECT_EQ(program->GetSamplerUnit("sDiffMap"), (unsigned)TU_DIFFUSE);
    EXPECT_EQ(program->GetParameter(VSP_MODEL)->type_, SPT_MATRIX3X4);
    // Semantic and index pairs are what match shader inputs to vertex elements, so they are
    // compared without the names.
    std::vector<std::pair<VertexElementSemantic, int>> inputs;
    for (const ShaderAttribute& a : program->GetAttributes())
        inputs.emplace_back(a.semantic_, a.index_);
    EXPECT_EQ(inputs, (std::vector<std::pair<VertexElementSemantic, int>>{
                          {SEM_POSITION, 0}, {SEM_COLOR, 0}, {SEM_TEXCOORD, 0}}));

    // Same pair again reuses the cached program; instancing swaps the model uniform for inputs.
    const unsigned programs = graphics_->GetNumShaderPrograms();
    // Clearing the shaders in between makes the next call find the program again instead of merely
    // keeping the current one.
    graphics_->SetShaders(nullptr, nullptr);
    graphics_->SetShaders(vs, ps);
    EXPECT_EQ(graphics_->GetShaderProgram(), program);
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), programs);
    graphics_->SetShaders(graphics_->GetShader(VS, "Basic", "INSTANCED"), graphics_->GetShader(PS, "Basic", ""));
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    EXPECT_FALSE(graphics_->HasShaderParameter(VSP_MODEL));
    // The instanced variant takes its model matrix from vertex inputs; finding texture coordinate
    // 6 shows that at least one of them was reflected.
    bool hasRow = false;
    for (const ShaderAttribute& a : graphics_->GetShaderProgram()->GetAttributes())
        hasRow = hasRow || (a.semantic_ == SEM_TEXCOORD && a.index_ == 6);
    EXPECT_TRUE(hasRow);
}

// Checks the naming rules that tie GLSL inputs to vertex semantics and samplers to texture units.
TEST(ShaderNames, AttributeAndSamplerConventions)
{
    // The semantic and index matter only when ok is true. A trailing number becomes the index, so
    // iTexCoord1 gives 1 and iPos gives 0, while a trailing letter or a missing "i" prefix is
    // refused.
    struct Case
    {
        const char* name;
        bool ok;
        VertexElementSemantic semantic;
        int index;
    };
    const Case cases[] = {
        {"iPos", true, SEM_POSITION, 0},
        {"iTexCoord1", true, SEM_TEXCOORD, 1},
        {"iTexCoord4", true, SEM_TEXCOORD, 4},
        {"iBlendIndices", true, SEM_BLENDINDICES, 0},
        {"iObjectIndex", true, SEM_OBJECTINDEX, 0},
        {"iColor", true, SEM_COLOR, 0},
        {"iTexCoordX", false, SEM_POSITION, 0},
        {"position", false, SEM_POSITION, 0},
    };
    for (const Case& c : cases)
    {
        VertexElementSemantic semantic = SEM_POSITION;
        unsigned char index = 0;
        EXPECT_EQ(ShaderProgram::ParseAttributeName(c.name, semantic, index), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_EQ(semantic, c.semantic) << c.name;
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    EXPECT_EQ(GetTextureUnitForSampler("sDiffMap"), TU_DIFFUSE);
    EXPECT_EQ(GetTextureUnitForSampler("sShadowMap"), TU_SHADOWMAP);
    EXPECT_EQ(GetTextureUnitForSampler("sZoneVolumeMap"), TU_ZONEVOLUME);
    EXPECT_EQ(GetTextureUnitForSampler("sCustom2"), TU_CUSTOM2);
    EXPECT_EQ(GetTextureUnitForSampler("sLightRampMap"), 8);
    EXPECT_EQ(GetTextureUnitForSampler("sFaceSelectCubeMap"), 11);
    EXPECT_EQ(GetTextureUnitForSampler("sIndirectionCubeMap"), 12);
    EXPECT_EQ(GetTextureUnitForSampler("sZoneCubeMap"), 13);
    // An unknown sampler yields MAX_TEXTURE_UNITS, one past the last valid unit, so callers must
    // compare before using it as an index.
    EXPECT_EQ(GetTextureUnitForSampler("sWhatever"), MAX_TEXTURE_UNITS);
}

// Tracks the batch, primitive and skipped-draw counters through valid, refused and instanced
// draws. The counts build up within the frame, so each check depends on the draws before it.
TEST_F(HeadlessGraphics, DrawStatisticsAndSkippedDraws)
{
    // Four vertices and six indices set the limits that the later ranges are tested against.
    auto vb = MakeBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {{TYPE_VECTOR3, SEM_POSITION}});
    auto ib = MakeIndices({0, 1, 2, 2, 1, 3});
    ASSERT_TRUE(graphics_->BeginFrame());

    // No program: skipped, not counted, and the frame goes on.
    graphics_->SetVertexBuffer(vb);
    graphics_->SetIndexBuffer(ib);
    graphics_->Draw(TRIANGLE_LIST, 0, 6, 0, 4);
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);
    EXPECT_EQ(graphics_->GetNumSkippedDraws(), 1u);

    ASSERT_TRUE(UseBasic(""));
    graphics_->Draw(TRIANGLE_LIST, 0, 6, 0, 4);
    graphics_->Draw(TRIANGLE_STRIP, 0, 4);
    graphics_->Draw(LINE_LIST, 0, 4);
    EXPECT_EQ(graphics_->GetNumBatches(), 3u);
    // Six list indices give 6 / 3 = 2 triangles, a four-vertex strip 4 - 2 = 2, and four line
    // vertices 4 / 2 = 2.
    EXPECT_EQ(graphics_->GetNumPrimitives(), 2u + 2u + 2u);

    // Ranges past the buffers are refused.
    graphics_->Draw(TRIANGLE_LIST, 3, 6, 0, 4);
    // The index range fits, but vertices 2 to 5 do not exist in a four-vertex buffer. The draw
    // before this one fails on indices instead, with 3 + 6 = 9 of 6.
    graphics_->Draw(TRIANGLE_LIST, 0, 6, 2, 4);
    // Without indices the vertex range itself is checked: 2 + 3 = 5 exceeds 4.
    graphics_->Draw(TRIANGLE_LIST, 2, 3);
    EXPECT_EQ(graphics_->GetNumBatches(), 3u);
    // The draw without a program plus the three refused ranges.
    EXPECT_EQ(graphics_->GetNumSkippedDraws(), 4u);

    // Instanced: primitives times instances; the instance stream must hold enough instances.
    SharedPtr<VertexBuffer> instances(new VertexBuffer(context_));
    ASSERT_TRUE(instances->SetSize(5, GetInstanceMatrixElements(), true));
    // The last argument is the instance offset, so only four of the five instances remain usable.
    ASSERT_TRUE(graphics_->SetVertexBuffers({vb, instances}, 1));
    graphics_->SetShaders(graphics_->GetShader(VS, "Basic", "INSTANCED"), graphics_->GetShader(PS, "Basic", ""));
    graphics_->DrawInstanced(TRIANGLE_LIST, 0, 6, 0, 4, 4);
    // Four instances of two triangles add 8 to the earlier 6; 1 + 4 = 5 uses the instance stream
    // to its end.
    EXPECT_EQ(graphics_->GetNumPrimitives(), 6u + 8u);
    graphics_->DrawInstanced(TRIANGLE_LIST, 0, 6, 0, 4, 5); // offset 1 + 5 > 5
    graphics_->DrawInstanced(TRIANGLE_LIST, 0, 6, 0, 4, 0); // nothing to draw
    // Only the first of the three instanced draws counts as a batch.
    EXPECT_EQ(graphics_->GetNumBatches(), 4u);
    graphics_->EndFrame();

    // Statistics are per frame; a destroyed buffer is not left bound.
    ASSERT_TRUE(graphics_->BeginFrame());
    EXPECT_EQ(graphics_->GetNumPrimitives(), 0u);
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);
    // This drops the last reference. Graphics does not keep the bound buffer alive, so its binding
    // must become null.
    ib.Reset();
    EXPECT_EQ(graphics_->GetIndexBuffer(), nullptr);
    graphics_->Draw(TRIANGLE_LIST, 0, 6, 0, 4);
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);
    graphics_->EndFrame();
}

// Checks what a headless window reports, that mode changes and resizes send the screen mode event,
// and which operations fail without a display.
TEST_F(HeadlessGraphics, ModesEventsAndScreenshots)
{
    int screenModes = 0, width = 0;
    // The handler writes to locals by reference, so the events it counts have to be sent before
    // this test body returns.
    log_->SubscribeToEvent(E_SCREENMODE,
                           [&](StringHash, VariantMap& data)
                           {
                               ++screenModes;
                               width = data[ScreenMode::P_WIDTH].GetInt();
                           });
    ASSERT_TRUE(graphics_->SetMode(GraphicsMode::Headless, 320, 200, true, false));
    EXPECT_TRUE(graphics_->IsHeadless());
    NativeWindow* window = graphics_->GetWindow();
    ASSERT_NE(window, nullptr);
    // SetMode was passed true for fullscreen, but a headless window stays windowed.
    EXPECT_FALSE(window->GetFullscreen());
    EXPECT_EQ(graphics_->GetSize(), IntVector2(320, 200));
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_EQ(screenModes, 1);
    // A resize reported by the window takes the same route as a mode change: the event carries the
    // new width and the viewport grows to match.
    graphics_->OnWindowResized(640, 480);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(graphics_->GetViewport(), IntRect(0, 0, 640, 480));
    Image shot(context_);
    // Nothing is rendered, so there are no pixels to read back.
    EXPECT_FALSE(graphics_->TakeScreenShot(shot));
    EXPECT_FALSE(graphics_->ToggleFullscreen());
    window->SetTitle("Kelo3D Sample");
    EXPECT_EQ(window->GetTitle(), "Kelo3D Sample");

    // A local icon image is copied, not adopted.
    {
        // The icon lives on the stack and dies with this scope, so the window must hold its own
        // copy for the checks below to work.
        Image icon(context_);
        icon.SetSize(2, 2, 4);
        window->SetIcon(&icon);
    }
    ASSERT_NE(window->GetIcon(), nullptr);
    EXPECT_EQ(window->GetIcon()->GetWidth(), 2);
}

// Checks that rectangles are fitted to the 100x50 target and that starting a frame resets state.
TEST_F(HeadlessGraphics, StateAndViewportClamping)
{
    graphics_->SetMode(GraphicsMode::Headless, 100, 50, false, false);
    graphics_->SetViewport(IntRect(-10, 10, 500, 40));
    // Left goes from -10 to 0 and right from 500 to 100; top and bottom are already inside and
    // stay.
    EXPECT_EQ(graphics_->GetViewport(), IntRect(0, 10, 100, 40));
    graphics_->SetScissorTest(true, IntRect(0, 0, 100, 50));
    EXPECT_FALSE(graphics_->GetScissorTest()); // covering the target clips nothing
    // A rectangle smaller than the target does clip, so the test stays enabled.
    graphics_->SetScissorTest(true, IntRect(10, 10, 20, 20));
    EXPECT_TRUE(graphics_->GetScissorTest());
    graphics_->SetBlendMode(BLEND_ALPHA, true);
    EXPECT_EQ(graphics_->GetBlendMode(), BLEND_ALPHA);
    EXPECT_TRUE(graphics_->GetAlphaToCoverage());
    graphics_->SetDepthBias(0.001f, 2.0f);
    EXPECT_FLOAT_EQ(graphics_->GetDepthSlopeScaledBias(), 2.0f);
    ASSERT_TRUE(graphics_->BeginFrame());
    EXPECT_FALSE(graphics_->GetScissorTest()); // frames start from a clean state
    graphics_->EndFrame();
}

// Gives Graphics a world-space plane and checks that the stored clip-space plane sorts transformed
// points onto the same sides.
TEST_F(HeadlessGraphics, ClipPlaneInClipSpace)
{
    // Camera at (0, 5, -10) looking along +Z; water plane y = 1, keep what is above.
    const Plane plane(Vector3::UP, Vector3(0, 1, 0));
    Matrix3x4 cameraWorld(Vector3(0, 5, -10), Quaternion::IDENTITY, Vector3::ONE);
    // The view matrix is the inverse of the camera's world transform.
    const Matrix3x4 view = cameraWorld.Inverse();
    const Matrix4 projection = Matrix4::Perspective(60.0f, 1.5f, 0.1f, 100.0f);
    graphics_->SetClipPlane(true, plane, view, projection);
    ASSERT_TRUE(graphics_->GetUseClipPlane());
    const Vector4 clip = graphics_->GetClipPlane();
    // Rightmost applies first: world to view, then view to clip.
    const Matrix4 viewProj = projection * view.ToMatrix4();
    // The sign is 1 for points above y = 1, which are kept, and -1 for points below.
    struct Case
    {
        Vector3 world;
        float sign;
    };
    for (const Case& c : {Case{{0, 3, 10}, 1}, Case{{4, 1.5f, 20}, 1}, Case{{0, -2, 10}, -1}, Case{{-3, 0.5f, 5}, -1}})
    {
        const Vector4 p = viewProj * Vector4(c.world.x_, c.world.y_, c.world.z_, 1.0f);
        // The dot product is taken before the perspective divide, which is where clip distances
        // are evaluated. Its sign tells the side.
        const float d = clip.x_ * p.x_ + clip.y_ * p.y_ + clip.z_ * p.z_ + clip.w_ * p.w_;
        // Multiplying by the expected sign makes one comparison serve both sides, and a zero
        // distance fails for either.
        EXPECT_GT(d * c.sign, 0.0f) << c.world.x_ << " " << c.world.y_ << " " << c.world.z_;
    }
    // A point on the plane is on the clip boundary.
    const Vector4 on = viewProj * Vector4(2, 1, 15, 1);
    // The tolerance absorbs float rounding from the matrix inverse and products.
    EXPECT_NEAR(clip.x_ * on.x_ + clip.y_ * on.y_ + clip.z_ * on.z_ + clip.w_ * on.w_, 0.0f, 1e-3f);
    graphics_->SetClipPlane(false);
    EXPECT_FALSE(graphics_->GetUseClipPlane());
}
