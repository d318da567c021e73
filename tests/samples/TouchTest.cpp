// Touch input: enabling it, the screen joystick patches, the settings joystick, touch camera
// rotation, pinch zoom and tilt steering.
#include "SampleProbe.h"
#include "harness/TestHarness.h"

#include "framework/Modules.h"
#include "graphics/Graphics.h"
#include "samples/Gallery.h"
#include "ui/ScreenJoystick.h"
#include "ui/UIElement.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace Kelo;

namespace
{

/// The probe, started in a harness with the given options and configuration.
template <class Configure> SampleProbe* StartProbe(TestHarness& h, Configure configure)
{
    // Created before the start so that its fields can be set while the sample has not yet read
    // them.
    SharedPtr<SampleProbe> probe(new SampleProbe(h.GetContext()));
    // Has to come before Start: options such as a patch or a cursor take effect while the sample
    // sets itself up.
    configure(*probe);
    // The returned pointer is a plain one. The local reference ends here, so the probe lives on
    // through the harness and may be used only as long as the harness holds it. A failed start
    // gives null.
    return h.Start(SharedPtr<Application>(probe)) ? probe.Get() : nullptr;
}

// Searches only the direct children, by the value of their "Name" attribute, as in
// <element><attribute name="Name" value="Button0"/></element>. The first match wins.
pugi::xml_node FindChild(const pugi::xml_node& parent, const std::string& name)
{
    for (pugi::xml_node child : parent.children("element"))
    {
        for (pugi::xml_node attr : child.children("attribute"))
        {
            // pugixml returns an empty string for a missing attribute, not null, so building a
            // std::string from it works for incomplete elements too.
            if (std::string(attr.attribute("name").value()) == "Name" && name == attr.attribute("value").value())
                return child;
        }
    }
    // An empty node tests as false and can still be queried without harm, so callers may pass it
    // straight on to Attribute.
    return pugi::xml_node();
}

std::string Attribute(const pugi::xml_node& element, const char* name)
{
    for (pugi::xml_node attr : element.children("attribute"))
    {
        if (std::string(attr.attribute("name").value()) == name)
            return attr.attribute("value").value();
    }
    // Tells a missing attribute apart from one with an empty value. An empty node has no
    // attributes and ends up here as well, so a lookup of an element that does not exist yields
    // this text.
    return "<none>";
}

// What one button must look like once the patch is applied. The caption and the two bindings are
// the texts of its child elements, and an empty string stands for no binding of that kind. A
// button may have both, such as "Teleport" with LSHIFT and LEFT.
struct ExpectedButton
{
    const char* name;
    const char* caption;
    const char* key;
    const char* mouseButton;
};

// One sample with the elements its patch must hide and the buttons it must show. Either list may
// be empty; an empty hidden list also demands that "Hat0" stays visible.
struct PatchCase
{
    const char* sampleId;
    std::vector<const char*> hidden;
    std::vector<ExpectedButton> buttons;
};

// Shared by several samples below. It has to stand above the table, as objects in one source file
// are initialised in order and the table copies from it.
const std::vector<ExpectedButton> ZOOM = {{"Button0", "Zoom In", "PAGEUP", ""},
                                          {"Button1", "Zoom Out", "PAGEDOWN", ""}};
const std::vector<ExpectedButton> SPAWN = {{"Button0", "Spawn", "", "LEFT"}, {"Button1", "Debug", "SPACE", ""}};

const std::vector<PatchCase> PATCH_CASES = {
    {"HelloWorld", {"Hat0"}, {}},
    {"HelloGUI", {"Hat0"}, {}},
    {"Sprites", {"Hat0"}, {}},
    {"ConsoleInput", {"Button2", "Hat0"}, {}},
    {"UIDrag", {"Hat0"}, {}},
    {"SkeletalAnimation", {}, {{"Button1", "Debug", "SPACE", ""}}},
    {"HugeObjectCount", {}, {{"Button0", "Group", "G", ""}, {"Button1", "Animation", "SPACE", ""}}},
    {"Billboards", {}, {{"Button1", "Debug", "SPACE", ""}}},
    {"Decals", {}, {{"Button0", "Paint", "", "LEFT"}, {"Button1", "Debug", "SPACE", ""}}},
    {"MultipleViewports",
     {},
     {{"Button3", "FXAA", "F", ""}, {"Button0", "Bloom", "B", ""}, {"Button1", "Debug", "SPACE", ""}}},
    {"DynamicGeometry", {}, {{"Button0", "Animation", "SPACE", ""}}},
    {"Physics", {}, SPAWN},
    {"PhysicsStressTest", {}, SPAWN},
    {"Ragdolls", {}, SPAWN},
    {"CharacterDemo",
     {},
     {{"Button3", "Gyroscope", "G", ""}, {"Button0", "1st/3rd", "F", ""}, {"Button1", "Jump", "SPACE", ""}}},
    {"Navigation",
     {},
     {{"Button3", "Teleport", "LSHIFT", "LEFT"},
      {"Button4", "Obstacles", "", "MIDDLE"},
      {"Button0", "Set", "", "LEFT"},
      {"Button1", "Debug", "SPACE", ""}}},
    {"CrowdNavigation",
     {},
     {{"Button3", "Spawn Jack", "LSHIFT", "LEFT"},
      {"Button4", "Obstacles", "", "MIDDLE"},
      {"Button0", "Set", "", "LEFT"},
      {"Button1", "Debug", "SPACE", ""}}},
    {"SoundEffects", {"Button2", "Hat0"}, {}},
    {"Chat", {"Button2", "Hat0"}, {}},
    {"SceneReplication", {"Hat0"}, {}},
    {"Sprites2D", {}, ZOOM},
    {"Particles2D", {"Hat0"}, {}},
    {"Physics2D", {}, ZOOM},
    {"PhysicsRope2D", {}, ZOOM},
    {"Constraints2D", {}, ZOOM},
    {"SkeletalAnimation2D", {}, ZOOM},
    {"TileMap2D", {}, ZOOM},
};

std::string ChildText(const pugi::xml_node& button, const char* childName)
{
    pugi::xml_node child = FindChild(button, childName);
    return child ? Attribute(child, "Text") : "";
}

} // namespace

