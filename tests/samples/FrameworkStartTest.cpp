// Start-up and global controls: logo, window, console and HUD, the two key groups, screenshots.
#include "SampleProbe.h"
#include "TestData.h"
#include "harness/TestHarness.h"

#include "core/StringUtils.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "io/File.h"
#include "io/FileSystem.h"
#include "render/Renderer.h"
#include "resource/Image.h"
#include "samples/ui/HelloWorld.h"
#include "ui/Console.h"
#include "ui/DebugHud.h"
#include "ui/LineEdit.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "window/NativeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace Kelo;

namespace
{

// Returns a borrowed pointer: the local SharedPtr is gone on return, so the probe can be used only
// as long as the harness keeps its application. The directories are set before the harness starts
// it, because nothing applies them afterwards here. A failed start gives null, which is why
// callers assert on the result before using it.
SampleProbe* StartProbe(TestHarness& h, const std::vector<std::string>& resourceDirs = {})
{
    SharedPtr<SampleProbe> probe(new SampleProbe(h.GetContext()));
    probe->resourceDirs = resourceDirs;
    return h.Start(SharedPtr<Application>(probe)) ? probe.Get() : nullptr;
}

/// Hello World with its resource directories replaced before it starts.
class HelloWorldWithData : public HelloWorld
{
public:
    // Takes the list by value and moves it in, so the caller's vector need not outlive the
    // application.
    HelloWorldWithData(Context* context, std::vector<std::string> dirs) : HelloWorld(context), dirs_(std::move(dirs)) {}
    void Start() override
    {
        // Must come before HelloWorld::Start(), so that whatever the base class loads there is
        // already looked up in the replacement directories.
        GetSubsystem<ResourceCache>()->SetResourceDirs(dirs_);
        HelloWorld::Start();
    }

private:
    std::vector<std::string> dirs_;
};

// The FileSystem subsystem is used unchecked, so the harness's context must already have one.
std::string ProgramDir(TestHarness& h)
{
    return h.GetContext()->GetSubsystem<FileSystem>()->GetProgramDir();
}

// For tests that need the program directory to build their resource paths, before their own
// application has started. The harness made here runs "_Empty" and is gone on return; the path
// survives as a copy. If that start fails the result is an empty string.
std::string ProgramDirOf()
{
    TestHarness h;
    return h.Start("_Empty") ? ProgramDir(h) : std::string();
}

} // namespace

TEST(SampleStart, WindowLogoConsoleAndHud)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h);
    ASSERT_TRUE(probe);
    Context* context = h.GetContext();

    auto* graphics = context->GetSubsystem<Graphics>();
    EXPECT_EQ(graphics->GetWindow()->GetTitle(), "Kelo3D Sample");
    EXPECT_NE(graphics->GetWindow()->GetIcon(), nullptr);

    Sprite* logo = probe->GetLogoSprite();
    ASSERT_TRUE(logo);
    ASSERT_TRUE(logo->GetTexture());
    const int width = logo->GetTexture()->GetWidth();
    const int height = logo->GetTexture()->GetHeight();
    EXPECT_EQ(logo->GetParent(), context->GetSubsystem<UI>()->GetRoot());
    EXPECT_EQ(logo->GetSize(), IntVector2(width, height));
    // The scale is 256 divided by the texture's width on both axes, so the picture keeps its
    // proportions. Dividing y by the height instead would squash or stretch a texture that is not
    // square.
    EXPECT_FLOAT_EQ(logo->GetScale().x_, 256.0f / static_cast<float>(width));
    EXPECT_FLOAT_EQ(logo->GetScale().y_, 256.0f / static_cast<float>(width));
    // The hot spot is given in unscaled texture pixels: x 0 and y equal to the full height is the
    // picture's lower left corner. Together with the left and bottom alignment it pins that corner
    // to the window's.
    EXPECT_EQ(logo->GetHotSpot(), IntVector2(0, height));
    EXPECT_EQ(logo->GetHorizontalAlignment(), HA_LEFT);
    EXPECT_EQ(logo->GetVerticalAlignment(), VA_BOTTOM);
    EXPECT_FLOAT_EQ(logo->GetOpacity(), 0.75f);
    EXPECT_EQ(logo->GetPriority(), -100);

    probe->SetLogoVisible(false);
    EXPECT_FALSE(logo->IsVisible());
    probe->SetLogoVisible(true);
    EXPECT_TRUE(logo->IsVisible());

    auto* console = context->GetSubsystem<Console>();
    ASSERT_TRUE(console);
    EXPECT_FALSE(console->IsVisible());
    EXPECT_FLOAT_EQ(console->GetBackground()->GetOpacity(), 0.8f);
    EXPECT_NE(console->GetDefaultStyle(), nullptr);
    auto* hud = context->GetSubsystem<DebugHud>();
    ASSERT_TRUE(hud);
    EXPECT_NE(hud->GetDefaultStyle(), nullptr);
}

