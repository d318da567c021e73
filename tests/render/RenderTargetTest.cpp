// Viewports on render textures and their update modes: drawn always, on request, or only while the
// screen shows something that uses the texture.
#include "RendererTestUtils.h"

#include "graphics/Texture2D.h"
#include "render/RendererEvents.h"
#include "render/Technique.h"

#include <gtest/gtest.h>

#include <map>

using namespace KeloTest;

namespace
{

/// Counts the views drawn into each surface (null = the screen).
class ViewRenderCounter : public Object
{
    KELO_OBJECT(ViewRenderCounter, Object);

public:
    explicit ViewRenderCounter(Context* context) : Object(context)
    {
        SubscribeToEvent(E_BEGINVIEWRENDER,
                         [this](StringHash, VariantMap& data)
                         {
                             auto* surface = static_cast<RenderSurface*>(data[BeginViewRender::P_SURFACE].GetPtr());
                             ++counts_[surface];
                             order_.push_back(surface);
                         });
    }
    std::map<RenderSurface*, int> counts_;
    std::vector<RenderSurface*> order_;
};

SharedPtr<Texture2D> RenderTexture(RenderEnv& env, int width, int height)
{
    SharedPtr<Texture2D> texture(new Texture2D(env.context_));
    texture->SetNumLevels(1);
    texture->SetSize(width, height, Graphics::GetRGBFormat(), TEXTURE_RENDERTARGET);
    return texture;
}

SharedPtr<Material> ShowingTexture(RenderEnv& env, Texture* texture)
{
    SharedPtr<Material> material(new Material(env.context_));
    material->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/DiffUnlit.xml"));
    material->SetTexture(TU_DIFFUSE, texture);
    return material;
}

/// A plane standing 10 units ahead of the camera, facing it, that shows the material.
Node* AddScreen(Scene* scene, RenderEnv& env, Material* material, const Vector3& position)
{
    Node* screen = scene->CreateChild("Screen");
    screen->SetPosition(position);
    screen->SetRotation(Quaternion(-90.0f, 0.0f, 0.0f));
    screen->SetScale(Vector3(20.0f, 0.0f, 15.0f));
    auto* model = screen->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Plane.mdl"));
    model->SetMaterial(material);
    return screen;
}

struct TwoScenes
{
    SceneSetup main;
    SceneSetup boxes;
    SharedPtr<Texture2D> texture;
    Node* screen{};
};

TwoScenes BuildTwoScenes(RenderEnv& env)
{
    TwoScenes t;
    t.boxes = BuildBoxScene(env.context_, 50);
    t.main = BuildMushroomScene(env.context_, 0);
    t.texture = RenderTexture(env, 256, 192);
    t.screen = AddScreen(t.main.scene, env, ShowingTexture(env, t.texture), Vector3(0.0f, 5.0f, 10.0f));
    ShowScene(env.context_, t.main);
    env.GetRenderer()->SetSurfaceViewport(t.texture->GetRenderSurface(),
                                          new Viewport(env.context_, t.boxes.scene, t.boxes.camera));
    return t;
}

} // namespace

TEST(RenderTargetTest, VisibleModeDrawsTheTextureOnlyWhileTheScreenShowsIt)
{
    RenderEnv env("rtvisible");
    env.StartHeadless(320, 180);
    TwoScenes t = BuildTwoScenes(env);
    RenderSurface* surface = t.texture->GetRenderSurface();
    EXPECT_EQ(surface->GetUpdateMode(), SURFACE_UPDATEVISIBLE);
    SharedPtr<ViewRenderCounter> counter(new ViewRenderCounter(env.context_));

    for (int i = 0; i < 3; ++i)
        env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 3);
    EXPECT_EQ(counter->counts_[nullptr], 3);

    // Turned away: the screen is culled and the texture keeps its last picture.
    t.main.cameraNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
    for (int i = 0; i < 4; ++i)
        env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 3);
    EXPECT_EQ(counter->counts_[nullptr], 7);
    EXPECT_EQ(env.GetRenderer()->GetNumViews(), 1u);
    // The scene behind the texture still updates: its boxes turn without being drawn.
    const Quaternion before = t.boxes.objects[0]->GetRotation();
    env.Frame(t.main.scene);
    t.boxes.scene->Update(0.1f);
    EXPECT_FALSE(t.boxes.objects[0]->GetRotation().Equals(before));

    // Turned back, and a request draws it once while unseen.
    t.main.cameraNode->SetRotation(Quaternion::IDENTITY);
    env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 4);
    t.main.cameraNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
    surface->QueueUpdate();
    env.Frame(t.main.scene);
    env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 5);
}

TEST(RenderTargetTest, UpdateModesAlwaysAndManual)
{
    RenderEnv env("rtmodes");
    env.StartHeadless(320, 180);
    TwoScenes t = BuildTwoScenes(env);
    RenderSurface* surface = t.texture->GetRenderSurface();
    SharedPtr<ViewRenderCounter> counter(new ViewRenderCounter(env.context_));
    t.main.cameraNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));

    surface->SetUpdateMode(SURFACE_UPDATEALWAYS);
    env.Frame(t.main.scene);
    env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 2);

    // Manual: only when asked, even in plain view.
    surface->SetUpdateMode(SURFACE_MANUALUPDATE);
    t.main.cameraNode->SetRotation(Quaternion::IDENTITY);
    env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 2);
    surface->QueueUpdate();
    env.Frame(t.main.scene);
    env.Frame(t.main.scene);
    EXPECT_EQ(counter->counts_[surface], 3);
}

TEST(RenderTargetTest, AScreenShownOnlyInsideAnotherTextureFollowsIt)
{
    RenderEnv env("rtchain");
    env.StartHeadless(320, 180);
    TwoScenes t = BuildTwoScenes(env);
    // A second texture is seen only by the box scene's camera, and the box scene also shows its own
    // texture (which must not be read while it is drawn, nor make the frame loop).
    SharedPtr<Texture2D> inner = RenderTexture(env, 64, 48);
    SceneSetup third = BuildMushroomScene(env.context_, 0);
    env.GetRenderer()->SetSurfaceViewport(inner->GetRenderSurface(),
                                          new Viewport(env.context_, third.scene, third.camera));
    AddScreen(t.boxes.scene, env, ShowingTexture(env, inner), Vector3(0.0f, 0.0f, 10.0f));
    AddScreen(t.boxes.scene, env, ShowingTexture(env, t.texture), Vector3(0.0f, 0.0f, 12.0f));
    SharedPtr<ViewRenderCounter> counter(new ViewRenderCounter(env.context_));
    std::vector<RenderSurface*>& order = counter->order_;

    env.Frame(t.main.scene);
    // The innermost first, so that each picture is ready before the view that shows it.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], inner->GetRenderSurface());
    EXPECT_EQ(order[1], t.texture->GetRenderSurface());
    EXPECT_EQ(order[2], nullptr);

    order.clear();
    t.main.cameraNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
    env.Frame(t.main.scene);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], nullptr);
}