// Applies each patch to the base layout as plain XML and inspects the result, without building a
// joystick from it.
TEST(ScreenJoystickPatch, EverySamplesPatchAdaptsTheBaseLayout)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("_Empty"));
    auto* cache = h.GetContext()->GetSubsystem<ResourceCache>();

    for (const PatchCase& c : PATCH_CASES)
    {
        SCOPED_TRACE(c.sampleId);
        // Loaded again for each case because ApplyPatch edits the document in place. With one
        // shared layout, the changes of earlier samples would pile up in later ones.
        SharedPtr<XMLFile> layout = cache->GetTempResource<XMLFile>("UI/ScreenJoystick_Samples.xml");
        ASSERT_TRUE(layout);
        const std::string patchText = GetSampleScreenJoystickPatch(c.sampleId);
        ASSERT_FALSE(patchText.empty());
        SharedPtr<XMLFile> patch(new XMLFile(h.GetContext()));
        ASSERT_TRUE(patch->FromString(patchText));
        std::string error;
        // A patch whose target does not exist in the layout is expected to fail here, with the
        // reason in the message.
        ASSERT_TRUE(XMLFile::ApplyPatch(layout->GetDocument(), patch->GetDocument(), &error)) << error;

        pugi::xml_node root = layout->GetDocument().document_element();
        for (const char* hidden : c.hidden)
            EXPECT_EQ(Attribute(FindChild(root, hidden), "Is Visible"), "false") << hidden;
        // Elements the patch leaves alone keep their visibility.
        if (c.hidden.empty())
        {
            // Accepts a missing attribute as well as "true", since only "false" hides the element.
            EXPECT_NE(Attribute(FindChild(root, "Hat0"), "Is Visible"), "false");
        }
        for (const ExpectedButton& b : c.buttons)
        {
            SCOPED_TRACE(b.name);
            pugi::xml_node button = FindChild(root, b.name);
            ASSERT_TRUE(button);
            // A button in use must have no "Is Visible" attribute whatever, so a patch that merely
            // set it to "true" would fail.
            EXPECT_EQ(Attribute(button, "Is Visible"), "<none>");
            EXPECT_EQ(ChildText(button, "Label"), b.caption);
            EXPECT_EQ(ChildText(button, "KeyBinding"), b.key);
            EXPECT_EQ(ChildText(button, "MouseButtonBinding"), b.mouseButton);
        }
    }
}

