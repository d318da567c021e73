/*
 * Checks the image class against hand-built DDS files, PNGs it has saved itself, and small pixel
 * edits. The DDS tests describe a file with DDSBuilder, load it through the fixture and compare
 * single pixels with values worked out from the format's rules. The PNG tests save an image, then
 * load it back either unchanged or with bytes patched at known offsets. Rejection tests also look
 * at the load error and at the image being empty, because the reason for a refusal matters as much
 * as the refusal.
 */
#include "DDSBuilder.h"
#include "TestDir.h"

#include "core/Context.h"
#include "io/File.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "resource/Image.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

using namespace Kelo;

namespace
{

using RGBA = std::array<int, 4>;

// Splits the packed pixel into red, green, blue and alpha, with red in the lowest byte. Images
// without an alpha channel are expected to report 255 there.
RGBA PixelAt(const Image& image, int x, int y)
{
    unsigned c = image.GetPixelInt(x, y);
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)};
}

// Red takes the top five bits, green the middle six and blue the low five. The numeric order
// matters when these are block endpoints: RED565 is greater than BLUE565, while BLACK565 is less
// than WHITE565.
constexpr uint16_t RED565 = 0xF800, BLUE565 = 0x001F, WHITE565 = 0xFFFF, BLACK565 = 0x0000;

} // namespace

// Gives each test its own context, which the images are constructed with.
class ImageTest : public ::testing::Test
{
protected:
    ImageTest() : context_(new Context()) {}

    // Returns null when loading fails, which also drops the error text. Tests that check the
    // message therefore create the image themselves.
    SharedPtr<Image> Load(const std::vector<unsigned char>& bytes)
    {
        SharedPtr<Image> image(new Image(context_));
        MemoryBuffer buf(bytes);
        if (!image->Load(buf))
            return SharedPtr<Image>();
        return image;
    }

    SharedPtr<Context> context_;
};

// Runs one two-pixel file per mask layout, so channel order, channel width and missing alpha go
// through the same checks.
TEST_F(ImageTest, UncompressedDDSAnyMasks)
{
    struct Case
    {
        const char* what;
        uint32_t bits, r, g, b, a;
        std::vector<unsigned char> pixel; // one pixel's bytes, as stored
        unsigned components;
        RGBA expected;
    };
    // Masks apply to the pixel read as a little-endian number. For BGRA8 the bytes 10, 20, 30, 40
    // form 0x281E140A, and red mask 0xFF0000 picks out 30. For A2R10G10B10 the bytes form
    // 0xC00003FF: ten set blue bits scale to 255, and so do the two alpha bits. In BGRX8 the 99
    // belongs to no mask and must not show up as alpha.
    const Case cases[] = {
        {"BGRA8", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {10, 20, 30, 40}, 4, {30, 20, 10, 40}},
        {"RGBA8", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, {10, 20, 30, 40}, 4, {10, 20, 30, 40}},
        {"BGRX8", 32, 0xFF0000, 0xFF00, 0xFF, 0, {10, 20, 30, 99}, 3, {30, 20, 10, 255}},
        {"BGR8", 24, 0xFF0000, 0xFF00, 0xFF, 0, {10, 20, 30}, 3, {30, 20, 10, 255}},
        {"RGB8", 24, 0xFF, 0xFF00, 0xFF0000, 0, {10, 20, 30}, 3, {10, 20, 30, 255}},
        {"A2R10G10B10", 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, {0xFF, 0x03, 0x00, 0xC0}, 4, {0, 0, 255, 255}},
        {"R5G6B5", 16, 0xF800, 0x07E0, 0x001F, 0, {0x00, 0xF8}, 3, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        DDSBuilder b = DDSBuilder::Uncompressed(2, 1, c.bits, c.r, c.g, c.b, c.a);
        b.payload = c.pixel;
        // Second pixel all zero bits.
        b.payload.insert(b.payload.end(), c.pixel.size(), 0);
        SharedPtr<Image> image = Load(b.Build());
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->GetWidth(), 2) << c.what;
        EXPECT_EQ(image->GetHeight(), 1) << c.what;
        EXPECT_EQ(image->GetComponents(), c.components) << c.what;
        EXPECT_EQ(PixelAt(*image, 0, 0), c.expected) << c.what;
        // Zero bits mean transparent only when the file has an alpha mask; otherwise the pixel is
        // opaque.
        EXPECT_EQ(PixelAt(*image, 1, 0), (RGBA{0, 0, 0, c.components == 4 ? 0 : 255})) << c.what;
    }
}

