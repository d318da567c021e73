// The scene and UI load sample: a scene and a layout from files, two buttons switching two lights,
// the right-button look hiding the cursor, and files that are broken or lack what is looked up.
#include "samples/ui/SceneAndUILoad.h"
#include "harness/TestHarness.h"

#include "TestData.h"

#include "core/Context.h"
#include "io/FileSystem.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Octree.h"
#include "resource/ResourceCache.h"
#include "runtime/Engine.h"
#include "runtime/ModuleRegistry.h"
#include "scene/Scene.h"
#include "ui/Button.h"
#include "ui/Cursor.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Kelo;

namespace
{
UI* GetUI(TestHarness& h)
{
    return h.GetContext()->GetSubsystem<UI>();
}

std::string At(const IntVector2& p)
{
    return std::to_string(p.x_) + " " + std::to_string(p.y_);
}

IntVector2 Centre(UIElement* element)
{
    const IntRect r = element->GetScreenRect();
    return IntVector2((r.left_ + r.right_) / 2, (r.top_ + r.bottom_) / 2);
}

/// Clicks the centre of an element (moving the cursor there first) and runs the frames.
void ClickOn(TestHarness& h, UIElement* element, const std::string& extra = "")
{
    const unsigned f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mousepos " + At(Centre(element)) + "\n" + extra + std::to_string(f + 1) +
             " click LEFT\n");
    h.Step(4);
}

Scene* SceneOf(TestHarness& h)
{
    return static_cast<Sample*>(h.GetApplication())->scene_;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}
} // namespace

TEST(SceneAndUILoad, LoadsTheSceneTheLayoutAndACentredCursor)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("SceneAndUILoad"));
    h.Step(1);
    Scene* scene = SceneOf(h);
    ASSERT_TRUE(scene && scene->GetComponent<Octree>());
    for (const char* name : {"Light1", "Light2"})
    {
        Node* node = scene->GetChild(name, true);
        ASSERT_TRUE(node) << name;
        EXPECT_TRUE(node->IsEnabled());
        EXPECT_TRUE(node->GetComponent<Light>());
    }
    // The file holds no camera; the sample adds one after loading.
    auto* app = static_cast<Sample*>(h.GetApplication());
    ASSERT_TRUE(app->cameraNode);
    EXPECT_EQ(app->cameraNode->GetName(), "Camera");
    EXPECT_EQ(app->cameraNode->GetParent(), scene);
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 2.0f, -10.0f));
    EXPECT_EQ(app->cameraNode->GetRotation(), Quaternion::IDENTITY);
    unsigned cameras = 0;
    for (Node* node : scene->GetChildren(true))
        cameras += node->GetComponent<Camera>() ? 1 : 0;
    EXPECT_EQ(cameras, 1u);

    Cursor* cursor = GetUI(h)->GetCursor();
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->IsVisible());
    EXPECT_EQ(cursor->GetPosition(), IntVector2(640, 360));
    EXPECT_TRUE(GetUI(h)->GetRoot()->GetChildDynamicCast<Button>("ToggleLight1", true));
    EXPECT_TRUE(GetUI(h)->GetRoot()->GetChildDynamicCast<Button>("ToggleLight2", true));
    EXPECT_FALSE(GetUI(h)->GetRoot()->GetChild("InstructionText"));
}

TEST(SceneAndUILoad, EachReleaseFlipsItsLightAndTwoRestoreIt)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("SceneAndUILoad"));
    h.Step(2);
    UIElement* root = GetUI(h)->GetRoot();
    Node* light1 = SceneOf(h)->GetChild("Light1", true);
    Node* light2 = SceneOf(h)->GetChild("Light2", true);
    ASSERT_TRUE(light1 && light2);

    ClickOn(h, root->GetChild("ToggleLight1", true));
    EXPECT_FALSE(light1->IsEnabled());
    EXPECT_TRUE(light2->IsEnabled());
    // A disabled node's light is out of the octree: it lights nothing.
    EXPECT_FALSE(light1->GetComponent<Light>()->IsEnabledEffective());
    ClickOn(h, root->GetChild("ToggleLight1", true));
    EXPECT_TRUE(light1->IsEnabled());

    ClickOn(h, root->GetChild("ToggleLight2", true));
    EXPECT_TRUE(light1->IsEnabled());
    EXPECT_FALSE(light2->IsEnabled());
}