// Runs the start-up once with a texture wider than 256 pixels and once with a narrower one, so
// both shrinking and enlarging are covered. Each pass writes its own logo into a temporary folder
// and lets the probe find it there.
TEST(SampleStart, LogoIs256PixelsWideWhateverTheTexture)
{
    for (int width : {512, 128})
    {
        SCOPED_TRACE(width);
        TempDir dir("logo" + std::to_string(width));
        {
            // This harness only supplies the context the Image needs. The block ends it before the
            // harness under test is made.
            TestHarness writer;
            ASSERT_TRUE(writer.Start("_Empty"));
            Image image(writer.GetContext());
            // A quarter as high as wide, 512x128 or 128x32, so a mix-up of width and height shows
            // in the hot spot check below.
            ASSERT_TRUE(image.SetSize(width, width / 4, 4));
            image.Clear(Color::WHITE);
            // The folder name is appended straight to the path, here and for the PNG, so Path()
            // has to end with a slash.
            std::filesystem::create_directories(dir.Path() + "Textures");
            ASSERT_TRUE(image.SavePNG(dir.Path() + "Textures/LogoLarge.png"));
        }
        TestHarness h;
        // Searched before the real data folder.
        SampleProbe* probe = StartProbe(h, {dir.Path(), ProgramDirOf() + "Data/"});
        ASSERT_TRUE(probe);
        Sprite* logo = probe->GetLogoSprite();
        ASSERT_TRUE(logo);
        // 256 / 512 gives 0.5 and 256 / 128 gives 2.
        EXPECT_FLOAT_EQ(logo->GetScale().x_, width == 512 ? 0.5f : 2.0f);
        EXPECT_FLOAT_EQ(logo->GetScale().y_, width == 512 ? 0.5f : 2.0f);
        EXPECT_EQ(logo->GetHotSpot(), IntVector2(0, width / 4));
    }
}