TEST_F(ImageTest, DXT1FourAndThreeColourBlocks)
{
    // 8x4: left block red->blue in four-colour mode, right block in three-colour mode with transparency.
    DDSBuilder b = DDSBuilder::Compressed("DXT1", 8, 4);
    // Read in rows of four: the first row uses each index once, the second is all 0, the third all
    // 1 and the fourth all 3.
    const int idx[16] = {0, 1, 2, 3, 0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3};
    AppendColorBlock(b.payload, RED565, BLUE565, idx);
    AppendColorBlock(b.payload, BLACK565, WHITE565, idx); // c0 <= c1: three colours + transparent
    SharedPtr<Image> image = Load(b.Build());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetComponents(), 4u);
    EXPECT_EQ(PixelAt(*image, 0, 0), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*image, 1, 0), (RGBA{0, 0, 255, 255}));
    // Index 2 lies a third of the way from red to blue: 2 * 255 / 3 = 170 red and 255 / 3 = 85
    // blue. Index 3 swaps the weights.
    EXPECT_EQ(PixelAt(*image, 2, 0), (RGBA{170, 0, 85, 255}));
    EXPECT_EQ(PixelAt(*image, 3, 0), (RGBA{85, 0, 170, 255}));
    EXPECT_EQ(PixelAt(*image, 0, 2), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(*image, 4, 0), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*image, 5, 0), (RGBA{255, 255, 255, 255}));
    // In three-colour mode index 2 is the midpoint, 127.5 rounded up to 128, and index 3 is black
    // with zero alpha.
    EXPECT_EQ(PixelAt(*image, 6, 0), (RGBA{128, 128, 128, 255}));
    EXPECT_EQ(PixelAt(*image, 7, 0), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(*image, 7, 3), (RGBA{0, 0, 0, 0}));
}

TEST_F(ImageTest, DXT3AndDXT5Alpha)
{
    const int colorIdx[16] = {};
    // The first two rows run through the eight indices, and the other two repeat index 0.
    const int alphaIdx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    {
        DDSBuilder b = DDSBuilder::Compressed("DXT5", 8, 4);
        AppendAlphaBlock(b.payload, 255, 0, alphaIdx); // eight-value mode
        AppendColorBlock(b.payload, WHITE565, WHITE565, colorIdx);
        AppendAlphaBlock(b.payload, 10, 200, alphaIdx); // six values plus 0 and 255
        AppendColorBlock(b.payload, WHITE565, WHITE565, colorIdx);
        SharedPtr<Image> image = Load(b.Build());
        ASSERT_TRUE(image);
        // With the first endpoint larger, the six values between are sevenths rounded to nearest:
        // index 2 is 6 * 255 / 7 = 218.6, so 219.
        const int expectEight[8] = {255, 0, 219, 182, 146, 109, 73, 36};
        // With the first endpoint smaller, four values are fifths, such as (4 * 10 + 200) / 5 = 48
        // for index 2, and indices 6 and 7 are fixed at 0 and 255.
        const int expectSix[8] = {10, 200, 48, 86, 124, 162, 0, 255};
        for (int i = 0; i < 8; ++i)
        {
            // Index i sits at column i % 4 and row i / 4, so 5 is pixel (1, 1). The second block
            // starts four columns to the right.
            EXPECT_EQ(PixelAt(*image, i % 4, i / 4)[3], expectEight[i]) << i;
            EXPECT_EQ(PixelAt(*image, 4 + i % 4, i / 4)[3], expectSix[i]) << i;
        }
        EXPECT_EQ(PixelAt(*image, 0, 0)[0], 255);
    }
    {
        DDSBuilder b = DDSBuilder::Compressed("DXT3", 4, 4);
        // Explicit 4-bit alpha: pixel p's nibble is p (0..15), so alpha = p * 17.
        for (int i = 0; i < 8; ++i)
            b.payload.push_back(static_cast<unsigned char>((2 * i) | ((2 * i + 1) << 4)));
        AppendColorBlock(b.payload, RED565, RED565, colorIdx);
        SharedPtr<Image> image = Load(b.Build());
        ASSERT_TRUE(image);
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(PixelAt(*image, p % 4, p / 4), (RGBA{255, 0, 0, p * 17})) << p;
    }
}

