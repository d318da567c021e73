#include "resource/DDSDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Kelo
{

namespace
{

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

constexpr uint32_t FOURCC_DDS = MakeFourCC('D', 'D', 'S', ' ');
constexpr uint32_t FOURCC_DXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t FOURCC_DXT2 = MakeFourCC('D', 'X', 'T', '2');
constexpr uint32_t FOURCC_DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr uint32_t FOURCC_DXT4 = MakeFourCC('D', 'X', 'T', '4');
constexpr uint32_t FOURCC_DXT5 = MakeFourCC('D', 'X', 'T', '5');
constexpr uint32_t FOURCC_DX10 = MakeFourCC('D', 'X', '1', '0');

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

constexpr size_t HEADER_SIZE = 128; // magic + 124-byte header
constexpr size_t DX10_HEADER_SIZE = 20;
// The same limits as every other image: a side of at most 16384 and at most 8192 x 8192 pixels
// (256 MiB once decoded to RGBA).
constexpr uint32_t MAX_DIMENSION = 16384;
constexpr uint64_t MAX_PIXELS = 8192ull * 8192ull;

uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

enum class Format
{
    Uncompressed,
    DXT1,
    DXT3,
    DXT5
};

/// How to pull one 8-bit channel out of a packed pixel.
struct Channel
{
    uint32_t mask{};
    int shift{};
    int bits{};

    explicit Channel(uint32_t m) : mask(m)
    {
        if (!mask)
            return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }

    unsigned char Extract(uint32_t pixel) const
    {
        if (!mask)
            return 0;
        uint64_t value = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<unsigned char>(value >> (bits - 8));
        uint64_t maxValue = (uint64_t(1) << bits) - 1;
        return static_cast<unsigned char>((value * 255 + maxValue / 2) / maxValue);
    }
};

void Expand565(uint16_t c, unsigned char* out)
{
    unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = static_cast<unsigned char>((r << 3) | (r >> 2));
    out[1] = static_cast<unsigned char>((g << 2) | (g >> 4));
    out[2] = static_cast<unsigned char>((b << 3) | (b >> 2));
    out[3] = 255;
}

void DecodeColorBlock(const unsigned char* block, bool allowTransparent, unsigned char* rgba)
{
    uint16_t c0 = ReadU16(block), c1 = ReadU16(block + 2);
    uint32_t indices = ReadU32(block + 4);
    unsigned char palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    // DXT1 picks its mode from the endpoint order; DXT3/5 always use four colours.
    if (c0 > c1 || !allowTransparent)
    {
        for (int i = 0; i < 3; ++i)
        {
            palette[2][i] = static_cast<unsigned char>((2 * palette[0][i] + palette[1][i] + 1) / 3);
            palette[3][i] = static_cast<unsigned char>((palette[0][i] + 2 * palette[1][i] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            palette[2][i] = static_cast<unsigned char>((palette[0][i] + palette[1][i] + 1) / 2);
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    }
    for (int p = 0; p < 16; ++p)
        std::memcpy(rgba + p * 4, palette[(indices >> (2 * p)) & 3], 4);
}

void DecodeExplicitAlpha(const unsigned char* block, unsigned char* rgba)
{
    for (int p = 0; p < 16; ++p)
    {
        unsigned nibble = (block[p / 2] >> ((p & 1) * 4)) & 0xF;
        rgba[p * 4 + 3] = static_cast<unsigned char>(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const unsigned char* block, unsigned char* rgba)
{
    unsigned a0 = block[0], a1 = block[1];
    unsigned char palette[8];
    palette[0] = static_cast<unsigned char>(a0);
    palette[1] = static_cast<unsigned char>(a1);
    if (a0 > a1)
    {
        for (unsigned i = 1; i < 7; ++i)
            palette[i + 1] = static_cast<unsigned char>(((7 - i) * a0 + i * a1 + 3) / 7);
    }
    else
    {
        for (unsigned i = 1; i < 5; ++i)
            palette[i + 1] = static_cast<unsigned char>(((5 - i) * a0 + i * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        rgba[p * 4 + 3] = palette[(bits >> (3 * p)) & 7];
}

size_t LevelBytes(Format format, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
{
    if (format == Format::Uncompressed)
        return static_cast<size_t>(width) * height * bytesPerPixel;
    size_t blocks = static_cast<size_t>(std::max(1u, (width + 3) / 4)) * std::max(1u, (height + 3) / 4);
    return blocks * (format == Format::DXT1 ? 8 : 16);
}

void DecodeCompressedLevel(const unsigned char* src, Format format, int width, int height, DecodedLevel& out)
{
    out.width_ = width;
    out.height_ = height;
    out.components_ = 4;
    out.data_.assign(static_cast<size_t>(width) * height * 4, 0);
    int blocksX = std::max(1, (width + 3) / 4), blocksY = std::max(1, (height + 3) / 4);
    size_t blockBytes = format == Format::DXT1 ? 8 : 16;
    unsigned char pixels[64];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            DecodeDXTBlock(src, format == Format::DXT1 ? 1 : format == Format::DXT3 ? 3 : 5, pixels);
            src += blockBytes;
            // Edge blocks of sizes that are not a multiple of four carry padding pixels: drop them.
            for (int y = 0; y < 4 && by * 4 + y < height; ++y)
            {
                int copy = std::min(4, width - bx * 4);
                std::memcpy(&out.data_[(static_cast<size_t>(by * 4 + y) * width + bx * 4) * 4], pixels + y * 16,
                            static_cast<size_t>(copy) * 4);
            }
        }
    }
}

} // namespace

bool IsDDS(const unsigned char* data, size_t size)
{
    return data && size >= 4 && ReadU32(data) == FOURCC_DDS;
}

void DecodeDXTBlock(const unsigned char* block, int format, unsigned char* rgba)
{
    if (format == 1)
    {
        DecodeColorBlock(block, true, rgba);
        return;
    }
    DecodeColorBlock(block + 8, false, rgba);
    if (format == 3)
        DecodeExplicitAlpha(block, rgba);
    else
        DecodeInterpolatedAlpha(block, rgba);
}

bool DecodeDDS(const unsigned char* data, size_t size, std::vector<DecodedLevel>& levels, std::string& error)
{
    levels.clear();
    if (!IsDDS(data, size))
    {
        error = "not a DDS file";
        return false;
    }
    if (size < HEADER_SIZE)
    {
        error = "DDS header truncated";
        return false;
    }
    if (ReadU32(data + 4) != 124)
    {
        error = "bad DDS header size";
        return false;
    }
    uint32_t flags = ReadU32(data + 8);
    uint32_t height = ReadU32(data + 12);
    uint32_t width = ReadU32(data + 16);
    uint32_t depth = ReadU32(data + 24);
    uint32_t mipCount = ReadU32(data + 28);
    uint32_t pfFlags = ReadU32(data + 80);
    uint32_t fourCC = ReadU32(data + 84);
    uint32_t bitCount = ReadU32(data + 88);
    uint32_t rMask = ReadU32(data + 92), gMask = ReadU32(data + 96), bMask = ReadU32(data + 100);
    uint32_t aMask = ReadU32(data + 104);
    uint32_t caps2 = ReadU32(data + 112);

    if (!width || !height || width > MAX_DIMENSION || height > MAX_DIMENSION || uint64_t(width) * height > MAX_PIXELS)
    {
        error = "DDS size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
        return false;
    }
    if ((caps2 & DDSCAPS2_VOLUME) && depth > 1)
    {
        error = "volume DDS textures are not supported";
        return false;
    }
    if (caps2 & DDSCAPS2_CUBEMAP)
    {
        error = "cube map DDS textures are not supported";
        return false;
    }

    size_t offset = HEADER_SIZE;
    Format format = Format::Uncompressed;
    uint32_t bytesPerPixel = 0;
    bool dx10Layout = false; // DX10 uncompressed formats: fixed layouts, expressed as masks below

    if (pfFlags & DDPF_FOURCC)
    {
        if (fourCC == FOURCC_DXT1)
            format = Format::DXT1;
        else if (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT3)
            format = Format::DXT3;
        else if (fourCC == FOURCC_DXT4 || fourCC == FOURCC_DXT5)
            format = Format::DXT5;
        else if (fourCC == FOURCC_DX10)
        {
            if (size < HEADER_SIZE + DX10_HEADER_SIZE)
            {
                error = "DDS DX10 header truncated";
                return false;
            }
            uint32_t dxgi = ReadU32(data + HEADER_SIZE);
            uint32_t dimension = ReadU32(data + HEADER_SIZE + 4);
            uint32_t miscFlag = ReadU32(data + HEADER_SIZE + 8);
            uint32_t arraySize = ReadU32(data + HEADER_SIZE + 12);
            offset += DX10_HEADER_SIZE;
            if (dimension != 3 || (miscFlag & 0x4) || arraySize > 1)
            {
                error = "only single 2D DDS textures are supported";
                return false;
            }
            switch (dxgi)
            {
            case 70:
            case 71:
            case 72:
                format = Format::DXT1;
                break;
            case 73:
            case 74:
            case 75:
                format = Format::DXT3;
                break;
            case 76:
            case 77:
            case 78:
                format = Format::DXT5;
                break;
            case 27:
            case 28:
            case 29: // R8G8B8A8
                bytesPerPixel = 4;
                rMask = 0xFF;
                gMask = 0xFF00;
                bMask = 0xFF0000;
                aMask = 0xFF000000;
                dx10Layout = true;
                break;
            case 87:
            case 90:
            case 91: // B8G8R8A8
                bytesPerPixel = 4;
                rMask = 0xFF0000;
                gMask = 0xFF00;
                bMask = 0xFF;
                aMask = 0xFF000000;
                dx10Layout = true;
                break;
            case 88:
            case 92:
            case 93: // B8G8R8X8
                bytesPerPixel = 4;
                rMask = 0xFF0000;
                gMask = 0xFF00;
                bMask = 0xFF;
                aMask = 0;
                dx10Layout = true;
                break;
            default:
                error = "unsupported DXGI format " + std::to_string(dxgi);
                return false;
            }
        }
        else
        {
            error = "unsupported DDS compression";
            return false;
        }
    }
    else if (pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA))
    {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        {
            error = "unsupported DDS bit count " + std::to_string(bitCount);
            return false;
        }
        bytesPerPixel = bitCount / 8;
        if (!(pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)))
            aMask = 0;
    }
    else
    {
        error = "unsupported DDS pixel format";
        return false;
    }

    bool luminance = !dx10Layout && format == Format::Uncompressed && (pfFlags & DDPF_LUMINANCE);
    bool alphaOnly = !dx10Layout && format == Format::Uncompressed && !(pfFlags & (DDPF_RGB | DDPF_LUMINANCE));
    if (format == Format::Uncompressed)
    {
        if (alphaOnly)
        {
            if (!aMask)
            {
                error = "DDS alpha format without alpha mask";
                return false;
            }
        }
        else if (luminance ? !rMask : !(rMask | gMask | bMask))
        {
            error = "DDS pixel format without channel masks";
            return false;
        }
    }

    uint32_t maxLevels = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1)
        ++maxLevels;
    uint32_t numLevels = (flags & DDSD_MIPMAPCOUNT) && mipCount > 1 ? std::min(mipCount, maxLevels) : 1;

    const Channel red(rMask), green(gMask), blue(bMask), alpha(aMask);
    for (uint32_t level = 0; level < numLevels; ++level)
    {
        uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        size_t bytes = LevelBytes(format, w, h, bytesPerPixel);
        if (offset > size || size - offset < bytes)
        {
            if (level == 0)
            {
                error = "DDS pixel data truncated";
                return false;
            }
            // A short mip chain still leaves a usable texture; mips can be rebuilt.
            break;
        }
        const unsigned char* src = data + offset;
        offset += bytes;

        DecodedLevel out;
        if (format != Format::Uncompressed)
            DecodeCompressedLevel(src, format, static_cast<int>(w), static_cast<int>(h), out);
        else
        {
            out.width_ = static_cast<int>(w);
            out.height_ = static_cast<int>(h);
            if (alphaOnly)
                out.components_ = 1;
            else if (luminance)
                out.components_ = aMask ? 2 : 1;
            else
                out.components_ = aMask ? 4 : 3;
            out.data_.resize(static_cast<size_t>(w) * h * out.components_);
            unsigned char* dst = out.data_.data();
            for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
            {
                uint32_t pixel = 0;
                for (uint32_t b = 0; b < bytesPerPixel; ++b)
                    pixel |= static_cast<uint32_t>(src[i * bytesPerPixel + b]) << (8 * b);
                if (alphaOnly)
                    *dst++ = alpha.Extract(pixel);
                else if (luminance)
                {
                    *dst++ = red.Extract(pixel);
                    if (aMask)
                        *dst++ = alpha.Extract(pixel);
                }
                else
                {
                    *dst++ = red.Extract(pixel);
                    *dst++ = green.Extract(pixel);
                    *dst++ = blue.Extract(pixel);
                    if (aMask)
                        *dst++ = alpha.Extract(pixel);
                }
            }
        }
        levels.push_back(std::move(out));
    }
    return true;
}

} // namespace Kelo
