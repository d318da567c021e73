// The comparison rule against pictures that are wrong in the ways real faults make them wrong:
// each must fail, while the same sample rendered again matches its reference.
#include "ImageCompare.h"
#include "harness/TestHarness.h"

#include "io/File.h"
#include "render/Renderer.h"
#include "render/StaticModel.h"
#include "resource/Image.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Kelo;
using namespace KeloTest;

namespace
{

// Returns a null pointer when the picture cannot be loaded, which callers must check. The
// directory and the name are joined as they are, so KELO_IMAGE_DIR has to end with a separator.
SharedPtr<Image> LoadReference(Context* context, const std::string& name)
{
    SharedPtr<Image> image(new Image(context));
    File file(context, std::string(KELO_IMAGE_DIR) + name);
    return image->Load(file) ? image : SharedPtr<Image>();
}

// Copies pixel by pixel into a new four-channel image, so that a test can spoil the copy and still
// compare it with the untouched source.
SharedPtr<Image> Copy(Context* context, const Image& source)
{
    SharedPtr<Image> image(new Image(context));
    image->SetSize(source.GetWidth(), source.GetHeight(), 4);
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x)
            image->SetPixelInt(x, y, source.GetPixelInt(x, y));
    return image;
}

/// Renders a sample as its image case does, with a change made to it before the captured frame.
SharedPtr<Image> Render(TestHarness& h, const char* sampleId, unsigned frames, const char* script,
                        const std::function<void(TestHarness&)>& change)
{
    // Set before Start, with a fixed seed so that random choices repeat from run to run.
    h.SetOptions({"--seed", "1"});
    // A null result tells the caller that the sample could not be started.
    if (!h.Start(sampleId))
        return {};
    if (*script)
        h.Script(script);
    // The change comes after these steps and before the capture, so it affects just the captured
    // frame. With 30, frames 0 to 29 run normally and frame 30 is the picture.
    h.Step(frames);
    if (change)
        change(h);
    return h.StepAndCapture();
}

} // namespace

