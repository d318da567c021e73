// The 2D renderer, headless: culling, sorting by layer, order in layer and distance, batching of
// neighbouring quads that share a material, 2D and 3D in one scene; sprites' quads and attributes.
#include "../render/RendererTestUtils.h"

#include "graphics/Texture2D.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "render/Technique.h"
#include "render/View.h"
#include "twod/AnimatedSprite2D.h"
#include "twod/AnimationSet2D.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"
#include "twod/SpriteSheet2D.h"
#include "twod/StaticSprite2D.h"
#include "twod/TwoDModule.h"

#include <gtest/gtest.h>

using namespace KeloTest;

namespace
{
class Renderer2DTest : public ::testing::Test
{
protected:
    Renderer2DTest()
    {
        TwoDModule::RegisterTypes(env_.context_);
        env_.StartHeadless(1280, 720);
        renderer_ = env_.GetRenderer();
        cache_ = env_.cache_;
        scene_ = new Scene(env_.context_);
        scene_->CreateComponent<Octree>();
        cameraNode_ = scene_->CreateChild("Camera");
        cameraNode_->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
        camera_ = cameraNode_->CreateComponent<Camera>();
        camera_->SetOrthographic(true);
        camera_->SetOrthoSize(720.0f * PIXEL_SIZE);
        viewport_ = new Viewport(env_.context_, scene_, camera_);
        renderer_->SetViewport(0, viewport_);
        aster_ = cache_->GetResource<Sprite2D>("Kelo2D/Aster.png");
        coin_ = cache_->GetResource<Sprite2D>("Kelo2D/GoldIcon/coin.png");
    }

    StaticSprite2D* AddSprite(Sprite2D* sprite, const Vector3& position, int layer = 0, int order = 0,
                              const std::string& name = "Sprite")
    {
        Node* node = scene_->CreateChild(name);
        node->SetPosition(position);
        auto* s = node->CreateComponent<StaticSprite2D>();
        s->SetSprite(sprite);
        s->SetLayer(layer);
        s->SetOrderInLayer(order);
        return s;
    }
    Renderer2D* Get2D() { return scene_->GetComponent<Renderer2D>(); }
    std::vector<std::string> DrawOrder()
    {
        std::vector<std::string> names;
        for (Drawable2D* d : Get2D()->GetDrawOrder())
            names.push_back(d->GetNode()->GetName());
        return names;
    }

    RenderEnv env_{"twod"};
    Renderer* renderer_{};
    ResourceCache* cache_{};
    SharedPtr<Scene> scene_;
    Node* cameraNode_{};
    Camera* camera_{};
    SharedPtr<Viewport> viewport_;
    Sprite2D* aster_{};
    Sprite2D* coin_{};
};
} // namespace

TEST_F(Renderer2DTest, TwoHundredSpritesAndTheAnimatedIconDrawInTwoBatches)
{
    ASSERT_TRUE(aster_);
    SetRandomSeed(7);
    for (int i = 0; i < 200; ++i)
        AddSprite(aster_, Vector3(Random(-6.4f, 6.4f), Random(-3.6f, 3.6f), 0.0f));
    Node* iconNode = scene_->CreateChild("Icon");
    iconNode->SetPosition(Vector3(0.0f, 0.0f, -1.0f));
    auto* icon = iconNode->CreateComponent<AnimatedSprite2D>();
    icon->SetAnimationSet(cache_->GetResource<AnimationSet2D>("Kelo2D/GoldIcon.scml"));
    icon->SetAnimation("idle");
    ASSERT_TRUE(icon->GetSpriterInstance().GetAnimation());

    env_.Frame(scene_);
    EXPECT_EQ(Get2D()->GetNumDrawables(), 201u);
    EXPECT_EQ(Get2D()->GetNumBatches2D(), 2u);
    EXPECT_EQ(renderer_->GetNumDrawCalls(), 2u);
    // 200 quads and the coin with its glint.
    EXPECT_EQ(renderer_->GetNumPrimitives(), 404u);
    // The icon stands nearer the camera: drawn last, over the sprites.
    EXPECT_EQ(DrawOrder().back(), "Icon");
}