TEST(ScreenJoystickPatch, AddedButtonsSitInTheBottomRightCorner)
{
    // The joysticks below need the UI, which samples set up through this.
    RegisterSampleModules();
    TestHarness h;
    ASSERT_TRUE(h.Start("_Empty"));
    auto* cache = h.GetContext()->GetSubsystem<ResourceCache>();
    SharedPtr<XMLFile> layout = cache->GetTempResource<XMLFile>("UI/ScreenJoystick_Samples.xml");
    ASSERT_TRUE(layout);
    SharedPtr<XMLFile> patch(new XMLFile(h.GetContext()));
    ASSERT_TRUE(patch->FromString(GetSampleScreenJoystickPatch("Navigation")));
    ASSERT_TRUE(layout->Patch(patch));

    pugi::xml_node root = layout->GetDocument().document_element();
    struct Expected
    {
        const char* name;
        const char* position;
    };
    // Offsets count from the bottom right corner. "Button4" keeps 12 pixels from the bottom;
    // "Button3" sits one button and one gap higher, at 12 + 96 + 12 = 120. Both are 120 from the
    // right, which leaves room for a column of the same size beside them.
    for (const Expected& e : {Expected{"Button3", "-120 -120"}, Expected{"Button4", "-120 -12"}})
    {
        pugi::xml_node button = FindChild(root, e.name);
        ASSERT_TRUE(button) << e.name;
        EXPECT_EQ(Attribute(button, "Position"), e.position);
        EXPECT_EQ(Attribute(button, "Size"), "96 96");
        EXPECT_EQ(Attribute(button, "Horiz Alignment"), "Right");
        EXPECT_EQ(Attribute(button, "Vert Alignment"), "Bottom");
        EXPECT_EQ(Attribute(button, "Image Rect"), "96 0 192 96");
        EXPECT_EQ(Attribute(FindChild(button, "Label"), "Color"), "0 0 0 1");
    }

    // The patched layout builds a joystick with two more buttons, bound as the patch says.
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    // A second, unpatched copy: the layout above has already been changed by its patch and could
    // not serve for comparison.
    SharedPtr<XMLFile> base = cache->GetTempResource<XMLFile>("UI/ScreenJoystick_Samples.xml");
    const unsigned baseID = AddScreenJoystick(h.GetContext(), base, style);
    const unsigned patchedID = AddScreenJoystick(h.GetContext(), layout, style);
    ASSERT_NE(baseID, Sample::NO_JOYSTICK);
    ASSERT_NE(patchedID, Sample::NO_JOYSTICK);
    UI* ui = h.GetContext()->GetSubsystem<UI>();
    ScreenJoystick* plain = ui->GetScreenJoystick(baseID);
    ScreenJoystick* patched = ui->GetScreenJoystick(patchedID);
    ASSERT_TRUE(plain && patched);
    // The patch adds "Button3" and "Button4"; the other two buttons it uses are already in the
    // base layout and do not raise the count.
    EXPECT_EQ(patched->GetNumButtons(), plain->GetNumButtons() + 2);
    // Collected over the whole list, so the test does not depend on the index a button receives.
    bool teleport = false, obstacles = false;
    for (unsigned i = 0; i < patched->GetNumButtons(); ++i)
    {
        teleport |= patched->GetButtonKey(i) == KEY_LSHIFT && patched->GetButtonMouseButton(i) == MOUSEB_LEFT;
        // Without a key binding the button reports KEY_UNKNOWN, so this one acts through the
        // middle mouse button alone.
        obstacles |= patched->GetButtonKey(i) == KEY_UNKNOWN && patched->GetButtonMouseButton(i) == MOUSEB_MIDDLE;
    }
    EXPECT_TRUE(teleport);
    EXPECT_TRUE(obstacles);
}

