#pragma once

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Anti-aliased coverage (0..1) of a line of text, cropped to its ink plus padding.
struct TextMask
{
    int width{};
    int height{};
    std::vector<float> coverage;

    float At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0.0f;
        return coverage[static_cast<std::size_t>(y) * width + x];
    }
};

/// Renders text through FreeType for the painted textures (logo, icon).
class TextRaster
{
public:
    TextRaster();
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    bool Open(const std::string& fontPath);
    /// Render ASCII text with the em size in pixels; false if the font is not open.
    bool Render(const std::string& text, int pixelSize, int padding, TextMask& out);

private:
    void* library_{};
    void* face_{};
};

/// Grow a mask by `radius` pixels (max over a disc), for outlines and glows.
TextMask DilateMask(const TextMask& mask, float radius);

} // namespace Kelo::AssetGen
