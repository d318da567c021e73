/*
 * Turns a line of text into a float coverage mask through FreeType, and thickens such a mask for
 * outlines. Open has to succeed before Render, which places the glyph bitmaps along a moving pen,
 * measures the box around their ink and then adds them into the mask. DilateMask works on a
 * finished mask and needs no font. The object owns its FreeType library and face, both held as
 * untyped pointers.
 */
#include "TextRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace Kelo::AssetGen
{

TextRaster::TextRaster()
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0)
        library_ = lib;
}

TextRaster::~TextRaster()
{
    // The face goes first: FT_Done_FreeType also destroys the faces of its library, so the other
    // order would release this one twice.
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool TextRaster::Open(const std::string& fontPath)
{
    if (!library_)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(library_), fontPath.c_str(), 0, &face) != 0)
    {
        std::fprintf(stderr, "assetgen: cannot open font %s\n", fontPath.c_str());
        return false;
    }
    // The old face is released only after the new one has loaded, so a failed Open keeps the
    // previous font.
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
    face_ = face;
    return true;
}

bool TextRaster::Render(const std::string& text, int pixelSize, int padding, TextMask& out)
{
    auto face = static_cast<FT_Face>(face_);
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return false;

    struct Placed
    {
        int x, y, w, h;
        std::vector<unsigned char> bits;
    };
    std::vector<Placed> glyphs;
    long penX = 0; // 26.6
    FT_UInt previous = 0;
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (unsigned char ch : text)
    {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index && FT_HAS_KERNING(face))
        {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0)
                penX += kern.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Placed p;
        // 64 pen units make one pixel: a pen at 100 gives 100 >> 6 = 1.
        p.x = static_cast<int>(penX >> 6) + slot->bitmap_left;
        p.y = -slot->bitmap_top; // baseline at y = 0, y down
        p.w = static_cast<int>(bm.width);
        p.h = static_cast<int>(bm.rows);
        // The next FT_Load_Glyph overwrites the slot, so the pixels are copied out, row by row
        // because the pitch can differ from the width.
        p.bits.resize(static_cast<std::size_t>(p.w) * p.h);
        for (int row = 0; row < p.h; ++row)
            std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch, p.w, p.bits.begin() + row * p.w);
        if (p.w > 0 && p.h > 0)
        {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x + p.w);
            maxY = std::max(maxY, p.y + p.h);
        }
        glyphs.push_back(std::move(p));
        penX += slot->advance.x;
        previous = index;
    }
    // No glyph had ink, as with empty text or spaces only; out is left untouched.
    if (minX > maxX)
        return false;
    out.width = maxX - minX + 2 * padding;
    out.height = maxY - minY + 2 * padding;
    out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0.0f);
    for (const Placed& p : glyphs)
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
            {
                int tx = p.x - minX + padding + x, ty = p.y - minY + padding + y;
                float& c = out.coverage[static_cast<std::size_t>(ty) * out.width + tx];
                // Neighbouring glyph boxes can overlap, so coverage is added up and capped at 1.
                c = std::min(1.0f, c + static_cast<float>(p.bits[static_cast<std::size_t>(y) * p.w + x]) / 255.0f);
            }
    return true;
}

// The result keeps the size of the input, so growth beyond the mask's padding is cut off. With
// radius 2, a pixel at distance 1 weighs 1 and one at distance 2 weighs 0.5.
TextMask DilateMask(const TextMask& mask, float radius)
{
    TextMask out = mask;
    int r = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
        {
            float best = 0.0f;
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i)
                {
                    // Soft disc edge keeps the outline anti-aliased.
                    float w = std::clamp(radius + 0.5f - std::sqrt(static_cast<float>(i * i + j * j)), 0.0f, 1.0f);
                    if (w > 0.0f)
                        best = std::max(best, mask.At(x + i, y + j) * w);
                }
            out.coverage[static_cast<std::size_t>(y) * mask.width + x] = best;
        }
    return out;
}

} // namespace Kelo::AssetGen
