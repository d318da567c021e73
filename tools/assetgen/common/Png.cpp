/*
 * Turns 8-bit pixel buffers into a PNG held in memory and passes the complete result to the shared
 * file writer, so a failed encoding leaves the disk untouched. An empty vector is the failure
 * signal between the two steps.
 */
#include "Png.h"

#include "FileOut.h"

#include <cstdio>

// Kept private to this file so it never clashes with another copy linked into the same program.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace Kelo::AssetGen
{

namespace
{

void AppendBytes(void* context, void* data, int size)
{
    // The encoder hands back the pointer given to it as context, here the output vector; appending
    // works however many pieces the data arrives in.
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<unsigned char> EncodePng(int width, int height, int channels, const unsigned char* pixels)
{
    std::vector<unsigned char> out;
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 || !pixels)
        return out;
    // The last argument is the row stride in bytes: rows are packed with no padding.
    if (!stbi_write_png_to_func(AppendBytes, &out, width, height, channels, pixels, width * channels))
        out.clear();
    return out;
}

bool WritePng(const std::string& filePath, int width, int height, int channels,
              const std::vector<unsigned char>& pixels)
{
    // EncodePng gets a bare pointer and cannot check its length, so it is done here: 4 x 2 RGB
    // needs exactly 24 bytes.
    if (pixels.size() != static_cast<std::size_t>(width) * height * channels)
    {
        std::fprintf(stderr, "assetgen: %s: pixel buffer does not match %dx%dx%d\n", filePath.c_str(), width, height,
                     channels);
        return false;
    }
    std::vector<unsigned char> png = EncodePng(width, height, channels, pixels.data());
    if (png.empty())
    {
        std::fprintf(stderr, "assetgen: %s: PNG encoding failed\n", filePath.c_str());
        return false;
    }
    return WriteFileBytes(filePath, png);
}

} // namespace Kelo::AssetGen
