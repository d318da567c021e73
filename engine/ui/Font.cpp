/*
 * Turns font files into glyph bitmaps packed in texture pages and measures text with them. Font
 * keeps the loaded bytes and one FontFace per requested size; a face works either from FreeType,
 * rendering a glyph when GetGlyph first asks for it, or from a prebuilt distance-field atlas whose
 * glyphs are all entered up front. New glyphs mark their page dirty and GetTexture uploads it, so
 * fetch a page's texture after looking up the glyphs it must show. FreeType reads the font bytes
 * in place, so they must outlive the faces.
 */
#include "ui/Font.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Texture2D.h"
#include "io/Deserializer.h"
#include "io/MemoryBuffer.h"
#include "math/MathDefs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace Kelo
{

namespace
{
/// One FreeType library for the process; faces are per font and size.
FT_Library GetFreeType()
{
    static FT_Library library = nullptr;
    // Remembers the attempt as well as the result, so a failed start is logged once and not
    // retried for each face.
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
        {
            KELO_LOGERROR("Font: Could not initialise FreeType");
            library = nullptr;
        }
    }
    return library;
}

/// Space between glyphs in the atlas so bilinear sampling never bleeds a neighbour in.
const int GLYPH_PADDING = 1;
} // namespace

// Decodes one codepoint and moves pos past it; pos must be inside the text on entry. The bytes c3
// a9 give (3 << 6) | 0x29 = 0xe9. Even on bad input pos advances by at least one byte, so a loop
// over the text ends.
unsigned DecodeUTF8(const std::string& text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos++);
    if (c < 0x80)
        return c;
    int extra = 0;
    unsigned cp = 0;
    if ((c & 0xe0) == 0xc0)
    {
        extra = 1;
        cp = c & 0x1f;
    }
    else if ((c & 0xf0) == 0xe0)
    {
        extra = 2;
        cp = c & 0x0f;
    }
    else if ((c & 0xf8) == 0xf0)
    {
        extra = 3;
        cp = c & 0x07;
    }
    else
        return 0xfffd;
    for (int i = 0; i < extra; ++i)
    {
        // The offending byte is not consumed, so it is decoded next as a start of its own: e2 41
        // yields U+FFFD and then A.
        if (pos >= text.size() || (byte(pos) & 0xc0) != 0x80)
            return 0xfffd;
        cp = (cp << 6) | (byte(pos++) & 0x3f);
    }
    return cp;
}

// The inverse of DecodeUTF8, with six bits in each trailing byte: 0xe9 is split into 0xc0 | 3 and
// 0x80 | 0x29, the bytes c3 a9.
void AppendUTF8(std::string& dest, unsigned cp)
{
    if (cp < 0x80)
        dest += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        dest += static_cast<char>(0xc0 | (cp >> 6));
        dest += static_cast<char>(0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        dest += static_cast<char>(0xe0 | (cp >> 12));
        dest += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        dest += static_cast<char>(0x80 | (cp & 0x3f));
    }
    else
    {
        dest += static_cast<char>(0xf0 | (cp >> 18));
        dest += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        dest += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        dest += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// FontFace ------------------------------------------------------------------------------------

FontFace::FontFace(Font* font, int pointSize) : font_(font), context_(font->GetContext()), pointSize_(pointSize)
{
    sdf_ = font->IsSDFFont();
    valid_ = sdf_ ? InitSdf() : InitFreeType();
}

FontFace::~FontFace()
{
    if (ftFace_)
        FT_Done_Face(static_cast<FT_Face>(ftFace_));
}

bool FontFace::InitFreeType()
{
    FT_Library library = GetFreeType();
    if (!library)
        return false;
    const std::vector<unsigned char>& data = font_->GetFontData();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0)
        return false;
    // Stored before the size is set, so that the destructor frees the face even when that step
    // fails.
    ftFace_ = face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pointSize_)) != 0)
        return false;
    // FreeType gives these metrics in 1/64 pixel; adding 63 rounds up, so 1185 becomes (1185 + 63)
    // >> 6 = 19 pixels.
    rowHeight_ = static_cast<float>((face->size->metrics.height + 63) >> 6);
    ascender_ = static_cast<float>((face->size->metrics.ascender + 63) >> 6);
    hasKerning_ = FT_HAS_KERNING(face);
    // Small sizes fit a smaller page; large ones get a larger one.
    const int side = pointSize_ <= 24 ? 256 : pointSize_ <= 64 ? 512 : 1024;
    pageWidth_ = pageHeight_ = side;
    return true;
}

