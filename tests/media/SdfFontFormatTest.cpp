/*
 * Checks the SDF font writer and reader against each other and against damaged input. One tiny
 * font is encoded in memory, then decoded as it is, cut short, patched at known byte offsets or
 * randomly edited. The offsets are computed from the contents of that font, so a change to its
 * name or atlas size has to be carried over to them. Input that is refused must come with an error
 * text, and input that is accepted must satisfy the size, bounds and order rules of the glyph
 * table.
 */
#include "resource/SdfFontFormat.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

using namespace Kelo;

namespace
{

SdfFontData SmallFont()
{
    SdfFontData f;
    f.faceName = "Test Face";
    f.pixelSize = 32;
    f.lineHeight = 38;
    f.ascender = 30;
    f.descender = -8;
    f.spread = 4;
    f.atlasWidth = 8;
    f.atlasHeight = 4;
    // 32 values fill the 8 x 4 atlas exactly. The largest, 31 * 7 = 217, still fits a byte, so all
    // of them differ and a shifted atlas would be noticed.
    for (int i = 0; i < 32; ++i)
        f.atlas.push_back(static_cast<unsigned char>(i * 7));
    // Out of order on purpose: the writer sorts.
    f.glyphs.push_back({'B', 4, 0, 4, 4, -1, 2, 9});
    // The order is codepoint, x, y, width, height, offset x, offset y, advance. 'A' fills the left
    // half of the atlas and 'B' the right.
    f.glyphs.push_back({'A', 0, 0, 4, 4, 1, -2, 10});
    f.glyphs.push_back({' ', 0, 0, 0, 0, 0, 0, 5});
    f.kerning.push_back({'A', 'B', -2});
    return f;
}

std::vector<unsigned char> Encode(const SdfFontData& f)
{
    VectorBuffer buffer;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(WriteSdfFontData(buffer, f, &error)) << error;
    return buffer.GetBuffer();
}

bool Decode(const std::vector<unsigned char>& bytes, SdfFontData& out, std::string* error = nullptr)
{
    MemoryBuffer source(bytes);
    return ReadSdfFontData(source, out, error);
}

// Overwrites four bytes in place, lowest first, and never grows the vector, so at + 4 must not
// exceed its size.
void PutU32(std::vector<unsigned char>& bytes, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Byte offsets in the encoding of SmallFont() (name "Test Face" is 9 bytes).
constexpr std::size_t NAME_LENGTH_AT = 8;
// 12 bytes hold magic, version and name length, 9 the name, and 8 two more 32-bit fields, so the
// ascender starts at byte 29.
constexpr std::size_t ASCENDER_AT = 12 + 9 + 8;
constexpr std::size_t ATLAS_WIDTH_AT = 12 + 9 + 20;
constexpr std::size_t ATLAS_AT = 12 + 9 + 28;
// The atlas starts at byte 49 and takes 8 * 4 = 32 bytes, which puts the glyph count at 81 and the
// first glyph at 85.
constexpr std::size_t GLYPH_COUNT_AT = ATLAS_AT + 32;
constexpr std::size_t FIRST_GLYPH_AT = GLYPH_COUNT_AT + 4;

} // namespace

TEST(SdfFontFormat, RoundTripKeepsEveryFieldAndSortsGlyphs)
{
    SdfFontData in = SmallFont();
    SdfFontData out;
    std::string error;
    ASSERT_TRUE(Decode(Encode(in), out, &error)) << error;
    EXPECT_EQ(out.faceName, "Test Face");
    EXPECT_EQ(out.pixelSize, 32);
    EXPECT_EQ(out.lineHeight, 38);
    EXPECT_EQ(out.ascender, 30);
    EXPECT_EQ(out.descender, -8);
    EXPECT_EQ(out.spread, 4);
    EXPECT_EQ(out.atlasWidth, 8);
    EXPECT_EQ(out.atlasHeight, 4);
    EXPECT_EQ(out.atlas, in.atlas);
    ASSERT_EQ(out.glyphs.size(), 3u);
    EXPECT_EQ(out.glyphs[0].codepoint, unsigned(' '));
    EXPECT_EQ(out.glyphs[1].codepoint, unsigned('A'));
    const SdfGlyph* b = out.FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 4);
    EXPECT_EQ(b->offsetX, -1);
    EXPECT_EQ(b->offsetY, 2);
    EXPECT_EQ(b->advance, 9);
    EXPECT_EQ(out.FindGlyph('Z'), nullptr);
    EXPECT_EQ(out.GetKerning('A', 'B'), -2);
    // Kerning depends on the order of the pair, and a pair that is not listed yields 0.
    EXPECT_EQ(out.GetKerning('B', 'A'), 0);
}

