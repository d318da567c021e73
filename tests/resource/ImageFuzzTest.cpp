/*
 * Feeds randomly damaged PNG and DDS files to the image loader and checks that each attempt either
 * fails with an empty image or yields buffers of consistent size. Valid seed files are built first
 * and must load undamaged. The main loop then takes the seeds in turn, mutates a fresh copy and
 * loads it into a new image. Successes are counted per seed, so the end of the test can tell
 * whether the mutations produce both outcomes.
 */
#include "DDSBuilder.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "resource/Image.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

using namespace Kelo;

namespace
{

// Returns six valid files: three PNGs, a mipmapped DXT1, a DXT5 and a 32-bit uncompressed DDS.
// Their order gives the seed numbers printed by the test.
std::vector<std::vector<unsigned char>> SeedFiles(Context* context)
{
    std::vector<std::vector<unsigned char>> seeds;
    // PNGs of each channel count, with content that does not compress to nothing.
    for (unsigned components : {1u, 3u, 4u})
    {
        SharedPtr<Image> image(new Image(context));
        image->SetSize(9, 7, components);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                image->SetPixelInt(x, y, unsigned(x * 29 + y * 7) * 0x01030507u);
        VectorBuffer png;
        image->SavePNG(png);
        seeds.push_back(png.GetBuffer());
    }
    const int idx[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
    {
        DDSBuilder b = DDSBuilder::Compressed("DXT1", 8, 8);
        b.mipCount = 4;
        // An 8x8 level needs four 4x4 blocks, and the 4x4, 2x2 and 1x1 levels need one block each,
        // which makes the seven blocks for mipCount 4.
        for (int i = 0; i < 4 + 1 + 1 + 1; ++i)
            AppendColorBlock(b.payload, uint16_t(0xF800 - i * 99), uint16_t(0x07E0 + i), idx);
        seeds.push_back(b.Build());
    }
    {
        DDSBuilder b = DDSBuilder::Compressed("DXT5", 6, 5);
        // 6x5 rounds up to 2x2 blocks. The alpha endpoints run from (0, 255) to (180, 105), so the
        // first three blocks use the six-value mode and the last one the eight-value mode.
        for (int i = 0; i < 4; ++i)
        {
            AppendAlphaBlock(b.payload, uint8_t(i * 60), uint8_t(255 - i * 50), idx);
            AppendColorBlock(b.payload, uint16_t(0x1234 * (i + 1)), uint16_t(0x4321), idx);
        }
        seeds.push_back(b.Build());
    }
    {
        DDSBuilder b = DDSBuilder::Uncompressed(5, 3, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        for (int i = 0; i < 5 * 3 * 4; ++i)
            b.payload.push_back(uint8_t(i * 13));
        seeds.push_back(b.Build());
    }
    return seeds;
}

// Applies one to four random edits in place. A truncation at position 0 empties the data, and the
// loop then has to stop because the modulo by the size would divide by zero.
void Mutate(std::vector<unsigned char>& data, std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 5);
    int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps && !data.empty(); ++s)
    {
        size_t pos = rng() % data.size();
        switch (kind(rng))
        {
        case 0: // flip a bit
            data[pos] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: // interesting byte
        {
            const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
            data[pos] = values[rng() % 6];
            break;
        }
        case 2: // interesting 32-bit field, as sizes and counts in headers are
        {
            // The value is written low byte first, as DDS stores its fields. PNG reads big-endian,
            // so there a 1 is seen as 0x01000000. The write is cut short at the end of the data.
            const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 16385, 0x10000};
            uint32_t v = values[rng() % 6];
            for (size_t i = 0; i < 4 && pos + i < data.size(); ++i)
                data[pos + i] = uint8_t(v >> (8 * i));
            break;
        }
        case 3: // truncate
            data.resize(pos);
            break;
        case 4: // duplicate a chunk
        {
            size_t len = std::min<size_t>(1 + rng() % 64, data.size() - pos);
            // Copied out first, because a vector must not be given a range of its own elements to
            // insert.
            std::vector<unsigned char> chunk(data.begin() + pos, data.begin() + pos + len);
            data.insert(data.begin() + (rng() % data.size()), chunk.begin(), chunk.end());
            break;
        }
        default: // random byte
            data[pos] = uint8_t(rng());
            break;
        }
    }
}

} // namespace

// Corrupt files must fail cleanly or decode to a consistent image: no crash, no hang, no overread
// (run under the sanitizers to check the latter).
TEST(ImageFuzz, MutatedPNGAndDDSNeverCrash)
{
    SharedPtr<Context> context(new Context());
    std::vector<std::vector<unsigned char>> seeds = SeedFiles(context);
    for (const auto& seed : seeds)
    {
        SharedPtr<Image> image(new Image(context));
        MemoryBuffer buf(seed);
        ASSERT_TRUE(image->Load(buf)) << "seed must be valid: " << image->GetLoadError();
    }

    // A fixed seed keeps runs repeatable with the same standard library. The distribution in
    // Mutate may map the generator's output differently in another one.
    std::mt19937 rng(20240611u);
    // KELO_FUZZ_ITERATIONS runs a longer campaign by hand; the suite keeps to a quick, fixed set.
    const char* env = std::getenv("KELO_FUZZ_ITERATIONS");
    // Text that is not a number makes atoi return 0, which selects the default like an unset
    // variable.
    const int ITERATIONS = env && std::atoi(env) > 0 ? std::atoi(env) : 6000;
    int loaded = 0;
    std::vector<int> loadedPerSeed(seeds.size(), 0);
    for (int i = 0; i < ITERATIONS; ++i)
    {
        std::vector<unsigned char> data = seeds[i % seeds.size()];
        Mutate(data, rng);
        SharedPtr<Image> image(new Image(context));
        MemoryBuffer buf(data);
        if (image->Load(buf))
        {
            ++loaded;
            ++loadedPerSeed[i % seeds.size()];
            ASSERT_GT(image->GetWidth(), 0);
            ASSERT_GT(image->GetHeight(), 0);
            ASSERT_LE(image->GetWidth(), Image::MAX_DIMENSION);
            // The pixel buffer must be tightly packed: a 9x7 image with three components has
            // exactly 189 bytes.
            ASSERT_EQ(image->GetBuffer().size(),
                      size_t(image->GetWidth()) * image->GetHeight() * image->GetComponents());
            // Level 0 is the image itself, checked just above, so the walk starts at 1.
            for (unsigned level = 1; level < image->GetNumLevels(); ++level)
            {
                const Image* mip = image->GetLevel(level);
                ASSERT_EQ(mip->GetBuffer().size(), size_t(mip->GetWidth()) * mip->GetHeight() * mip->GetComponents());
            }
        }
        else
            ASSERT_TRUE(image->IsEmpty());
    }
    // Both outcomes must occur for every seed, or the mutations are not reaching past the headers.
    const int perSeed = ITERATIONS / int(seeds.size());
    // With 6000 iterations and six seeds, perSeed is 1000. Both checks can hold only if perSeed is
    // at least 2, so a custom count has to be 12 or more.
    for (size_t s = 0; s < seeds.size(); ++s)
    {
        EXPECT_GT(loadedPerSeed[s], 0) << "seed " << s;
        EXPECT_LT(loadedPerSeed[s], perSeed) << "seed " << s;
        std::cout << "seed " << s << ": " << loadedPerSeed[s] << " of " << perSeed << " decoded\n";
    }
    std::cout << "fuzzed " << ITERATIONS << " inputs, " << loaded << " decoded\n";
}
