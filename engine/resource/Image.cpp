/*
 * Holds an image's pixels in memory, decodes them from PNG or DDS bytes, edits and resamples them,
 * and encodes them back to PNG. Loading tells the formats apart by the leading bytes: DDS goes to
 * DecodeDDS and may bring smaller mip levels, while anything else passes CheckPNG, then a header
 * query, then the full stb decode. Pixel addresses are computed from width_, height_ and
 * components_, so these must change together with data_. SetSize, SetData and Resize drop the mip
 * levels in levels_, since those would no longer match the new pixels, and ConvertToRGBA converts
 * them along.
 */
#include "resource/Image.h"

#include "io/Deserializer.h"
#include "io/FileSystem.h"
#include "io/Serializer.h"
#include "io/VectorBuffer.h"
#include "resource/DDSDecoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// The decoder is compiled into this file only, with internal linkage, so it cannot clash with any
// other copy of the library that ends up in the same program. Only its PNG path is built: every
// other format it knows is code no asset needs and hostile files could reach.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
// Same limit as Image::MAX_DIMENSION. If only one of the two is raised, the smaller still decides
// which PNG files load.
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace Kelo
{

namespace
{

unsigned char ToByte(float value)
{
    // Adding 0.5 before the cast rounds to nearest instead of down: 0.5 becomes 127.5 + 0.5 = 128.
    // A byte divided by 255 therefore comes back as the same byte, which SetPixelInt and
    // GetPixelInt rely on.
    return static_cast<unsigned char>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Output callback with the signature stb_image_write asks for. SavePNG passes its vector as the
// context, and each call appends, so the encoder may deliver the file in several pieces.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The sides are tested before the product, so the multiplication cannot overflow even for the
// 32-bit sizes a PNG header can claim. Both limits count: 16384 x 4096 is exactly MAX_PIXELS and
// passes, while 16384 x 8192 fails although each side is allowed.
bool SizeInRange(long long width, long long height)
{
    return width > 0 && height > 0 && width <= Image::MAX_DIMENSION && height <= Image::MAX_DIMENSION &&
           width * height <= Image::MAX_PIXELS;
}

uint32_t ReadBE32(const unsigned char* p)
{
    // Each byte is widened before the shift, because a plain byte promotes to signed int and a
    // first byte of 0x80 or more would reach the sign bit. The bytes 00 00 01 00 give 256.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

/// Walk a PNG's chunks before the decoder sees them. The decoder trusts chunk lengths and grows its
/// buffers to whatever a header claims, so a few corrupt bytes could make it allocate gigabytes:
/// refuse chunks that run past the end of the file and images whose compressed data is too short
/// to hold their pixels (deflate cannot expand more than about 1032:1). Empty IDAT chunks, which
/// are legal but trip the decoder, are dropped. Returns false with a reason for a corrupt file.
bool CheckPNG(std::vector<unsigned char>& bytes, std::string& error)
{
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0)
    {
        error = "unsupported image format (PNG and DDS are read)";
        return false;
    }

    // The kept chunks are collected here and swapped into bytes only on success, so a refused file
    // leaves the caller's buffer as it was.
    std::vector<unsigned char> cleaned(bytes.begin(), bytes.begin() + 8);
    cleaned.reserve(bytes.size());
    size_t pos = 8;
    unsigned long long idatBytes = 0, rawBytes = 0;
    bool sawHeader = false, sawEnd = false;
    // A chunk takes at least 12 bytes: 4 for the length, 4 for the type and 4 for the checksum,
    // with the payload between type and checksum. Scanning stops after IEND, so bytes behind it do
    // not reach the decoder.
    while (pos + 12 <= bytes.size() && !sawEnd)
    {
        uint32_t length = ReadBE32(&bytes[pos]);
        // Compared by subtraction, which the loop condition keeps from going below zero. Adding a
        // huge length to pos instead could wrap where size_t has 32 bits.
        if (length > bytes.size() - pos - 12)
        {
            error = "PNG chunk runs past the end of the file";
            return false;
        }
        const unsigned char* type = &bytes[pos + 4];
        // Only the first chunk can enter here: a file that opens with another type, or with a
        // header under 13 bytes, falls to the error branch below. The length test also keeps the
        // reads of depth and colour type inside the payload.
        if (!std::memcmp(type, "IHDR", 4) && length >= 13 && !sawHeader)
        {
            sawHeader = true;
            const unsigned char* h = &bytes[pos + 8];
            unsigned long long width = ReadBE32(h), height = ReadBE32(h + 4);
            unsigned depth = h[8], colorType = h[9];
            // Samples per pixel by PNG colour type: 2 is RGB, 4 is grey with alpha, 6 is RGBA, and
            // grey and palette images have one.
            unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
            if (!SizeInRange(static_cast<long long>(width), static_cast<long long>(height)))
            {
                error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
                return false;
            }
            // Size of the unpacked scanlines: bits per row rounded up to whole bytes, plus the
            // filter byte PNG puts before each row. A 100 x 100 RGBA image at 8 bits needs 100 *
            // (400 + 1) = 40100 bytes.
            rawBytes = height * ((width * channels * std::max(depth, 1u) + 7) / 8 + 1);
        }
        else if (!sawHeader)
        {
            error = "PNG does not start with its header chunk";
            return false;
        }
        bool emptyData = !std::memcmp(type, "IDAT", 4) && length == 0;
        if (!std::memcmp(type, "IDAT", 4))
            idatBytes += length;
        sawEnd = !std::memcmp(type, "IEND", 4);
        if (!emptyData)
            cleaned.insert(cleaned.end(), bytes.begin() + pos, bytes.begin() + pos + 12 + length);
        pos += 12 + size_t(length);
    }
    // 1100 lies a little above deflate's best ratio, and the constant lets small images through
    // whatever their data size. An 8192 x 8192 RGBA image at 8 bits unpacks to 268443648 bytes, so
    // it needs at least 243981 bytes of IDAT data to pass.
    if (rawBytes > idatBytes * 1100 + 65536)
    {
        error = "PNG pixel data too short for its size";
        return false;
    }
    bytes.swap(cleaned);
    return true;
}

} // namespace

Image::Image(Context* context) : Resource(context)
{
}

Image::~Image() = default;

// Reads from the source's current position to its end, so the image may follow other data in the
// same stream. The members are assigned only after decoding has succeeded; a failed load keeps the
// earlier pixels and sets a load error.
bool Image::BeginLoad(Deserializer& source)
{
    // The min keeps the unsigned subtraction from wrapping to a huge count if the position lies
    // past the end.
    unsigned remaining = source.GetSize() - std::min(source.GetPosition(), source.GetSize());
    if (!remaining)
    {
        SetLoadError("empty image data");
        return false;
    }
    std::vector<unsigned char> bytes(remaining);
    // A short read shrinks the buffer to the bytes that arrived, so the decoders never see the
    // zero filling behind them.
    bytes.resize(source.Read(bytes.data(), remaining));

    if (IsDDS(bytes.data(), bytes.size()))
    {
        std::vector<DecodedLevel> decoded;
        std::string error;
        if (!DecodeDDS(bytes.data(), bytes.size(), decoded, &error) || decoded.empty())
        {
            SetLoadError(error);
            return false;
        }
        width_ = decoded[0].width_;
        height_ = decoded[0].height_;
        components_ = decoded[0].components_;
        data_ = std::move(decoded[0].data_);
        levels_.clear();
        // Level 0 has become this image, so decoded[i] lands in levels_[i - 1]. GetLevel undoes
        // the same shift.
        for (size_t i = 1; i < decoded.size(); ++i)
        {
            SharedPtr<Image> level(new Image(GetContext()));
            level->width_ = decoded[i].width_;
            level->height_ = decoded[i].height_;
            level->components_ = decoded[i].components_;
            level->data_ = std::move(decoded[i].data_);
            levels_.push_back(level);
        }
    }
    else
    {
        // stb takes the length as an int, so a larger buffer could not be described to it.
        if (bytes.size() > static_cast<size_t>(INT_MAX))
        {
            SetLoadError("image file too large");
            return false;
        }
        std::string error;
        if (!CheckPNG(bytes, error))
        {
            SetLoadError(error);
            return false;
        }
        int w = 0, h = 0, comp = 0;
        int len = static_cast<int>(bytes.size());
        // Check the header's size before the decoder allocates for it.
        if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp))
        {
            SetLoadError(std::string("unsupported or corrupt image (") + stbi_failure_reason() + ")");
            return false;
        }
        if (!SizeInRange(w, h) || comp < 1 || comp > 4)
        {
            SetLoadError("image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range");
            return false;
        }
        // The final 0 asks for the file's own channel count, so comp also tells how many bytes
        // each pixel takes in the returned buffer.
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, 0);
        if (!pixels)
        {
            SetLoadError(std::string("corrupt image (") + stbi_failure_reason() + ")");
            return false;
        }
        width_ = w;
        height_ = h;
        components_ = static_cast<unsigned>(comp);
        // The pixels are copied because the buffer belongs to stb and has to go back through
        // stbi_image_free. Widening w first makes the whole product size_t.
        data_.assign(pixels, pixels + static_cast<size_t>(w) * h * comp);
        stbi_image_free(pixels);
        levels_.clear();
    }
    SetMemoryUse(static_cast<unsigned>(data_.size()));
    return true;
}