TEST(SdfFontFormat, EveryTruncationFailsAndLeavesTheTargetUntouched)
{
    const std::vector<unsigned char> bytes = Encode(SmallFont());
    // Stops one short of the full size, because the complete encoding is valid and would decode.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        SdfFontData out;
        // A marker value: if the reader filled its target before it had checked all the input, the
        // name would be gone after a failure.
        out.faceName = "keep";
        std::string error;
        EXPECT_FALSE(Decode(cut, out, &error)) << "length " << length;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.faceName, "keep") << "length " << length;
    }
}

TEST(SdfFontFormat, RejectsInconsistentHeadersAndGlyphs)
{
    struct Case
    {
        const char* name;
        std::size_t at;
        uint32_t value;
    };
    // Each case overwrites four bytes at one offset. In the glyph case that covers the 16-bit x
    // and the y after it, so the value 7 sets x to 7 and y to 0.
    const Case cases[] = {
        {"bad magic", 0, 0x46445358},
        {"unknown version", 4, 2},
        {"name longer than the data", NAME_LENGTH_AT, 0xFFFFFFF0u},
        {"zero atlas width", ATLAS_WIDTH_AT, 0},
        {"atlas larger than the data", ATLAS_WIDTH_AT, 4096},
        {"negative atlas width", ATLAS_WIDTH_AT, 0xFFFFFFFFu},
        {"ascender INT_MIN", ASCENDER_AT, 0x80000000u},
        {"descender INT_MIN", ASCENDER_AT + 4, 0x80000000u},
        {"glyph count beyond the data", GLYPH_COUNT_AT, 0x10000000u},
        {"codepoint beyond Unicode", FIRST_GLYPH_AT, 0x110000u},
        // Glyphs are stored ' ', 'A', 'B', 18 bytes each; 'A' is 4 pixels wide.
        {"glyph outside the atlas", FIRST_GLYPH_AT + 18 + 4, 7}, // 'A' at x = 7: 7 + 4 > 8
        {"duplicate codepoint", FIRST_GLYPH_AT + 18, ' '},
    };
    for (const Case& c : cases)
    {
        // A fresh encoding for each case, so that exactly one field is wrong at a time.
        std::vector<unsigned char> bytes = Encode(SmallFont());
        PutU32(bytes, c.at, c.value);
        SdfFontData out;
        std::string error;
        EXPECT_FALSE(Decode(bytes, out, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(SdfFontFormat, WriterRefusesDataTheReaderWouldReject)
{
    SdfFontData wrongAtlas = SmallFont();
    // Leaves 31 bytes for an atlas declared as 8 x 4.
    wrongAtlas.atlas.pop_back();
    SdfFontData duplicate = SmallFont();
    duplicate.glyphs.push_back(duplicate.glyphs[0]);
    SdfFontData outside = SmallFont();
    outside.glyphs[0].width = 5; // x 4 + 5 > 8
    SdfFontData noSpread = SmallFont();
    noSpread.spread = 0;
    for (const SdfFontData* f : {&wrongAtlas, &duplicate, &outside, &noSpread})
    {
        VectorBuffer buffer;
        std::string error;
        EXPECT_FALSE(WriteSdfFontData(buffer, *f, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(SdfFontFormat, MutatedInputsNeverCrashAndAcceptedOnesAreConsistent)
{
    const std::vector<unsigned char> valid = Encode(SmallFont());
    // The fixed seed makes a failure repeat on the next run of the same build.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int iteration = 0; iteration < 4000; ++iteration)
    {
        std::vector<unsigned char> bytes = valid;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
        {
            switch (rng() % 4)
            {
            case 0:
                bytes[rng() % bytes.size()] = static_cast<unsigned char>(rng());
                break;
            case 1:
                bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
                break;
            case 2:
                // The new length is anything from 0 to the current size, so this edit can only
                // shorten the data or leave it.
                bytes.resize(rng() % (bytes.size() + 1));
                break;
            default:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(rng() % (bytes.size() + 1)),
                             static_cast<unsigned char>(rng()));
            }
            // A cut may leave nothing, and the next edit would then take a remainder by a size of
            // zero.
            if (bytes.empty())
                bytes.push_back(0);
        }
        SdfFontData out;
        std::string error;
        // Being refused is a fine outcome for damaged input; only what the reader accepts is held
        // to the rules below.
        if (!Decode(bytes, out, &error))
            continue;
        ++accepted;
        ASSERT_EQ(out.atlas.size(), static_cast<std::size_t>(out.atlasWidth) * out.atlasHeight);
        for (std::size_t i = 0; i < out.glyphs.size(); ++i)
        {
            const SdfGlyph& g = out.glyphs[i];
            ASSERT_LE(g.x + g.width, out.atlasWidth);
            ASSERT_LE(g.y + g.height, out.atlasHeight);
            if (i > 0)
            {
                // Strictly ascending codepoints prove both that the table is sorted and that it
                // has no duplicates.
                ASSERT_LT(out.glyphs[i - 1].codepoint, g.codepoint);
            }
        }
    }
    // Some mutations (atlas bytes, metrics) stay valid; the loop must have exercised that path too.
    EXPECT_GT(accepted, 0);
}
