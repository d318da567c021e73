#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Kelo
{

/// One decoded surface: tightly packed 8-bit channels, rows top to bottom.
struct DecodedLevel
{
    int width_{};
    int height_{};
    unsigned components_{};
    std::vector<unsigned char> data_;
};

/// Decode a DDS file held in memory into its mip chain (level 0 first). Uncompressed RGB(A)/BGR(A)/
/// luminance with any channel masks (8 to 32 bits a pixel) and DXT1/DXT3/DXT5 (also through the DX10
/// header) are supported; block-compressed data becomes RGBA. Sizes are checked against the bytes
/// actually present before anything is allocated. On failure returns false and, when error is given,
/// says why there.
bool DecodeDDS(const unsigned char* data, size_t size, std::vector<DecodedLevel>& levels, std::string* error = nullptr);

/// Whether the bytes start with the DDS magic.
bool IsDDS(const unsigned char* data, size_t size);

/// Decode one 4x4 block to 16 RGBA pixels (row-major). format: 1 = DXT1, 3 = DXT3, 5 = DXT5.
void DecodeDXTBlock(const unsigned char* block, int format, unsigned char* rgba);

} // namespace Kelo