bool Image::Save(Serializer& dest) const
{
    return SavePNG(dest);
}

// A refused size leaves the image untouched. An accepted one clears the pixels even if the size is
// the same as before.
bool Image::SetSize(int width, int height, unsigned components)
{
    if (!SizeInRange(width, height) || components < 1 || components > 4)
        return false;
    width_ = width;
    height_ = height;
    components_ = components;
    data_.assign(static_cast<size_t>(width) * height * components, 0);
    levels_.clear();
    SetMemoryUse(static_cast<unsigned>(data_.size()));
    return true;
}

// No length is passed, so the caller must supply at least data_.size() bytes in the current
// layout. SetSize has to come first: on an empty image nothing is copied.
void Image::SetData(const unsigned char* pixelData)
{
    if (pixelData && !data_.empty())
        std::memcpy(data_.data(), pixelData, data_.size());
    levels_.clear();
}

bool Image::SetData(const std::vector<unsigned char>& pixelData)
{
    if (pixelData.size() != data_.size())
        return false;
    data_ = pixelData;
    levels_.clear();
    return true;
}

// Coordinates outside the image are ignored, which also covers an empty image, whose width and
// height are 0. Images of one or two components take their grey from red alone; green and blue are
// not mixed in.
void Image::SetPixel(int x, int y, const Color& color)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    unsigned char* p = &data_[(static_cast<size_t>(y) * width_ + x) * components_];
    switch (components_)
    {
    case 4:
        p[3] = ToByte(color.a_);
        [[fallthrough]];
    case 3:
        p[2] = ToByte(color.b_);
        p[1] = ToByte(color.g_);
        p[0] = ToByte(color.r_);
        break;
    // Alpha is the second byte here, not the fourth; the fall-through then stores the grey value.
    case 2:
        p[1] = ToByte(color.a_);
        [[fallthrough]];
    case 1:
        p[0] = ToByte(color.r_);
        break;
    default:
        break;
    }
}