TEST_F(Renderer2DTest, SortsByLayerThenOrderInLayerThenDistanceAndMergesSharedTextures)
{
    ASSERT_TRUE(aster_ && coin_);
    struct Spec
    {
        const char* name;
        bool coin;
        int layer, order;
        float z;
    };
    struct Case
    {
        std::vector<Spec> sprites;
        std::vector<std::string> order;
        unsigned batches;
    };
    const Case cases[] = {
        // Layers first, whatever the distance.
        {{{"a", false, 2, 0, 5.0f}, {"b", false, 0, 0, -5.0f}, {"c", false, 1, 0, 0.0f}}, {"b", "c", "a"}, 1},
        // Within a layer the order in layer, then far to near.
        {{{"a", false, 0, 1, 5.0f}, {"b", false, 0, 0, -5.0f}, {"c", false, 0, 0, 5.0f}}, {"c", "b", "a"}, 1},
        // Textures alternating across layers cannot merge...
        {{{"a", false, 0, 0, 0.0f}, {"b", true, 1, 0, 0.0f}, {"c", false, 2, 0, 0.0f}}, {"a", "b", "c"}, 3},
        // ...but sprites that tie on layer, order and distance group by texture.
        {{{"a", false, 0, 0, 0.0f}, {"b", true, 0, 0, 0.0f}, {"c", false, 0, 0, 0.0f}, {"d", true, 0, 0, 0.0f}}, {}, 2},
        // Negative layers go under layer 0.
        {{{"a", false, 0, 0, 0.0f}, {"b", true, -3, 0, 0.0f}}, {"b", "a"}, 2},
    };
    for (const Case& c : cases)
    {
        scene_->RemoveAllChildren();
        cameraNode_ = scene_->CreateChild("Camera");
        cameraNode_->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
        camera_ = cameraNode_->CreateComponent<Camera>();
        camera_->SetOrthographic(true);
        camera_->SetOrthoSize(7.2f);
        viewport_->SetCamera(camera_);
        std::string label;
        for (const Spec& s : c.sprites)
        {
            AddSprite(s.coin ? coin_ : aster_, Vector3(0.0f, 0.0f, s.z), s.layer, s.order, s.name);
            label += std::string(s.name) + " ";
        }
        SCOPED_TRACE(label);
        env_.Frame(scene_);
        if (!c.order.empty())
        {
            EXPECT_EQ(DrawOrder(), c.order);
        }
        EXPECT_EQ(Get2D()->GetNumBatches2D(), c.batches);
        EXPECT_EQ(renderer_->GetNumDrawCalls(), c.batches);
    }
}

TEST_F(Renderer2DTest, CullsByEachSpritesBoundsAndFollowsItsNode)
{
    StaticSprite2D* inside = AddSprite(aster_, Vector3(0.0f, 0.0f, 0.0f), 0, 0, "inside");
    StaticSprite2D* outside = AddSprite(aster_, Vector3(50.0f, 0.0f, 0.0f), 0, 0, "outside");
    // Its centre is off screen but its right edge still shows.
    AddSprite(aster_, Vector3(-6.4f - 0.5f, 0.0f, 0.0f), 0, 0, "edge");
    env_.Frame(scene_);
    EXPECT_EQ(DrawOrder().size(), 2u);
    EXPECT_EQ(Get2D()->GetNumDrawables(), 2u);

    outside->GetNode()->SetPosition(Vector3(1.0f, 1.0f, 0.0f));
    inside->SetEnabled(false);
    env_.Frame(scene_);
    EXPECT_EQ(DrawOrder().size(), 2u);
    EXPECT_NE(std::find(DrawOrder().begin(), DrawOrder().end(), "outside"), DrawOrder().end());
    EXPECT_EQ(renderer_->GetNumPrimitives(), 4u);
}

