// Renders each sample offscreen and compares the frame with its reference picture.
#include "harness/TestHarness.h"

#include "io/File.h"
#include "resource/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Kelo;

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
    {"MultipleViewports", 10, "1 mousemove 300 40\n", "MultipleViewports.png"},
    // Bloom and FXAA on the front view; the rear view stays plain.
    {"MultipleViewports", 10, "1 mousemove 300 40\n2 key B\n3 key F\n", "MultipleViewportsEffects.png"},
    {"RenderToTexture", 30, "", "RenderToTexture.png"},
    // Lit smoke over mushrooms and the pools of the spot lights, seen from above the floor.
    {"Billboards", 85, "1 mousemove 0 -300\n2 keydown W\n80 keyup W\n81 mousemove 0 500\n", "Billboards.png"},
    // Looking down; nine clicks paint decals on the ground, a box face and a mushroom cap.
    {"Decals", 34, "1 mousedown RIGHT\n2 mousemove 0 350\n3 mouseup RIGHT\n5 mousepos 640 500\n6 click LEFT\n"
     "8 mousepos 700 520\n9 click LEFT\n11 mousepos 760 540\n12 click LEFT\n14 mousepos 1150 450\n15 click LEFT\n"
     "17 mousepos 300 80\n18 click LEFT\n20 mousepos 830 170\n21 click LEFT\n23 mousepos 500 650\n24 click LEFT\n"
     "26 mousepos 200 600\n27 click LEFT\n29 mousepos 1000 650\n30 click LEFT\n", "Decals.png"},
    // From above and in front: the nine boxes each in their own phase of the wobble.
    {"DynamicGeometry", 50, "1 mousemove 0 -300\n2 keydown W\n40 keyup W\n41 mousemove 0 700\n", "DynamicGeometry.png"},
    {"SignedDistanceFieldText", 5, "1 mousemove 0 60\n", "SignedDistanceFieldText.png"},
    // The last button dragged by the left button, two fingers resting on empty space.
    {"UIDrag", 10, "1 mousepos 490 470\n2 mousedown LEFT\n3 mousepos 700 520\n4 mousepos 760 560\n"
     "5 touchbegin 3 900 300\n5 touchbegin 7 1000 200\n", "UIDrag.png"},
    {"SceneAndUILoad", 5, "", "SceneAndUILoad.png"},
    {"SceneAndUILoad", 8, "1 mousepos 139 65\n2 click LEFT\n", "SceneAndUILoadOneLight.png"},
    {"Sprites2D", 30, "", "Sprites2D.png"},
    {"SkeletalAnimation2D", 30, "", "SkeletalAnimation2D.png"},
    // Four clicks: the first death, the imp lying on its back.
    {"SkeletalAnimation2D", 60, "1 click LEFT\n3 click LEFT\n5 click LEFT\n7 click LEFT\n", "SkeletalAnimation2DDead.png"},
};

/// Share of pixels whose largest channel difference exceeds the threshold, and the mean absolute
/// difference over all channels (0..255).
struct Difference
{
    double changedShare{1.0};
    double meanAbs{255.0};
};

Difference Compare(const Image& a, const Image& b, int threshold)
{
    Difference d;
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return d;
    long long changed = 0;
    double sum = 0.0;
    const long long pixels = static_cast<long long>(a.GetWidth()) * a.GetHeight();
    for (int y = 0; y < a.GetHeight(); ++y)
    {
        for (int x = 0; x < a.GetWidth(); ++x)
        {
            const unsigned pa = a.GetPixelInt(x, y);
            const unsigned pb = b.GetPixelInt(x, y);
            int worst = 0;
            for (int c = 0; c < 3; ++c)
            {
                const int va = static_cast<int>((pa >> (8 * c)) & 0xff);
                const int vb = static_cast<int>((pb >> (8 * c)) & 0xff);
                const int diff = va > vb ? va - vb : vb - va;
                sum += diff;
                worst = std::max(worst, diff);
            }
            if (worst > threshold)
                ++changed;
        }
    }
    d.changedShare = static_cast<double>(changed) / static_cast<double>(pixels);
    d.meanAbs = sum / static_cast<double>(pixels * 3);
    return d;
}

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
    const char* update = std::getenv("KELO_UPDATE_IMAGES");
    if (update && *update && std::string(update) != "0")
    {
        ASSERT_TRUE(frame->SavePNG(referencePath));
        GTEST_SKIP() << "wrote " << referencePath;
    }

    ASSERT_TRUE(std::filesystem::exists(referencePath))
        << referencePath << " is missing; run with KELO_UPDATE_IMAGES=1 and look at it before keeping it";
    Image reference(h.GetContext());
    {
        File file(h.GetContext(), referencePath);
        ASSERT_TRUE(reference.Load(file)) << referencePath;
    }
    const Difference d = Compare(*frame, reference, 40);
    // Small differences of rasterisation and text are tolerated; a missing or moved object is not.
    EXPECT_LT(d.changedShare, 0.01) << c.sampleId << ": " << d.changedShare * 100.0 << "% of pixels differ";
    EXPECT_LT(d.meanAbs, 2.0) << c.sampleId;
    if (HasFailure())
    {
        const std::string actualPath =
            std::filesystem::temp_directory_path().string() + "/" + c.sampleId + "_actual.png";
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
