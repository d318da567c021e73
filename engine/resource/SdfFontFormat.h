#pragma once

#include <string>
#include <vector>

namespace Kelo
{

class Deserializer;
class Serializer;

/// One glyph of a signed-distance-field font; all values in atlas pixels at the field's pixel size.
struct SdfGlyph
{
    unsigned codepoint{};
    /// Rectangle of the glyph's field in the atlas.
    int x{};
    int y{};
    int width{};
    int height{};
    /// From the pen position to the rectangle's left edge, and from the top of the line (ascender)
    /// down to its top edge.
    int offsetX{};
    int offsetY{};
    /// Pen movement to the next glyph.
    int advance{};
};

/// Extra pen movement between two glyphs (usually negative).
struct SdfKerning
{
    unsigned first{};
    unsigned second{};
    int amount{};
};

/// A signed-distance-field font (".sdf"): one 8-bit atlas, the edge at value 128, inside brighter;
/// the field falls from 255 to 0 across 2 * spread pixels. Layout in docs/formats/fonts.md.
struct SdfFontData
{
    std::string faceName;
    /// Em size in pixels the field was rendered at; text at another size scales by size / pixelSize.
    int pixelSize{};
    int lineHeight{};
    /// Distance from the baseline up to the top of the line (positive).
    int ascender{};
    /// Distance from the baseline down to the bottom of the line (negative or zero).
    int descender{};
    /// Distance in pixels over which the field runs from the edge to 0 or 255.
    int spread{};
    int atlasWidth{};
    int atlasHeight{};
    /// atlasWidth * atlasHeight bytes, rows top first.
    std::vector<unsigned char> atlas;
    /// Sorted by codepoint, no duplicates (the writer sorts; the reader requires it).
    std::vector<SdfGlyph> glyphs;
    std::vector<SdfKerning> kerning;

    /// Glyph for a codepoint, or null.
    const SdfGlyph* FindGlyph(unsigned codepoint) const;
    /// Kerning between two codepoints, 0 when the pair has none.
    int GetKerning(unsigned first, unsigned second) const;
};

/// Read a font from the stream's current position. On failure returns false, leaves `out`
/// untouched and, when given, sets `error` to a one-line reason.
bool ReadSdfFontData(Deserializer& source, SdfFontData& out, std::string* error = nullptr);
/// Write a font; refuses (false, with a reason) data the reader would reject.
bool WriteSdfFontData(Serializer& dest, const SdfFontData& font, std::string* error = nullptr);

} // namespace Kelo