bool FontFace::InitSdf()
{
    const SdfFontData* data = font_->GetSdfData();
    // A pixel size of zero or less is refused because the scale here and in GetKerning divides by
    // it.
    if (!data || data->pixelSize <= 0)
        return false;
    // Sizes and offsets are scaled, but texture coordinates stay in atlas pixels: with an atlas
    // made at 48 and a face of 24, a glyph 20 wide in the atlas is drawn 10 wide.
    const float scale = static_cast<float>(pointSize_) / static_cast<float>(data->pixelSize);
    rowHeight_ = static_cast<float>(data->lineHeight) * scale;
    ascender_ = static_cast<float>(data->ascender) * scale;
    sdfSpread_ = static_cast<float>(data->spread) * scale;
    pageWidth_ = data->atlasWidth;
    pageHeight_ = data->atlasHeight;
    Page page;
    page.data = data->atlas;
    pages_.push_back(std::move(page));
    for (const SdfGlyph& g : data->glyphs)
    {
        FontGlyph glyph;
        glyph.texX = g.x;
        glyph.texY = g.y;
        glyph.texWidth = g.width;
        glyph.texHeight = g.height;
        glyph.offsetX = static_cast<float>(g.offsetX) * scale;
        glyph.offsetY = static_cast<float>(g.offsetY) * scale;
        glyph.width = static_cast<float>(g.width) * scale;
        glyph.height = static_cast<float>(g.height) * scale;
        glyph.advance = static_cast<float>(g.advance) * scale;
        glyphs_[g.codepoint] = glyph;
    }
    return true;
}

// Looks in the cache, then renders, then falls back to '?'. The fallback calls itself once at
// most, since a missing '?' gives null, which callers must expect.
const FontGlyph* FontFace::GetGlyph(unsigned codepoint)
{
    auto it = glyphs_.find(codepoint);
    if (it != glyphs_.end())
        return &it->second;
    if (!sdf_ && valid_ && !missing_.count(codepoint))
    {
        if (const FontGlyph* glyph = RenderGlyph(codepoint))
            return glyph;
        // Failures are remembered so that later lookups go straight to the fallback instead of
        // asking FreeType again.
        missing_[codepoint] = true;
    }
    if (codepoint != '?')
        return GetGlyph('?');
    return nullptr;
}

const FontGlyph* FontFace::RenderGlyph(unsigned codepoint)
{
    FT_Face face = static_cast<FT_Face>(ftFace_);
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);
    // Index 0 is the font's missing-glyph shape; treating it as a failure lets GetGlyph use '?'
    // instead.
    if (!index && codepoint != 0)
        return nullptr;
    // Light hinting keeps stems on whole pixels vertically without distorting the shapes, which is
    // what reads sharpest at 1:1. Embedded bitmaps (one bit per pixel in some faces' small sizes)
    // are skipped so every glyph comes out as 8-bit coverage.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0)
        return nullptr;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return nullptr;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return nullptr;
    FontGlyph glyph;
    // Rounded to the nearest pixel: 500 / 64 is about 7.8, and (500 + 32) >> 6 = 8.
    glyph.advance = static_cast<float>((face->glyph->advance.x + 32) >> 6);
    glyph.offsetX = static_cast<float>(face->glyph->bitmap_left);
    // FreeType measures bitmap_top upwards from the baseline, while offsetY runs down from the top
    // of the row: ascender 15 and top 11 give 4.
    glyph.offsetY = ascender_ - static_cast<float>(face->glyph->bitmap_top);
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    glyph.width = static_cast<float>(w);
    glyph.height = static_cast<float>(h);
    glyph.texWidth = w;
    glyph.texHeight = h;
    // A space has no bitmap but still has an advance, so it is stored without taking room in a
    // page.
    if (w > 0 && h > 0)
    {
        int x = 0, y = 0;
        unsigned page = 0;
        if (!Allocate(w, h, x, y, page))
            return nullptr;
        glyph.texX = x;
        glyph.texY = y;
        glyph.page = page;
        Page& p = pages_[page];
        for (int row = 0; row < h; ++row)
        {
            // Copied row by row because the bitmap's pitch can be larger than its width.
            const unsigned char* src = bitmap.buffer + row * bitmap.pitch;
            std::memcpy(&p.data[static_cast<size_t>((y + row) * pageWidth_ + x)], src, static_cast<size_t>(w));
        }
        p.dirty = true;
    }
    return &(glyphs_[codepoint] = glyph);
}

bool FontFace::Allocate(int width, int height, int& x, int& y, unsigned& pageIndex)
{
    if (width + GLYPH_PADDING > pageWidth_ || height + GLYPH_PADDING > pageHeight_)
        return false;
    for (;;)
    {
        if (pages_.empty())
        {
            Page page;
            page.data.assign(static_cast<size_t>(pageWidth_ * pageHeight_), 0);
            page.shelfX = page.shelfY = GLYPH_PADDING;
            pages_.push_back(std::move(page));
        }
        // On a fresh 256-wide page a glyph 10 wide goes to x = 1 and moves shelfX to 12. When the
        // next one would cross the right edge, a new shelf starts below the tallest glyph of this
        // one. Earlier pages are not searched again.
        Page& page = pages_.back();
        // Shelf packing: glyphs of a face have similar heights, so rows fill well.
        if (page.shelfX + width + GLYPH_PADDING > pageWidth_)
        {
            page.shelfY += page.shelfHeight + GLYPH_PADDING;
            page.shelfX = GLYPH_PADDING;
            page.shelfHeight = 0;
        }
        if (page.shelfY + height + GLYPH_PADDING <= pageHeight_)
        {
            x = page.shelfX;
            y = page.shelfY;
            page.shelfX += width + GLYPH_PADDING;
            page.shelfHeight = Max(page.shelfHeight, height);
            pageIndex = static_cast<unsigned>(pages_.size() - 1);
            return true;
        }
        Page next;
        next.data.assign(static_cast<size_t>(pageWidth_ * pageHeight_), 0);
        next.shelfX = next.shelfY = GLYPH_PADDING;
        pages_.push_back(std::move(next));
    }
}

