/*
 * Renders chosen characters of a font face to signed distance fields with FreeType and packs them
 * into one atlas with metrics and kerning. BuildSdfFont first copies each glyph bitmap, because
 * placement needs all the sizes, then lets Pack assign positions at growing heights, and finally
 * blits the fields. Glyph offsets count down from the top of the line.
 */
#include "SdfFontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <memory>

namespace Kelo::AssetGen
{

namespace
{

// Keeps a tightly packed copy of the bitmap, width times height bytes, since FreeType reuses its
// glyph slot on the next load.
struct RenderedGlyph
{
    SdfGlyph glyph;
    std::vector<unsigned char> field;
};

// Releases the face before the library that owns it. The null checks let BuildSdfFont return at
// any stage of the setup.
struct FreeTypeLibrary
{
    FT_Library lib{};
    FT_Face face{};
    ~FreeTypeLibrary()
    {
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
};

/// Shelf packing, tallest first; returns false if the glyphs do not fit the height.
bool Pack(std::vector<RenderedGlyph>& glyphs, int width, int height)
{
    // Sorting pointers leaves the caller's order alone while positions are written straight into
    // its glyphs.
    std::vector<RenderedGlyph*> order;
    for (RenderedGlyph& g : glyphs)
        order.push_back(&g);
    // A stable sort keeps glyphs of equal height in input order, so the layout is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [](const RenderedGlyph* a, const RenderedGlyph* b) { return a->glyph.height > b->glyph.height; });
    const int pad = 1;
    int x = pad, y = pad, shelf = 0;
    for (RenderedGlyph* g : order)
    {
        // Blank glyphs such as the space take no atlas room.
        if (g->glyph.width == 0 || g->glyph.height == 0)
        {
            g->glyph.x = g->glyph.y = 0;
            continue;
        }
        // Starts a new shelf when the glyph and its right margin would cross the edge. At width
        // 512, a 30-pixel glyph still fits at x = 481 but not at 482.
        if (x + g->glyph.width + pad > width)
        {
            x = pad;
            y += shelf + pad;
            shelf = 0;
        }
        // A glyph wider than the atlas fails at every height, so the caller's retries end in its
        // error.
        if (g->glyph.width + 2 * pad > width || y + g->glyph.height + pad > height)
            return false;
        g->glyph.x = x;
        g->glyph.y = y;
        x += g->glyph.width + pad;
        shelf = std::max(shelf, g->glyph.height);
    }
    return true;
}

} // namespace

std::vector<unsigned> DefaultSdfCodepoints()
{
    std::vector<unsigned> cps;
    for (unsigned c = 32; c <= 126; ++c)
        cps.push_back(c);
    for (unsigned c :
         {0xA9u, 0xB0u, 0xC4u, 0xC9u, 0xD6u, 0xDCu, 0xDFu, 0xE0u, 0xE4u, 0xE7u, 0xE8u, 0xE9u, 0xF1u, 0xF6u, 0xFCu})
        cps.push_back(c);
    return cps;
}

// Fills a local font and moves it to out only at the end, so out stays untouched on failure.
bool BuildSdfFont(const std::string& fontPath, int pixelSize, int spread, const std::vector<unsigned>& codepoints,
                  int atlasWidth, SdfFontData& out, std::string& error)
{
    FreeTypeLibrary ft;
    if (FT_Init_FreeType(&ft.lib) != 0)
    {
        error = "FreeType failed to start";
        return false;
    }
    // Set before any glyph is rendered, since the spread determines how far each field extends
    // beyond the outline.
    FT_Int ftSpread = spread;
    if (FT_Property_Set(ft.lib, "sdf", "spread", &ftSpread) != 0)
    {
        error = "FreeType has no SDF renderer";
        return false;
    }
    if (FT_New_Face(ft.lib, fontPath.c_str(), 0, &ft.face) != 0)
    {
        error = "cannot open " + fontPath;
        return false;
    }
    FT_Face face = ft.face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
    {
        error = "cannot set the pixel size";
        return false;
    }

    SdfFontData font;
    font.faceName = std::string(face->family_name ? face->family_name : "") +
                    (face->style_name ? std::string(" ") + face->style_name : std::string());
    font.pixelSize = pixelSize;
    font.spread = spread;
    // FreeType metrics are in 1/64 pixel. Ascender and line height round up, so 656 (10.25 px)
    // becomes 11; the shift alone rounds a negative descender down, so -656 becomes -11.
    font.ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    font.descender = static_cast<int>(face->size->metrics.descender >> 6);
    font.lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);