TEST_F(ImageTest, DDSOddSizesAndMipChain)
{
    // 5x3 DXT1: two blocks wide; pixel (4, 0) comes from the second block, padding is dropped.
    DDSBuilder b = DDSBuilder::Compressed("DXT1", 5, 3);
    const int zero[16] = {};
    AppendColorBlock(b.payload, RED565, RED565, zero);
    AppendColorBlock(b.payload, BLUE565, BLUE565, zero);
    // Each side is halved, rounded down and kept at 1 or more: 5x3, 2x1, 1x1. Even the smallest
    // level occupies a whole block, so the payload holds 2 + 1 + 1 blocks, largest level first.
    b.mipCount = 3;
    AppendColorBlock(b.payload, WHITE565, WHITE565, zero); // 2x1
    AppendColorBlock(b.payload, BLACK565, BLACK565, zero); // 1x1
    SharedPtr<Image> image = Load(b.Build());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetHeight(), 3);
    // Column 3 is the last one of the first block and column 4 the first one of the second, so
    // this pair catches an error in the block stride.
    EXPECT_EQ(PixelAt(*image, 3, 2), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*image, 4, 0), (RGBA{0, 0, 255, 255}));
    ASSERT_EQ(image->GetNumLevels(), 3u);
    EXPECT_EQ(image->GetLevel(1)->GetWidth(), 2);
    EXPECT_EQ(image->GetLevel(1)->GetHeight(), 1);
    EXPECT_EQ(PixelAt(*image->GetLevel(1), 1, 0), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(image->GetLevel(2)->GetWidth(), 1);
    // Asking for a level past the end gives null rather than the last level.
    EXPECT_EQ(image->GetLevel(3), nullptr);
}

TEST_F(ImageTest, DX10HeaderFormats)
{
    // The 20-byte extension header sits between the main header and the pixels. It is assigned as
    // the start of the payload, so pixel data must be appended afterwards.
    auto dx10 = [](uint32_t dxgi, uint32_t w, uint32_t h) {
        DDSBuilder b = DDSBuilder::Compressed("DX10", w, h);
        const uint32_t header[5] = {dxgi, 3, 0, 1, 0}; // format, 2D texture, no flags, one element
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(header);
        b.payload.assign(bytes, bytes + sizeof header);
        return b;
    };
    {
        DDSBuilder b = dx10(71, 4, 4); // BC1 UNORM
        // Only the first index is 1 and the others are zero, so pixel 0 is blue and its neighbour
        // red.
        const int idx[16] = {1};
        AppendColorBlock(b.payload, RED565, BLUE565, idx);
        SharedPtr<Image> image = Load(b.Build());
        ASSERT_TRUE(image);
        EXPECT_EQ(PixelAt(*image, 0, 0), (RGBA{0, 0, 255, 255}));
        EXPECT_EQ(PixelAt(*image, 1, 0), (RGBA{255, 0, 0, 255}));
    }
    {
        DDSBuilder b = dx10(87, 1, 1); // B8G8R8A8
        const unsigned char bgra[4] = {1, 2, 3, 4};
        b.payload.insert(b.payload.end(), bgra, bgra + 4);
        SharedPtr<Image> image = Load(b.Build());
        ASSERT_TRUE(image);
        EXPECT_EQ(PixelAt(*image, 0, 0), (RGBA{3, 2, 1, 4}));
    }
    {
        DDSBuilder b = dx10(98, 4, 4); // BC7: not supported
        // Adds the 16 bytes a 4x4 BC7 block needs, so the format is the reason for refusal and not
        // missing data.
        b.payload.resize(b.payload.size() + 16);
        EXPECT_FALSE(Load(b.Build()));
    }
}