float FontFace::GetKerning(unsigned first, unsigned second) const
{
    if (sdf_)
    {
        const SdfFontData* data = font_ ? font_->GetSdfData() : nullptr;
        if (!data)
            return 0.0f;
        // Pairs are stored at the atlas's size, so -4 at 48 becomes -2 at 24.
        return static_cast<float>(data->GetKerning(first, second)) * static_cast<float>(pointSize_) /
               static_cast<float>(data->pixelSize);
    }
    if (!hasKerning_ || !ftFace_)
        return 0.0f;
    FT_Face face = static_cast<FT_Face>(ftFace_);
    FT_Vector delta{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0.0f;
    return static_cast<float>(delta.x >> 6);
}

Texture2D* FontFace::GetTexture(unsigned pageIndex)
{
    if (pageIndex >= pages_.size())
        return nullptr;
    Page& page = pages_[pageIndex];
    if (!page.texture)
    {
        page.texture = new Texture2D(context_);
        page.texture->SetNumLevels(1);
        // Distances can be interpolated between texels when scaled; FreeType glyphs are coverage
        // rendered at their own size, where blending would soften them.
        page.texture->SetFilterMode(sdf_ ? FILTER_BILINEAR : FILTER_NEAREST);
        page.texture->SetAddressMode(COORD_U, ADDRESS_CLAMP);
        page.texture->SetAddressMode(COORD_V, ADDRESS_CLAMP);
        page.texture->SetSize(pageWidth_, pageHeight_, FORMAT_R8, TEXTURE_STATIC);
        // A new texture has no contents yet, and a distance-field page is never marked by
        // RenderGlyph.
        page.dirty = true;
    }
    if (page.dirty)
    {
        page.texture->SetData(0, 0, 0, pageWidth_, pageHeight_, page.data.data());
        page.dirty = false;
    }
    return page.texture;
}

const std::vector<unsigned char>* FontFace::GetPageData(unsigned page) const
{
    return page < pages_.size() ? &pages_[page].data : nullptr;
}

// prev is 0 before the first character, which skips kerning there. A line break is measured like
// any other codepoint, so text of several lines has to be split first.
float FontFace::GetTextWidth(const std::string& utf8)
{
    float width = 0.0f;
    unsigned prev = 0;
    for (size_t pos = 0; pos < utf8.size();)
    {
        const unsigned c = DecodeUTF8(utf8, pos);
        if (prev)
            width += GetKerning(prev, c);
        if (const FontGlyph* glyph = GetGlyph(c))
            width += glyph->advance;
        prev = c;
    }
    return width;
}

// Font ----------------------------------------------------------------------------------------

Font::Font(Context* context) : Resource(context)
{
}

Font::~Font() = default;

bool Font::BeginLoad(Deserializer& source)
{
    // The faces go before the bytes, since FreeType faces read from data_.
    faces_.clear();
    data_.clear();
    isSdf_ = false;
    const unsigned size = source.GetSize() - source.GetPosition();
    if (!size)
    {
        SetLoadError("empty font file");
        return false;
    }
    std::vector<unsigned char> bytes(size);
    if (source.Read(bytes.data(), size) != size)
    {
        SetLoadError("could not read the font file");
        return false;
    }
    if (size >= 4 && std::memcmp(bytes.data(), "KSDF", 4) == 0)
    {
        MemoryBuffer buffer(bytes.data(), size);
        std::string error;
        SdfFontData data;
        if (!ReadSdfFontData(buffer, data, &error))
        {
            SetLoadError(error);
            return false;
        }
        sdfData_ = std::move(data);
        isSdf_ = true;
        data_ = std::move(bytes);
        return true;
    }
    // Parse once now so that a broken file fails its load, not its first use.
    FT_Library library = GetFreeType();
    FT_Face face = nullptr;
    if (!library || FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
    {
        SetLoadError("not a font FreeType can read");
        return false;
    }
    FT_Done_Face(face);
    data_ = std::move(bytes);
    SetMemoryUse(static_cast<unsigned>(data_.size()));
    return true;
}

FontFace* Font::GetFace(int pointSize)
{
    if (data_.empty())
        return nullptr;
    // Clamped before the lookup, so that sizes 0 and 1 share one cached face.
    pointSize = Clamp(pointSize, 1, 500);
    auto it = faces_.find(pointSize);
    if (it != faces_.end())
        return it->second;
    SharedPtr<FontFace> face(new FontFace(this, pointSize));
    // A failed face is not cached, so the next request for this size tries again and logs again.
    if (!face->IsValid())
    {
        KELO_LOGERROR("Font: " + GetName() + ": could not make a face of size " + std::to_string(pointSize));
        return nullptr;
    }
    faces_[pointSize] = face;
    return face;
}

} // namespace Kelo
