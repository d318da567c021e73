// Renders each generated model with its material under a directional light, offscreen, to PNG
// files for a person to look at:
//   kelo_render_assets OUTPUT_DIR
#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "animation/AnimationModule.h"
#include "animation/AnimationState.h"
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
#include "render/Zone.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <cstdio>
#include <functional>
#include <string>

using namespace Kelo;

namespace
{

// Filled by position in the shots table, so a new field belongs at the end with a default;
// inserted earlier, it would shift the values of each row. Rows that leave out underlay get false.
struct Shot
{
    // Appended to the output directory, and also compared by name below to give one shot its
    // narrow lens.
    const char* file;
    const char* model;
    const char* material;
    Vector3 scale;
    Vector3 cameraPos;
    Vector3 lookAt;
    Vector3 lightDir;
    // Extra set-up on the object's node (animation); null for none.
    std::function<void(Node*, ResourceCache*)> animate;
    // A box under the object, to see what a translucent material lets through.
    bool underlay{false};
};

} // namespace

// Draws the shots one after another with one shared cache and renderer but a new scene each.
// Returns 1 when there is no graphics context or at least one picture could not be written.
int main(int argc, char** argv)
{
    // The slash is added here, so "out" gives "out/box.png"; without an argument the pictures go
    // to the current directory. The directory is not created here.
    const std::string outDir = argc > 1 ? std::string(argv[1]) + "/" : std::string("./");
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem<Log>();
    context->RegisterSubsystem<FileSystem>();
    ResourceModule::RegisterTypes(context);
    SceneModule::RegisterTypes(context);
    GraphicsModule::RegisterTypes(context);
    RenderModule::RegisterTypes(context);
    AnimationModule::RegisterTypes(context);
    auto* cache = context->RegisterSubsystem<ResourceCache>();
    cache->SetResourceDirs({KELO_TEST_DATA_DIR});
    auto* graphics = context->RegisterSubsystem<Graphics>();
    // Also sets the size of the pictures, 640x480. Nothing can be drawn without a context, so this
    // ends the run, unlike a failed shot.
    if (!graphics->SetMode(GraphicsMode::Offscreen, 640, 480, false, false))
    {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    auto* renderer = context->RegisterSubsystem<Renderer>();

    const Vector3 frontLight(0.6f, -1.0f, 0.8f);  // lights faces turned to -Z, where the camera is
    const Vector3 backLight(-0.6f, -1.0f, -0.8f); // lights faces turned to +Z (Jack's front)
    // Builds the animate callback for a given time. The time is captured by value because the
    // callback runs later, in the shot loop, when this parameter no longer exists.
    auto walk = [](float time)
    {
        return [time](Node* node, ResourceCache* cache)
        {
            // Use walk only in rows with Models/Jack.mdl: the loop creates an AnimatedModel for
            // that path alone, and the pointer is used without a test.
            auto* model = node->GetComponent<AnimatedModel>();
            AnimationState* state = model->AddAnimationState(cache->GetResource<Animation>("Models/Jack_Walk.ani"));
            // Without a state the shot is still drawn, just with no animation applied, so
            // jack_walk.png showing the bind pose points here.
            if (!state)
                return;
            state->SetWeight(1.0f);
            // Looping is switched on before the time moves, so AddTime already works on a looped
            // state.
            state->SetLooped(true);
            state->AddTime(time);
        };
    };
    const Shot shots[] = {
        {"plane.png", "Models/Plane.mdl", "Materials/StoneTiled.xml", Vector3(4, 1, 4), Vector3(0, 2.5f, -3.5f),
         Vector3(0, 0, 0), frontLight, nullptr},
        {"box.png", "Models/Box.mdl", "Materials/Stone.xml", Vector3::ONE, Vector3(1.6f, 1.4f, -2.2f), Vector3::ZERO,
         frontLight, nullptr},
        {"box_envmap.png", "Models/Box.mdl", "Materials/StoneEnvMapSmall.xml", Vector3::ONE, Vector3(1.6f, 1.4f, -2.2f),
         Vector3::ZERO, frontLight, nullptr},
        {"sphere.png", "Models/Sphere.mdl", "Materials/StoneSmall.xml", Vector3::ONE, Vector3(0, 0.8f, -2.2f),
         Vector3::ZERO, frontLight, nullptr},
        {"cylinder.png", "Models/Cylinder.mdl", "Materials/Stone.xml", Vector3::ONE, Vector3(0, 1.2f, -2.4f),
         Vector3::ZERO, frontLight, nullptr},
        {"mushroom_near.png", "Models/Mushroom.mdl", "Materials/Mushroom.xml", Vector3::ONE, Vector3(0, 2.5f, -4.0f),
         Vector3(0, 1.2f, 0), frontLight, nullptr},
        {"mushroom_far.png", "Models/Mushroom.mdl", "Materials/Mushroom.xml", Vector3::ONE, Vector3(0, 12.0f, -90.0f),
         Vector3(0, 1.2f, 0), frontLight, nullptr},
        {"jack_bind.png", "Models/Jack.mdl", "Materials/Jack.xml", Vector3::ONE, Vector3(1.2f, 1.3f, 2.6f),
         Vector3(0, 0.9f, 0), backLight, nullptr},
        {"jack_walk.png", "Models/Jack.mdl", "Materials/Jack.xml", Vector3::ONE, Vector3(2.6f, 1.2f, 0.8f),
         Vector3(0, 0.9f, 0), backLight, walk(0.3f)},
        {"jack_walk_half.png", "Models/Jack.mdl", "Materials/Jack.xml", Vector3::ONE, Vector3(2.6f, 1.2f, 0.8f),
         Vector3(0, 0.9f, 0), backLight, walk(0.8f)},
        // Materials for objects that have no component of their own yet, on stand-in geometry.
        {"skybox_material.png", "Models/Box.mdl", "Materials/Skybox.xml", Vector3(500, 500, 500), Vector3(0, 0, 0),
         Vector3(0, 0.2f, 1), frontLight, nullptr},
        // Across the corner of three faces: seams and face orientation show here.
        {"skybox_corner.png", "Models/Box.mdl", "Materials/Skybox.xml", Vector3(500, 500, 500), Vector3(0, 0, 0),
         Vector3(-1, 0.8f, 1), frontLight, nullptr},
        {"terrain_material.png", "Models/Plane.mdl", "Materials/Terrain.xml", Vector3(64, 1, 64), Vector3(0, 6, -20),
         Vector3(0, 0, 0), frontLight, nullptr},
        {"water_material.png", "Models/Plane.mdl", "Materials/Water.xml", Vector3(8, 1, 8), Vector3(0, 3, -5),
         Vector3(0, 0, 0), frontLight, nullptr, true},
        {"litsmoke_material.png", "Models/Plane.mdl", "Materials/LitSmoke.xml", Vector3(2, 1, 2), Vector3(0, 3, -1),
         Vector3(0, 0, 0), frontLight, nullptr, true},
    };

    int failures = 0;
    // A new scene for each shot keeps objects, lights and zones of one picture out of the next.
    for (const Shot& shot : shots)
    {
        SharedPtr<Scene> scene(new Scene(context));
        scene->CreateComponent<Octree>();
        auto* zone = scene->CreateChild("Zone")->CreateComponent<Zone>();
        // Reaches well past the farthest camera, about 91 units from the origin in
        // mushroom_far.png, so ambient light and fog settings are the same for all shots.
        zone->SetBoundingBox(BoundingBox(Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)));
        zone->SetAmbientColor(Color(0.2f, 0.2f, 0.2f));
        zone->SetFogColor(Color(0.25f, 0.3f, 0.4f));
        // Far beyond that 91 units of viewing distance, so fog does not tint the distant mushroom.
        zone->SetFogStart(500.0f);
        zone->SetFogEnd(1000.0f);
        Node* lightNode = scene->CreateChild("DirectionalLight");
        // The direction belongs to the node; the light component below only gets its type.
        lightNode->SetDirection(shot.lightDir);
        lightNode->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);

        Node* node = scene->CreateChild("Object");
        node->SetScale(shot.scale);
        // The skinned character goes through AnimatedModel; without an animation it shows its bind pose.
        const bool skinned = std::string(shot.model) == "Models/Jack.mdl";
        // Both branches convert to StaticModel*, so the rest of the loop treats skinned and plain
        // models alike.
        StaticModel* model = skinned ? node->CreateComponent<AnimatedModel>() : node->CreateComponent<StaticModel>();
        model->SetModel(cache->GetResource<Model>(shot.model));
        model->SetMaterial(cache->GetResource<Material>(shot.material));
        // Runs after the model is set, so the animation state is added to a component that already
        // has its model. An empty function, made from nullptr in the table, tests false.
        if (shot.animate)
            shot.animate(node, cache);

        if (shot.underlay)
        {
            Node* box = scene->CreateChild("Underlay");
            // The object stays at the origin, as its node only gets a scale, so this box sits 0.6
            // below it and off centre by 0.5 in x and z.
            box->SetPosition(Vector3(0.5f, -0.6f, 0.5f));
            auto* boxModel = box->CreateComponent<StaticModel>();
            boxModel->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
            boxModel->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        }

        Node* cameraNode = scene->CreateChild("Camera");
        cameraNode->SetPosition(shot.cameraPos);
        // Comes after SetPosition because the aim depends on where the camera stands. In the
        // skybox shots the camera is at the origin, so lookAt (0, 0.2, 1) is simply the viewing
        // direction.
        cameraNode->LookAt(shot.lookAt);
        auto* camera = cameraNode->CreateComponent<Camera>();
        camera->SetFarClip(1000.0f);
        // At about 91 units, 4 degrees span only 2 * 91 * tan(2°), roughly 6.4 units. The test is
        // on the file name, so renaming that row would lose the lens.
        if (std::string(shot.file) == "mushroom_far.png")
            camera->SetFov(4.0f); // narrow, so the far (low LOD) mushroom fills the picture

        SharedPtr<Viewport> viewport(new Viewport(context, scene, camera));
        // Slot 0 is reused, so each shot's viewport takes the place of the previous one.
        renderer->SetViewport(0, viewport);
        // Draws two frames and captures the second. The first is closed inside the loop, while the
        // second stays open so the screenshot is taken before EndFrame.
        for (int frame = 0; frame < 2; ++frame)
        {
            scene->Update(1.0f / 60.0f);
            graphics->BeginFrame();
            renderer->Update(1.0f / 60.0f);
            renderer->Render();
            if (frame == 0)
                graphics->EndFrame();
        }
        SharedPtr<Image> image(new Image(context));
        const bool captured = graphics->TakeScreenShot(*image);
        // Closes the second frame whether or not the capture worked, so each BeginFrame has its
        // EndFrame before the next shot starts.
        graphics->EndFrame();
        // SavePNG is not tried after a failed capture; both cases give the same message, and the
        // loop goes on with the remaining shots.
        if (!captured || !image->SavePNG(outDir + shot.file))
        {
            std::fprintf(stderr, "could not write %s\n", shot.file);
            ++failures;
            continue;
        }
        // The LOD is that of the model's first geometry, which tells whether mushroom_far.png
        // really used a lower level than mushroom_near.png. Batches and triangles cover the whole
        // view, the underlay box included.
        std::printf("%s: LOD %u, batches %u, triangles %u\n", shot.file, model->GetLodLevel(0),
                    renderer->GetNumBatches(), renderer->GetNumPrimitives());
    }
    // The count is reduced to 0 or 1 because an exit status commonly keeps only eight bits, where
    // 256 failures would read as success.
    return failures ? 1 : 0;
}
