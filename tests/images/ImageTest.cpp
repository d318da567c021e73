// Renders each sample offscreen and compares the frame with its reference picture by the rule in
// ImageCompare.h.
#include "ImageCompare.h"
#include "harness/TestHarness.h"

#include "io/File.h"
#include "resource/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

using namespace Kelo;
using namespace KeloTest;

namespace
{

struct ImageCase
{
    const char* sampleId;
    /// Frames run before the captured one.
    unsigned frames;
    /// Input applied on the way (absolute frames), e.g. to show the debug geometry.
    const char* script;
    const char* reference;
};

const ImageCase CASES[] = {
    {"HelloWorld", 5, "", "HelloWorld.png"},
    {"HelloGUI", 5, "", "HelloGUI.png"},
    {"Sprites", 30, "", "Sprites.png"},
    {"ConsoleInput", 5, "", "ConsoleInput.png"},
    {"StaticScene", 5, "1 mousemove 0 150\n", "StaticScene.png"},
    {"AnimatingScene", 30, "", "AnimatingScene.png"},
    {"SkeletalAnimation", 30, "1 mousemove -200 120\n", "SkeletalAnimation.png"},
    // Space shows bounding boxes and bones through the models and the ground.
    {"SkeletalAnimation", 30, "1 mousemove -200 120\n5 key SPACE\n", "SkeletalAnimationDebug.png"},
    // The pyramid under the sky box, one box shot at it and in flight.
    {"Physics", 40, "20 click LEFT\n", "Physics.png"},
    {"SoundEffects", 5, "", "SoundEffects.png"},
    {"Chat", 5, "", "Chat.png"},
    {"MultipleViewports", 10, "1 mousemove 300 40\n", "MultipleViewports.png"},
    // Bloom and FXAA on the front view; the rear view stays plain.
    {"MultipleViewports", 10, "1 mousemove 300 40\n2 key B\n3 key F\n", "MultipleViewportsEffects.png"},
    {"RenderToTexture", 30, "", "RenderToTexture.png"},
    // Lit smoke over mushrooms and the pools of the spot lights, seen from above the floor.
    {"Billboards", 85, "1 mousemove 0 -300\n2 keydown W\n80 keyup W\n81 mousemove 0 500\n", "Billboards.png"},
    // Looking down; nine clicks paint decals on the ground, a box face and a mushroom cap.
    {"Decals", 34,
     "1 mousedown RIGHT\n2 mousemove 0 350\n3 mouseup RIGHT\n5 mousepos 640 500\n6 click LEFT\n"
     "8 mousepos 700 520\n9 click LEFT\n11 mousepos 760 540\n12 click LEFT\n14 mousepos 1150 450\n15 click LEFT\n"
     "17 mousepos 300 80\n18 click LEFT\n20 mousepos 830 170\n21 click LEFT\n23 mousepos 500 650\n24 click LEFT\n"
     "26 mousepos 200 600\n27 click LEFT\n29 mousepos 1000 650\n30 click LEFT\n",
     "Decals.png"},
    // From above and in front: the nine boxes each in their own phase of the wobble.
    {"DynamicGeometry", 50, "1 mousemove 0 -300\n2 keydown W\n40 keyup W\n41 mousemove 0 700\n", "DynamicGeometry.png"},
    {"SignedDistanceFieldText", 5, "1 mousemove 0 60\n", "SignedDistanceFieldText.png"},
    // The last button dragged by the left button, two fingers resting on empty space.
    {"UIDrag", 10,
     "1 mousepos 490 470\n2 mousedown LEFT\n3 mousepos 700 520\n4 mousepos 760 560\n"
     "5 touchbegin 3 900 300\n5 touchbegin 7 1000 200\n",
     "UIDrag.png"},
    {"SceneAndUILoad", 5, "", "SceneAndUILoad.png"},
    {"SceneAndUILoad", 8, "1 mousepos 139 65\n2 click LEFT\n", "SceneAndUILoadOneLight.png"},
    // Jack teleported to the left, then walking his path around a mushroom to the marker; with the
    // mesh: blue ground with holes around every mushroom.
    {"Navigation", 40,
     "1 mousedown RIGHT\n2 mousemove 0 250\n3 mouseup RIGHT\n5 mousepos 350 460\n6 keydown LSHIFT\n"
     "7 click LEFT\n9 keyup LSHIFT\n10 mousepos 1100 420\n11 click LEFT\n",
     "Navigation.png"},
    {"Navigation", 40,
     "1 mousedown RIGHT\n2 mousemove 0 250\n3 mouseup RIGHT\n5 mousepos 350 460\n6 keydown LSHIFT\n"
     "7 click LEFT\n9 keyup LSHIFT\n10 mousepos 1100 420\n11 click LEFT\n12 key SPACE\n",
     "NavigationDebug.png"},
    // Five Jacks spawned on the left walk as a crowd towards a point on the right; with the debug
    // geometry: the mesh cut by the obstacles, agent and obstacle circles, the targets.
    {"CrowdNavigation", 150,
     "1 mousedown RIGHT\n2 mousemove 0 250\n3 mouseup RIGHT\n4 keydown LSHIFT\n5 mousepos 300 450\n"
     "6 click LEFT\n8 mousepos 420 480\n9 click LEFT\n11 mousepos 520 430\n12 click LEFT\n14 mousepos 250 380\n"
     "15 click LEFT\n17 mousepos 380 400\n18 click LEFT\n20 keyup LSHIFT\n22 mousepos 1100 420\n23 click LEFT\n",
     "CrowdNavigation.png"},
    {"CrowdNavigation", 150,
     "1 mousedown RIGHT\n2 mousemove 0 250\n3 mouseup RIGHT\n4 keydown LSHIFT\n5 mousepos 300 450\n"
     "6 click LEFT\n8 mousepos 420 480\n9 click LEFT\n11 mousepos 520 430\n12 click LEFT\n14 mousepos 250 380\n"
     "15 click LEFT\n17 mousepos 380 400\n18 click LEFT\n20 keyup LSHIFT\n22 mousepos 1100 420\n23 click LEFT\n"
     "24 key SPACE\n",
     "CrowdNavigationDebug.png"},
    {"Sprites2D", 30, "", "Sprites2D.png"},
    {"SkeletalAnimation2D", 30, "", "SkeletalAnimation2D.png"},
    // Four clicks: the first death, the imp lying on its back.
    {"SkeletalAnimation2D", 60, "1 click LEFT\n3 click LEFT\n5 click LEFT\n7 click LEFT\n",
     "SkeletalAnimation2DDead.png"},
    // The sun dragged by the pointer from the upper right to the lower left, its fading trail
    // behind it, round the green spiral in the middle.
    {"Particles2D", 120, "1 mousepos 900 250\n30 mousepos 700 300\n60 mousepos 400 500\n", "Particles2D.png"},
    // The isometric map centred, and zoomed in on a shore.
    {"TileMap2D", 10, "", "TileMap2D.png"},
    {"TileMap2D", 125, "1 keydown PAGEUP\n100 keyup PAGEUP\n101 keydown W\n120 keyup W\n", "TileMap2DZoomed.png"},
    // The hundred boxes and balls heaped on the ground after seven seconds.
    {"Physics2D", 420, "", "Physics2D.png"},
    // The chain swung down from its horizontal start, drawn by the physics debug geometry only.
    {"PhysicsRope2D", 75, "", "PhysicsRope2D.png"},
    // The eleven labelled constraint cells and the mouse cell, debug lines on; then the box of the
    // mouse cell grabbed and dragged up (red), the debug geometry hidden with space.
    {"Constraints2D", 60, "", "Constraints2D.png"},
    {"Constraints2D", 60, "2 mousepos 727 576\n3 mousedown LEFT\n10 mousepos 800 520\n20 mousepos 840 500\n30 key SPACE\n",
     "Constraints2DGrab.png"},
    // Fifteen seconds of box rain: a heap at the drop point, strays on the floor, mushrooms beyond;
    // with the debug geometry also the mushrooms' triangle meshes.
    {"PhysicsStressTest", 900, "1 mousemove 0 120\n2 keydown S\n42 keyup S\n", "PhysicsStressTest.png"},
    {"PhysicsStressTest", 900, "1 mousemove 0 120\n2 keydown S\n42 keyup S\n890 key SPACE\n",
     "PhysicsStressTestDebug.png"},
    // Four spheres shot into the grid from closer in: two characters lie as ragdolls.
    {"Ragdolls", 300,
     "1 mousemove 0 100\n2 keydown W\n30 keyup W\n32 click LEFT\n35 mousemove 60 0\n37 click LEFT\n"
     "40 mousemove -120 0\n42 click LEFT\n45 mousemove 30 -40\n47 click LEFT\n50 mousemove 30 60\n",
     "Ragdolls.png"},
    {"Ragdolls", 300,
     "1 mousemove 0 100\n2 keydown W\n30 keyup W\n32 click LEFT\n35 mousemove 60 0\n37 click LEFT\n"
     "40 mousemove -120 0\n42 click LEFT\n45 mousemove 30 -40\n47 click LEFT\n50 mousemove 30 60\n290 key SPACE\n",
     "RagdollsDebug.png"},
    // Jack from behind in mid-stride, then the same walk seen from his eyes; and standing still.
    {"CharacterDemo", 100, "1 mousemove 0 150\n30 keydown W\n", "CharacterDemo.png"},
    {"CharacterDemo", 100, "1 mousemove 0 150\n2 key F\n30 keydown W\n", "CharacterDemoFirstPerson.png"},
    {"CharacterDemo", 60, "", "CharacterDemoStanding.png"},
    // The vehicle driving over the terrain's basin among mushrooms, seen from behind and to the
    // side; and resting after its drop, seen from above.
    {"VehicleDemo", 180, "1 mousemove 300 120\n60 keydown W\n", "VehicleDemo.png"},
    {"VehicleDemo", 120, "1 mousemove -400 250\n", "VehicleDemoResting.png"},
    // Turned towards the lake: hills and boxes mirrored in the rippling water, the sky box above.
    {"Water", 10, "1 mousemove 1200 80\n", "Water.png"},
    // Flown in over the grid's near edge and looking down: boxes under the orange light to the fog;
    // then grouped under the grey light, every box turned by the same angle.
    {"HugeObjectCount", 155, "1 mousemove 0 23\n2 keydown W\n152 keyup W\n153 mousemove 0 127\n",
     "HugeObjectCount.png"},
    {"HugeObjectCount", 155, "1 mousemove 0 23\n2 keydown W\n5 key G\n6 key SPACE\n152 keyup W\n153 mousemove 0 127\n",
     "HugeObjectCountGrouped.png"},
    // From high above at 2.5 s: the light between yellow and green on the far side, its text "YELLOW".
    {"LightAnimation", 150, "1 mousemove 0 900\n2 keydown S\n137 keyup S\n138 mousemove 0 -250\n",
     "LightAnimation.png"},
    // At 1.5 s every mushroom's highlight is orange and broad.
    {"MaterialAnimation", 89, "1 mousemove 0 150\n", "MaterialAnimation.png"},
};

class SampleImage : public ::testing::TestWithParam<ImageCase>
{
};

} // namespace