// Unpacks to floats and goes through SetPixel, so the component rules there apply. 0xFF0000FF is
// opaque red, since red sits in the lowest byte.
void Image::SetPixelInt(int x, int y, unsigned rgba)
{
    SetPixel(x, y,
             Color((rgba & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                   ((rgba >> 24) & 0xFF) / 255.0f));
}

void Image::Clear(const Color& color)
{
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            SetPixel(x, y, color);
}

// Grey is repeated into red, green and blue, and a missing alpha reads as 1, so callers get a full
// colour for each component count.
Color Image::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return Color(0.0f, 0.0f, 0.0f, 0.0f);
    const unsigned char* p = &data_[(static_cast<size_t>(y) * width_ + x) * components_];
    const float s = 1.0f / 255.0f;
    switch (components_)
    {
    case 1:
        return Color(p[0] * s, p[0] * s, p[0] * s, 1.0f);
    case 2:
        return Color(p[0] * s, p[0] * s, p[0] * s, p[1] * s);
    case 3:
        return Color(p[0] * s, p[1] * s, p[2] * s, 1.0f);
    default:
        return Color(p[0] * s, p[1] * s, p[2] * s, p[3] * s);
    }
}

unsigned Image::GetPixelInt(int x, int y) const
{
    Color c = GetPixel(x, y);
    return static_cast<unsigned>(ToByte(c.r_)) | (static_cast<unsigned>(ToByte(c.g_)) << 8) |
           (static_cast<unsigned>(ToByte(c.b_)) << 16) | (static_cast<unsigned>(ToByte(c.a_)) << 24);
}