// An empty string is the answer for a sample that has no patch of its own.
TEST(ScreenJoystickPatch, SamplesWithoutPatchUseTheBaseLayout)
{
    for (const char* id : {"StaticScene", "AnimatingScene", "RenderToTexture", "Water", "LightAnimation",
                           "MaterialAnimation", "VehicleDemo", "SignedDistanceFieldText", "SceneAndUILoad"})
        EXPECT_EQ(GetSampleScreenJoystickPatch(id), "") << id;
    // Ids match without regard to case, as on the command line.
    EXPECT_EQ(GetSampleScreenJoystickPatch("helloworld"), GetSampleScreenJoystickPatch("HelloWorld"));
}

TEST(TouchEnable, PhonesTabletsAndTouchEmulationEnableTouchAtStart)
{
    // Each set of options gets its own harness, as touch is decided during the start.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--platform", "Android"}, {"--platform", "iOS"}, {"--touch-emulation"}})
    {
        // The emulation switch comes without a value, so the second entry is read only if there is
        // one.
        SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
        TestHarness h;
        h.SetOptions(options);
        SampleProbe* probe = StartProbe(h, [](SampleProbe&) {});
        ASSERT_TRUE(probe);
        EXPECT_TRUE(probe->touchEnabled);
        EXPECT_NE(probe->screenJoystickIndex, Sample::NO_JOYSTICK);
        // The screen joystick counts as a joystick of the input system. The one for the settings
        // is not among them yet, because it is created on demand.
        EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 1u);
        EXPECT_EQ(probe->screenJoystickSettingsIndex, Sample::NO_JOYSTICK);
    }
}

TEST(TouchEnable, FirstTouchOnADesktopWithoutJoystickEnablesTouchOnce)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe&) {});
    ASSERT_TRUE(probe);
    // Runs frames 0 and 1, before the first touch of the script, to show that a desktop starts
    // without touch.
    h.Step(2);
    EXPECT_FALSE(probe->touchEnabled);
    EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 0u);

    h.Script("2 touchbegin 0 640 300\n3 touchend 0\n5 touchbegin 1 600 300\n6 touchend 1\n");
    // Frames 2 and 3: the first touch and its release.
    h.Step(2);
    EXPECT_TRUE(probe->touchEnabled);
    EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 1u);
    const unsigned index = probe->screenJoystickIndex;
    EXPECT_NE(index, Sample::NO_JOYSTICK);
    // Frames 4 to 7 hold the second touch. The count and the index must stay as they were, or each
    // touch would add another joystick.
    h.Step(4);
    EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 1u);
    EXPECT_EQ(probe->screenJoystickIndex, index);
}

TEST(TouchEnable, ADesktopWithAJoystickNeverEnablesTouch)
{
    TestHarness h;
    // The joystick has to be connected before the sample decides about touch, hence a setting of
    // the probe and not a script line.
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.connectJoystickFirst = true; });
    ASSERT_TRUE(probe);
    h.Script("1 touchbegin 0 640 300\n2 touchend 0\n3 key SELECT\n");
    h.Step(6);
    EXPECT_FALSE(probe->touchEnabled);
    EXPECT_FALSE(probe->paused);
    // This is the connected joystick itself; a screen joystick would make it two. SELECT pauses
    // nothing either, as touch is off.
    EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 1u);
    EXPECT_EQ(probe->screenJoystickSettingsIndex, Sample::NO_JOYSTICK);
}

TEST(TouchEnable, AMalformedPatchIsIgnored)
{
    TestHarness h;
    h.SetOptions({"--touch-emulation"});
    // The XML breaks off in the middle of a tag and cannot be parsed. The sample must then still
    // get its joystick, from the layout without the patch.
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.patch = "<patch><add sel="; });
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->touchEnabled);
    EXPECT_NE(probe->screenJoystickIndex, Sample::NO_JOYSTICK);
    EXPECT_EQ(h.GetInput()->GetNumJoysticks(), 1u);
}

