// Renders the renderer's reference scenes offscreen to PNG files for a person to look at:
//   kelo_render_scenes OUTPUT_DIR
#include "RendererTestUtils.h"

#include "graphics/Texture2D.h"

#include <cstdio>

using namespace KeloTest;

// One RenderEnv and Renderer serve the four scoped blocks in turn. Each builds a scene, shows it
// through a viewport, runs a frame and saves the picture, so a renderer setting changed in one
// block carries into the next unless it is put back.
int main(int argc, char** argv)
{
    const std::string outDir = argc > 1 ? std::string(argv[1]) + "/" : std::string("./");
    RenderEnv env("scenes");
    if (!env.StartGL(1280, 720))
    {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    Renderer* renderer = env.GetRenderer();
    int failures = 0;
    // Call this after env.Frame(), since it captures what was last drawn. A failed capture or
    // write is counted and reported without stopping the run, so the remaining pictures are still
    // attempted.
    auto save = [&](const std::string& name)
    {
        SharedPtr<Image> image = env.Capture();
        if (!image || !image->SavePNG(outDir + name))
        {
            std::fprintf(stderr, "could not write %s\n", name.c_str());
            ++failures;
            return;
        }
        // The counters belong to the renderer, not the image, so they must be read before another
        // frame is run.
        std::printf("%s: batches %u, draw calls %u, triangles %u, lights %u\n", name.c_str(), renderer->GetNumBatches(),
                    renderer->GetNumDrawCalls(), renderer->GetNumPrimitives(), renderer->GetNumLights());
    };

    {
        SceneSetup s = BuildMushroomScene(env.context_);
        SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
        env.Frame(s.scene);
        save("static_scene.png");
        s.cameraNode->SetPosition(Vector3(0.0f, 20.0f, -50.0f));
        s.cameraNode->LookAt(Vector3(0.0f, 0.0f, 0.0f));
        env.Frame(s.scene);
        save("static_scene_overview.png");
        s.cameraNode->SetPosition(Vector3(s.objects[0]->GetPosition() + Vector3(0.0f, 2.0f, -4.0f)));
        s.cameraNode->LookAt(s.objects[0]->GetPosition() + Vector3(0.0f, 1.0f, 0.0f));
        env.Frame(s.scene);
        save("static_scene_closeup.png");
        // The camera stays where the close-up left it, so this picture can be compared directly
        // with the previous one. Instancing is switched back on afterwards because the later
        // scenes share this renderer.
        renderer->SetDynamicInstancing(false);
        env.Frame(s.scene);
        save("static_scene_noinstancing.png");
        renderer->SetDynamicInstancing(true);
        s.scene->CreateComponent<DebugRenderer>();
        env.Frame(s.scene);
        // The debug lines go on top of the frame just drawn: they are gathered first, then
        // rendered, and both steps must come before the capture in save().
        renderer->DrawDebugGeometry(false);
        renderer->RenderDebugGeometry();
        save("static_scene_debug.png");
    }
    {
        SceneSetup s = BuildBoxScene(env.context_);
        SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
        env.Frame(s.scene);
        save("animating_scene.png");
        // Thirty steps of 1/30 s advance the animation by one second in all.
        for (int i = 0; i < 30; ++i)
            env.Frame(s.scene, 1.0f / 30.0f);
        save("animating_scene_1s.png");
        // Close to a box: the camera's point light shows on it and its neighbours.
        s.cameraNode->SetPosition(s.objects[0]->GetPosition() + Vector3(0.0f, 0.0f, -4.0f));
        s.cameraNode->LookAt(s.objects[0]->GetPosition());
        env.Frame(s.scene);
        save("animating_scene_near.png");
    }
    {
        // Skinned models through the skinning hook, bind pose, with the Jack material.
        SceneSetup s = BuildMushroomScene(env.context_, 10);
        auto* cache = env.context_->GetSubsystem<ResourceCache>();
        for (int i = 0; i < 3; ++i)
        {
            Node* node = s.scene->CreateChild("Jack");
            // The models stand at x = -1.5, 0 and 1.5, with yaws of 180, 210 and 240 degrees: the
            // first faces back along the view, the others turn progressively away.
            node->SetPosition(Vector3((float)i * 1.5f - 1.5f, 0.0f, 6.0f));
            node->SetRotation(Quaternion(0.0f, 180.0f + 30.0f * (float)i, 0.0f));
            node->CreateComponent<SkinnedTestModel>()->Setup(cache->GetResource<Model>("Models/Jack.mdl"),
                                                             cache->GetResource<Material>("Materials/Jack.xml"));
        }
        s.cameraNode->SetPosition(Vector3(0.0f, 1.5f, 1.0f));
        s.cameraNode->LookAt(Vector3(0.0f, 1.0f, 6.0f));
        SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
        env.Frame(s.scene);
        save("skinned_bindpose.png");
    }
    {
        // Nine coloured spot lights over the mushrooms, as the billboards sample sets them up.
        SceneSetup s = BuildMushroomScene(env.context_, 200);
        // The sun is dimmed so that the spot lights' colours stand out.
        s.scene->GetChild("DirectionalLight")->GetComponent<Light>()->SetColor(Color(0.2f, 0.2f, 0.2f));
        auto* cache = env.context_->GetSubsystem<ResourceCache>();
        for (int i = 0; i < 9; ++i)
        {
            Node* node = s.scene->CreateChild("SpotLight");
            // A 3 by 3 grid, with the column from i % 3 and the row from i / 3: i = 5 gives x =
            // 30, z = 0.
            node->SetPosition(Vector3((float)(i % 3) * 30.0f - 30.0f, 20.0f, (float)(i / 3) * 30.0f - 30.0f));
            node->SetDirection(Vector3(0.0f, -1.5f, 1.0f));
            auto* light = node->CreateComponent<Light>();
            light->SetLightType(LIGHT_SPOT);
            light->SetRange(60.0f);
            light->SetFov(45.0f);
            light->SetRampTexture(cache->GetResource<Texture2D>("Textures/RampExtreme.png"));
            // The low three bits of i + 1 choose red, green and blue: a set bit gives 1.0, a clear
            // one 0.5. For i = 4, 5 is binary 101, giving (1.0, 0.5, 1.0). At i = 7 all three bits
            // are clear, giving grey, and i = 8 repeats the colour of i = 0.
            light->SetColor(Color(0.5f + 0.5f * (float)((i + 1) % 2), 0.5f + 0.5f * (float)(((i + 1) / 2) % 2),
                                  0.5f + 0.5f * (float)(((i + 1) / 4) % 2)));
        }
        s.cameraNode->SetPosition(Vector3(0.0f, 40.0f, -70.0f));
        s.cameraNode->LookAt(Vector3(0.0f, 0.0f, 0.0f));
        SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
        env.Frame(s.scene);
        save("spot_lights.png");
    }
    return failures ? 1 : 0;
}
