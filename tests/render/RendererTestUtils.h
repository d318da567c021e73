#pragma once

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsModule.h"
#include "io/FileSystem.h"
#include "math/Random.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "scene/LogicComponent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

// Relative, so that every target including this header finds it without an include path of its own.
#include "../graphics/LogCollector.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KeloTest
{

using namespace Kelo;

/// Turns its node every scene update, like the samples' rotator.
class TestRotator : public LogicComponent
{
    KELO_OBJECT(TestRotator, LogicComponent);

public:
    explicit TestRotator(Context* context) : LogicComponent(context) {}
    void Update(float timeStep) override
    {
        node_->Rotate(
            Quaternion(rotationSpeed_.x_ * timeStep, rotationSpeed_.y_ * timeStep, rotationSpeed_.z_ * timeStep));
    }
    Vector3 rotationSpeed_;
};

/// A drawable that uses the renderer's skinning hook: its batch carries bone matrices. Every bone
/// follows the node, so the model shows in its bind pose where the node is.
class SkinnedTestModel : public Drawable
{
    KELO_OBJECT(SkinnedTestModel, Drawable);

public:
    explicit SkinnedTestModel(Context* context) : Drawable(context, DRAWABLE_GEOMETRY) {}
    void Setup(Model* model, Material* material)
    {
        boundingBox_ = model->GetBoundingBox();
        skin_.assign(Max((size_t)1, model->GetBones().size()), Matrix3x4::IDENTITY);
        batches_.resize(1);
        batches_[0].geometry_ = model->GetGeometry(0, 0);
        batches_[0].material_ = material;
        batches_[0].geometryType_ = GEOM_SKINNED;
        OnBoundingBoxChanged();
    }
    void UpdateBatches(const FrameInfo& frame) override
    {
        Drawable::UpdateBatches(frame);
        for (Matrix3x4& m : skin_)
            m = node_->GetWorldTransform();
        batches_[0].worldTransform_ = skin_.data();
        batches_[0].numWorldTransforms_ = (unsigned)skin_.size();
    }
    std::vector<Matrix3x4> skin_;
};

/// The renderer tests' name for the graphics tests' log collector.
using RenderLog = LogCollector;

/// A context with the subsystems the renderer needs: resources come from a scratch directory first,
/// then the build's Data folder (hand-written and generated assets).
class RenderEnv
{
public:
    explicit RenderEnv(const std::string& name = "renderer") : context_(new Context())
    {
        scratch_ = std::filesystem::temp_directory_path() / ("kelo_render_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_);
        context_->RegisterSubsystem<Log>();
        Log::SetQuiet(true);
        context_->RegisterSubsystem<FileSystem>();
        ResourceModule::RegisterTypes(context_);
        SceneModule::RegisterTypes(context_);
        GraphicsModule::RegisterTypes(context_);
        RenderModule::RegisterTypes(context_);
        cache_ = context_->RegisterSubsystem<ResourceCache>();
        cache_->SetResourceDirs({scratch_.string() + "/", KELO_TEST_DATA_DIR});
        graphics_ = context_->RegisterSubsystem<Graphics>();
        log_ = MakeShared<RenderLog>(context_.Get());
    }
    ~RenderEnv()
    {
        Log::SetQuiet(false);
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }
    RenderEnv(const RenderEnv&) = delete;
    RenderEnv& operator=(const RenderEnv&) = delete;

    /// Offscreen GL of the given size; false where no GL context can be had.
    bool StartGL(int width, int height)
    {
        return graphics_->SetMode(GraphicsMode::Offscreen, width, height, false, false);
    }
    /// Headless of the given size (nothing drawn, everything counted).
    void StartHeadless(int width, int height)
    {
        graphics_->SetMode(GraphicsMode::Headless, width, height, false, false);
    }
    /// The renderer, created on first use (after the graphics mode is set).
    Renderer* GetRenderer()
    {
        if (!renderer_)
            renderer_ = context_->GetSubsystem<Renderer>();
        if (!renderer_)
            renderer_ = context_->RegisterSubsystem<Renderer>();
        return renderer_;
    }
    void WriteFile(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path p = scratch_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    /// One frame: scene update, then culling, drawing and debug geometry.
    void Frame(Scene* scene, float timeStep = 1.0f / 60.0f)
    {
        if (scene)
            scene->Update(timeStep);
        graphics_->BeginFrame();
        Renderer* renderer = GetRenderer();
        renderer->Update(timeStep);
        renderer->Render();
        renderer->RenderDebugGeometry();
    }
    /// Ends the frame and returns what was drawn (empty headless).
    SharedPtr<Image> Capture()
    {
        SharedPtr<Image> image(new Image(context_));
        if (!graphics_->TakeScreenShot(*image))
            image.Reset();
        graphics_->EndFrame();
        SendEndFrame();
        return image;
    }
    void SendEndFrame()
    {
        VariantMap data;
        context_->GetSubsystem<Log>()->SendEvent(E_ENDFRAME, data);
    }

    SharedPtr<Context> context_;
    std::filesystem::path scratch_;
    ResourceCache* cache_{};
    Graphics* graphics_{};
    Renderer* renderer_{};
    SharedPtr<RenderLog> log_;
};

struct SceneSetup
{
    SharedPtr<Scene> scene;
    Node* cameraNode{};
    Camera* camera{};
    std::vector<Node*> objects;
};

/// A plane with mushrooms under one directional light, the camera 5 units up looking along +Z.
inline SceneSetup BuildMushroomScene(Context* context, unsigned numMushrooms = 200)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    SceneSetup s;
    s.scene = new Scene(context);
    s.scene->CreateComponent<Octree>();
    Node* plane = s.scene->CreateChild("Plane");
    plane->SetScale(Vector3(100.0f, 1.0f, 100.0f));
    auto* planeModel = plane->CreateComponent<StaticModel>();
    planeModel->SetModel(cache->GetResource<Model>("Models/Plane.mdl"));
    planeModel->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));
    Node* lightNode = s.scene->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    lightNode->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
    SetRandomSeed(1);
    for (unsigned i = 0; i < numMushrooms; ++i)
    {
        Node* node = s.scene->CreateChild("Mushroom");
        const float x = Random(90.0f) - 45.0f;
        const float z = Random(90.0f) - 45.0f;
        node->SetPosition(Vector3(x, 0.0f, z));
        node->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        node->SetScale(0.5f + Random(2.0f));
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        model->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        s.objects.push_back(node);
    }
    s.cameraNode = s.scene->CreateChild("Camera");
    s.cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    s.camera = s.cameraNode->CreateComponent<Camera>();
    return s;
}