TEST_F(Renderer2DTest, SpritesAnd3DObjectsShareAScene)
{
    AddSprite(aster_, Vector3(0.0f, 0.0f, 0.0f));
    Node* box = scene_->CreateChild("Box");
    box->SetPosition(Vector3(2.0f, 0.0f, 0.0f));
    auto* model = box->CreateComponent<StaticModel>();
    model->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(cache_->GetResource<Material>("Materials/Stone.xml"));
    env_.Frame(scene_);
    View* view = renderer_->GetView(0);
    ASSERT_TRUE(view);
    // The box and the 2D renderer are the view's geometry; the sprite itself is drawn only through the latter.
    EXPECT_EQ(view->GetGeometries().size(), 2u);
    const BatchQueue* alpha = view->GetBatchQueue(Technique::GetPassIndex("alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->batches_.size(), 1u);
    EXPECT_EQ(renderer_->GetNumDrawCalls(), 2u);

    // A ray through the sprite finds the box behind it, not the 2D renderer's world-sized bounds.
    std::vector<RayQueryResult> hits;
    RayOctreeQuery query(hits, Ray(Vector3(-5.0f, 0.0f, 0.0f), Vector3::RIGHT), RAY_AABB, 100.0f, DRAWABLE_GEOMETRY);
    scene_->GetComponent<Octree>()->Raycast(query);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].drawable_, model);
}