TEST(SettingsJoystick, SelectTogglesItAndCreatesItOnce)
{
    TestHarness h;
    h.SetOptions({"--platform", "Android"});
    SampleProbe* probe = StartProbe(h, [](SampleProbe&) {});
    ASSERT_TRUE(probe);
    Input* input = h.GetInput();
    // One press in each of the pairs of frames stepped below: 0 and 1, 2 and 3, 4 and 5.
    h.Script("1 key SELECT\n3 key SELECT\n5 key SELECT\n");

    h.Step(2);
    EXPECT_TRUE(probe->paused);
    const unsigned settings = probe->screenJoystickSettingsIndex;
    ASSERT_NE(settings, Sample::NO_JOYSTICK);
    // The joystick from the start plus the one for the settings, which the first press created.
    EXPECT_EQ(input->GetNumJoysticks(), 2u);
    EXPECT_TRUE(input->IsScreenJoystickVisible(static_cast<int>(settings)));

    h.Step(2);
    EXPECT_FALSE(probe->paused);
    EXPECT_FALSE(input->IsScreenJoystickVisible(static_cast<int>(settings)));

    h.Step(2);
    EXPECT_TRUE(probe->paused);
    EXPECT_TRUE(input->IsScreenJoystickVisible(static_cast<int>(settings)));
    // The same index and still two joysticks: the second press only hid it, and the third shows it
    // again without creating another.
    EXPECT_EQ(probe->screenJoystickSettingsIndex, settings);
    EXPECT_EQ(input->GetNumJoysticks(), 2u);
}

TEST(TouchRotation, MovingTouchTurnsTheCameraByTwiceTheFovPerWindowHeight)
{
    TestHarness h;
    h.SetOptions({"--platform", "Android"});
    SampleProbe* probe = StartProbe(h, [](SampleProbe&) {});
    ASSERT_TRUE(probe);
    const float fov = probe->cameraNode->GetComponent<Camera>()->GetFov();
    // Away from the joystick's corners.
    h.Script("1 touchbegin 0 640 300\n2 touchmove 0 660 290\n3 touchend 0\n");
    h.Step(4);
    // Degrees per pixel for a window 720 pixels high. With a sensitivity of 2 and a field of view
    // of 45 this is 2 * 45 / 720 = 0.125, so the drag of 20 and -10 pixels turns yaw by 2.5 and
    // pitch by -1.25 degrees.
    const float factor = Sample::TOUCH_SENSITIVITY * fov / 720.0f;
    EXPECT_NEAR(probe->yaw, factor * 20.0f, 1e-4f);
    EXPECT_NEAR(probe->pitch, factor * -10.0f, 1e-4f);
    const Quaternion expected(probe->pitch, probe->yaw, 0.0f);
    EXPECT_TRUE(probe->cameraNode->GetRotation().Equals(expected));
}

TEST(TouchRotation, PitchIsNotClampedButTheNextFreeLookFrameClampsIt)
{
    // Two downward drags of 700 pixels, each 700 * 2 * 45 / 720 = 87.5 degrees.
    const std::string drags = "1 touchbegin 0 640 10\n2 touchmove 0 640 710\n3 touchend 0\n"
                              "4 touchbegin 0 640 10\n5 touchmove 0 640 710\n6 touchend 0\n";
    for (bool freeLook : {false, true})
    {
        SCOPED_TRACE(freeLook ? "free look" : "no controller");
        TestHarness h;
        h.SetOptions({"--platform", "Android"});
        SampleProbe* probe = StartProbe(h, [freeLook](SampleProbe& p)
                                        { p.controller = freeLook ? SampleProbe::FREE_LOOK : SampleProbe::NONE; });
        ASSERT_TRUE(probe);
        ASSERT_TRUE(h.Script(drags));
        // Frames 0 to 5, which include the second drag but not its release at frame 6.
        h.Step(6);
        // 87.5 + 87.5 = 175 with either controller. In free look the drag of this frame is
        // therefore added after the controller has done its clamping.
        EXPECT_NEAR(probe->pitch, 175.0f, 1e-3f);
        // One more frame without movement: free look now clamps the stored pitch to 90, while
        // without a controller nothing touches it.
        h.Step(1);
        EXPECT_NEAR(probe->pitch, freeLook ? 90.0f : 175.0f, 1e-3f);
    }
}