TEST(SampleStart, MissingLogoAndStyleLeaveTheRestWorking)
{
    // Fonts only: no logo texture, no style sheet.
    TempDir dir("nologo");
    dir.CopyFromData(ProgramDirOf(), "Fonts");
    TestHarness h;
    ASSERT_TRUE(h.Start(SharedPtr<Application>(new HelloWorldWithData(h.GetContext(), {dir.Path()}))));
    // The cast is unchecked; it holds because the application just started is a HelloWorld, which
    // is a Sample.
    auto* app = static_cast<Sample*>(h.GetApplication());
    EXPECT_EQ(app->GetLogoSprite(), nullptr);
    app->SetLogoVisible(true); // nothing to show, nothing breaks
    // Neither is created when there is no style sheet to give them, so code that fetches these
    // subsystems must be ready for null.
    EXPECT_EQ(h.GetContext()->GetSubsystem<Console>(), nullptr);
    EXPECT_EQ(h.GetContext()->GetSubsystem<DebugHud>(), nullptr);

    // The greeting is still there.
    auto* text = h.GetContext()->GetSubsystem<UI>()->GetRoot()->GetChildDynamicCast<Text>("HelloText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), "Hello World from Kelo3D!");

    // Keys that need the console or HUD do nothing; Esc still ends the program.
    h.Script("1 key F1\n2 key F2\n3 key 1\n5 key ESCAPE\n");
    // Step() returns the number of frames it ran and stops early once the program is ending.
    // Frames count from 0, so Esc in frame 5 makes it the sixth and last of the ten asked for.
    EXPECT_EQ(h.Step(10), 6u);
    EXPECT_TRUE(h.IsExiting());
}

// Esc has two meanings, tried in order: with the console open it only closes it, and with the
// console closed it ends the program. The same key is therefore pressed twice after F1.
TEST(GlobalKeys, EscHidesAShownConsoleBeforeItEndsTheProgram)
{
    TestHarness h;
    ASSERT_TRUE(StartProbe(h));
    auto* console = h.GetContext()->GetSubsystem<Console>();
    ASSERT_TRUE(console);

    h.Script("1 key F1\n3 key ESCAPE\n5 key ESCAPE\n");
    // Runs frames 0 and 1, so the F1 of frame 1 has been handled when the console is checked. The
    // next pair, frames 2 and 3, covers the first Esc.
    h.Step(2);
    EXPECT_TRUE(console->IsVisible());
    h.Step(2);
    EXPECT_FALSE(console->IsVisible());
    EXPECT_FALSE(h.IsExiting());
    // Asks for frames 4 to 7, but the second Esc ends the run in frame 5, which leaves the frame
    // index at 6.
    h.Step(4);
    EXPECT_TRUE(h.IsExiting());
    EXPECT_EQ(h.GetFrameIndex(), 6u);
}

TEST(GlobalKeys, F1TogglesTheConsoleAndF2TheHud)
{
    TestHarness h;
    ASSERT_TRUE(StartProbe(h));
    auto* console = h.GetContext()->GetSubsystem<Console>();
    auto* hud = h.GetContext()->GetSubsystem<DebugHud>();
    ASSERT_TRUE(console && hud);
    // F2 is judged by a change from this value, so the test does not depend on which mode the HUD
    // starts in.
    const unsigned modeBefore = hud->GetMode();

    // A press every second frame, matched by the Step(2) calls below: each pair of frames handles
    // exactly one press, in its second frame.
    h.Script("1 key F1\n3 key F1\n5 key F2\n");
    h.Step(2);
    EXPECT_TRUE(console->IsVisible());
    h.Step(2);
    EXPECT_FALSE(console->IsVisible());
    h.Step(2);
    EXPECT_NE(hud->GetMode(), modeBefore);
    EXPECT_FALSE(h.IsExiting());
}

TEST(GlobalKeys, RenderingKeysFollowTheirRules)
{
    TestHarness h;
    ASSERT_TRUE(StartProbe(h));
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    ASSERT_TRUE(renderer);

    // Texture and material quality wrap from high to low.
    renderer->SetTextureQuality(QUALITY_HIGH);
    renderer->SetMaterialQuality(QUALITY_HIGH);
    // The size doubles and, past 2048, starts again at 512. Starting from 1024 the three presses
    // give 2048, 512 and 1024, so the wrap is covered.
    renderer->SetShadowMapSize(1024);
    // Starts one short of the last quality, so that three presses reach the last one, wrap to the
    // first and go on to the second.
    renderer->SetShadowQuality(SHADOWQUALITY_PCF_16BIT);
    // Neither 0 nor 5000: this shows that any count above 0 is switched off, and that the second
    // press sets 5000 and does not bring 1234 back.
    renderer->SetMaxOccluderTriangles(1234);
    // The three switches are compared with the values found here, so their defaults may change
    // without breaking the test.
    const bool specular = renderer->GetSpecularLighting();
    const bool shadows = renderer->GetDrawShadows();
    const bool instancing = renderer->GetDynamicInstancing();

    // One key press and the condition the renderer must meet once it has been handled.
    struct Step
    {
        const char* key;
        std::function<bool(Renderer*)> check;
    };
    // The rows build on each other: each starts from the state the row before left behind, so
    // moving or removing one changes what the next must expect for the same key.
    const std::vector<Step> steps = {
        {"1", [](Renderer* r) { return r->GetTextureQuality() == QUALITY_LOW; }},
        {"1", [](Renderer* r) { return r->GetTextureQuality() == QUALITY_MEDIUM; }},
        {"1", [](Renderer* r) { return r->GetTextureQuality() == QUALITY_HIGH; }},
        {"2", [](Renderer* r) { return r->GetMaterialQuality() == QUALITY_LOW; }},
        {"3", [specular](Renderer* r) { return r->GetSpecularLighting() == !specular; }},
        {"3", [specular](Renderer* r) { return r->GetSpecularLighting() == specular; }},
        {"4", [shadows](Renderer* r) { return r->GetDrawShadows() == !shadows; }},
        {"5", [](Renderer* r) { return r->GetShadowMapSize() == 2048; }},
        {"5", [](Renderer* r) { return r->GetShadowMapSize() == 512; }},
        {"5", [](Renderer* r) { return r->GetShadowMapSize() == 1024; }},
        {"6", [](Renderer* r) { return r->GetShadowQuality() == SHADOWQUALITY_PCF_24BIT; }},
        {"6", [](Renderer* r) { return r->GetShadowQuality() == SHADOWQUALITY_SIMPLE_16BIT; }},
        {"6", [](Renderer* r) { return r->GetShadowQuality() == SHADOWQUALITY_SIMPLE_24BIT; }},
        // Culling on at any count: the first press turns it off, the second on with 5000.
        {"7", [](Renderer* r) { return r->GetMaxOccluderTriangles() == 0; }},
        {"7", [](Renderer* r) { return r->GetMaxOccluderTriangles() == 5000; }},
        {"8", [instancing](Renderer* r) { return r->GetDynamicInstancing() == !instancing; }},
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE("press " + std::to_string(i) + " of key " + steps[i].key);
        // The frame index is the next frame to run, so the press falls into the first of the two
        // frames stepped below. The sixteen presses thus land in frames 0, 2, 4 and so on up to
        // 30.
        ASSERT_TRUE(h.Script(std::to_string(h.GetFrameIndex()) + " key " + steps[i].key + "\n"));
        h.Step(2);
        EXPECT_TRUE(steps[i].check(renderer));
    }
}

// With the console open, its input line has the focus and digits count as typing, so the rendering
// keys must leave the renderer alone. F2 and Esc are exempt from that rule.
TEST(GlobalKeys, NumberKeysDoNothingWhileTheConsoleLineHasTheFocus)
{
    TestHarness h;
    ASSERT_TRUE(StartProbe(h));
    auto* renderer = h.GetContext()->GetSubsystem<Renderer>();
    auto* console = h.GetContext()->GetSubsystem<Console>();
    auto* hud = h.GetContext()->GetSubsystem<DebugHud>();
    ASSERT_TRUE(renderer && console && hud);

    h.Script("0 key F1\n");
    h.Step(2);
    ASSERT_TRUE(console->IsVisible());
    // A precondition of the test: without the focus in the line, the number keys would be expected
    // to act.
    ASSERT_EQ(h.GetContext()->GetSubsystem<UI>()->GetFocusElement(), static_cast<UIElement*>(console->GetLineEdit()))
        << "the console's line takes the focus when shown";

    // All eight settings are read after the console has opened, so only the number keys can
    // account for a difference.
    const int textureQuality = renderer->GetTextureQuality();
    const int materialQuality = renderer->GetMaterialQuality();
    const bool specular = renderer->GetSpecularLighting();
    const bool shadows = renderer->GetDrawShadows();
    const int shadowMapSize = renderer->GetShadowMapSize();
    const int shadowQuality = renderer->GetShadowQuality();
    const int occluders = renderer->GetMaxOccluderTriangles();
    const bool instancing = renderer->GetDynamicInstancing();
    std::string script;
    // Key 1 goes to frame 4, key 2 to frame 6, and so on up to key 8 in frame 18.
    for (int k = 1; k <= 8; ++k)
        script += std::to_string(2 + 2 * k) + " key " + std::to_string(k) + "\n";
    h.Script(script);
    // Two frames have run already, so this covers frames 2 to 19 and leaves one frame after the
    // last press.
    h.Step(18);
    EXPECT_EQ(renderer->GetTextureQuality(), textureQuality);
    EXPECT_EQ(renderer->GetMaterialQuality(), materialQuality);
    EXPECT_EQ(renderer->GetSpecularLighting(), specular);
    EXPECT_EQ(renderer->GetDrawShadows(), shadows);
    EXPECT_EQ(renderer->GetShadowMapSize(), shadowMapSize);
    EXPECT_EQ(renderer->GetShadowQuality(), shadowQuality);
    EXPECT_EQ(renderer->GetMaxOccluderTriangles(), occluders);
    EXPECT_EQ(renderer->GetDynamicInstancing(), instancing);

    // F2 and Esc still act.
    const unsigned mode = hud->GetMode();
    // The index is 20 by now: F2 falls into frame 20 and Esc into frame 22, both within the four
    // frames that follow.
    h.Script(std::to_string(h.GetFrameIndex()) + " key F2\n" + std::to_string(h.GetFrameIndex() + 2) + " key ESCAPE\n");
    h.Step(4);
    EXPECT_NE(hud->GetMode(), mode);
    // Esc was spent on closing the console, so the program goes on.
    EXPECT_FALSE(console->IsVisible());
    EXPECT_FALSE(h.IsExiting());
}

TEST(GlobalKeys, SelectDoesNothingWithoutTouch)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h);
    ASSERT_TRUE(probe);
    // Pressed three times, so that a state that only changes on a later press would show up too.
    h.Script("1 key SELECT\n3 key SELECT\n5 key SELECT\n");
    h.Step(7);
    EXPECT_FALSE(probe->touchEnabled);
    EXPECT_FALSE(probe->paused);
    EXPECT_EQ(probe->screenJoystickSettingsIndex, Sample::NO_JOYSTICK);
    EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 0u);
}