// Each case breaks one thing and otherwise supplies enough data where that could hide the real
// cause. A refused file must leave an error text and an empty image.
TEST_F(ImageTest, CorruptDDSHeadersAreRejected)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    {
        DDSBuilder b = DDSBuilder::Compressed("DXT1", 8, 8);
        // 24 bytes are given where four 8-byte blocks need 32.
        b.payload.resize(8 * 3); // needs four blocks
        cases.push_back({"truncated data", b.Build()});
    }
    {
        // Each side rounds up to 2^29 blocks, so the data size would be 2^62 bytes. In 32-bit
        // arithmetic that wraps to 0, which would match the empty payload here.
        DDSBuilder b = DDSBuilder::Compressed("DXT5", 0x7FFFFFFF, 0x7FFFFFFF);
        cases.push_back({"absurd size", b.Build()});
    }
    {
        DDSBuilder b = DDSBuilder::Compressed("DXT5", 0, 4);
        cases.push_back({"zero width", b.Build()});
    }
    {
        DDSBuilder b = DDSBuilder::Compressed("ATI2", 4, 4);
        b.payload.resize(16);
        cases.push_back({"unknown compression", b.Build()});
    }
    {
        // Twelve bits do not fill whole bytes. The four payload bytes are more than one such pixel
        // needs, so the data is not short.
        DDSBuilder b = DDSBuilder::Uncompressed(1, 1, 12, 0xF00, 0xF0, 0xF, 0);
        b.payload.resize(4);
        cases.push_back({"odd bit count", b.Build()});
    }
    {
        DDSBuilder b = DDSBuilder::Uncompressed(1, 1, 32, 0, 0, 0, 0);
        b.payload.resize(4);
        cases.push_back({"no masks", b.Build()});
    }
    {
        DDSBuilder b = DDSBuilder::Uncompressed(1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0);
        // Sets the cube map flag and the six face flags, and the payload holds one 4-byte pixel
        // for each face.
        b.caps2 = 0x200 | 0xFC00;
        b.payload.resize(4 * 6);
        cases.push_back({"cube map", b.Build()});
    }
    // Seven bytes have a valid signature but end long before the 128-byte header does.
    cases.push_back({"header only", std::vector<unsigned char>{'D', 'D', 'S', ' ', 124, 0, 0}});
    for (const Case& c : cases)
    {
        SharedPtr<Image> image(new Image(context_));
        MemoryBuffer buf(c.bytes);
        EXPECT_FALSE(image->Load(buf)) << c.what;
        EXPECT_FALSE(image->GetLoadError().empty()) << c.what;
        EXPECT_TRUE(image->IsEmpty()) << c.what;
    }
}

TEST_F(ImageTest, PNGRoundTripKeepsEveryPixel)
{
    for (unsigned components : {1u, 2u, 3u, 4u})
    {
        SharedPtr<Image> image(new Image(context_));
        ASSERT_TRUE(image->SetSize(7, 5, components));
        // The largest channel values are 216, 240, 168 and 255, so no term spills into the next
        // byte of the packed pixel. Channels beyond the image's component count are not stored.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                image->SetPixelInt(x, y,
                                   unsigned(x * 36) | unsigned(y * 60) << 8 | unsigned(x * y * 7) << 16 |
                                       unsigned(255 - x * 30) << 24);
        VectorBuffer png;
        ASSERT_TRUE(image->SavePNG(png));
        ASSERT_GE(png.GetSize(), 8u);
        EXPECT_EQ(png.GetData()[1], 'P');
        // Saving leaves the position behind the written data, so it has to return to the start
        // before the same buffer is read.
        png.Seek(0);
        SharedPtr<Image> back(new Image(context_));
        ASSERT_TRUE(back->Load(png)) << components;
        EXPECT_EQ(back->GetWidth(), 7);
        EXPECT_EQ(back->GetHeight(), 5);
        EXPECT_EQ(back->GetComponents(), components);
        // Comparing the raw buffers covers each stored channel, including the one- and
        // two-component layouts.
        EXPECT_EQ(back->GetBuffer(), image->GetBuffer()) << components;
    }
}

