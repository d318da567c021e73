// Writes the shadow test scenes as PNG files for looking at them:
// kelo_shadow_scenes OUTPUT_DIR
#include "ShadowScenes.h"

#include <cstdio>

using namespace KeloTest;

namespace
{
// Renders and captures twice and keeps only the second picture. Returns false if there is no image
// or it cannot be written.
bool Save(RenderEnv& env, SceneSetup& s, const std::string& path)
{
    env.Frame(s.scene);
    env.Capture();
    env.Frame(s.scene);
    SharedPtr<Image> image = env.Capture();
    if (!image || !image->SavePNG(path))
    {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Without an argument the pictures go to the current directory.
    const std::string dir = argc > 1 ? argv[1] : ".";
    RenderEnv env("shadowscenes");
    if (!env.StartGL(1280, 720))
    {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    Renderer* renderer = env.GetRenderer();
    bool ok = true;
    {
        SceneSetup s = BuildSunShadowScene(env.context_);
        SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
        // Indexed by quality level, so it needs one name for each level, in the order of the enum.
        const char* names[] = {"hard16", "hard24", "pcf16", "pcf24"};
        for (int q = 0; q < NUM_SHADOWQUALITY_LEVELS; ++q)
        {
            renderer->SetShadowQuality((ShadowQuality)q);
            // Save stands before ok on purpose: the other way round, one failure would skip all
            // the pictures after it.
            ok = Save(env, s, dir + "/sun_" + names[q] + ".png") && ok;
        }
        // The loop ends on the last quality level. This sets the one used for all remaining
        // pictures, the spot scene included.
        renderer->SetShadowQuality(SHADOWQUALITY_PCF_16BIT);
        renderer->SetDrawShadows(false);
        ok = Save(env, s, dir + "/sun_off.png") && ok;
        renderer->SetDrawShadows(true);
        s.cameraNode->SetPosition(Vector3(-30.0f, 25.0f, -60.0f));
        s.cameraNode->SetRotation(Quaternion(25.0f, 30.0f, 0.0f));
        ok = Save(env, s, dir + "/sun_far.png") && ok;
        s.cameraNode->SetPosition(Vector3(2.0f, 1.5f, -3.0f));
        s.cameraNode->SetRotation(Quaternion(15.0f, 10.0f, 0.0f));
        ok = Save(env, s, dir + "/sun_close.png") && ok;
    }
    {
        // The sun scene and its viewport were released at the end of their block, before this
        // scene is built.
        SceneSetup s = BuildSpotShadowScene(env.context_);
        SharedPtr<Viewport> viewport = ShowScene(env.context_, s);
        ok = Save(env, s, dir + "/spots.png") && ok;
        s.cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
        s.cameraNode->SetRotation(Quaternion(10.0f, 0.0f, 0.0f));
        ok = Save(env, s, dir + "/spots_ground.png") && ok;
    }
    // A failed picture does not stop the run, but the exit code still reports it.
    return ok ? 0 : 1;
}