/// Boxes in a bluish fog, spinning, lit by a point light on the camera at the centre of the cloud.
inline SceneSetup BuildBoxScene(Context* context, unsigned numBoxes = 2000)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    SceneSetup s;
    s.scene = new Scene(context);
    s.scene->CreateComponent<Octree>();
    auto* zone = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.05f, 0.1f, 0.15f));
    zone->SetFogColor(Color(0.1f, 0.2f, 0.3f));
    zone->SetFogStart(10.0f);
    zone->SetFogEnd(100.0f);
    Model* boxModel = cache->GetResource<Model>("Models/Box.mdl");
    Material* stone = cache->GetResource<Material>("Materials/Stone.xml");
    SetRandomSeed(1);
    for (unsigned i = 0; i < numBoxes; ++i)
    {
        Node* node = s.scene->CreateChild("Box");
        const float x = Random(200.0f) - 100.0f;
        const float y = Random(200.0f) - 100.0f;
        const float z = Random(200.0f) - 100.0f;
        node->SetPosition(Vector3(x, y, z));
        node->SetRotation(Quaternion(Random(360.0f), Random(360.0f), Random(360.0f)));
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(boxModel);
        model->SetMaterial(stone);
        node->CreateComponent<TestRotator>()->rotationSpeed_ = Vector3(10.0f, 20.0f, 30.0f);
        s.objects.push_back(node);
    }
    s.cameraNode = s.scene->CreateChild("Camera");
    s.camera = s.cameraNode->CreateComponent<Camera>();
    s.camera->SetFarClip(100.0f);
    s.cameraNode->CreateComponent<Light>()->SetRange(30.0f);
    return s;
}

inline SharedPtr<Viewport> ShowScene(Context* context, const SceneSetup& s)
{
    SharedPtr<Viewport> viewport(new Viewport(context, s.scene, s.camera));
    Renderer* renderer = context->GetSubsystem<Renderer>();
    if (!renderer)
        renderer = context->RegisterSubsystem<Renderer>();
    renderer->SetViewport(0, viewport);
    return viewport;
}

} // namespace KeloTest