TEST(ImageRule, SmallRoundingPassesAndALocalisedChangeFails)
{
    TestHarness h;
    Image base(h.GetContext());
    base.SetSize(200, 100, 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            base.SetPixelInt(x, y, 0xff404040u);
    SharedPtr<Image> rounded = Copy(h.GetContext(), base);
    // 0x47 is 7 levels above 0x40, below the tolerance of 12, so none of these pixels counts as
    // changed.
    for (int x = 0; x < 200; x += 3)
        rounded->SetPixelInt(x, 50, 0xff474747u); // within the channel tolerance
    EXPECT_TRUE(CompareImages(*rounded, base).Matches()) << CompareImages(*rounded, base).Describe();

    // Ten scattered single pixels: within the budget, no region.
    SharedPtr<Image> specks = Copy(h.GetContext(), base);
    // Ten of 20000 pixels is a share of 0.0005, exactly the budget, so an eleventh would fail.
    // Steps of 19 across and 9 down keep the specks from touching, and each forms a region of 1.
    for (int i = 0; i < 10; ++i)
        specks->SetPixelInt(i * 19, i * 9, 0xffffffffu);
    EXPECT_TRUE(CompareImages(*specks, base).Matches()) << CompareImages(*specks, base).Describe();

    // A 7 x 2 patch: few pixels, a tiny mean, but a thing that moved.
    SharedPtr<Image> patch = Copy(h.GetContext(), base);
    // The width of 7 is one more than MAX_REGION allows. The 14 pixels are also 0.07% of the
    // picture, above the 0.05% budget, so the region is checked by itself below.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            patch->SetPixelInt(100 + x, 40 + y, 0xff000000u);
    const ImageComparison c = CompareImages(*patch, base);
    EXPECT_FALSE(c.Matches()) << c.Describe();
    EXPECT_EQ(c.largestRegion, 7);
    // Right and bottom are exclusive: 100 + 7 and 40 + 2.
    EXPECT_EQ(c.largestRegionRect, IntRect(100, 40, 107, 42));

    Image other(h.GetContext());
    other.SetSize(100, 100, 4);
    EXPECT_FALSE(CompareImages(other, base).Matches());
}

TEST(ImageRule, WrongPicturesOfTheSamplesFail)
{
    TestHarness h;
    Context* context = h.GetContext();
    struct Case
    {
        const char* reference;
        // Alters the image in place, so it is given a copy and never the reference.
        std::function<void(Image&)> spoil;
        const char* what;
    };
    const Case cases[] = {
        {"HelloWorld.png",
         [](Image& image)
         {
             for (int y = 0; y < image.GetHeight(); ++y)
                 for (int x = 0; x < image.GetWidth(); ++x)
                     image.SetPixelInt(x, y, 0xff000000u);
         },
         "all black"},
        {"HelloGUI.png",
         [](Image& image)
         {
             for (int y = 0; y < image.GetHeight(); ++y)
                 for (int x = 0; x < image.GetWidth(); ++x)
                 {
                     const unsigned p = image.GetPixelInt(x, y);
                     // Keeps green and alpha and exchanges the lowest byte with the third:
                     // 0xff112233 becomes 0xff332211.
                     image.SetPixelInt(x, y, (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu));
                 }
         },
         "red and blue swapped"},
        {"ConsoleInput.png",
         [](Image& image)
         {
             for (int y = 0; y < image.GetHeight(); ++y)
                 for (int x = image.GetWidth() - 1; x >= 8; --x)
                     image.SetPixelInt(x, y, image.GetPixelInt(x - 8, y));
         },
         "shifted by 8 pixels"},
    };
    for (const Case& c : cases)
    {
        SharedPtr<Image> reference = LoadReference(context, c.reference);
        ASSERT_TRUE(reference) << c.reference;
        // The unspoilt copy has to match first, which shows that the later mismatch comes from the
        // spoiling and not from the copying.
        EXPECT_TRUE(CompareImages(*Copy(context, *reference), *reference).Matches()) << c.reference;
        SharedPtr<Image> spoilt = Copy(context, *reference);
        c.spoil(*spoilt);
        const ImageComparison d = CompareImages(*spoilt, *reference);
        EXPECT_FALSE(d.Matches()) << c.reference << " " << c.what << ": " << d.Describe();
    }
}

TEST(ImageRule, SamplesRenderedWithAFaultFailAndRenderedAgainMatch)
{
    struct Case
    {
        const char* sampleId;
        unsigned frames;
        const char* script;
        const char* reference;
        std::function<void(TestHarness&)> fault;
        const char* what;
    };
    const Case cases[] = {
        {"AnimatingScene", 30, "", "AnimatingScene.png",
         [](TestHarness& h)
         {
             // Looks at the scene's direct children only. Disabled nodes stay in the scene but are
             // no longer drawn.
             for (const SharedPtr<Node>& node : h.GetScene()->GetChildren())
                 if (node->GetName() == "Box")
                     node->SetEnabled(false);
         },
         "every box painted out"},
        {"SkeletalAnimation", 30, "1 mousemove -200 120\n", "SkeletalAnimation.png",
         [](TestHarness& h) { h.GetContext()->GetSubsystem<Renderer>()->SetDrawShadows(false); }, "no shadows"},
    };
    for (const Case& c : cases)
    {
        // The correct render comes first, then the faulty one. Each gets a harness of its own, so
        // the fault cannot carry over into another render.
        for (const bool faulty : {false, true})
        {
            // The size has to equal that of the reference picture, since a size mismatch fails
            // before any pixel is compared.
            TestHarness h(1.0f / 60.0f, GraphicsMode::Offscreen, 1280, 720);
            // Without a fault the function is empty, and Render then leaves the sample as it is.
            SharedPtr<Image> frame = Render(h, c.sampleId, c.frames, c.script, faulty ? c.fault : nullptr);
            if (!frame)
                GTEST_SKIP() << "offscreen rendering is not available";
            SharedPtr<Image> reference = LoadReference(h.GetContext(), c.reference);
            ASSERT_TRUE(reference) << c.reference;
            const ImageComparison d = CompareImages(*frame, *reference);
            // Checks both directions at once: the correct render must match and the faulty one
            // must not.
            EXPECT_EQ(d.Matches(), !faulty) << c.sampleId << (faulty ? std::string(" with ") + c.what : " again")
                                             << ": " << d.Describe();
        }
    }
}
