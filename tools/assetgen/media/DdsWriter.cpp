/*
 * Serialises a canvas as an uncompressed DDS file: four magic bytes, a 124-byte header, then the
 * texels of each mip level from largest to smallest with no gaps. The levels are built before the
 * header, since their count is stored in it. Smaller levels are averaged from the rounded bytes of
 * the level above, not from the float canvas.
 */
#include "DdsWriter.h"

#include "../common/FileOut.h"

#include <algorithm>
#include <cstdint>

namespace Kelo::AssetGen
{

namespace
{

void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    // Low byte first, as DDS expects, whatever the byte order of the host: 124 goes out as 7c 00
    // 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;

} // namespace

namespace
{

struct Level
{
    int width;
    int height;
    std::vector<unsigned char> rgba;
};

/// The next mip level as a GPU builds it from the stored one above: each texel the rounded mean
/// of its 2 x 2 block, channel by channel. Textures look the same whether the chain was loaded
/// or generated at run time.
Level HalveLevel(const Level& src)
{
    Level out{std::max(1, src.width / 2), std::max(1, src.height / 2), {}};
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                    {
                        // The clamp matters when a side is already 1: the second sample repeats
                        // the first, so there are still four values to average.
                        int sx = std::min(x * 2 + i, src.width - 1), sy = std::min(y * 2 + j, src.height - 1);
                        sum += src.rgba[(static_cast<std::size_t>(sy) * src.width + sx) * 4 + c];
                    }
                // Adding 2 rounds to nearest: a sum of 6 gives 2, and the largest sum, 1020, gives
                // 255 and still fits a byte.
                out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] =
                    static_cast<unsigned char>((sum + 2) / 4);
            }
    return out;
}

} // namespace

std::vector<unsigned char> EncodeDdsRgba(const Canvas& image, bool withMips)
{
    std::vector<Level> levels{{image.Width(), image.Height(), image.ToRgba8()}};
    // Goes on until both sides are 1, the shorter side waiting at 1: 8 x 2 is followed by 4 x 1, 2
    // x 1 and 1 x 1, four levels in all.
    if (withMips)
        while (levels.back().width > 1 || levels.back().height > 1)
            levels.push_back(HalveLevel(levels.back()));

    std::vector<unsigned char> out;
    // Room for the 128 bytes before the texels, 4 bytes per texel for the top level and a margin
    // for the mips, which add about a third for a square image. This only saves reallocations; the
    // size is not limited by it.
    out.reserve(128 + static_cast<std::size_t>(image.Width()) * image.Height() * 6);
    for (char c : {'D', 'D', 'S', ' '})
        out.push_back(static_cast<unsigned char>(c));
    // The header size does not include the magic bytes. The fields from here on are positional, so
    // their order and count must stay as they are.
    PutU32(out, 124);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    if (withMips)
        flags |= DDSD_MIPMAPCOUNT;
    PutU32(out, flags);
    // Height comes before width in this header.
    PutU32(out, static_cast<uint32_t>(image.Height()));
    PutU32(out, static_cast<uint32_t>(image.Width()));
    PutU32(out, static_cast<uint32_t>(image.Width()) * 4); // pitch
    PutU32(out, 0);                                        // depth
    PutU32(out, withMips ? static_cast<uint32_t>(levels.size()) : 0);
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0); // reserved
    // Pixel format.
    PutU32(out, 32);
    PutU32(out, DDPF_RGB | DDPF_ALPHAPIXELS);
    PutU32(out, 0); // fourCC
    // Bits per texel, followed by the red, green, blue and alpha masks. In a little-endian word
    // 0x000000ff is the first byte, which matches the R, G, B, A order of ToRgba8.
    PutU32(out, 32);
    PutU32(out, 0x000000ff);
    PutU32(out, 0x0000ff00);
    PutU32(out, 0x00ff0000);
    PutU32(out, 0xff000000);
    // A file with a mip chain must also be marked complex and mipmapped. The four zeros after this
    // fill the header up to 124 bytes.
    PutU32(out, DDSCAPS_TEXTURE | (withMips ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    for (const Level& level : levels)
        out.insert(out.end(), level.rgba.begin(), level.rgba.end());
    return out;
}

bool WriteDdsRgba(const std::string& filePath, const Canvas& image, bool withMips)
{
    return WriteFileBytes(filePath, EncodeDdsRgba(image, withMips));
}

} // namespace Kelo::AssetGen