TEST(Screenshot, FileNameHasNoColonDotOrBlankInTheStamp)
{
    // Three shapes of time stamp: blanks and colons, a fraction after a dot, and a short one with
    // one of each character.
    const std::string stamps[] = {"Wed Dec 23 02:53:55 2026", "2026-12-23 02:53:55.123", "a.b:c d"};
    for (const std::string& stamp : stamps)
    {
        const std::string path = Sample::GetScreenshotPath("/prog/", stamp);
        ASSERT_TRUE(StartsWith(path, "/prog/Data/Screenshot_")) << path;
        ASSERT_TRUE(EndsWith(path, ".png")) << path;
        // 22 is the length of "/prog/Data/Screenshot_" and 4 that of ".png". The two assertions
        // above ensure the path is long enough for the subtraction not to wrap around.
        const std::string middle = path.substr(22, path.size() - 22 - 4);
        EXPECT_EQ(middle.find_first_of(":. "), std::string::npos) << path;
        // Equal length means each unwanted character is replaced by another one and none is
        // dropped.
        EXPECT_EQ(middle.size(), stamp.size());
    }
    EXPECT_EQ(Sample::GetScreenshotPath("/p/", "Wed Dec 23 02:53:55 2026"),
              "/p/Data/Screenshot_Wed_Dec_23_02_53_55_2026.png");
}

