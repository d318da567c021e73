#pragma once

#include "math/Color.h"
#include "math/IntRect.h"
#include "resource/Resource.h"

#include <string>
#include <vector>

namespace Kelo
{

/// CPU-side image: 8-bit channels, 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) components, rows
/// top to bottom. Loads PNG and DDS (uncompressed or DXT1/3/5, decoded to RGBA, with its mip chain
/// kept); saves PNG.
class Image : public Resource
{
    KELO_OBJECT(Image, Resource);

public:
    /// Largest width or height accepted from a file or SetSize.
    static constexpr int MAX_DIMENSION = 16384;
    /// Largest pixel count accepted, so a corrupt header cannot ask for gigabytes.
    static constexpr long long MAX_PIXELS = 8192LL * 8192LL;

    explicit Image(Context* context);
    ~Image() override;

    bool BeginLoad(Deserializer& source) override;
    /// Writes PNG.
    bool Save(Serializer& dest) const override;

    /// Resize to w x h with the given component count; pixels become zero. False if out of range.
    bool SetSize(int width, int height, unsigned components);
    /// Copy width * height * components bytes.
    void SetData(const unsigned char* pixelData);
    /// Replace the pixels; false if the size does not match width * height * components.
    bool SetData(const std::vector<unsigned char>& pixelData);
    void SetPixel(int x, int y, const Color& color);
    /// Packed as R | G << 8 | B << 16 | A << 24.
    void SetPixelInt(int x, int y, unsigned rgba);
    void Clear(const Color& color);

    /// Write PNG to a file (atomically: the old file survives a failed write) or a stream.
    bool SavePNG(const std::string& fileName) const;
    bool SavePNG(Serializer& dest) const;

    void FlipVertical();
    void FlipHorizontal();
    /// Bilinear resample to a new size.
    bool Resize(int width, int height);
    /// Copy of a rectangle (right and bottom exclusive); null if the rectangle is not inside the image.
    SharedPtr<Image> GetSubimage(const IntRect& rect) const;
    /// Expand to four components in place (grey becomes RGB, missing alpha becomes 1).
    bool ConvertToRGBA();

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    unsigned GetComponents() const { return components_; }
    bool IsEmpty() const { return data_.empty(); }
    unsigned char* GetData() { return data_.empty() ? nullptr : data_.data(); }
    const unsigned char* GetData() const { return data_.empty() ? nullptr : data_.data(); }
    const std::vector<unsigned char>& GetBuffer() const { return data_; }
    /// Colour at a pixel; transparent black outside the image.
    Color GetPixel(int x, int y) const;
    unsigned GetPixelInt(int x, int y) const;
    /// Bilinear sample at normalised coordinates (0..1), clamped to the edges.
    Color GetPixelBilinear(float u, float v) const;

    /// Mip levels loaded from the file, counting this image as level 0 (1 when the file had none).
    unsigned GetNumLevels() const { return 1 + static_cast<unsigned>(levels_.size()); }
    /// Level 0 is this image; null past the last loaded level.
    Image* GetLevel(unsigned index);
    const Image* GetLevel(unsigned index) const;
    /// Half-size image: the loaded next level if any, else a box-filtered one. Null for a 1x1 image.
    SharedPtr<Image> GetNextLevel() const;

private:
    std::vector<unsigned char> data_;
    int width_{};
    int height_{};
    unsigned components_{};
    std::vector<SharedPtr<Image>> levels_;
};

} // namespace Kelo