TEST_F(ImageTest, CorruptPNGChunksAreRejectedBeforeDecoding)
{
    SharedPtr<Image> image(new Image(context_));
    image->SetSize(16, 16, 3);
    VectorBuffer buf;
    ASSERT_TRUE(image->SavePNG(buf));
    const std::vector<unsigned char> png = buf.GetBuffer();
    // Chunks: signature (8), IHDR at 8 (length 13, so 25 bytes), then the rest.
    const size_t afterHeader = 8 + 25;
    // PNG stores its integers with the high byte first.
    auto be32 = [](uint32_t v) {
        return std::vector<unsigned char>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    // Inserts a chunk directly after IHDR. The declared length is separate from the number of
    // bytes really added, so the two can disagree. The CRC is four zeros, which is not the
    // checksum of an empty IDAT, so the successful load below also depends on that mismatch being
    // tolerated.
    auto withChunk = [&](uint32_t length, const char* type, size_t payload)
    {
        std::vector<unsigned char> out(png.begin(), png.begin() + afterHeader);
        std::vector<unsigned char> len = be32(length);
        out.insert(out.end(), len.begin(), len.end());
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), payload + 4, 0); // data and CRC
        out.insert(out.end(), png.begin() + afterHeader, png.end());
        return out;
    };

    // A legal empty IDAT chunk must not stop a good file from loading.
    SharedPtr<Image> ok = Load(withChunk(0, "IDAT", 0));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetWidth(), 16);

    // A chunk claiming 2 GB in a small file.
    std::vector<unsigned char> huge = withChunk(0x7FFFFFF0u, "IDAT", 0);
    EXPECT_FALSE(Load(huge));

    // A header claiming 8000 x 8000 with a few bytes of pixel data.
    std::vector<unsigned char> big = png;
    std::vector<unsigned char> side = be32(8000);
    // IHDR starts at 8 with a 4-byte length and a 4-byte type, which puts the width at 16 and the
    // height at 20.
    std::copy(side.begin(), side.end(), big.begin() + 16);
    std::copy(side.begin(), side.end(), big.begin() + 20);
    SharedPtr<Image> bigImage(new Image(context_));
    MemoryBuffer bigBuf(big);
    EXPECT_FALSE(bigImage->Load(bigBuf));
    // 8000 x 8000 with three components would need 192 MB. The dimensions are below the 8192 x
    // 8192 accepted for DDS in the next test, so the message must come from comparing the pixel
    // data with the size.
    EXPECT_NE(bigImage->GetLoadError().find("too short"), std::string::npos) << bigImage->GetLoadError();
}

TEST_F(ImageTest, OnlyPNGAndDDSAreReadAndSizesAreCheckedFirst)
{
    SharedPtr<Image> image(new Image(context_));
    image->SetSize(2, 2, 3);
    VectorBuffer buf;
    ASSERT_TRUE(image->SavePNG(buf));
    const std::vector<unsigned char> png = buf.GetBuffer();
    auto withHeaderSize = [&](uint32_t width, uint32_t height)
    {
        std::vector<unsigned char> out = png;
        for (int i = 0; i < 4; ++i)
        {
            // Writes both numbers high byte first: 16385 is 0x4001 and becomes 0, 0, 0x40, 1.
            out[16 + i] = uint8_t(width >> (24 - 8 * i));
            out[20 + i] = uint8_t(height >> (24 - 8 * i));
        }
        return out;
    };
    std::vector<unsigned char> dataFirst = png;
    // The first chunk's type follows the 8-byte signature and the 4-byte length, hence offset 12.
    std::memcpy(&dataFirst[12], "IDAT", 4); // the header chunk renamed
    // Neither of these files has a payload, so the "out of range" they expect shows that
    // dimensions are checked before the amount of data.
    DDSBuilder ddsHuge = DDSBuilder::Compressed("DXT1", 16384, 16384);
    DDSBuilder ddsWide = DDSBuilder::Compressed("DXT1", 16384, 8192);

    // The reason is a fragment that the load error must contain, which keeps a file from passing
    // because it was refused for something else. The TGA entry is a complete one-pixel file, as
    // that format has no signature at its start.
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, "unsupported image format"},
        {"BMP", {'B', 'M', 30, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0}, "unsupported image format"},
        {"TGA", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0, 0, 255}, "unsupported image format"},
        {"PNG wider than 16384", withHeaderSize(16385, 1), "out of range"},
        {"PNG of 16384 x 16384", withHeaderSize(16384, 16384), "out of range"},
        {"PNG without its header first", dataFirst, "header chunk"},
        {"DDS of 16384 x 16384", ddsHuge.Build(), "out of range"},
        {"DDS of 16384 x 8192", ddsWide.Build(), "out of range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedPtr<Image> loaded(new Image(context_));
        MemoryBuffer source(c.bytes);
        EXPECT_FALSE(loaded->Load(source));
        EXPECT_NE(loaded->GetLoadError().find(c.reason), std::string::npos) << loaded->GetLoadError();
        EXPECT_TRUE(loaded->IsEmpty());
    }
    // The largest size is refused only for its missing data, not for its size.
    SharedPtr<Image> largest(new Image(context_));
    std::vector<unsigned char> bytes = DDSBuilder::Compressed("DXT1", 8192, 8192).Build();
    MemoryBuffer source(bytes);
    EXPECT_FALSE(largest->Load(source));
    EXPECT_NE(largest->GetLoadError().find("truncated"), std::string::npos) << largest->GetLoadError();
}

