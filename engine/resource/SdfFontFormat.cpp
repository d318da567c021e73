/*
 * Converts a signed-distance-field font between its binary stream form and SdfFontData, and
 * answers glyph and kerning lookups on the loaded data. Reader and writer share the same header
 * and glyph checks, so the limits hold in both directions. The reader fills a local font field by
 * field and hands it over only after the last check; the writer checks everything before it sends
 * the first byte. The glyph order ties the parts together: the writer sorts by codepoint, the
 * reader insists on that order, and the glyph lookup depends on it.
 */
#include "resource/SdfFontFormat.h"

#include "core/ErrorReport.h"
#include "resource/CheckedReader.h"
#include "resource/CheckedWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Kelo
{

namespace
{

constexpr unsigned SDF_VERSION = 1;
constexpr unsigned MAX_NAME_LENGTH = 1024;
constexpr int MAX_ATLAS_SIZE = 8192;
constexpr int MAX_PIXEL_SIZE = 4096;
constexpr int MAX_SPREAD = 255;
constexpr unsigned MAX_CODEPOINT = 0x10FFFF;
// Bytes of one stored glyph: a 4-byte codepoint and seven 2-byte fields, 4 + 7 * 2 = 18. Must
// change together with the glyph loops in the reader and the writer.
constexpr unsigned GLYPH_BYTES = 18;
// Two 4-byte codepoints and a 2-byte amount, 4 + 4 + 2 = 10.
constexpr unsigned KERNING_BYTES = 10;

bool FitsInt16(int v)
{
    return v >= INT16_MIN && v <= INT16_MAX;
}

/// The checks shared by reader and writer, on everything but the glyph order.
bool ValidateHeader(const SdfFontData& f, std::string* error)
{
    if (f.faceName.size() > MAX_NAME_LENGTH)
        return Fail(error, "face name too long");
    if (f.pixelSize < 1 || f.pixelSize > MAX_PIXEL_SIZE)
        return Fail(error, "pixel size out of range");
    if (f.spread < 1 || f.spread > MAX_SPREAD)
        return Fail(error, "spread out of range");
    // Compared as ranges: std::abs of INT_MIN from a hostile file is undefined.
    auto inMetricRange = [](int v) { return v >= -4 * MAX_PIXEL_SIZE && v <= 4 * MAX_PIXEL_SIZE; };
    // The limit is 4 * 4096 = 16384. A line height of 0 passes; ascender and descender may have
    // either sign.
    if (f.lineHeight < 0 || f.lineHeight > 4 * MAX_PIXEL_SIZE || !inMetricRange(f.ascender) ||
        !inMetricRange(f.descender))
        return Fail(error, "line metrics out of range");
    if (f.atlasWidth < 1 || f.atlasHeight < 1 || f.atlasWidth > MAX_ATLAS_SIZE || f.atlasHeight > MAX_ATLAS_SIZE)
        return Fail(error, "atlas size out of range");
    return true;
}

bool ValidateGlyph(const SdfFontData& f, const SdfGlyph& g, std::string* error)
{
    if (g.codepoint > MAX_CODEPOINT)
        return Fail(error, "glyph codepoint out of range");
    // A rectangle may touch the atlas edge: in an atlas 256 wide, x 250 with width 6 passes and
    // width 7 fails. Empty rectangles are allowed, as a glyph without a picture needs one.
    if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 || g.x + g.width > f.atlasWidth ||
        g.y + g.height > f.atlasHeight)
        return Fail(error, "glyph " + std::to_string(g.codepoint) + " lies outside the atlas");
    // Only these three need the 16-bit check. The rectangle is already bounded by the atlas, at
    // most 8192 a side, and so fits its unsigned 16-bit fields.
    if (!FitsInt16(g.offsetX) || !FitsInt16(g.offsetY) || !FitsInt16(g.advance))
        return Fail(error, "glyph " + std::to_string(g.codepoint) + " metrics out of range");
    return true;
}

} // namespace

const SdfGlyph* SdfFontData::FindGlyph(unsigned codepoint) const
{
    // Binary search, so the glyphs must be sorted. It stops at the first codepoint not below the
    // wanted one: with glyphs 65 and 70, asking for 66 lands on 70, and the comparison below turns
    // that into null. The pointer refers into the vector and is void once glyphs are added or
    // removed.
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), codepoint,
                               [](const SdfGlyph& g, unsigned cp) { return g.codepoint < cp; });
    return it != glyphs.end() && it->codepoint == codepoint ? &*it : nullptr;
}

int SdfFontData::GetKerning(unsigned first, unsigned second) const
{
    // Linear scan in stored order. The pair is directed, and if it is stored twice the first entry
    // wins.
    for (const SdfKerning& k : kerning)
        if (k.first == first && k.second == second)
            return k.amount;
    return 0;
}