Color Image::GetPixelBilinear(float u, float v) const
{
    if (data_.empty())
        return Color(0.0f, 0.0f, 0.0f, 0.0f);
    // Pixel centres lie at half steps, hence the - 0.5. With a width of 4, u = 0.5 gives 1.5, an
    // even mix of pixels 1 and 2. At u = 0 the result is -0.5, which the clamp turns into pixel 0.
    float fx = std::clamp(u * width_ - 0.5f, 0.0f, static_cast<float>(width_ - 1));
    float fy = std::clamp(v * height_ - 0.5f, 0.0f, static_cast<float>(height_ - 1));
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
    float tx = fx - x0, ty = fy - y0;
    Color top = GetPixel(x0, y0) * (1.0f - tx) + GetPixel(x1, y0) * tx;
    Color bottom = GetPixel(x0, y1) * (1.0f - tx) + GetPixel(x1, y1) * tx;
    return top * (1.0f - ty) + bottom * ty;
}

bool Image::SavePNG(Serializer& dest) const
{
    if (data_.empty())
        return false;
    std::vector<unsigned char> encoded;
    if (!stbi_write_png_to_func(AppendBytes, &encoded, width_, height_, static_cast<int>(components_), data_.data(),
                                width_ * static_cast<int>(components_)))
        return false;
    // A destination that accepts fewer bytes than were encoded counts as a failure.
    return dest.Write(encoded.data(), static_cast<unsigned>(encoded.size())) == encoded.size();
}

// The PNG is built completely in memory first, so an encoding failure returns before the file is
// touched.
bool Image::SavePNG(const std::string& fileName) const
{
    VectorBuffer buffer;
    if (!SavePNG(buffer))
        return false;
    return FileSystem::WriteFileAtomic(fileName, buffer.GetBuffer());
}

void Image::FlipVertical()
{
    size_t rowBytes = static_cast<size_t>(width_) * components_;
    // Swapping stops at half the height, or the rows would be swapped back. With 5 rows, 0 and 4
    // then 1 and 3 trade places and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(data_.begin() + y * rowBytes, data_.begin() + (y + 1) * rowBytes,
                         data_.begin() + (height_ - 1 - y) * rowBytes);
}

void Image::FlipHorizontal()
{
    for (int y = 0; y < height_; ++y)
    {
        unsigned char* row = &data_[static_cast<size_t>(y) * width_ * components_];
        // Whole pixels are exchanged, not single bytes, so the channel order within each pixel
        // survives.
        for (int x = 0; x < width_ / 2; ++x)
            std::swap_ranges(row + x * components_, row + (x + 1) * components_, row + (width_ - 1 - x) * components_);
    }
}