TEST(TouchRotation, RestingTouchMovesAVisibleCursorAndTurnsNothing)
{
    TestHarness h;
    h.SetOptions({"--platform", "Android"});
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.withCursor = true; });
    ASSERT_TRUE(probe);
    // There is no move and no release, so the finger rests at this point for the remaining frames.
    h.Script("1 touchbegin 0 300 200\n");
    h.Step(3);
    EXPECT_EQ(probe->yaw, 0.0f);
    EXPECT_EQ(probe->pitch, 0.0f);
    Cursor* cursor = h.GetContext()->GetSubsystem<UI>()->GetCursor();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->GetPosition(), IntVector2(300, 200));
}

TEST(TouchRotation, TouchOnAJoystickButtonTurnsNothing)
{
    TestHarness h;
    h.SetOptions({"--platform", "Android"});
    SampleProbe* probe = StartProbe(h, [](SampleProbe&) {});
    ASSERT_TRUE(probe);
    // Find an on-screen element of the navigation joystick and drag across it.
    ScreenJoystick* joystick = h.GetContext()->GetSubsystem<UI>()->GetScreenJoystick(probe->screenJoystickIndex);
    ASSERT_TRUE(joystick);
    UIElement* element = joystick->GetElement();
    ASSERT_TRUE(element);
    UIElement* button = element->GetChild("Button2");
    ASSERT_TRUE(button);
    const IntRect rect = button->GetScreenRect();
    const IntVector2 c((rect.left_ + rect.right_) / 2, (rect.top_ + rect.bottom_) / 2);
    // Moves by only 3 pixels from the centre, so the finger stays on the button for the whole
    // drag. The same movement on a free spot would turn the camera.
    h.Script("1 touchbegin 0 " + std::to_string(c.x_) + " " + std::to_string(c.y_) + "\n2 touchmove 0 " +
             std::to_string(c.x_ + 3) + " " + std::to_string(c.y_ + 3) + "\n3 touchend 0\n");
    h.Step(4);
    EXPECT_EQ(probe->yaw, 0.0f);
    EXPECT_EQ(probe->pitch, 0.0f);
}

TEST(UpdateTouches, PinchZoomChangesTheCameraDistance)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.runUpdateTouches = true; });
    ASSERT_TRUE(probe);
    // Spreading: +5 and -5 pixels with the fingers moving apart.
    h.Script("0 touchbegin 0 600 300\n0 touchbegin 1 700 400\n"
             "1 touchmove 0 600 295\n1 touchmove 1 700 405\n");
    h.Step(2);
    // The finger distance grows by 5 + 5 = 10 pixels, and the camera comes closer by 0.4 from its
    // initial 5, which is 0.04 per pixel.
    EXPECT_NEAR(probe->touch->cameraDistance, 4.6f, 1e-5f);

    // Pinching back together moves it away again.
    h.Script("2 touchmove 0 600 300\n2 touchmove 1 700 400\n");
    h.Step(1);
    EXPECT_NEAR(probe->touch->cameraDistance, 5.0f, 1e-5f);

    // Both fingers up together: no zoom gesture.
    h.Script("3 touchmove 0 600 290\n3 touchmove 1 700 390\n");
    h.Step(1);
    // Both fingers move by -10 pixels, so the distance between them stays the same and so does the
    // camera's.
    EXPECT_NEAR(probe->touch->cameraDistance, 5.0f, 1e-5f);
}

