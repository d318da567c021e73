// Checks of the generated textures, sounds, music and fonts, read back from the Data folder.

#include "io/MemoryBuffer.h"
#include "resource/DDSDecoder.h"
#include "resource/SdfFontFormat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
// Debian ships the whole decoder in this header.
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Kelo;

namespace
{

// Paths are made by plain concatenation (DATA + "Textures/" + name), so KELO_DATA_DIR has to end
// in a slash.
const std::string DATA = KELO_DATA_DIR;

// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// emptiness before they index into the result.
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a little-endian value whatever the byte order of the host. There is no bounds check: the
// caller must have made sure that at + 3 lies inside b.
uint32_t U32(const std::vector<unsigned char>& b, std::size_t at)
{
    // Each byte is widened to uint32_t before the shift. Left as a promoted int, a top byte of 128
    // or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t U16(const std::vector<unsigned char>& b, std::size_t at)
{
    // The bytes promote to int, where the largest result, 65535, fits; the cast only narrows it
    // back.
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

/// A decoded PNG with the channel count stored in the file.
struct Png
{
    int width{}, height{}, channels{};
    std::vector<unsigned char> pixels;

    // Rows are stored top to bottom without padding. In a 512 wide image with 4 channels, (1, 2)
    // starts at byte (2 * 512 + 1) * 4 = 4100. Coordinates are not checked, so they must be inside
    // the image.
    const unsigned char* At(int x, int y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

// Returns false and leaves png as it was when the file is missing or cannot be decoded; the fields
// are filled only after the decode has succeeded.
bool LoadPng(const std::string& name, Png& png)
{
    const std::string path = DATA + "Textures/" + name;
    int w = 0, h = 0, n = 0;
    // The last argument, 0, asks for the channels as stored. Any other count would make stb_image
    // convert the pixels, and the channel checks would then pass for the wrong files.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 0);
    if (!data)
        return false;
    png.width = w;
    png.height = h;
    png.channels = n;
    // The pixels are copied so that the decoder's own block can be freed at once and Png needs no
    // destructor.
    png.pixels.assign(data, data + static_cast<std::size_t>(w) * h * n);
    stbi_image_free(data);
    return true;
}

/// Mean absolute difference between two columns, over all channels.
double ColumnDifference(const Png& p, int a, int b)
{
    // The bytes promote to int before the subtraction, so a negative difference survives until
    // std::abs. Dividing by rows times channels puts the result on the 0 to 255 scale, whatever
    // the image size.
    double sum = 0.0;
    for (int y = 0; y < p.height; ++y)
        for (int c = 0; c < p.channels; ++c)
            sum += std::abs(p.At(a, y)[c] - p.At(b, y)[c]);
    return sum / (p.height * p.channels);
}

// The same measure for two rows, averaged over the width; with ColumnDifference it lets the tiling
// test check both directions of wrap.
double RowDifference(const Png& p, int a, int b)
{
    double sum = 0.0;
    for (int x = 0; x < p.width; ++x)
        for (int c = 0; c < p.channels; ++c)
            sum += std::abs(p.At(x, a)[c] - p.At(x, b)[c]);
    return sum / (p.width * p.channels);
}

} // namespace

TEST(GeneratedTextures, HaveTheDocumentedSizesAndChannels)
{
    struct Expect
    {
        const char* name;
        int width, height, channels;
    };
    // Other tests lean on these numbers: the normal map test steps through the pixels with a fixed
    // stride of 3, and the UI test reads rects up to x = 256 and y = 128 without a bounds check.
    const Expect table[] = {
        {"LogoLarge.png", 512, 160, 4},
        {"KeloIcon.png", 128, 128, 4},
        {"TouchInput.png", 512, 256, 4},
        {"UI.png", 256, 128, 4},
        {"StoneDiffuse.png", 512, 512, 3},
        {"StoneNormal.png", 512, 512, 3},
        {"StoneTiledDiffuse.png", 512, 512, 3},
        {"StoneTiledNormal.png", 512, 512, 3},
        {"Mushroom.png", 256, 256, 3},
        {"Jack.png", 256, 256, 3},
        {"HeightMap.png", 1024, 1024, 1},
        {"TerrainWeights.png", 512, 512, 3},
        {"TerrainDetail1.png", 256, 256, 3},
        {"TerrainDetail2.png", 256, 256, 3},
        {"TerrainDetail3.png", 256, 256, 3},
        {"WaterNoise.png", 256, 256, 3},
        {"Smoke.png", 128, 128, 4},
        {"Ramp.png", 256, 1, 3},
        {"RampExtreme.png", 256, 1, 3},
        {"Spot.png", 128, 128, 3},
        {"Skybox_PosX.png", 512, 512, 3},
        {"Skybox_NegX.png", 512, 512, 3},
        {"Skybox_PosY.png", 512, 512, 3},
        {"Skybox_NegY.png", 512, 512, 3},
        {"Skybox_PosZ.png", 512, 512, 3},
        {"Skybox_NegZ.png", 512, 512, 3},
    };
    for (const Expect& e : table)
    {
        SCOPED_TRACE(e.name);
        Png png;
        // ASSERT returns from the test, so a file that fails to load also ends the checks of the
        // names after it. The size checks use EXPECT and report all three values of one file.
        ASSERT_TRUE(LoadPng(e.name, png));
        EXPECT_EQ(png.width, e.width);
        EXPECT_EQ(png.height, e.height);
        EXPECT_EQ(png.channels, e.channels);
    }
}

TEST(GeneratedTextures, LogoIsAWideMarkOnATransparentBackground)
{
    Png logo;
    ASSERT_TRUE(LoadPng("LogoLarge.png", logo));
    EXPECT_GT(logo.width, logo.height);
    // The four corners of the 512 x 160 image: x is 0 or 511, y is 0 or 159.
    for (int y : {0, logo.height - 1})
        for (int x : {0, logo.width - 1})
            EXPECT_EQ(logo.At(x, y)[3], 0) << x << "," << y;
    // The mark covers a fair share of the image but leaves a margin of transparent border.
    int opaque = 0;
    // Each comparison adds 0 or 1. The limit of 200 leaves the faint pixels of soft edges out of
    // the count.
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x)
            opaque += logo.At(x, y)[3] > 200;
    // At 512 x 160 there are 81920 pixels, so the two limits ask for more than 16384 and fewer
    // than 65536 opaque ones.
    double share = static_cast<double>(opaque) / (logo.width * logo.height);
    EXPECT_GT(share, 0.2);
    EXPECT_LT(share, 0.8);
    for (int x = 0; x < logo.width; ++x)
        EXPECT_EQ(logo.At(x, 0)[3], 0);
}

TEST(GeneratedTextures, TouchButtonFaceIsLightAndRound)
{
    Png atlas;
    ASSERT_TRUE(LoadPng("TouchInput.png", atlas));
    // The face at (96, 0)-(192, 96) carries black captions: its centre must be light and opaque.
    const unsigned char* centre = atlas.At(144, 48);
    EXPECT_GT(centre[3], 200);
    // The average is an integer division, so the three channels must add up to at least 513 to
    // pass.
    EXPECT_GT((centre[0] + centre[1] + centre[2]) / 3, 170);
    // These points lie one pixel inside the corners of the rect, whose last column is 191 and last
    // row 95. A round face leaves them clear, while a square one would fill them.
    for (int y : {1, 94})
        for (int x : {97, 190})
            EXPECT_LT(atlas.At(x, y)[3], 10) << "corner " << x << "," << y;
}

TEST(GeneratedTextures, UiSkinRectsAreAllPainted)
{
    // Every rect of docs/formats/uiskin.md holds some visible pixels; an empty one means the
    // painter and the document drifted apart.
    struct Rect
    {
        const char* name;
        int x, y, w, h;
    };
    // Name, then left, top, width and height in pixels of UI.png. The names serve only the failure
    // messages; when a rect moves in the painter, its row here has to move too.
    const Rect rects[] = {
        {"Window", 0, 0, 64, 64},          {"Button", 64, 0, 32, 32},        {"ButtonHover", 96, 0, 32, 32},
        {"ButtonPressed", 128, 0, 32, 32}, {"LineEdit", 160, 0, 32, 32},     {"LineEditFocus", 192, 0, 32, 32},
        {"ToolTip", 224, 0, 32, 32},       {"CheckBox", 0, 64, 16, 16},      {"CheckBoxChecked", 16, 64, 16, 16},
        {"Close", 32, 64, 16, 16},         {"CloseHover", 48, 64, 16, 16},   {"SliderBar", 64, 64, 64, 16},
        {"SliderKnob", 128, 64, 16, 16},   {"ScrollBarV", 144, 64, 16, 32},  {"ScrollKnobV", 160, 64, 16, 32},
        {"ScrollBarH", 176, 64, 32, 16},   {"ScrollKnobH", 176, 80, 32, 16}, {"Cursor", 208, 64, 32, 32},
        {"White", 240, 64, 16, 16},        {"Caret", 240, 80, 2, 16},        {"ArrowUp", 0, 80, 16, 16},
        {"ArrowDown", 16, 80, 16, 16},     {"ArrowLeft", 32, 80, 16, 16},    {"ArrowRight", 48, 80, 16, 16},
        {"Panel", 0, 96, 32, 32},          {"Selection", 32, 96, 32, 32},
    };
    Png ui;
    ASSERT_TRUE(LoadPng("UI.png", ui));
    for (const Rect& r : rects)
    {
        int visible = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                visible += ui.At(x, y)[3] > 128;
        // At least an eighth of the area must be visible: 128 pixels for a 32 x 32 rect, 4 for the
        // 2 x 16 caret. The low share leaves room for thin shapes such as arrows and the cursor.
        EXPECT_GE(visible, r.w * r.h / 8) << r.name;
    }
    // Nine-slice pieces must be able to stretch: the window's centre matches its middle edges' inner side.
    EXPECT_EQ(ui.At(32, 32)[3], ui.At(32, 20)[3]);
    // Cursor tip is at the documented hot spot (2, 2) of its rect.
    EXPECT_GT(ui.At(210, 67)[3], 128);
}

TEST(GeneratedTextures, TilingTexturesWrapWithoutASeam)
{
    for (const char* name : {"StoneDiffuse.png", "StoneNormal.png", "StoneTiledDiffuse.png", "StoneTiledNormal.png",
                             "TerrainDetail1.png", "TerrainDetail2.png", "TerrainDetail3.png", "WaterNoise.png"})
    {
        SCOPED_TRACE(name);
        Png p;
        ASSERT_TRUE(LoadPng(name, p));
        // Across the wrap the step must look like an ordinary step between neighbours.
        double inner = 0.0;
        // Eight evenly spaced samples stand for the whole image: at width 512 the pairs start at
        // 0, 64, and so on up to 448. The fixed divisor below matches this only while the width is
        // a multiple of 8.
        for (int x = 0; x + 1 < p.width; x += p.width / 8)
            inner += ColumnDifference(p, x, x + 1);
        inner /= 8.0;
        double innerRows = 0.0;
        for (int y = 0; y + 1 < p.height; y += p.height / 8)
            innerRows += RowDifference(p, y, y + 1);
        innerRows /= 8.0;
        // The last column and column 0 become neighbours when the texture repeats. The limit grows
        // with the texture's own roughness: an average step of 4 allows 2.5 * 4 + 3 = 13. The
        // constant 3 keeps very smooth textures, whose average is near 0, from failing on
        // rounding.
        EXPECT_LE(ColumnDifference(p, p.width - 1, 0), 2.5 * inner + 3.0);
        EXPECT_LE(RowDifference(p, p.height - 1, 0), 2.5 * innerRows + 3.0);
    }
}

TEST(GeneratedTextures, NormalMapsPointOutOfTheSurface)
{
    for (const char* name : {"StoneNormal.png", "StoneTiledNormal.png", "WaterNoise.png"})
    {
        SCOPED_TRACE(name);
        Png p;
        ASSERT_TRUE(LoadPng(name, p));
        double r = 0, g = 0;
        // Starts at the highest byte value so that the first texel can only lower it or leave it.
        int minBlue = 255;
        for (int i = 0; i < p.width * p.height; ++i)
        {
            // The stride of 3 assumes RGB without alpha; the size test is what holds these files
            // to that.
            r += p.pixels[i * 3];
            g += p.pixels[i * 3 + 1];
            minBlue = std::min<int>(minBlue, p.pixels[i * 3 + 2]);
        }
        r /= p.width * p.height;
        g /= p.width * p.height;
        // Components are stored as bytes with 128 standing for about zero, so blue above 128 means
        // a normal that points outward. Taking the minimum makes a single bad texel enough to
        // fail.
        EXPECT_GT(minBlue, 128);
        // Red and green may vary from texel to texel, but their means have to stay between 120 and
        // 136: slopes to one side must be balanced by slopes to the other, or the whole surface
        // would look tilted.
        EXPECT_NEAR(r, 128.0, 8.0);
        EXPECT_NEAR(g, 128.0, 8.0);
    }
}

TEST(GeneratedTextures, HeightMapIsSmoothRollingHills)
{
    Png h;
    ASSERT_TRUE(LoadPng("HeightMap.png", h));
    // The extremes start the wrong way round, so the first pixel sets both of them.
    int lo = 255, hi = 0;
    double step = 0.0;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
        {
            int v = h.At(x, y)[0];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // The last column has no right neighbour, so a row of 1024 pixels gives 1023 steps,
            // which is why the divisor below uses width - 1. Only horizontal steps are measured.
            if (x + 1 < h.width)
                step += std::abs(v - h.At(x + 1, y)[0]);
        }
    step /= static_cast<double>(h.height) * (h.width - 1);
    EXPECT_GT(hi - lo, 180); // real relief, not a flat plain
    EXPECT_LT(step, 2.0);    // hills, not noise
}

TEST(GeneratedTextures, SkyboxFacesMeetAtTheirEdges)
{
    // Cube map convention: +Z's right edge touches +X's left edge, +X's right edge touches -Z's left edge,
    // and the top face's bottom row touches +Z's top row.
    Png px, nz, pz, py;
    ASSERT_TRUE(LoadPng("Skybox_PosX.png", px));
    ASSERT_TRUE(LoadPng("Skybox_NegZ.png", nz));
    ASSERT_TRUE(LoadPng("Skybox_PosZ.png", pz));
    ASSERT_TRUE(LoadPng("Skybox_PosY.png", py));
    // One size serves all four faces, so the loops below are in range only if the faces are square
    // and equally large.
    const int n = px.width;
    // Compares the two columns row by row from the top, so it also fails when one face is stored
    // upside down against its neighbour.
    auto columnsDiffer = [&](const Png& a, int ax, const Png& b, int bx)
    {
        double sum = 0;
        for (int y = 0; y < n; ++y)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.At(ax, y)[c] - b.At(bx, y)[c]);
        return sum / (n * 3);
    };
    EXPECT_LT(columnsDiffer(pz, n - 1, px, 0), 4.0);
    EXPECT_LT(columnsDiffer(px, n - 1, nz, 0), 4.0);
    double topSeam = 0;
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            topSeam += std::abs(py.At(x, n - 1)[c] - pz.At(x, 0)[c]);
    EXPECT_LT(topSeam / (n * 3), 4.0);
    // The sky is brighter and bluer above the horizon than the ground below it.
    const unsigned char* up = pz.At(n / 2, n / 8);
    // With n = 512 this is row 448, as far from the bottom as the other sample, row 64, is from
    // the top.
    const unsigned char* down = pz.At(n / 2, n - n / 8);
    EXPECT_GT(up[2], down[2]);
}

TEST(GeneratedTextures, DecalIsAnUncompressedRgbaDdsWithMips)
{
    std::vector<unsigned char> dds = ReadBytes(DATA + "Textures/KeloDecal.dds");
    // 128 bytes are the 4 byte magic and the 124 byte header. The check is fatal because the U32
    // reads below go up to byte 107 unchecked.
    ASSERT_GE(dds.size(), 128u);
    EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
    EXPECT_EQ(U32(dds, 4), 124u);
    // In the header the height comes before the width.
    const uint32_t height = U32(dds, 12), width = U32(dds, 16), mips = U32(dds, 28);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(height, 256u);
    EXPECT_EQ(mips, 9u);
    EXPECT_EQ(U32(dds, 76), 32u);          // pixel format size
    EXPECT_EQ(U32(dds, 80), 0x41u);        // RGB | alpha
    EXPECT_EQ(U32(dds, 88), 32u);          // bits a pixel
    EXPECT_EQ(U32(dds, 92), 0x000000FFu);  // red mask
    EXPECT_EQ(U32(dds, 104), 0xFF000000u); // alpha mask
    // Adds up the full chain from 256 x 256 down to 1 x 1: 87381 texels of 4 bytes plus the 128
    // byte header, 349652 bytes in all.
    std::size_t expected = 128;
    for (uint32_t level = 0, w = width, h = height; level < mips;
         ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        expected += static_cast<std::size_t>(w) * h * 4;
    // An exact match rules out both a short chain and trailing bytes, and it has to hold before
    // the texel reads and the memcmp below touch the data.
    ASSERT_EQ(dds.size(), expected);
    auto texel = [&](int x, int y) { return dds.data() + 128 + (static_cast<std::size_t>(y) * width + x) * 4; };
    // Transparent black around the fish, an opaque fish in the middle.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(texel(0, 0)[c], 0);
    EXPECT_EQ(texel(115, 128)[3], 255);

    // The engine's own decoder must read it as RGBA with the whole chain.
    std::vector<DecodedLevel> levels;
    std::string error;
    ASSERT_TRUE(DecodeDDS(dds.data(), dds.size(), levels, &error)) << error;
    // Fatal because levels[8] is read next. Halving 256 eight times reaches 1, so the ninth level
    // is one texel wide.
    ASSERT_EQ(levels.size(), 9u);
    EXPECT_EQ(levels[0].components_, 4u);
    EXPECT_EQ(levels[8].width_, 1);
    // The decoded top level must equal the file's bytes after the header, so the decoder may
    // neither swap channels nor flip rows.
    EXPECT_EQ(0, std::memcmp(levels[0].data_.data(), texel(0, 0), 256 * 256 * 4));
}

TEST(GeneratedSounds, AreShortMonoPcmWithoutClicks)
{
    for (const char* name : {"PlayerFistHit.wav", "BigExplosion.wav", "Powerup.wav"})
    {
        SCOPED_TRACE(name);
        std::vector<unsigned char> wav = ReadBytes(DATA + "Sounds/" + name);
        // The checks read fields at fixed offsets of the plain 44 byte header, so a shorter file
        // must stop the test here.
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
        // The RIFF size does not count the tag and the size field itself, hence the 8 bytes less.
        EXPECT_EQ(U32(wav, 4), wav.size() - 8);
        EXPECT_EQ(U16(wav, 20), 1); // PCM
        EXPECT_EQ(U16(wav, 22), 1); // mono
        EXPECT_EQ(U32(wav, 24), 44100u);
        EXPECT_EQ(U16(wav, 34), 16);
        // Fatal, because an extra chunk before the data would move the samples and the offset 44
        // used below would point at something else.
        ASSERT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
        const uint32_t bytes = U32(wav, 40);
        ASSERT_EQ(bytes + 44, wav.size());
        const std::size_t samples = bytes / 2;
        const double seconds = static_cast<double>(samples) / 44100.0;
        EXPECT_GT(seconds, 0.1);
        EXPECT_LT(seconds, 2.0);
        // The cast to int16_t restores the sign: the stored 0xFFFF becomes -1.
        auto sample = [&](std::size_t i) { return static_cast<int16_t>(U16(wav, 44 + 2 * i)); };
        // Playback starts from and returns to silence, so a first or last sample far from zero
        // would be heard as a click.
        EXPECT_LT(std::abs(sample(0)), 100);
        EXPECT_LT(std::abs(sample(samples - 1)), 100);
        int peak = 0;
        for (std::size_t i = 0; i < samples; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(sample(i))));
        EXPECT_GT(peak, 16000); // audible at full level, not near-silent
    }
}

TEST(GeneratedMusic, DecodesToASeamlessLoop)
{
    const std::string path = DATA + "Music/Ninja Gods.ogg";
    int channels = 0, rate = 0;
    short* pcm = nullptr;
    int frames = stb_vorbis_decode_filename(path.c_str(), &channels, &rate, &pcm);
    ASSERT_GT(frames, 0);
    // frames counts samples per channel and the channels are interleaved, so the buffer holds
    // frames * channels values. The copy lets the block that stb_vorbis allocated be freed right
    // away.
    std::vector<short> samples(pcm, pcm + static_cast<std::size_t>(frames) * channels);
    std::free(pcm);
    EXPECT_TRUE(channels == 1 || channels == 2);
    EXPECT_EQ(rate, 44100);
    const double seconds = static_cast<double>(frames) / rate;
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 60.0);

    for (int c = 0; c < channels; ++c)
    {
        SCOPED_TRACE(c);
        // Picks channel c out of the interleaved samples: in stereo, frame 10 of channel 1 is
        // element 21.
        auto at = [&](int frame) { return static_cast<int>(samples[static_cast<std::size_t>(frame) * channels + c]); };
        // Typical step between neighbouring samples just before the end and just after the start.
        const int window = 2048;
        double typical = 0.0, rmsEnd = 0.0, rmsStart = 0.0;
        // Starts at 1 because each pass compares two neighbours at either end of the track; i = 1
        // covers the last two frames and the first two.
        for (int i = 1; i < window; ++i)
        {
            typical += std::abs(at(frames - i) - at(frames - i - 1)) + std::abs(at(i) - at(i - 1));
            rmsEnd += static_cast<double>(at(frames - i)) * at(frames - i);
            rmsStart += static_cast<double>(at(i)) * at(i);
        }
        // Every pass added one step from the end and one from the start, so 2047 passes make 4094
        // steps.
        typical /= 2.0 * (window - 1);
        rmsEnd = std::sqrt(rmsEnd / (window - 1));
        rmsStart = std::sqrt(rmsStart / (window - 1));
        // The loop plays on through the join: no fade to silence at either side...
        EXPECT_GT(rmsEnd, 300.0);
        EXPECT_GT(rmsStart, 300.0);
        // ...and the step from the last sample to the first is an ordinary one.
        EXPECT_LE(std::abs(at(frames - 1) - at(0)), 4.0 * typical + 64.0);
    }
}

TEST(GeneratedFonts, MonospaceFontIsCopiedAndSdfFontParses)
{
    std::vector<unsigned char> ttf = ReadBytes(DATA + "Fonts/Anonymous Pro.ttf");
    ASSERT_GE(ttf.size(), 12u);
    // The file starts with the bytes 00 01 00 00; U32 reads them in little-endian order, which
    // gives 0x100.
    EXPECT_EQ(U32(ttf, 0), 0x00000100u); // TrueType version 1.0, big-endian

    std::vector<unsigned char> bytes = ReadBytes(DATA + "Fonts/BlueHighway.sdf");
    MemoryBuffer source(bytes);
    SdfFontData font;
    std::string error;
    ASSERT_TRUE(ReadSdfFontData(source, font, &error)) << error;
    EXPECT_FALSE(font.faceName.empty());
    EXPECT_GE(font.spread, 4);
    EXPECT_GT(font.lineHeight, font.ascender);
    EXPECT_LT(font.descender, 0);
    // The printable ASCII range, both ends included.
    for (unsigned cp = 32; cp <= 126; ++cp)
    {
        const SdfGlyph* g = font.FindGlyph(cp);
        ASSERT_NE(g, nullptr) << cp;
        EXPECT_GT(g->advance, 0) << cp;
        // A space has an advance but nothing to draw, so the checks of its field would make no
        // sense.
        if (cp == ' ')
            continue;
        // The cell must be wider than a margin of one spread on both sides: with a spread of 4 it
        // needs at least 9 texels.
        ASSERT_GT(g->width, 2 * font.spread) << cp;
        // The field's rim lies outside the glyph (below the 128 edge value) and some texel inside it.
        const unsigned char* row = font.atlas.data() + static_cast<std::size_t>(g->y) * font.atlasWidth;
        EXPECT_LT(row[g->x], 128) << cp;
        int inside = 0;
        for (int y = g->y; y < g->y + g->height; ++y)
            for (int x = g->x; x < g->x + g->width; ++x)
                inside += font.atlas[static_cast<std::size_t>(y) * font.atlasWidth + x] > 128;
        EXPECT_GT(inside, 0) << cp;
    }
    EXPECT_NE(font.FindGlyph(0xE9), nullptr); // a Latin-1 letter
}

#ifdef KELO_ASSETGEN
TEST(GeneratedMedia, RegeneratingGivesIdenticalBytes)
{
    // Named per process: suites of other build folders may run this at the same time.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelo_media_repeat_" + std::to_string(::getpid()));
    // Process ids are reused, so an earlier run may have left a directory of the same name; stale
    // files in it could hide that the tool wrote nothing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The quotes keep paths with spaces whole, and the directory is passed with a trailing slash.
    // Only standard output is dropped, so error messages still show.
    const std::string command = std::string("\"") + KELO_ASSETGEN + "\" \"" + dir.string() + "/\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name :
         {"Textures/LogoLarge.png", "Textures/KeloDecal.dds", "Textures/UI.png", "Textures/HeightMap.png",
          "Textures/Skybox_PosY.png", "Sounds/BigExplosion.wav", "Music/Ninja Gods.ogg", "Fonts/BlueHighway.sdf"})
    {
        SCOPED_TRACE(name);
        std::vector<unsigned char> first = ReadBytes(DATA + name);
        // ReadBytes gives an empty vector for a missing file, so without this check two missing
        // files would compare as equal.
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == ReadBytes((dir / name).string()));
    }
    std::filesystem::remove_all(dir);
}
#endif