TEST_P(SampleImage, MatchesItsReference)
{
    const ImageCase& c = GetParam();
    TestHarness h(1.0f / 60.0f, GraphicsMode::Offscreen, 1280, 720);
    // The generator is process-wide and earlier cases draw from it (one even seeds it from the
    // clock): every case starts from the same seed.
    h.SetOptions({"--seed", "1"});
    if (!h.Start(c.sampleId))
        GTEST_SKIP() << "offscreen rendering is not available";
    if (*c.script)
    {
        ASSERT_TRUE(h.Script(c.script));
    }
    h.Step(c.frames);
    SharedPtr<Image> frame = h.StepAndCapture();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetWidth(), 1280);
    ASSERT_EQ(frame->GetHeight(), 720);

    const std::string referencePath = std::string(KELO_IMAGE_DIR) + c.reference;
    const std::string descriptionPath = referencePath.substr(0, referencePath.rfind('.')) + ".txt";
    const char* update = std::getenv("KELO_UPDATE_IMAGES");
    if (update && *update && std::string(update) != "0")
    {
        // Say what the new picture changes, so that whoever updates it knows what to look at.
        if (std::filesystem::exists(referencePath))
        {
            Image old(h.GetContext());
            File file(h.GetContext(), referencePath);
            if (old.Load(file))
                std::cout << c.reference << ": " << CompareImages(*frame, old).Describe() << "\n";
        }
        ASSERT_TRUE(frame->SavePNG(referencePath));
        GTEST_SKIP() << "wrote " << referencePath << "; look at it and say what it shows in " << descriptionPath;
    }

    ASSERT_TRUE(std::filesystem::exists(referencePath))
        << referencePath << " is missing; run with KELO_UPDATE_IMAGES=1 and look at it before keeping it";
    // A reference stands only when someone looked at it and wrote down what it shows.
    EXPECT_TRUE(std::filesystem::exists(descriptionPath) && std::filesystem::file_size(descriptionPath) > 20)
        << descriptionPath << " must say what " << c.reference << " shows";
    Image reference(h.GetContext());
    {
        File file(h.GetContext(), referencePath);
        ASSERT_TRUE(reference.Load(file)) << referencePath;
    }
    const ImageComparison d = CompareImages(*frame, reference);
    EXPECT_TRUE(d.Matches()) << c.sampleId << ": " << d.Describe();
    if (HasFailure())
    {
        const std::string actualPath = std::filesystem::temp_directory_path().string() + "/" +
                                       std::string(c.reference).substr(0, std::string(c.reference).rfind('.')) +
                                       "_actual.png";
        frame->SavePNG(actualPath);
        ADD_FAILURE() << "the rendered frame is in " << actualPath;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleImage, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ImageCase>& info)
                         {
                             const std::string name = info.param.reference;
                             return name.substr(0, name.find('.'));
                         });