TEST(UpdateTouches, PinchZoomStopsAtItsLimits)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.runUpdateTouches = true; });
    ASSERT_TRUE(probe);
    // Spreading by 25 pixels per finger and frame: -2 per frame, from 5 down to the near limit.
    std::string script = "0 touchbegin 0 600 300\n0 touchbegin 1 700 400\n";
    // At 2 units per frame the near limit is reached after two frames, 5 to 3 to 1. The other
    // three push against it.
    for (int f = 1; f <= 5; ++f)
        script += std::to_string(f) + " touchmove 0 600 " + std::to_string(300 - 25 * f) + "\n" + std::to_string(f) +
                  " touchmove 1 700 " + std::to_string(400 + 25 * f) + "\n";
    // Then pinching by 5 pixels per finger and frame: +0.4 per frame for 50 frames, past the far limit.
    script += "6 touchend 0\n6 touchend 1\n7 touchbegin 0 600 0\n7 touchbegin 1 700 719\n";
    // The fingers start at 0 and 719 and move 5 * 50 = 250 pixels each, ending at 250 and 469, so
    // they do not pass each other and keep pinching to the end.
    for (int f = 8; f <= 57; ++f)
        script += std::to_string(f) + " touchmove 0 600 " + std::to_string(5 * (f - 7)) + "\n" + std::to_string(f) +
                  " touchmove 1 700 " + std::to_string(719 - 5 * (f - 7)) + "\n";
    ASSERT_TRUE(h.Script(script));
    // Frames 0 to 5, the whole spreading part.
    h.Step(6);
    EXPECT_FLOAT_EQ(probe->touch->cameraDistance, Touch::CAMERA_MIN_DIST);
    h.Step(10);
    // These ten frames are 6 to 15, of which 8 to 15 pinch: eight steps of 0.4 from the near limit
    // give 4.2. The excess spreading was not stored up, or the way back would start later.
    EXPECT_NEAR(probe->touch->cameraDistance, 1.0f + 8 * 0.4f, 1e-4f);
    // Frames 16 to 57 finish the pinch. Unlimited, the distance would reach 1 + 50 * 0.4 = 21.
    h.Step(42);
    EXPECT_FLOAT_EQ(probe->touch->cameraDistance, Touch::CAMERA_MAX_DIST);
}

TEST(UpdateTouches, ThreeTouchesDoNotZoom)
{
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.runUpdateTouches = true; });
    ASSERT_TRUE(probe);
    h.Script("0 touchbegin 0 600 300\n0 touchbegin 1 700 400\n0 touchbegin 2 650 350\n"
             "1 touchmove 0 600 295\n1 touchmove 1 700 405\n");
    h.Step(2);
    // The first two fingers move as in the zoom test, where that gives 4.6; the third one resting
    // between them is enough to stop the zoom.
    EXPECT_FLOAT_EQ(probe->touch->cameraDistance, 5.0f);
}

TEST(UpdateTouches, TiltSteeringSetsBitsBeyondTheThreshold)
{
    struct Case
    {
        float x, y;
        unsigned bits;
    };
    // Negative x steers left and negative y forward. The axes are judged separately, so a diagonal
    // tilt sets two bits at once.
    const Case cases[] = {
        {0.1f, -0.1f, 0u}, // exactly at the threshold: level
        {-0.11f, 0.0f, CTRL_LEFT},
        {0.5f, 0.0f, CTRL_RIGHT},
        {0.0f, -0.3f, CTRL_FORWARD},
        {0.0f, 0.3f, CTRL_BACK},
        {-1.0f, 1.0f, CTRL_LEFT | CTRL_BACK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        // A new harness for each case, so no bits or axis positions carry over from the one
        // before.
        TestHarness h;
        SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.runUpdateTouches = true; });
        ASSERT_TRUE(probe);
        // Must be on before the frames run, as the tilt is read only with this switch set.
        probe->touch->useGyroscope = true;
        // Axis 0 carries x and axis 1 carries y. std::to_string writes six decimals, which is
        // enough for the values in the table.
        h.Script("0 joystick tilt 2 0\n0 joyaxis tilt 0 " + std::to_string(c.x) + "\n0 joyaxis tilt 1 " +
                 std::to_string(c.y) + "\n");
        h.Step(2);
        // Compares the whole set of bits, so a direction set by mistake fails as well as a missing
        // one.
        EXPECT_EQ(probe->controls.buttons_, c.bits);
    }

    // Without the gyroscope switch the tilt steers nothing.
    TestHarness h;
    SampleProbe* probe = StartProbe(h, [](SampleProbe& p) { p.runUpdateTouches = true; });
    ASSERT_TRUE(probe);
    // A full tilt to the left, far beyond the threshold, so only the switch can be the reason that
    // nothing is set.
    h.Script("0 joystick tilt 2 0\n0 joyaxis tilt 0 -1\n");
    h.Step(2);
    EXPECT_EQ(probe->controls.buttons_, 0u);
}