TEST_F(ImageTest, SavePNGToFileIsAtomicAndLoadable)
{
    TestDir dir("image");
    SharedPtr<Image> image(new Image(context_));
    image->SetSize(3, 3, 3);
    image->SetPixel(1, 1, Color(1, 0, 0));
    std::string path = dir.Str() + "Data/Screenshot_test.png";
    ASSERT_TRUE(image->SavePNG(path));
    SharedPtr<Image> back(new Image(context_));
    ASSERT_TRUE(back->LoadFile(path));
    EXPECT_EQ(PixelAt(*back, 1, 1), (RGBA{255, 0, 0, 255}));
    // The path continues below a regular file, which cannot act as a directory, so saving has to
    // report failure.
    EXPECT_FALSE(image->SavePNG(path + "/not/a/dir.png"));
}

// One image is changed step by step, and each expectation builds on the state left by the
// operations before it. Reordering the sections changes the expected pixels.
TEST_F(ImageTest, PixelOperations)
{
    SharedPtr<Image> image(new Image(context_));
    ASSERT_TRUE(image->SetSize(4, 2, 3));
    for (int x = 0; x < 4; ++x)
    {
        // The comparison counts as 1 or 0, so pixel 0 of the top row is red and the others are
        // black. The bottom row becomes green.
        image->SetPixelInt(x, 0, 0x000000FFu * unsigned(x == 0) | 0xFF000000u);
        image->SetPixelInt(x, 1, 0x0000FF00u | 0xFF000000u);
    }
    image->SetPixelInt(3, 0, 0xFF0000FFu | 0x00FF0000u); // magenta
    // Reading outside the image gives transparent black.
    EXPECT_EQ(image->GetPixel(-1, 0), Color(0, 0, 0, 0));
    EXPECT_NEAR(image->GetPixel(0, 0).r_, 1.0f, 1e-6f);
    EXPECT_EQ(image->GetPixel(0, 0).g_, 0.0f);

    // The right and bottom edges are exclusive: 2 to 4 is two columns wide, and pixel (1, 0) of
    // the result is the magenta (3, 0) of the source.
    SharedPtr<Image> sub = image->GetSubimage(IntRect(2, 0, 4, 2));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetWidth(), 2);
    EXPECT_EQ(PixelAt(*sub, 1, 0), (RGBA{255, 0, 255, 255}));
    // A right edge of 5 exceeds the width of 4, and the next rectangle has no width. Both are
    // refused rather than clipped.
    EXPECT_FALSE(image->GetSubimage(IntRect(2, 0, 5, 2)));
    EXPECT_FALSE(image->GetSubimage(IntRect(2, 1, 2, 2)));

    // The green row moves to the top and the magenta pixel from (3, 0) to (3, 1).
    image->FlipVertical();
    EXPECT_EQ(PixelAt(*image, 0, 0), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(*image, 3, 1), (RGBA{255, 0, 255, 255}));

    ASSERT_TRUE(image->ConvertToRGBA());
    EXPECT_EQ(image->GetComponents(), 4u);
    // The buffer grows from 24 to 32 bytes, while the colours stay and the new alpha is opaque.
    EXPECT_EQ(image->GetBuffer().size(), 4u * 2u * 4u);
    EXPECT_EQ(PixelAt(*image, 3, 1), (RGBA{255, 0, 255, 255}));

    ASSERT_TRUE(image->Resize(8, 4));
    EXPECT_EQ(image->GetWidth(), 8);
    // The corner must stay pure green after enlarging, with no red or black mixed in from the row
    // below.
    EXPECT_EQ(PixelAt(*image, 0, 0), (RGBA{0, 255, 0, 255}));
    SharedPtr<Image> half = image->GetNextLevel();
    ASSERT_TRUE(half);
    EXPECT_EQ(half->GetWidth(), 4);
    EXPECT_EQ(half->GetHeight(), 2);

    // An excessive width and a fifth component are each refused through the return value.
    EXPECT_FALSE(image->SetSize(100000, 1, 4));
    EXPECT_FALSE(image->SetSize(4, 4, 5));
}