    std::vector<RenderedGlyph> rendered;
    for (unsigned cp : codepoints)
    {
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0)
            continue; // not in the face: the font simply lacks it
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
        {
            error = "cannot load glyph " + std::to_string(cp);
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        RenderedGlyph r;
        r.glyph.codepoint = cp;
        // Adding 32 rounds to the nearest pixel: 656 becomes 10.
        r.glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        // Glyphs without an outline keep their advance but have zero size.
        if (slot->outline.n_points > 0)
        {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) != 0)
            {
                error = "SDF rendering failed for glyph " + std::to_string(cp);
                return false;
            }
            const FT_Bitmap& bm = slot->bitmap;
            r.glyph.width = static_cast<int>(bm.width);
            r.glyph.height = static_cast<int>(bm.rows);
            r.glyph.offsetX = slot->bitmap_left;
            // Distance from the line top to the first bitmap row: ascender 38 and bitmap_top 30
            // give 8.
            r.glyph.offsetY = font.ascender - slot->bitmap_top;
            // Rows are copied one by one because the bitmap's pitch may differ from its width.
            r.field.resize(static_cast<std::size_t>(r.glyph.width) * r.glyph.height);
            for (int row = 0; row < r.glyph.height; ++row)
                std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch, r.glyph.width,
                            r.field.begin() + static_cast<std::ptrdiff_t>(row) * r.glyph.width);
        }
        rendered.push_back(std::move(r));
    }

    // Heights double from 64 up to and including 8192. Pack starts afresh on each try and
    // overwrites earlier positions.
    int height = 64;
    while (!Pack(rendered, atlasWidth, height))
    {
        height *= 2;
        if (height > 8192)
        {
            error = "glyphs do not fit an atlas";
            return false;
        }
    }
    font.atlasWidth = atlasWidth;
    font.atlasHeight = height;
    // Zero is the farthest outside value of the field, so the gaps between glyphs read as empty.
    font.atlas.assign(static_cast<std::size_t>(atlasWidth) * height, 0);
    for (const RenderedGlyph& r : rendered)
    {
        for (int row = 0; row < r.glyph.height; ++row)
            std::copy_n(r.field.begin() + static_cast<std::ptrdiff_t>(row) * r.glyph.width, r.glyph.width,
                        font.atlas.begin() + static_cast<std::ptrdiff_t>(r.glyph.y + row) * atlasWidth + r.glyph.x);
        font.glyphs.push_back(r.glyph);
    }
    // Each glyph carries its own atlas position, so sorting after the blit is harmless. Kerning
    // pairs also come out in codepoint order.
    std::sort(font.glyphs.begin(), font.glyphs.end(),
              [](const SdfGlyph& a, const SdfGlyph& b) { return a.codepoint < b.codepoint; });

    if (FT_HAS_KERNING(face))
        for (const SdfGlyph& a : font.glyphs)
            for (const SdfGlyph& b : font.glyphs)
            {
                FT_Vector kern;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.codepoint), FT_Get_Char_Index(face, b.codepoint),
                                   FT_KERNING_DEFAULT, &kern) == 0)
                {
                    // Rounds the magnitude and restores the sign, so both directions behave alike:
                    // 32 gives 1 and -32 gives -1, where a plain shift would give 0.
                    int amount = static_cast<int>(kern.x >= 0 ? (kern.x + 32) >> 6 : -((-kern.x + 32) >> 6));
                    if (amount != 0)
                        font.kerning.push_back({a.codepoint, b.codepoint, amount});
                }
            }
    out = std::move(font);
    return true;
}

} // namespace Kelo::AssetGen
