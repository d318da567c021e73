// The debug HUD's figures describe the 3D views, not everything Graphics drew: the UI's own
// batches (the HUD's text among them) must not inflate them.
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsModule.h"
#include "io/FileSystem.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Viewport.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"
#include "ui/DebugHud.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIElement.h"
#include "ui/UIModule.h"

#include <gtest/gtest.h>

namespace
{

using namespace Kelo;

/// The number after "label " in the HUD text; -1 when the line is missing.
long long Figure(const std::string& text, const std::string& label)
{
    const size_t at = text.find("\n" + label + " ");
    if (at == std::string::npos)
        return -1;
    return std::stoll(text.substr(at + label.size() + 2));
}

class DebugHudStats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        context_->RegisterSubsystem<Log>();
        Log::SetQuiet(true);
        context_->RegisterSubsystem<FileSystem>();
        ResourceModule::RegisterTypes(context_);
        SceneModule::RegisterTypes(context_);
        GraphicsModule::RegisterTypes(context_);
        RenderModule::RegisterTypes(context_);
        UIModule::RegisterTypes(context_);
        cache_ = context_->RegisterSubsystem<ResourceCache>();
        cache_->SetResourceDirs({KELO_TEST_DATA_DIR});
        graphics_ = context_->RegisterSubsystem<Graphics>();
        // Offscreen, not headless: headless runs build no UI batches, and the UI must draw here.
        graphics_->SetMode(GraphicsMode::Offscreen, 1280, 720, false, false);
        renderer_ = context_->RegisterSubsystem<Renderer>();
        ui_ = context_->RegisterSubsystem<UI>();
        // What the engine does: the HUD gets the renderer's figures through the UI.
        ui_->SetRenderFiguresProvider([renderer = renderer_] { return renderer->GetFigures(); });
    }
    void TearDown() override { Log::SetQuiet(false); }

    /// One frame in the engine's order: update stages, the 3D views, then the UI on top.
    void Frame()
    {
        VariantMap data;
        data[Update::P_TIMESTEP] = 1.0f / 60.0f;
        graphics_->SendEvent(E_BEGINFRAME, data);
        graphics_->SendEvent(E_UPDATE, data);
        if (scene_)
            scene_->Update(1.0f / 60.0f);
        graphics_->SendEvent(E_POSTUPDATE, data);
        graphics_->BeginFrame();
        renderer_->Update(1.0f / 60.0f);
        renderer_->Render();
        ui_->Render();
        graphics_->SendEvent(E_POSTRENDERUPDATE, data);
        graphics_->EndFrame();
        graphics_->SendEvent(E_ENDFRAME, data);
    }

    SharedPtr<Context> context_;
    ResourceCache* cache_{};
    Graphics* graphics_{};
    Renderer* renderer_{};
    UI* ui_{};
    SharedPtr<Scene> scene_;
};

TEST_F(DebugHudStats, ShowsTheRenderersFiguresWithoutTheUIsDraws)
{
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateChild("Light")->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
    for (int i = 0; i < 5; ++i)
    {
        Node* node = scene_->CreateChild("Box");
        node->SetPosition(Vector3((float)i * 2.0f - 4.0f, 0.0f, 10.0f));
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(cache_->GetResource<Material>("Materials/Stone.xml"));
    }
    Node* cameraNode = scene_->CreateChild("Camera");
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, cameraNode->CreateComponent<Camera>()));
    renderer_->SetViewport(0, viewport);

    DebugHud* hud = ui_->CreateDebugHud();
    ASSERT_NE(hud, nullptr);
    hud->SetDefaultStyle(cache_->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    hud->SetMode(DEBUGHUD_SHOW_ALL);
    for (int i = 0; i < 3; ++i)
        Frame();

    // The scene does not change, so the previous frame's figures (what the HUD shows) equal the last.
    const std::string text = hud->GetStatsText()->GetText();
    ASSERT_GT(renderer_->GetNumBatches(), 0u);
    ASSERT_GT(ui_->GetNumBatches(), 0u) << "the HUD's own text must be drawn for this test to mean anything";
    EXPECT_GT(graphics_->GetNumBatches(), renderer_->GetNumDrawCalls());
    EXPECT_EQ(Figure(text, "Batches"), renderer_->GetNumBatches()) << text;
    EXPECT_EQ(Figure(text, "Draw calls"), renderer_->GetNumDrawCalls()) << text;
    EXPECT_EQ(Figure(text, "Triangles"), renderer_->GetNumPrimitives()) << text;
    EXPECT_EQ(Figure(text, "Lights"), 1) << text;
    EXPECT_EQ(Figure(text, "Shadow maps"), renderer_->GetNumShadowMaps()) << text;
}

TEST_F(DebugHudStats, ShowsZerosWithoutAnyView)
{
    DebugHud* hud = ui_->CreateDebugHud();
    hud->SetDefaultStyle(cache_->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    hud->SetMode(DEBUGHUD_SHOW_STATS);
    for (int i = 0; i < 3; ++i)
        Frame();
    const std::string text = hud->GetStatsText()->GetText();
    ASSERT_GT(graphics_->GetNumBatches(), 0u) << "the UI drew nothing";
    EXPECT_EQ(Figure(text, "Batches"), 0) << text;
    EXPECT_EQ(Figure(text, "Triangles"), 0) << text;
}

} // namespace