bool Image::Resize(int width, int height)
{
    if (data_.empty() || !SizeInRange(width, height))
        return false;
    // An unchanged size returns early, which also keeps the loaded mip levels.
    if (width == width_ && height == height_)
        return true;
    std::vector<unsigned char> result(static_cast<size_t>(width) * height * components_);
    for (int y = 0; y < height; ++y)
    {
        // Maps the centre of the target row back into the source. Going from 4 rows to 2, row 0
        // gives 0.5 * 4 / 2 - 0.5 = 0.5, the mean of source rows 0 and 1. When enlarging, the
        // first rows can come out negative and are clamped to the edge.
        float fy = std::clamp((y + 0.5f) * height_ / height - 0.5f, 0.0f, static_cast<float>(height_ - 1));
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, height_ - 1);
        float ty = fy - y0;
        for (int x = 0; x < width; ++x)
        {
            float fx = std::clamp((x + 0.5f) * width_ / width - 0.5f, 0.0f, static_cast<float>(width_ - 1));
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, width_ - 1);
            float tx = fx - x0;
            for (unsigned c = 0; c < components_; ++c)
            {
                auto at = [&](int px, int py)
                { return static_cast<float>(data_[(static_cast<size_t>(py) * width_ + px) * components_ + c]); };
                float top = at(x0, y0) * (1.0f - tx) + at(x1, y0) * tx;
                float bottom = at(x0, y1) * (1.0f - tx) + at(x1, y1) * tx;
                result[(static_cast<size_t>(y) * width + x) * components_ + c] =
                    static_cast<unsigned char>(std::clamp(top * (1.0f - ty) + bottom * ty + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    // The old buffer and size must stay in place until here, because the sampling above addresses
    // source pixels through them.
    data_ = std::move(result);
    width_ = width;
    height_ = height;
    levels_.clear();
    SetMemoryUse(static_cast<unsigned>(data_.size()));
    return true;
}

SharedPtr<Image> Image::GetSubimage(const IntRect& rect) const
{
    if (data_.empty() || rect.left_ < 0 || rect.top_ < 0 || rect.right_ > width_ || rect.bottom_ > height_ ||
        rect.Width() <= 0 || rect.Height() <= 0)
        return SharedPtr<Image>();
    SharedPtr<Image> image(new Image(GetContext()));
    image->SetSize(rect.Width(), rect.Height(), components_);
    size_t rowBytes = static_cast<size_t>(rect.Width()) * components_;
    // Rows are copied one by one because the source rows are width_ pixels apart while those of
    // the copy are packed.
    for (int y = 0; y < rect.Height(); ++y)
        std::memcpy(&image->data_[y * rowBytes],
                    &data_[(static_cast<size_t>(rect.top_ + y) * width_ + rect.left_) * components_], rowBytes);
    return image;
}

bool Image::ConvertToRGBA()
{
    if (data_.empty())
        return false;
    if (components_ == 4)
        return true;
    std::vector<unsigned char> result(static_cast<size_t>(width_) * height_ * 4);
    for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i)
    {
        const unsigned char* s = &data_[i * components_];
        unsigned char* d = &result[i * 4];
        switch (components_)
        {
        case 1:
            d[0] = d[1] = d[2] = s[0];
            d[3] = 255;
            break;
        case 2:
            d[0] = d[1] = d[2] = s[0];
            d[3] = s[1];
            break;
        // Only three components can arrive here, as four returned early.
        default:
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
            break;
        }
    }
    data_ = std::move(result);
    components_ = 4;
    // Levels created by BeginLoad have no levels of their own, so the recursion ends after one
    // step.
    for (SharedPtr<Image>& level : levels_)
        level->ConvertToRGBA();
    SetMemoryUse(static_cast<unsigned>(data_.size()));
    return true;
}

Image* Image::GetLevel(unsigned index)
{
    if (index == 0)
        return this;
    // levels_[0] holds level 1, so an index equal to the size is still valid. The pointer stays
    // owned by levels_ and dies with it when the levels are dropped.
    return index <= levels_.size() ? levels_[index - 1].Get() : nullptr;
}

const Image* Image::GetLevel(unsigned index) const
{
    if (index == 0)
        return this;
    return index <= levels_.size() ? levels_[index - 1].Get() : nullptr;
}

SharedPtr<Image> Image::GetNextLevel() const
{
    if (data_.empty() || (width_ == 1 && height_ == 1))
        return SharedPtr<Image>();
    // This hands out the stored level itself, not a copy, so changes made through it show up in
    // this image's chain.
    if (!levels_.empty())
        return levels_[0];
    int w = std::max(1, width_ / 2), h = std::max(1, height_ / 2);
    SharedPtr<Image> image(new Image(GetContext()));
    image->SetSize(w, h, components_);
    for (int y = 0; y < h; ++y)
    {
        // The clamp matters once a side has shrunk to 1: a 4 x 1 image becomes 2 x 1 by reading
        // its only row twice.
        int y0 = std::min(y * 2, height_ - 1), y1 = std::min(y * 2 + 1, height_ - 1);
        for (int x = 0; x < w; ++x)
        {
            int x0 = std::min(x * 2, width_ - 1), x1 = std::min(x * 2 + 1, width_ - 1);
            for (unsigned c = 0; c < components_; ++c)
            {
                auto at = [&](int px, int py)
                { return static_cast<unsigned>(data_[(static_cast<size_t>(py) * width_ + px) * components_ + c]); };
                // Adding 2 before dividing by 4 rounds to nearest: 10, 10, 11 and 11 sum to 42 and
                // give 11.
                image->data_[(static_cast<size_t>(y) * w + x) * components_ + c] =
                    static_cast<unsigned char>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
        }
    }
    return image;
}

} // namespace Kelo