bool ReadSdfFontData(Deserializer& source, SdfFontData& out, std::string* error)
{
    CheckedReader in(source);
    char magic[4];
    // Eight bytes cover the magic and the version read next.
    if (in.Left() < 8 || !in.Bytes(magic, 4) || std::memcmp(magic, "KSDF", 4) != 0)
        return Fail(error, "not an SDF font (bad magic)");
    unsigned version = in.UInt();
    if (version != SDF_VERSION)
        return Fail(error, "unsupported SDF font version " + std::to_string(version));

    // Filled apart from `out`, so that every early return leaves the caller's font as it was.
    SdfFontData font;
    unsigned nameLength = in.UInt();
    // Checked before the resize, so a corrupt length cannot ask for a huge string.
    if (!in.Ok() || nameLength > MAX_NAME_LENGTH || nameLength > in.Left())
        return Fail(error, "bad face name length");
    font.faceName.resize(nameLength);
    if (nameLength && !in.Bytes(font.faceName.data(), nameLength))
        return Fail(error, "truncated face name");

    // Seven 4-byte integers follow.
    if (in.Left() < 7 * 4)
        return Fail(error, "truncated header");
    font.pixelSize = in.Int();
    font.lineHeight = in.Int();
    font.ascender = in.Int();
    font.descender = in.Int();
    font.spread = in.Int();
    font.atlasWidth = in.Int();
    font.atlasHeight = in.Int();
    if (!ValidateHeader(font, error))
        return false;

    // The header check has to come first: a negative side cast to an unsigned type would give an
    // enormous size.
    const uint64_t atlasBytes = static_cast<uint64_t>(font.atlasWidth) * static_cast<uint64_t>(font.atlasHeight);
    if (!in.Blob(font.atlas, atlasBytes))
        return Fail(error, "truncated atlas");

    unsigned glyphCount;
    // The count is held against the remaining data at 18 bytes a glyph before memory is reserved
    // for it.
    if (!in.Count(glyphCount, GLYPH_BYTES))
        return Fail(error, "glyph count exceeds the data");
    font.glyphs.resize(glyphCount);
    for (unsigned i = 0; i < glyphCount; ++i)
    {
        SdfGlyph& g = font.glyphs[i];
        g.codepoint = in.UInt();
        g.x = in.UShort();
        g.y = in.UShort();
        g.width = in.UShort();
        g.height = in.UShort();
        g.offsetX = in.Short();
        g.offsetY = in.Short();
        g.advance = in.Short();
        if (!ValidateGlyph(font, g, error))
            return false;
        // Strictly increasing order rules out duplicates as well as disorder; FindGlyph needs
        // both.
        if (i > 0 && g.codepoint <= font.glyphs[i - 1].codepoint)
            return Fail(error, "glyphs not in increasing codepoint order");
    }

    unsigned kerningCount;
    if (!in.Count(kerningCount, KERNING_BYTES))
        return Fail(error, "kerning count exceeds the data");
    font.kerning.resize(kerningCount);
    // Kerning codepoints are not matched against the glyph table, so a pair may name glyphs the
    // font lacks.
    for (SdfKerning& k : font.kerning)
    {
        k.first = in.UInt();
        k.second = in.UInt();
        k.amount = in.Short();
    }
    // Catches a read that failed in either loop, before the result is handed over.
    if (!in.Ok())
        return Fail(error, "truncated data");
    out = std::move(font);
    return true;
}

bool WriteSdfFontData(Serializer& dest, const SdfFontData& font, std::string* error)
{
    if (!ValidateHeader(font, error))
        return false;
    if (font.atlas.size() != static_cast<std::size_t>(font.atlasWidth) * static_cast<std::size_t>(font.atlasHeight))
        return Fail(error, "atlas pixel count does not match its size");
    // The caller's font is const and may be unsorted, so a copy is sorted.
    std::vector<SdfGlyph> glyphs = font.glyphs;
    std::sort(glyphs.begin(), glyphs.end(),
              [](const SdfGlyph& a, const SdfGlyph& b) { return a.codepoint < b.codepoint; });
    for (std::size_t i = 0; i < glyphs.size(); ++i)
    {
        if (!ValidateGlyph(font, glyphs[i], error))
            return false;
        // After sorting, equal codepoints are neighbours, so comparing with the previous glyph
        // finds every duplicate.
        if (i > 0 && glyphs[i].codepoint == glyphs[i - 1].codepoint)
            return Fail(error, "duplicate glyph " + std::to_string(glyphs[i].codepoint));
    }
    // The amount is stored in 16 bits; without this check the cast below could change its value.
    for (const SdfKerning& k : font.kerning)
        if (!FitsInt16(k.amount))
            return Fail(error, "kerning amount out of range");

    // From here on the order and width of the fields must mirror ReadSdfFontData exactly.
    CheckedWriter out(dest);
    out.Bytes("KSDF", 4);
    out.UInt(SDF_VERSION);
    out.String(font.faceName);
    out.Int(font.pixelSize);
    out.Int(font.lineHeight);
    out.Int(font.ascender);
    out.Int(font.descender);
    out.Int(font.spread);
    out.Int(font.atlasWidth);
    out.Int(font.atlasHeight);
    out.Bytes(font.atlas.data(), static_cast<unsigned>(font.atlas.size()));
    out.UInt(static_cast<unsigned>(glyphs.size()));
    for (const SdfGlyph& g : glyphs)
    {
        out.UInt(g.codepoint);
        out.UShort(static_cast<unsigned short>(g.x));
        out.UShort(static_cast<unsigned short>(g.y));
        out.UShort(static_cast<unsigned short>(g.width));
        out.UShort(static_cast<unsigned short>(g.height));
        out.Short(static_cast<short>(g.offsetX));
        out.Short(static_cast<short>(g.offsetY));
        out.Short(static_cast<short>(g.advance));
    }
    out.UInt(static_cast<unsigned>(font.kerning.size()));
    for (const SdfKerning& k : font.kerning)
    {
        out.UInt(k.first);
        out.UInt(k.second);
        out.Short(static_cast<short>(k.amount));
    }
    // One check for all the writes above. On failure the destination may already hold part of the
    // font.
    if (!out.Ok())
        return Fail(error, "write failed");
    return true;
}

} // namespace Kelo
