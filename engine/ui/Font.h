#pragma once

#include "core/Ptr.h"
#include "resource/Resource.h"
#include "resource/SdfFontFormat.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Kelo
{

class Font;
class Image;
class Texture2D;

/// One glyph of a font face at one size. Draw metrics are in screen pixels at the face's size.
struct FontGlyph
{
    /// Rectangle in the page texture, in texels.
    int texX{}, texY{}, texWidth{}, texHeight{};
    /// From the pen position to the quad's left edge, and from the top of the row to its top edge.
    float offsetX{}, offsetY{};
    /// Quad size on screen.
    float width{}, height{};
    /// Pen movement to the next glyph.
    float advance{};
    unsigned page{};
};

/// A font at one size: glyph metrics, kerning and the atlas textures the glyphs live in. FreeType
/// faces rasterise glyphs on first use into 8-bit coverage pages; signed-distance-field faces scale
/// the font's single field atlas.
class FontFace : public RefCounted
{
public:
    FontFace(Font* font, int pointSize);
    ~FontFace() override;

    /// The glyph of a codepoint; codepoints the font lacks fall back to '?' and then to nothing.
    const FontGlyph* GetGlyph(unsigned codepoint);
    /// Extra pen movement between two codepoints.
    float GetKerning(unsigned first, unsigned second) const;
    /// Baseline-to-baseline distance.
    float GetRowHeight() const { return rowHeight_; }
    /// Top of the row down to the baseline.
    float GetAscender() const { return ascender_; }
    int GetPointSize() const { return pointSize_; }
    bool IsSDF() const { return sdf_; }
    /// Field range in screen pixels (SDF faces), for the edge smoothing width.
    float GetSdfSpread() const { return sdfSpread_; }
    unsigned GetNumPages() const { return static_cast<unsigned>(pages_.size()); }
    /// The page texture, uploaded if glyphs were added since the last call.
    Texture2D* GetTexture(unsigned page);
    /// The CPU copy of a page (one byte per texel).
    const std::vector<unsigned char>* GetPageData(unsigned page) const;
    int GetPageWidth() const { return pageWidth_; }
    int GetPageHeight() const { return pageHeight_; }
    /// Width of a UTF-8 line with kerning.
    float GetTextWidth(const std::string& utf8);
    bool IsValid() const { return valid_; }

private:
    struct Page
    {
        std::vector<unsigned char> data;
        SharedPtr<Texture2D> texture;
        bool dirty{true};
        int shelfX{0}, shelfY{0}, shelfHeight{0};
    };

    bool InitFreeType();
    bool InitSdf();
    const FontGlyph* RenderGlyph(unsigned codepoint);
    bool Allocate(int width, int height, int& x, int& y, unsigned& page);

    WeakPtr<Font> font_;
    Context* context_;
    int pointSize_;
    bool sdf_{false};
    bool valid_{false};
    float rowHeight_{0.0f};
    float ascender_{0.0f};
    float sdfSpread_{0.0f};
    void* ftFace_{nullptr};
    bool hasKerning_{false};
    int pageWidth_{512};
    int pageHeight_{512};
    std::vector<Page> pages_;
    std::unordered_map<unsigned, FontGlyph> glyphs_;
    /// Codepoints the font cannot show, so they are not looked up again.
    std::unordered_map<unsigned, bool> missing_;
};

/// A font resource: TrueType/OpenType through FreeType (".ttf", ".otf") or a signed-distance-field
/// font (".sdf", see docs/formats/fonts.md). Faces are made per size on demand.
class Font : public Resource
{
    KELO_OBJECT(Font, Resource);

public:
    explicit Font(Context* context);
    ~Font() override;

    bool BeginLoad(Deserializer& source) override;

    /// Face at a size in pixels (clamped to 1..500); null when the font failed to load.
    FontFace* GetFace(int pointSize);
    bool IsSDFFont() const { return isSdf_; }
    /// Glyph data of an SDF font (for 3D text); null for FreeType fonts.
    const SdfFontData* GetSdfData() const { return isSdf_ ? &sdfData_ : nullptr; }
    /// The file's bytes (FreeType reads faces from them).
    const std::vector<unsigned char>& GetFontData() const { return data_; }

private:
    std::vector<unsigned char> data_;
    bool isSdf_{false};
    SdfFontData sdfData_;
    std::map<int, SharedPtr<FontFace>> faces_;
};

/// Decodes one UTF-8 code point at pos and advances pos; malformed bytes give U+FFFD.
unsigned DecodeUTF8(const std::string& text, size_t& pos);
/// Appends a code point as UTF-8.
void AppendUTF8(std::string& dest, unsigned codepoint);

} // namespace Kelo
