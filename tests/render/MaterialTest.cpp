/*
 * Exercises how the renderer's assets and settings are read, changed and saved, using a headless
 * environment. Tests either load shipped resources through the cache or write small XML files into
 * the environment and load them by the same name. Bad input is judged by two signals: the resource
 * or call that comes back empty or false, and the number of log entries holding a given text.
 * Later tests work on live objects instead of files: texture quality and tracking, tagged render
 * path commands, a scene saved and loaded again, and the limits of the renderer's setters.
 */
#include "RendererTestUtils.h"

#include "graphics/Texture2D.h"
#include "graphics/TextureCube.h"
#include "render/RenderPath.h"
#include "render/Technique.h"
#include "resource/XMLFile.h"

#include <gtest/gtest.h>

using namespace KeloTest;

namespace
{

// GoogleTest builds a new fixture for each test, so renderer settings changed in one test do not
// reach the next. env_ is initialised before the constructor body runs, although it is declared
// below it, so StartHeadless has a finished object to work on.
class MaterialTest : public ::testing::Test
{
protected:
    MaterialTest() { env_.StartHeadless(320, 240); }
    RenderEnv env_{"material"};
};

TEST_F(MaterialTest, ShippedMaterialsLoadWithTechniquesTexturesAndParameters)
{
    const char* names[] = {"Materials/StoneTiled.xml", "Materials/Stone.xml", "Materials/StoneSmall.xml",
                           "Materials/Mushroom.xml",   "Materials/Jack.xml",  "Materials/KeloDecal.xml"};
    for (const char* name : names)
    {
        Material* material = env_.cache_->GetResource<Material>(name);
        // ASSERT leaves the whole test at the first material that fails to load, which keeps the
        // lines below from using a null pointer. The EXPECT checks carry on, so one run reports
        // all the gaps of a material.
        ASSERT_TRUE(material) << name;
        EXPECT_GE(material->GetNumTechniques(), 1u) << name;
        EXPECT_TRUE(material->GetTexture(TU_DIFFUSE)) << name;
        EXPECT_TRUE(material->FindTechnique(QUALITY_LOW, 0.0f)) << name;
    }
    Material* mushroom = env_.cache_->GetResource<Material>("Materials/Mushroom.xml");
    const Variant& spec = mushroom->GetShaderParameter("MatSpecColor");
    // The type is settled before the value is read as a four-component vector.
    ASSERT_EQ(spec.GetType(), VAR_VECTOR4);
    EXPECT_GT(spec.GetVector4().x_, 0.0f);
    EXPECT_GT(spec.GetVector4().w_, 1.0f);
    // Defaults fill what the file leaves out.
    EXPECT_EQ(mushroom->GetShaderParameter("MatDiffColor").GetVector4(), Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(mushroom->GetCullMode(), CULL_CCW);
    EXPECT_EQ(mushroom->GetRenderOrder(), DEFAULT_RENDER_ORDER);

    Material* decal = env_.cache_->GetResource<Material>("Materials/KeloDecal.xml");
    // A negative constant bias pulls the decal's depth towards the viewer, so it wins over the
    // surface it lies on instead of flickering against it.
    EXPECT_LT(decal->GetDepthConstantBias(), 0.0f);
    EXPECT_TRUE(decal->GetTechnique(0)->HasPass(Technique::alphaPassIndex));
}

TEST_F(MaterialTest, MaterialQualityChoosesTheTechnique)
{
    Material* stone = env_.cache_->GetResource<Material>("Materials/StoneTiled.xml");
    ASSERT_TRUE(stone);
    Technique* high = stone->FindTechnique(QUALITY_HIGH, 0.0f);
    Technique* medium = stone->FindTechnique(QUALITY_MEDIUM, 0.0f);
    Technique* low = stone->FindTechnique(QUALITY_LOW, 0.0f);
    EXPECT_EQ(high->GetName(), "Techniques/DiffNormal.xml");
    // Compared as pointers: medium quality must resolve to the very technique that high quality
    // uses, and only low quality falls back to the simpler one.
    EXPECT_EQ(medium, high);
    EXPECT_EQ(low->GetName(), "Techniques/Diff.xml");

    // Level-of-detail distances pick a technique once the distance is reached.
    env_.WriteFile("Materials/Lod.xml", R"(<material>
        <technique name="Techniques/Diff.xml" loddistance="0"/>
        <technique name="Techniques/NoTexture.xml" loddistance="50"/>
    </material>)");
    Material* lod = env_.cache_->GetResource<Material>("Materials/Lod.xml");
    ASSERT_TRUE(lod);
    // At 10 only the entry at distance 0 has been reached. At 60 both 0 and 50 have been reached,
    // and the farther entry wins.
    EXPECT_EQ(lod->FindTechnique(QUALITY_HIGH, 10.0f)->GetName(), "Techniques/Diff.xml");
    EXPECT_EQ(lod->FindTechnique(QUALITY_HIGH, 60.0f)->GetName(), "Techniques/NoTexture.xml");
}

TEST_F(MaterialTest, BadInputGivesClearErrorsAndKeepsWhatWorks)
{
    // Three faults are mixed with good entries: a missing technique, a missing texture and an
    // unknown unit name. The parameter and cull entries stand after them, so their values arriving
    // shows that loading goes on past a fault.
    env_.WriteFile("Materials/Partial.xml", R"(<material>
        <technique name="Techniques/Missing.xml"/>
        <technique name="Techniques/Diff.xml"/>
        <texture unit="diffuse" name="Textures/Missing.png"/>
        <texture unit="sideways" name="Textures/Mushroom.png"/>
        <parameter name="MatDiffColor" value="0.5 0.25 1 1"/>
        <cull value="none"/>
    </material>)");
    Material* partial = env_.cache_->GetResource<Material>("Materials/Partial.xml");
    ASSERT_TRUE(partial);
    // Two techniques are listed and one is missing. The count is 1, so the failed entry is dropped
    // and leaves no empty slot.
    EXPECT_EQ(partial->GetNumTechniques(), 1u);
    EXPECT_FALSE(partial->GetTexture(TU_DIFFUSE));
    EXPECT_EQ(partial->GetShaderParameter("MatDiffColor").GetVector4(), Vector4(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(partial->GetCullMode(), CULL_NONE);
    // A count of exactly 1 rules out both a silent failure and a fault that is reported twice.
    EXPECT_EQ(env_.log_->Count({"Techniques/Missing.xml"}), 1);
    EXPECT_EQ(env_.log_->Count({"Textures/Missing.png"}), 1);
    EXPECT_EQ(env_.log_->Count({"sideways"}), 1);

    // The text ends inside a tag, so there is no document to salvage: the whole resource fails,
    // unlike the partly bad file above.
    env_.WriteFile("Materials/Broken.xml", "<material><technique name=");
    EXPECT_FALSE(env_.cache_->GetResource<Material>("Materials/Broken.xml"));
    EXPECT_EQ(env_.log_->Count({"Materials/Broken.xml"}), 1);
    // This one is well-formed XML, so only the root element's name can turn it down.
    env_.WriteFile("Materials/NotAMaterial.xml", "<technique/>");
    EXPECT_FALSE(env_.cache_->GetResource<Material>("Materials/NotAMaterial.xml"));
}

TEST_F(MaterialTest, TechniquePassesCarryState)
{
    Technique* diff = env_.cache_->GetResource<Technique>("Techniques/Diff.xml");
    ASSERT_TRUE(diff);
    Pass* base = diff->GetPass("base");
    Pass* litBase = diff->GetPass("litbase");
    Pass* light = diff->GetPass("light");
    ASSERT_TRUE(base && litBase && light);
    EXPECT_EQ(base->GetVertexShader(), "LitSolid");
    EXPECT_NE(base->GetPixelShaderDefines().find("DIFFMAP"), std::string::npos);
    EXPECT_NE(litBase->GetPixelShaderDefines().find("AMBIENT"), std::string::npos);
    EXPECT_EQ(litBase->GetLightingMode(), LIGHTING_PERPIXEL);
    EXPECT_EQ(base->GetLightingMode(), LIGHTING_UNLIT);
    // The light pass draws over geometry that already has its depth: testing for equal depth
    // limits it to the visible surface, additive blending sums the lights, and writing depth again
    // would gain nothing.
    EXPECT_EQ(light->GetBlendMode(), BLEND_ADD);
    EXPECT_EQ(light->GetDepthTestMode(), CMP_EQUAL);
    EXPECT_FALSE(light->GetDepthWrite());
    EXPECT_TRUE(base->GetDepthWrite());

    struct Bad
    {
        const char* text;
        const char* why;
    };
    // The first case names its shaders at the root so that the missing pass name is the only
    // fault. The second has a named pass but shaders at neither level, and the third has shaders
    // but nothing to draw with them.
    const Bad bad[] = {
        {"<technique vs=\"LitSolid\" ps=\"LitSolid\"><pass/></technique>", "unnamed pass"},
        {"<technique><pass name=\"base\"/></technique>", "no shaders"},
        {"<technique vs=\"A\" ps=\"A\"/>", "no passes"},
        {"<material/>", "wrong root"},
    };
    int i = 0;
    for (const Bad& b : bad)
    {
        // The counter gives Bad0.xml to Bad3.xml, so each case has its own file and resource name
        // and cannot be answered by an earlier one.
        const std::string name = "Techniques/Bad" + std::to_string(i++) + ".xml";
        env_.WriteFile(name, b.text);
        EXPECT_FALSE(env_.cache_->GetResource<Technique>(name)) << b.why;
    }
}

TEST_F(MaterialTest, ShaderParameterValuesParseByCount)
{
    // The count of numbers picks the type: one gives a float, two to four a vector of that size,
    // and twelve a 3x4 matrix. For the matrix only the type is checked, not where each number
    // lands.
    EXPECT_EQ(Material::ParseShaderParameterValue("2.5").GetType(), VAR_FLOAT);
    EXPECT_EQ(Material::ParseShaderParameterValue("1 2").GetVector2(), Vector2(1.0f, 2.0f));
    EXPECT_EQ(Material::ParseShaderParameterValue("1 2 3").GetVector3(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Material::ParseShaderParameterValue("1 2 3 4").GetVector4(), Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(Material::ParseShaderParameterValue("1 0 0 0 1 0 0 0 1 0 0 0").GetType(), VAR_MATRIX3X4);
    EXPECT_EQ(Material::ParseTextureUnitName("normal"), (unsigned)TU_NORMAL);
    // The capital letter matters here: unit names are matched without regard to case.
    EXPECT_EQ(Material::ParseTextureUnitName("Environment"), (unsigned)TU_ENVIRONMENT);
    // A plain number is taken as the unit index itself. 99 is out of range and gives
    // MAX_TEXTURE_UNITS, one past the last valid index, which callers can test for as "no such
    // unit".
    EXPECT_EQ(Material::ParseTextureUnitName("3"), 3u);
    EXPECT_EQ(Material::ParseTextureUnitName("99"), (unsigned)MAX_TEXTURE_UNITS);
}

TEST_F(MaterialTest, TextureQualitySkipsMipLevelsOfLoadedTextures)
{
    Renderer* renderer = env_.GetRenderer();
    Material* stone = env_.cache_->GetResource<Material>("Materials/Stone.xml");
    // The cast is unchecked and relies on this material's diffuse texture being two-dimensional. A
    // null pointer stays null through it, so the check can follow.
    auto* texture = static_cast<Texture2D*>(stone->GetTexture(TU_DIFFUSE));
    ASSERT_TRUE(texture);
    const int fullWidth = texture->GetWidth();
    ASSERT_GE(fullWidth, 64);
    // Each quality step down skips one mip level and so halves the width: a texture 64 wide
    // becomes 16 at low and 32 at medium. The same pointer is read throughout, so loaded textures
    // must change in place.
    renderer->SetTextureQuality(QUALITY_LOW);
    EXPECT_EQ(texture->GetWidth(), fullWidth / 4);
    renderer->SetTextureQuality(QUALITY_MEDIUM);
    EXPECT_EQ(texture->GetWidth(), fullWidth / 2);
    // Going back up must restore the full size, which shows that the skipped levels are not lost
    // for good.
    renderer->SetTextureQuality(QUALITY_HIGH);
    EXPECT_EQ(texture->GetWidth(), fullWidth);
    EXPECT_EQ(env_.graphics_->GetTextureQuality(), QUALITY_HIGH);
}

TEST_F(MaterialTest, ANewTextureWhereADeadOneWasIsTrackedAgain)
{
    // Textures are tracked by address; the allocator hands a freed block out again soon, so a new
    // texture often sits where a dead one was and must not be taken for it.
    Renderer* renderer = env_.GetRenderer();
    int reused = 0;
    // Whether an address comes back is up to the allocator, so up to 50 attempts are made and
    // three reuses are enough.
    for (int attempt = 0; attempt < 50 && reused < 3; ++attempt)
    {
        // This raw pointer outlives its texture on purpose. It serves only as a key for the lookup
        // and for comparing addresses, and must not be dereferenced after the inner block.
        const Texture2D* address = nullptr;
        {
            // The inner block ends this texture's life before the second one is allocated;
            // otherwise its memory could not be handed out again.
            SharedPtr<Texture2D> first(new Texture2D(env_.context_));
            renderer->TrackTexture(first);
            EXPECT_TRUE(renderer->IsTextureTracked(first));
            address = first.Get();
        }
        EXPECT_FALSE(renderer->IsTextureTracked(address)) << "a dead texture is not tracked";
        SharedPtr<Texture2D> second(new Texture2D(env_.context_));
        // A texture at another address says nothing about reuse, so the attempt is dropped.
        if (second.Get() != address)
            continue;
        ++reused;
        // The case that matters: same address, new object. It must count as untracked until it is
        // tracked itself, or it would inherit the dead texture's entry.
        EXPECT_FALSE(renderer->IsTextureTracked(second));
        renderer->TrackTexture(second);
        EXPECT_TRUE(renderer->IsTextureTracked(second));
    }
    // With no reuse the central check never ran, so the test reports a skip and not a pass.
    if (!reused)
        GTEST_SKIP() << "the allocator never reused an address here";
}

TEST_F(MaterialTest, RenderPathsLoadAppendAndSwitchByTag)
{
    Renderer* renderer = env_.GetRenderer();
    RenderPath* forward = renderer->GetDefaultRenderPath();
    ASSERT_TRUE(forward);
    ASSERT_GE(forward->GetNumCommands(), 3u);
    EXPECT_EQ(forward->commands_[0].type_, CMD_CLEAR);
    EXPECT_TRUE(forward->commands_[0].useFogColor_);
    bool hasLights = false;
    for (const RenderPathCommand& c : forward->commands_)
        hasLights = hasLights || c.type_ == CMD_FORWARDLIGHTS;
    EXPECT_TRUE(hasLights);

    // Edits go to a clone because the default path belongs to the renderer and is shared.
    SharedPtr<RenderPath> path = forward->Clone();
    env_.WriteFile("PostProcess/Glow.xml", R"(<renderpath>
        <rendertarget name="glow" tag="Glow" sizedivisor="2 2" format="rgba" filter="true"/>
        <command type="quad" tag="Glow" vs="Glow" ps="Glow" output="glow">
            <texture unit="diffuse" name="viewport"/>
            <parameter name="GlowMix" value="0.5"/>
        </command>
    </renderpath>)");
    const unsigned before = path->GetNumCommands();
    ASSERT_TRUE(path->Append(env_.cache_->GetResource<XMLFile>("PostProcess/Glow.xml")));
    EXPECT_EQ(path->GetNumCommands(), before + 1);
    EXPECT_EQ(forward->GetNumCommands(), before); // the shared default is untouched
    EXPECT_TRUE(path->IsAdded("Glow"));
    // The file writes the tag as "Glow" and this asks for "glow": tags are matched without regard
    // to case.
    EXPECT_TRUE(path->IsEnabled("glow"));
    path->ToggleEnabled("Glow");
    EXPECT_FALSE(path->IsEnabled("Glow"));
    // One toggle by tag reaches render targets as well as commands. Index 0 is the glow target
    // only as long as the default path brings no targets of its own.
    EXPECT_FALSE(path->renderTargets_[0].enabled_);
    path->SetEnabled("Glow", true);
    EXPECT_TRUE(path->commands_.back().enabled_);
    path->SetShaderParameter("GlowMix", 0.8f);
    EXPECT_FLOAT_EQ(path->GetShaderParameter("GlowMix").GetFloat(), 0.8f);

    // A bad file changes nothing.
    env_.WriteFile("PostProcess/Bad.xml",
                   R"(<renderpath><command type="quad"/><command type="nonsense"/></renderpath>)");
    // The first command has a known type and the second does not. The count staying at before + 1
    // shows that the first was not left behind when the second failed.
    EXPECT_FALSE(path->Append(env_.cache_->GetResource<XMLFile>("PostProcess/Bad.xml")));
    EXPECT_EQ(path->GetNumCommands(), before + 1);
    // Commands and render targets carry the tag separately, so both kinds are removed before the
    // path is asked about it again.
    path->RemoveCommands("Glow");
    path->RemoveRenderTargets("Glow");
    EXPECT_FALSE(path->IsAdded("Glow"));
}

TEST_F(MaterialTest, LightAndZoneSettingsSurviveASceneSave)
{
    SharedPtr<Scene> scene(new Scene(env_.context_));
    scene->CreateComponent<Octree>();
    Node* node = scene->CreateChild("Light");
    auto* light = node->CreateComponent<Light>();
    light->SetLightType(LIGHT_SPOT);
    light->SetCastShadows(true);
    // The constant bias is small enough to expose coarse number formatting: written with three
    // decimals, 0.00025 would come back as 0.
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    // The first three splits are in use and the fourth is 0; the last argument is the fade start.
    // Split index 2 is therefore the 200 checked after loading.
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
    light->SetShadowFadeDistance(100.0f);
    light->SetShadowDistance(125.0f);
    light->SetShadowResolution(0.5f);
    light->SetShadowNearFarRatio(0.01f);
    light->SetRange(90.0f);
    light->SetFov(45.0f);
    light->SetColor(Color(1.0f, 0.5f, 0.5f));
    light->SetRampTexture(env_.cache_->GetResource<Texture2D>("Textures/RampExtreme.png"));
    auto* zone = scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    auto* model = scene->CreateChild("Box")->CreateComponent<StaticModel>();
    model->SetModel(env_.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(env_.cache_->GetResource<Material>("Materials/Stone.xml"));
    model->SetCastShadows(true);
    model->SetOccluder(true);

    // The document owns the nodes, and document_element() is only a handle into it, so it has to
    // stay alive until loading is done.
    pugi::xml_document doc;
    scene->SaveXMLDocument(doc);
    SharedPtr<Scene> loaded(new Scene(env_.context_));
    ASSERT_TRUE(loaded->LoadXML(doc.document_element()));
    auto* l = loaded->GetChild("Light")->GetComponent<Light>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->GetLightType(), LIGHT_SPOT);
    EXPECT_TRUE(l->GetCastShadows());
    EXPECT_FLOAT_EQ(l->GetShadowBias().constantBias_, 0.00025f);
    EXPECT_FLOAT_EQ(l->GetShadowBias().slopeScaledBias_, 0.5f);
    EXPECT_FLOAT_EQ(l->GetShadowCascade().splits_[2], 200.0f);
    EXPECT_FLOAT_EQ(l->GetShadowCascade().fadeStart_, 0.8f);
    EXPECT_FLOAT_EQ(l->GetShadowFadeDistance(), 100.0f);
    EXPECT_FLOAT_EQ(l->GetShadowDistance(), 125.0f);
    EXPECT_FLOAT_EQ(l->GetShadowResolution(), 0.5f);
    EXPECT_FLOAT_EQ(l->GetShadowNearFarRatio(), 0.01f);
    EXPECT_FLOAT_EQ(l->GetRange(), 90.0f);
    EXPECT_EQ(l->GetColor(), Color(1.0f, 0.5f, 0.5f));
    ASSERT_TRUE(l->GetRampTexture());
    // The name is compared because the saved scene refers to its resources, and the reference must
    // lead back to the same file.
    EXPECT_EQ(l->GetRampTexture()->GetName(), "Textures/RampExtreme.png");
    auto* z = loaded->GetChild("Zone")->GetComponent<Zone>();
    EXPECT_EQ(z->GetFogColor(), Color(0.5f, 0.5f, 0.7f));
    EXPECT_FLOAT_EQ(z->GetFogEnd(), 300.0f);
    auto* m = loaded->GetChild("Box")->GetComponent<StaticModel>();
    ASSERT_TRUE(m->GetModel());
    EXPECT_EQ(m->GetModel()->GetName(), "Models/Box.mdl");
    ASSERT_TRUE(m->GetMaterial());
    EXPECT_EQ(m->GetMaterial()->GetName(), "Materials/Stone.xml");
    EXPECT_TRUE(m->GetCastShadows());
    EXPECT_TRUE(m->IsOccluder());
    // The loaded model is in the loaded scene's octree.
    EXPECT_TRUE(m->GetOctant());
}

TEST_F(MaterialTest, RendererSettingsFollowTheKeyRules)
{
    Renderer* renderer = env_.GetRenderer();
    // Defaults are read first, before any setter in this test changes them.
    EXPECT_EQ(renderer->GetMaxOccluderTriangles(), 5000);
    EXPECT_TRUE(renderer->GetDynamicInstancing());
    EXPECT_TRUE(renderer->GetSpecularLighting());
    EXPECT_TRUE(renderer->GetDrawShadows());
    EXPECT_EQ(renderer->GetTextureQuality(), QUALITY_HIGH);
    EXPECT_EQ(renderer->GetMaterialQuality(), QUALITY_HIGH);
    EXPECT_EQ(renderer->GetShadowMapSize(), 1024);
    // Ordered from low quality 16-bit to high quality 24-bit.
    EXPECT_LT(SHADOWQUALITY_SIMPLE_16BIT, SHADOWQUALITY_SIMPLE_24BIT);
    EXPECT_LT(SHADOWQUALITY_SIMPLE_24BIT, SHADOWQUALITY_PCF_16BIT);
    EXPECT_LT(SHADOWQUALITY_PCF_16BIT, SHADOWQUALITY_PCF_24BIT);
    // Ties the level count to the enumeration: a level added at the end must keep this equality,
    // since the last one is also what too large a value is limited to.
    EXPECT_EQ((int)SHADOWQUALITY_PCF_24BIT, NUM_SHADOWQUALITY_LEVELS - 1);
    for (int size : {512, 1024, 2048})
    {
        renderer->SetShadowMapSize(size);
        EXPECT_EQ(renderer->GetShadowMapSize(), size);
    }
    // 1000 is no power of two and becomes 1024. The loop left the size at 2048, so this cannot
    // pass by the call simply being ignored.
    renderer->SetShadowMapSize(1000);
    EXPECT_EQ(renderer->GetShadowMapSize(), 1024);
    renderer->SetMaxOccluderTriangles(0);
    EXPECT_EQ(renderer->GetMaxOccluderTriangles(), 0);
    // Zero is a legal budget, and a negative one must end up there and not be stored as it is.
    renderer->SetMaxOccluderTriangles(-5);
    EXPECT_EQ(renderer->GetMaxOccluderTriangles(), 0);
    renderer->SetShadowQuality((ShadowQuality)7);
    EXPECT_EQ(renderer->GetShadowQuality(), SHADOWQUALITY_PCF_24BIT);
}

} // namespace