TEST(SceneAndUILoad, NothingIsPressedWhileTheRightButtonTurnsTheView)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("SceneAndUILoad"));
    h.Step(2);
    auto* app = static_cast<Sample*>(h.GetApplication());
    Node* light1 = SceneOf(h)->GetChild("Light1", true);
    UIElement* button = GetUI(h)->GetRoot()->GetChild("ToggleLight1", true);
    ASSERT_TRUE(light1 && button);

    unsigned f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mousepos " + At(Centre(button)) + "\n" + std::to_string(f + 1) +
             " mousedown RIGHT\n" + std::to_string(f + 2) + " mousemove 30 0\n" + std::to_string(f + 3) +
             " click LEFT\n");
    h.Step(5);
    EXPECT_FALSE(GetUI(h)->GetCursor()->IsVisible());
    EXPECT_TRUE(light1->IsEnabled());
    EXPECT_FALSE(app->cameraNode->GetRotation().Equals(Quaternion::IDENTITY));

    f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mouseup RIGHT\n");
    h.Step(2);
    EXPECT_TRUE(GetUI(h)->GetCursor()->IsVisible());
    // Released, the mouse moves only the cursor.
    const Quaternion turned = app->cameraNode->GetRotation();
    f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mousemove 40 20\n");
    h.Step(2);
    EXPECT_EQ(app->cameraNode->GetRotation(), turned);
}

TEST(SceneAndUILoad, BrokenOrIncompleteFilesLeaveTheSampleRunning)
{
    std::string programDir;
    {
        TestHarness probe;
        ASSERT_TRUE(probe.Start("_Empty"));
        programDir = probe.GetContext()->GetSubsystem<FileSystem>()->GetProgramDir();
    }

    // A scene file that is not XML, and a layout without "ToggleLight2": read before the real ones.
    TempDir dir("sceneuiload");
    std::filesystem::create_directories(dir.Path() + "Scenes");
    std::filesystem::create_directories(dir.Path() + "UI");
    WriteFile(dir.Path() + "Scenes/SceneLoadExample.xml", "<scene><node");
    WriteFile(dir.Path() + "UI/UILoadExample.xml", "<element type=\"Window\"><element type=\"Button\">"
                                                   "<attribute name=\"Name\" value=\"ToggleLight1\"/>"
                                                   "</element></element>");
    // Set up before the sample starts: the cache's own default folder would come first otherwise.
    const std::vector<std::string> dirs = {dir.Path(), programDir + "Data/"};
    ModuleRegistry::AddProgramModule({.name = "testdirs",
                                      .setup = [dirs](Context* context, const EngineParameters&)
                                      {
                                          context->GetSubsystem<ResourceCache>()->SetResourceDirs(dirs);
                                          return true;
                                      }});
    TestHarness h;
    const bool started = h.Start("SceneAndUILoad");
    ModuleRegistry::RemoveProgramModule("testdirs");
    ASSERT_TRUE(started);
    h.Step(3);
    Scene* scene = SceneOf(h);
    ASSERT_TRUE(scene);
    // Empty but for the camera, and one line says why.
    ASSERT_EQ(scene->GetNumChildren(), 1u);
    EXPECT_EQ(scene->GetChildren()[0]->GetName(), "Camera");
    unsigned lines = 0;
    for (const std::string& line : h.GetLogLines())
        lines += line.find("SceneLoadExample.xml") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u);

    // The button that is there works; the scene has no "Light1", so it does nothing.
    UIElement* button = GetUI(h)->GetRoot()->GetChild("ToggleLight1", true);
    ASSERT_TRUE(button);
    EXPECT_FALSE(GetUI(h)->GetRoot()->GetChild("ToggleLight2", true));
    ClickOn(h, button);
    EXPECT_FALSE(h.IsExiting());
    EXPECT_EQ(scene->GetNumChildren(), 1u);
    h.Finish();

    // A layout that does not parse: the scene loads, no buttons, one line names the layout.
    std::filesystem::remove(dir.Path() + "Scenes/SceneLoadExample.xml");
    WriteFile(dir.Path() + "UI/UILoadExample.xml", "<element type=\"Window\">");
    ModuleRegistry::AddProgramModule({.name = "testdirs",
                                      .setup = [dirs](Context* context, const EngineParameters&)
                                      {
                                          context->GetSubsystem<ResourceCache>()->SetResourceDirs(dirs);
                                          return true;
                                      }});
    TestHarness second;
    const bool startedAgain = second.Start("SceneAndUILoad");
    ModuleRegistry::RemoveProgramModule("testdirs");
    ASSERT_TRUE(startedAgain);
    second.Step(2);
    EXPECT_TRUE(SceneOf(second)->GetChild("Light1", true));
    EXPECT_FALSE(GetUI(second)->GetRoot()->GetChild("ToggleLight1", true));
    EXPECT_TRUE(GetUI(second)->GetCursor());
    lines = 0;
    for (const std::string& line : second.GetLogLines())
        lines += line.find("UILoadExample.xml") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u);
}