TEST(Screenshot, Key9WritesTheRenderedWindowUnderTheProgramsDataFolder)
{
    // Needs real rendering, hence the offscreen mode. The small window size is given here so that
    // the picture's size can be checked against it.
    TestHarness h(1.0f / 60.0f, GraphicsMode::Offscreen, 320, 180);
    SharedPtr<SampleProbe> probe(new SampleProbe(h.GetContext()));
    // A start that fails is taken to mean that no offscreen GL is available, and the test is
    // skipped instead of failed.
    if (!h.Start(SharedPtr<Application>(probe)))
        GTEST_SKIP() << "no offscreen GL here";
    // The folder must exist, because directory_iterator throws on a missing one.
    const std::filesystem::path dataDir = std::filesystem::path(ProgramDir(h)) / "Data";
    // Collects the screenshots now in the data folder, ignoring other files there. It is called
    // before and after the presses.
    auto list = [&]
    {
        std::vector<std::filesystem::path> shots;
        for (const auto& entry : std::filesystem::directory_iterator(dataDir))
        {
            const std::string name = entry.path().filename().string();
            if (StartsWith(name, "Screenshot_") && EndsWith(name, ".png"))
                shots.push_back(entry.path());
        }
        return shots;
    };
    // The folder may hold pictures from earlier; only those missing from this list are checked and
    // deleted below.
    const auto before = list();
    // Two presses within the same second keep both pictures.
    h.Script("2 key 9\n4 key 9\n");
    // Frames 0 to 5 at a sixtieth of a second: the presses are two frames apart, close enough that
    // their stamps can be equal down to the second.
    h.Step(6);
    const auto after = list();
    std::vector<std::filesystem::path> added;
    for (const auto& p : after)
        if (std::find(before.begin(), before.end(), p) == before.end())
            added.push_back(p);
    // Stops the test unless there are two, since added[0] is used below.
    ASSERT_EQ(added.size(), 2u);
    for (const auto& p : added)
        EXPECT_EQ(p.stem().string().find_first_of(":. "), std::string::npos) << p;
    Image shot(h.GetContext());
    {
        // The inner block ends the File before the pictures are removed.
        File file(h.GetContext(), added[0].string());
        EXPECT_TRUE(shot.Load(file));
    }
    EXPECT_EQ(shot.GetWidth(), 320);
    EXPECT_EQ(shot.GetHeight(), 180);
    // Deletes only what this test added.
    for (const auto& p : added)
        std::filesystem::remove(p);
    EXPECT_FALSE(h.IsExiting());
}

TEST(Screenshot, HeadlessKey9FailsQuietly)
{
    TestHarness h;
    ASSERT_TRUE(StartProbe(h));
    h.ClearLog();
    h.Script("1 key 9\n");
    h.Step(3);
    // All that is asked of the key here is that the program survives it and keeps running.
    EXPECT_FALSE(h.IsExiting());
}