TEST_F(Renderer2DTest, QuadsFollowHotSpotFlipsColourAndNode)
{
    ASSERT_TRUE(aster_);
    StaticSprite2D* sprite = AddSprite(aster_, Vector3(1.0f, 2.0f, 0.0f));
    const float size = 128 * PIXEL_SIZE;
    sprite->SetUseHotSpot(true);
    sprite->SetHotSpot(Vector2(0.0f, 0.0f));
    sprite->SetColor(Color(1.0f, 0.0f, 0.0f, 0.5f));
    const auto& batches = sprite->GetSourceBatches2D();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices_.size(), 4u);
    const Vertex2D* v = batches[0].vertices_.data();
    // Bottom left on the node, top right one sprite size up and right; texture rows run down.
    EXPECT_EQ(v[0].position_, Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_TRUE(v[2].position_.Equals(Vector3(1.0f + size, 2.0f + size, 0.0f)));
    EXPECT_EQ(v[0].uv_, Vector2(0.0f, 1.0f));
    EXPECT_EQ(v[2].uv_, Vector2(1.0f, 0.0f));
    EXPECT_EQ(v[0].color_, Color(1.0f, 0.0f, 0.0f, 0.5f).ToUInt());
    EXPECT_TRUE(sprite->GetWorldBoundingBox().max_.Equals(Vector3(1.0f + size, 2.0f + size, 0.0f)));

    // Flipped, the hot spot stays on the same texel and the texture runs the other way.
    sprite->SetFlip(true, false);
    const Vertex2D* f = sprite->GetSourceBatches2D()[0].vertices_.data();
    EXPECT_TRUE(f[0].position_.Equals(Vector3(1.0f - size, 2.0f, 0.0f)));
    EXPECT_EQ(f[0].uv_, Vector2(1.0f, 1.0f));

    sprite->GetNode()->SetPosition(Vector3(-1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(sprite->GetSourceBatches2D()[0].vertices_[1].position_.Equals(Vector3(-1.0f - size, size, 0.0f)));

    // Blend modes pick their own shared material; a custom one replaces it.
    Material* alphaMaterial = sprite->GetSourceBatches2D()[0].material_;
    sprite->SetBlendMode(BLEND_ADD);
    Material* addMaterial = sprite->GetSourceBatches2D()[0].material_;
    EXPECT_NE(alphaMaterial, addMaterial);
    EXPECT_EQ(addMaterial->GetTechnique(0)->GetPass("alpha")->GetBlendMode(), BLEND_ADD);
    SharedPtr<Material> custom(new Material(env_.context_));
    sprite->SetCustomMaterial(custom);
    EXPECT_EQ(sprite->GetSourceBatches2D()[0].material_, custom);
}

TEST_F(Renderer2DTest, SpriteSheetsNameRectanglesOfOneTexture)
{
    // Relative paths climbing out are refused by the cache, so the sheet sits beside its image here.
    env_.WriteFile("Kelo2D/GoldIcon/icons.xml", "<TextureAtlas imagePath=\"coin.png\">"
                                                "<SubTexture name=\"left\" x=\"0\" y=\"0\" width=\"48\" height=\"96\"/>"
                                                "<SubTexture name=\"corner\" x=\"48\" y=\"48\" width=\"48\" "
                                                "height=\"48\" pivotX=\"0\" pivotY=\"1\"/></TextureAtlas>");
    auto* sheet = cache_->GetResource<SpriteSheet2D>("Kelo2D/GoldIcon/icons.xml");
    ASSERT_TRUE(sheet);
    Sprite2D* corner = sheet->GetSprite("corner");
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->GetTexture(), sheet->GetTexture());
    EXPECT_EQ(corner->GetRectangle(), IntRect(48, 48, 96, 96));
    Rect uv;
    ASSERT_TRUE(corner->GetTextureRectangle(uv));
    EXPECT_EQ(uv.min_, Vector2(0.5f, 1.0f));
    EXPECT_EQ(uv.max_, Vector2(1.0f, 0.5f));
    Rect draw;
    ASSERT_TRUE(corner->GetDrawRectangle(draw));
    EXPECT_TRUE(draw.min_.Equals(Vector2(0.0f, -0.48f)));
    EXPECT_EQ(sheet->GetSprite("missing"), nullptr);
    // A trimmed rectangle keeps its place in its frame: 10 x 10 texels, 2 from the frame's left
    // and 3 from its top, in a 20 x 20 frame whose middle is the hot spot.
    env_.WriteFile("Kelo2D/GoldIcon/trimmed.xml",
                   "<TextureAtlas imagePath=\"coin.png\"><SubTexture name=\"t\" x=\"0\" y=\"0\" width=\"10\" "
                   "height=\"10\" frameX=\"-2\" frameY=\"-3\" frameWidth=\"20\" frameHeight=\"20\"/></TextureAtlas>");
    auto* trimmed = cache_->GetResource<SpriteSheet2D>("Kelo2D/GoldIcon/trimmed.xml");
    ASSERT_TRUE(trimmed && trimmed->GetSprite("t"));
    ASSERT_TRUE(trimmed->GetSprite("t")->GetDrawRectangle(draw));
    EXPECT_TRUE(draw.min_.Equals(Vector2(-0.08f, -0.03f))) << draw.min_.ToString();
    EXPECT_TRUE(draw.max_.Equals(Vector2(0.02f, 0.07f))) << draw.max_.ToString();
    EXPECT_EQ(GetSpriteFromReference(env_.context_, "Kelo2D/GoldIcon/icons.xml@left"), sheet->GetSprite("left"));

    const std::pair<const char*, const char*> bad[] = {
        {"Bad/noimage.xml",
         "<TextureAtlas><SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"4\" height=\"4\"/></TextureAtlas>"},
        {"Bad/outside.xml", "<TextureAtlas imagePath=\"../../secret.png\"/>"},
        {"Kelo2D/big.xml",
         "<TextureAtlas imagePath=\"Aster.png\"><SubTexture name=\"a\" x=\"100\" y=\"0\" width=\"64\" height=\"4\"/>"
         "</TextureAtlas>"},
        {"Kelo2D/negative.xml",
         "<TextureAtlas imagePath=\"Aster.png\"><SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"-4\" height=\"4\"/>"
         "</TextureAtlas>"},
    };
    for (const auto& [name, text] : bad)
    {
        SCOPED_TRACE(name);
        env_.WriteFile(name, text);
        EXPECT_EQ(cache_->GetResource<SpriteSheet2D>(name), nullptr);
    }
}

TEST_F(Renderer2DTest, SceneFilesKeepSpritesAndWhatPlays)
{
    StaticSprite2D* sprite = AddSprite(aster_, Vector3(1.0f, 0.0f, 0.0f), 3, 7, "Static");
    sprite->SetColor(Color(0.2f, 0.4f, 0.6f, 0.8f));
    sprite->SetFlipY(true);
    sprite->SetBlendMode(BLEND_ADDALPHA);
    Node* animatedNode = scene_->CreateChild("Animated");
    auto* animated = animatedNode->CreateComponent<AnimatedSprite2D>();
    animated->SetAnimationSet(cache_->GetResource<AnimationSet2D>("Kelo2D/imp/imp.scml"));
    animated->SetAnimation("dead", LM_FORCE_LOOPED);
    animated->SetSpeed(0.5f);

    VectorBuffer saved;
    ASSERT_TRUE(scene_->SaveXML(saved));
    const std::string text(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
    EXPECT_NE(text.find("name=\"Animation\" value=\"dead\""), std::string::npos);
    // The renderer is made anew for every scene that has 2D drawables: it is not saved.
    EXPECT_EQ(text.find("Renderer2D"), std::string::npos);

    SharedPtr<Scene> loaded(new Scene(env_.context_));
    MemoryBuffer source(saved.GetData(), saved.GetSize());
    ASSERT_TRUE(loaded->LoadXML(source));
    auto* loadedSprite = loaded->GetChild("Static")->GetComponent<StaticSprite2D>();
    ASSERT_TRUE(loadedSprite);
    EXPECT_EQ(loadedSprite->GetSprite(), aster_);
    EXPECT_EQ(loadedSprite->GetLayer(), 3);
    EXPECT_EQ(loadedSprite->GetOrderInLayer(), 7);
    EXPECT_TRUE(loadedSprite->GetColor().Equals(Color(0.2f, 0.4f, 0.6f, 0.8f)));
    EXPECT_TRUE(loadedSprite->GetFlipY());
    EXPECT_EQ(loadedSprite->GetBlendMode(), BLEND_ADDALPHA);
    auto* loadedAnimated = loaded->GetChild("Animated")->GetComponent<AnimatedSprite2D>();
    ASSERT_TRUE(loadedAnimated);
    EXPECT_EQ(loadedAnimated->GetAnimation(), "dead");
    EXPECT_EQ(loadedAnimated->GetLoopMode(), LM_FORCE_LOOPED);
    EXPECT_TRUE(loadedAnimated->IsLooping());
    EXPECT_FLOAT_EQ(loadedAnimated->GetSpeed(), 0.5f);
    EXPECT_TRUE(loaded->GetComponent<Renderer2D>());
}

TEST_F(Renderer2DTest, AnimatedSpritesPlayByNameAndSurviveBadNames)
{
    Node* node = scene_->CreateChild("Imp");
    auto* imp = node->CreateComponent<AnimatedSprite2D>();
    imp->SetAnimationSet(cache_->GetResource<AnimationSet2D>("Kelo2D/imp/imp.scml"));
    imp->SetAnimation("dead");
    // The set says the deaths do not loop.
    EXPECT_FALSE(imp->IsLooping());
    env_.Frame(scene_, 0.5f);
    env_.Frame(scene_, 2.0f);
    EXPECT_TRUE(imp->GetSpriterInstance().IsFinished());
    EXPECT_EQ(Get2D()->GetNumBatches2D(), 1u) << "every part of the imp comes from one packed texture";

    imp->SetAnimation("no such animation");
    EXPECT_EQ(imp->GetAnimation(), "no such animation");
    EXPECT_FALSE(imp->GetSpriterInstance().GetAnimation());
    env_.Frame(scene_);
    EXPECT_EQ(Get2D()->GetNumDrawables(), 0u);

    imp->SetEntity("nobody");
    imp->SetAnimation("idle");
    EXPECT_FALSE(imp->GetSpriterInstance().GetAnimation());
    imp->SetEntity("");
    EXPECT_TRUE(imp->GetSpriterInstance().GetAnimation());
    imp->SetSpeed(0.0f);
    const float time = imp->GetSpriterInstance().GetTime();
    env_.Frame(scene_, 0.3f);
    EXPECT_FLOAT_EQ(imp->GetSpriterInstance().GetTime(), time);
}

TEST(Renderer2DImage, OpaqueGeometryHidesSpritesBehindItAndSpritesInFrontShow)
{
    RenderEnv env("twod_gl");
    TwoDModule::RegisterTypes(env.context_);
    if (!env.StartGL(320, 180))
        GTEST_SKIP() << "offscreen rendering is not available";
    SharedPtr<Scene> scene(new Scene(env.context_));
    scene->CreateComponent<Octree>();
    Node* cameraNode = scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthoSize(4.0f);
    SharedPtr<Viewport> viewport(new Viewport(env.context_, scene, camera));
    env.GetRenderer()->SetViewport(0, viewport);

    Node* box = scene->CreateChild("Box");
    box->SetScale(2.0f);
    auto* model = box->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(env.cache_->GetResource<Material>("Materials/Stone.xml"));
    Node* spriteNode = scene->CreateChild("Aster");
    spriteNode->SetPosition(Vector3(0.0f, 0.0f, 2.0f));
    spriteNode->CreateComponent<StaticSprite2D>()->SetSprite(env.cache_->GetResource<Sprite2D>("Kelo2D/Aster.png"));

    auto centre = [&]()
    {
        env.Frame(scene);
        SharedPtr<Image> image = env.Capture();
        return image ? image->GetPixel(160, 90) : Color::TRANSPARENT_BLACK;
    };
    const Color hidden = centre();
    box->SetEnabled(false);
    const Color alone = centre();
    box->SetEnabled(true);
    spriteNode->SetPosition(Vector3(0.0f, 0.0f, -2.0f));
    const Color inFront = centre();

    // The aster's heart is near white; the unlit stone box is dark.
    EXPECT_GT(alone.SumRGB(), 2.4f);
    EXPECT_LT(hidden.SumRGB(), 1.2f);
    EXPECT_GT(inFront.SumRGB(), 2.4f);
}

TEST_F(Renderer2DTest, AnimatedSpritesFollowAReloadedSet)
{
    auto setText = [](const char* animationName)
    {
        return std::string("<spriter_data><folder id=\"0\"><file id=\"0\" name=\"GoldIcon/coin.png\" width=\"96\" "
                           "height=\"96\" pivot_x=\"0.5\" pivot_y=\"0.5\"/></folder><entity id=\"0\" name=\"e\">"
                           "<animation id=\"0\" name=\"") +
               animationName +
               "\" length=\"1000\"><mainline><key id=\"0\"><object_ref id=\"0\" timeline=\"0\" key=\"0\"/></key>"
               "</mainline><timeline id=\"0\"><key id=\"0\"><object folder=\"0\" file=\"0\"/></key></timeline>"
               "</animation></entity></spriter_data>";
    };
    env_.WriteFile("Kelo2D/Reloaded.scml", setText("spin"));
    auto* set = cache_->GetResource<AnimationSet2D>("Kelo2D/Reloaded.scml");
    ASSERT_TRUE(set);
    auto* sprite = scene_->CreateChild("Coin")->CreateComponent<AnimatedSprite2D>();
    sprite->SetAnimationSet(set);
    sprite->SetAnimation("spin");
    env_.Frame(scene_);
    EXPECT_EQ(Get2D()->GetNumDrawables(), 1u);

    // The animation it played is gone from the new file: it stops instead of reading freed data.
    env_.WriteFile("Kelo2D/Reloaded.scml", setText("turn"));
    ASSERT_TRUE(cache_->ReloadResource(set));
    env_.Frame(scene_);
    EXPECT_FALSE(sprite->GetSpriterInstance().GetAnimation());
    EXPECT_EQ(Get2D()->GetNumDrawables(), 0u);

    env_.WriteFile("Kelo2D/Reloaded.scml", setText("spin"));
    ASSERT_TRUE(cache_->ReloadResource(set));
    env_.Frame(scene_);
    EXPECT_TRUE(sprite->GetSpriterInstance().GetAnimation());
    EXPECT_EQ(Get2D()->GetNumDrawables(), 1u);
}
