/*
 * Decodes a DDS image in memory into a list of mip levels, largest first, with 8 bits per channel.
 * DecodeDDS checks the magic and header, has ResolveLayout turn the various format descriptions
 * into one PixelLayout, and then walks the levels, using LevelBytes to bound each before it is
 * decoded. Block-compressed levels go through DecodeBlock and come out as RGBA; uncompressed ones
 * go through Channel masks and keep one to four components. Headers are read through a
 * MemoryBuffer, while pixel data is addressed by offset from the start of the file.
 */
#include "resource/DDSDecoder.h"

#include "core/ErrorReport.h"
#include "io/MemoryBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Kelo
{

namespace
{

// The first character lands in the lowest byte, matching a little-endian read of the file: "DDS "
// becomes 0x20534444. The casts through unsigned char prevent sign extension where char is signed.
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

// These bits belong to different header fields: DDSD to flags, DDPF to pfFlags and DDSCAPS2 to
// caps2. That is why two of them can share the value 0x20000.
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
        // An absent channel keeps shift and bits at zero; counting the trailing zeros of 0 would
        // give 32, which is not a valid shift for a 32-bit value.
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
        // Channels of 8 bits or more keep their top 8: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (bits >= 8)
            return static_cast<unsigned char>(value >> (bits - 8));
        // Narrower channels are scaled to the full range with rounding, so the maximum maps to
        // 255. For 5 bits, 16 gives (16 * 255 + 15) / 31 = 132; a 1-bit channel gives 0 or 255.
        uint64_t maxValue = (uint64_t(1) << bits) - 1;
        return static_cast<unsigned char>((value * 255 + maxValue / 2) / maxValue);
    }
};

/// The header fields decoding uses, at their offsets from the start of the file (the magic included).
struct DDSHeader
{
    uint32_t headerSize{};
    uint32_t flags{};
    uint32_t height{};
    uint32_t width{};
    uint32_t depth{};
    uint32_t mipCount{};
    uint32_t pfFlags{};
    uint32_t fourCC{};
    uint32_t bitCount{};
    uint32_t rMask{}, gMask{}, bMask{}, aMask{};
    uint32_t caps2{};
};

// Leaves the position just past the value, which ResolveDX10Layout relies on for its sequential
// reads.
uint32_t ReadUIntAt(Deserializer& in, unsigned offset)
{
    in.Seek(offset);
    return in.ReadUInt();
}

// Needs the full 128 bytes of header in the buffer; DecodeDDS makes sure of that before calling.
DDSHeader ReadHeader(Deserializer& in)
{
    DDSHeader h;
    h.headerSize = ReadUIntAt(in, 4);
    h.flags = ReadUIntAt(in, 8);
    h.height = ReadUIntAt(in, 12);
    h.width = ReadUIntAt(in, 16);
    // The pitch field at offset 20 is passed over: level sizes are computed from the dimensions
    // instead.
    h.depth = ReadUIntAt(in, 24);
    h.mipCount = ReadUIntAt(in, 28);
    h.pfFlags = ReadUIntAt(in, 80);
    h.fourCC = ReadUIntAt(in, 84);
    h.bitCount = ReadUIntAt(in, 88);
    h.rMask = ReadUIntAt(in, 92);
    h.gMask = ReadUIntAt(in, 96);
    h.bMask = ReadUIntAt(in, 100);
    h.aMask = ReadUIntAt(in, 104);
    h.caps2 = ReadUIntAt(in, 112);
    return h;
}

/// A single 2D texture within the size limits.
bool CheckShape(const DDSHeader& h, std::string* error)
{
    // Both limits matter: 16384 x 4096 is exactly the pixel maximum and passes, while 16384 x 8192
    // has valid sides but too many pixels. The bounds also keep the later int casts and size
    // products in range.
    if (!h.width || !h.height || h.width > MAX_DIMENSION || h.height > MAX_DIMENSION ||
        uint64_t(h.width) * h.height > MAX_PIXELS)
        return Fail(error, "DDS size " + std::to_string(h.width) + "x" + std::to_string(h.height) + " out of range");
    // A volume flag with a depth of 0 or 1 describes a single slice, so it is accepted as a 2D
    // texture.
    if ((h.caps2 & DDSCAPS2_VOLUME) && h.depth > 1)
        return Fail(error, "volume DDS textures are not supported");
    if (h.caps2 & DDSCAPS2_CUBEMAP)
        return Fail(error, "cube map DDS textures are not supported");
    return true;
}

/// How the pixel data is stored and where it starts.
struct PixelLayout
{
    Format format{Format::Uncompressed};
    uint32_t bytesPerPixel{};
    uint32_t rMask{}, gMask{}, bMask{}, aMask{};
    /// One luminance channel (red mask), alpha optional.
    bool luminance{};
    /// One alpha channel alone.
    bool alphaOnly{};
    // Counted from the start of the file; ResolveDX10Layout moves it past the extra header when
    // there is one.
    size_t dataOffset{HEADER_SIZE};
};

/// The DX10 header's DXGI formats that have a fixed layout: block formats or 8-bit RGBA orders,
/// the latter expressed as channel masks.
bool ResolveDXGIFormat(uint32_t dxgi, PixelLayout& layout, std::string* error)
{
    // The values grouped under one result share a storage layout, so which of them the file named
    // is not kept.
    switch (dxgi)
    {
    case 70:
    case 71:
    case 72:
        layout.format = Format::DXT1;
        return true;
    case 73:
    case 74:
    case 75:
        layout.format = Format::DXT3;
        return true;
    case 76:
    case 77:
    case 78:
        layout.format = Format::DXT5;
        return true;
    case 27:
    case 28:
    case 29: // R8G8B8A8
        layout.bytesPerPixel = 4;
        // Masks apply to the pixel assembled as a little-endian word, so 0xFF selects the first
        // byte in memory and 0xFF000000 the fourth.
        layout.rMask = 0xFF;
        layout.gMask = 0xFF00;
        layout.bMask = 0xFF0000;
        layout.aMask = 0xFF000000;
        return true;
    case 87:
    case 90:
    case 91: // B8G8R8A8
        layout.bytesPerPixel = 4;
        layout.rMask = 0xFF0000;
        layout.gMask = 0xFF00;
        layout.bMask = 0xFF;
        layout.aMask = 0xFF000000;
        return true;
    case 88:
    case 92:
    case 93: // B8G8R8X8
        layout.bytesPerPixel = 4;
        layout.rMask = 0xFF0000;
        layout.gMask = 0xFF00;
        layout.bMask = 0xFF;
        // The fourth byte is still stepped over through bytesPerPixel, but with no alpha mask the
        // output has three components.
        layout.aMask = 0;
        return true;
    default:
        return Fail(error, "unsupported DXGI format " + std::to_string(dxgi));
    }
}

bool ResolveDX10Layout(Deserializer& in, PixelLayout& layout, std::string* error)
{
    // The buffer is capped at the two headers together, so this holds only if the file is long
    // enough to contain both.
    if (in.GetSize() < HEADER_SIZE + DX10_HEADER_SIZE)
        return Fail(error, "DDS DX10 header truncated");
    // The seek goes to offset 128, and the three reads after it continue at 132, 136 and 140, so
    // their order must not change.
    const uint32_t dxgi = ReadUIntAt(in, HEADER_SIZE);
    const uint32_t dimension = in.ReadUInt();
    const uint32_t miscFlag = in.ReadUInt();
    const uint32_t arraySize = in.ReadUInt();
    layout.dataOffset += DX10_HEADER_SIZE;
    // An array size of 0 is let through along with 1.
    if (dimension != 3 || (miscFlag & 0x4) || arraySize > 1)
        return Fail(error, "only single 2D DDS textures are supported");
    return ResolveDXGIFormat(dxgi, layout, error);
}

bool ResolveCompressedLayout(const DDSHeader& h, Deserializer& in, PixelLayout& layout, std::string* error)
{
    // DXT2 and DXT4 differ from DXT3 and DXT5 only in having colour premultiplied by alpha, so
    // they share the block layouts. The colours are returned as stored, without undoing the
    // multiplication.
    if (h.fourCC == FOURCC_DXT1)
        layout.format = Format::DXT1;
    else if (h.fourCC == FOURCC_DXT2 || h.fourCC == FOURCC_DXT3)
        layout.format = Format::DXT3;
    else if (h.fourCC == FOURCC_DXT4 || h.fourCC == FOURCC_DXT5)
        layout.format = Format::DXT5;
    else if (h.fourCC == FOURCC_DX10)
        return ResolveDX10Layout(in, layout, error);
    else
        return Fail(error, "unsupported DDS compression");
    return true;
}

/// Packed pixels described by the header's bit count and channel masks.
bool ResolveMaskedLayout(const DDSHeader& h, PixelLayout& layout, std::string* error)
{
    // Whole bytes only, and at most four, so that a pixel fits the 32-bit word it is assembled in.
    if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32)
        return Fail(error, "unsupported DDS bit count " + std::to_string(h.bitCount));
    layout.bytesPerPixel = h.bitCount / 8;
    layout.rMask = h.rMask;
    layout.gMask = h.gMask;
    layout.bMask = h.bMask;
    // A mask without a flag declaring alpha is ignored, and the image is then treated as opaque.
    layout.aMask = h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA) ? h.aMask : 0;
    layout.luminance = h.pfFlags & DDPF_LUMINANCE;
    // ResolveLayout comes here only with an RGB, luminance or alpha flag set, so lacking the first
    // two means alpha alone.
    layout.alphaOnly = !(h.pfFlags & (DDPF_RGB | DDPF_LUMINANCE));
    // Luminance is read through the red mask, so that one is required. For RGB a single nonzero
    // mask is enough, and the channels without one decode to 0.
    if (layout.alphaOnly)
    {
        if (!layout.aMask)
            return Fail(error, "DDS alpha format without alpha mask");
    }
    else if (layout.luminance ? !layout.rMask : !(layout.rMask | layout.gMask | layout.bMask))
        return Fail(error, "DDS pixel format without channel masks");
    return true;
}

bool ResolveLayout(const DDSHeader& h, Deserializer& in, PixelLayout& layout, std::string* error)
{
    // The FourCC flag takes precedence: if it is set, the bit count and masks are not looked at.
    if (h.pfFlags & DDPF_FOURCC)
        return ResolveCompressedLayout(h, in, layout, error);
    if (h.pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA))
        return ResolveMaskedLayout(h, layout, error);
    return Fail(error, "unsupported DDS pixel format");
}

/// The levels the header announces, at most a full chain down to 1x1.
uint32_t CountLevels(const DDSHeader& h)
{
    // One level plus one for each halving of the longer side: 256 x 64 gives 9. A header claiming
    // 20 levels is cut to that, which also keeps the shifts by level in DecodeDDS well below 32.
    uint32_t maxLevels = 1;
    for (uint32_t s = std::max(h.width, h.height); s > 1; s >>= 1)
        ++maxLevels;
    return (h.flags & DDSD_MIPMAPCOUNT) && h.mipCount > 1 ? std::min(h.mipCount, maxLevels) : 1;
}

void Expand565(uint16_t c, unsigned char* out)
{
    // The top bits are repeated in the low ones so that the range ends at 255: red 31 gives 248 |
    // 7 = 255, and 16 gives 128 | 4 = 132.
    unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = static_cast<unsigned char>((r << 3) | (r >> 2));
    out[1] = static_cast<unsigned char>((g << 2) | (g >> 4));
    out[2] = static_cast<unsigned char>((b << 3) | (b >> 2));
    out[3] = 255;
}

// A block's halves are 64-bit little-endian words: endpoints in the low bits, then the indices.

void DecodeColorBlock(uint64_t word, bool allowTransparent, unsigned char* rgba)
{
    // The casts keep the low 16 bits: c0 is bits 0 to 15, c1 bits 16 to 31, and the upper half
    // holds sixteen 2-bit indices.
    const auto c0 = static_cast<uint16_t>(word), c1 = static_cast<uint16_t>(word >> 16);
    const auto indices = static_cast<uint32_t>(word >> 32);
    unsigned char palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    // DXT1 picks its mode from the endpoint order; DXT3/5 always use four colours.
    if (c0 > c1 || !allowTransparent)
    {
        // Entries 2 and 3 lie one and two thirds of the way from the first endpoint to the second,
        // rounded: 255 and 0 give 170 and 85.
        for (int i = 0; i < 3; ++i)
        {
            palette[2][i] = static_cast<unsigned char>((2 * palette[0][i] + palette[1][i] + 1) / 3);
            palette[3][i] = static_cast<unsigned char>((palette[0][i] + 2 * palette[1][i] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    }
    else
    {
        // With c0 <= c1, equal endpoints included, entry 2 is the midpoint and entry 3 is
        // transparent black.
        for (int i = 0; i < 3; ++i)
            palette[2][i] = static_cast<unsigned char>((palette[0][i] + palette[1][i] + 1) / 2);
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    }
    // Pixels run row by row from the lowest index bits. All four bytes are written, alpha
    // included.
    for (int p = 0; p < 16; ++p)
        std::memcpy(rgba + p * 4, palette[(indices >> (2 * p)) & 3], 4);
}

/// Four bits of alpha a pixel (DXT3).
void DecodeExplicitAlpha(uint64_t word, unsigned char* rgba)
{
    for (int p = 0; p < 16; ++p)
    {
        const auto nibble = static_cast<unsigned>((word >> (4 * p)) & 0xF);
        // Multiplying by 17 repeats the nibble in both halves of the byte: 0xF becomes 255 and 8
        // becomes 136.
        rgba[p * 4 + 3] = static_cast<unsigned char>(nibble * 17);
    }
}

/// Two alpha endpoints and a 3-bit index a pixel (DXT5).
void DecodeInterpolatedAlpha(uint64_t word, unsigned char* rgba)
{
    const auto a0 = static_cast<unsigned>(word & 0xFF), a1 = static_cast<unsigned>((word >> 8) & 0xFF);
    unsigned char palette[8];
    palette[0] = static_cast<unsigned char>(a0);
    palette[1] = static_cast<unsigned char>(a1);
    // The order of the endpoints selects the mode, as with DXT1 colour: six values in between
    // here, or four plus fixed 0 and 255 below.
    if (a0 > a1)
    {
        // With endpoints 255 and 0, i = 1 gives (6 * 255 + 3) / 7 = 219, and the following entries
        // step down towards the second endpoint.
        for (unsigned i = 1; i < 7; ++i)
            palette[i + 1] = static_cast<unsigned char>(((7 - i) * a0 + i * a1 + 3) / 7);
    }
    else
    {
        // With endpoints 0 and 255, i = 1 gives (255 + 2) / 5 = 51. Entries 6 and 7 allow full
        // transparency and opacity whatever the endpoints are.
        for (unsigned i = 1; i < 5; ++i)
            palette[i + 1] = static_cast<unsigned char>(((5 - i) * a0 + i * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // Drops the two endpoint bytes and leaves 48 bits, 3 for each pixel. Some indices straddle a
    // byte boundary, hence the shifts on the whole word.
    const uint64_t bits = word >> 16;
    for (int p = 0; p < 16; ++p)
        rgba[p * 4 + 3] = palette[(bits >> (3 * p)) & 7];
}

/// One 4x4 block from the stream's position; DXT3 and DXT5 store the alpha half first.
void DecodeBlock(Deserializer& in, Format format, unsigned char* rgba)
{
    // Consumes 8 bytes for DXT1 and 16 otherwise, leaving the stream at the next block. The output
    // must have room for 64 bytes.
    if (format == Format::DXT1)
    {
        DecodeColorBlock(in.ReadUInt64(), true, rgba);
        return;
    }
    const uint64_t alpha = in.ReadUInt64();
    // Colour has to be decoded before alpha: it sets every alpha byte to 255, and the alpha pass
    // then overwrites them.
    DecodeColorBlock(in.ReadUInt64(), false, rgba);
    if (format == Format::DXT3)
        DecodeExplicitAlpha(alpha, rgba);
    else
        DecodeInterpolatedAlpha(alpha, rgba);
}

size_t LevelBytes(Format format, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
{
    // Uncompressed rows are taken as tightly packed, with no padding between them.
    if (format == Format::Uncompressed)
        return static_cast<size_t>(width) * height * bytesPerPixel;
    // Partial blocks are stored whole, so the counts round up: 5 x 5 needs 2 x 2 blocks, 32 bytes
    // in DXT1 or 64 otherwise, and a 1 x 1 mip still takes one block.
    size_t blocks = static_cast<size_t>(std::max(1u, (width + 3) / 4)) * std::max(1u, (height + 3) / 4);
    return blocks * (format == Format::DXT1 ? 8 : 16);
}

void DecodeCompressedLevel(const unsigned char* src, size_t bytes, Format format, int width, int height,
                           DecodedLevel& out)
{
    out.width_ = width;
    out.height_ = height;
    // Four components even for opaque images, because DecodeBlock produces RGBA in every format.
    out.components_ = 4;
    out.data_.assign(static_cast<size_t>(width) * height * 4, 0);
    const int blocksX = std::max(1, (width + 3) / 4), blocksY = std::max(1, (height + 3) / 4);
    // Blocks are stored left to right and top to bottom, so the loops simply let the stream
    // advance and never seek.
    MemoryBuffer in(src, static_cast<unsigned>(bytes));
    unsigned char pixels[64];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            DecodeBlock(in, format, pixels);
            // Edge blocks of sizes that are not a multiple of four carry padding pixels: drop them.
            for (int y = 0; y < 4 && by * 4 + y < height; ++y)
            {
                // At width 6 the second block starts at x = 4 and contributes min(4, 6 - 4) = 2
                // pixels a row.
                int copy = std::min(4, width - bx * 4);
                std::memcpy(&out.data_[(static_cast<size_t>(by * 4 + y) * width + bx * 4) * 4], pixels + y * 16,
                            static_cast<size_t>(copy) * 4);
            }
        }
    }
}

void DecodeUncompressedLevel(const unsigned char* src, const PixelLayout& layout, int width, int height,
                             DecodedLevel& out)
{
    // Built once per level, so the bit counting is not repeated for each pixel.
    const Channel red(layout.rMask), green(layout.gMask), blue(layout.bMask), alpha(layout.aMask);
    const bool hasAlpha = layout.aMask != 0;
    out.width_ = width;
    out.height_ = height;
    // The component count chosen here has to match the number of bytes the loop writes per pixel,
    // because the output is sized from it and dst is not checked.
    if (layout.alphaOnly)
        out.components_ = 1;
    else if (layout.luminance)
        out.components_ = hasAlpha ? 2 : 1;
    else
        out.components_ = hasAlpha ? 4 : 3;
    out.data_.resize(static_cast<size_t>(width) * height * out.components_);
    unsigned char* dst = out.data_.data();
    const uint32_t bytesPerPixel = layout.bytesPerPixel;
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
    {
        // Packed little-endian in 1 to 4 bytes. Assembled here rather than read through a stream:
        // this runs once a pixel.
        uint32_t pixel = 0;
        // For 16 bits a pixel, the bytes 00 F8 assemble to 0xF800; under a red mask of 0xF800 that
        // is 31, which Extract turns into 255.
        for (uint32_t b = 0; b < bytesPerPixel; ++b)
            pixel |= static_cast<uint32_t>(src[i * bytesPerPixel + b]) << (8 * b);
        if (layout.alphaOnly)
            *dst++ = alpha.Extract(pixel);
        else if (layout.luminance)
        {
            *dst++ = red.Extract(pixel);
            if (hasAlpha)
                *dst++ = alpha.Extract(pixel);
        }
        else
        {
            *dst++ = red.Extract(pixel);
            *dst++ = green.Extract(pixel);
            *dst++ = blue.Extract(pixel);
            if (hasAlpha)
                *dst++ = alpha.Extract(pixel);
        }
    }
}

} // namespace

bool IsDDS(const unsigned char* data, size_t size)
{
    // Looks at the first four bytes only, so a true result says nothing about the rest of the
    // header.
    if (!data || size < 4)
        return false;
    MemoryBuffer in(data, 4);
    return in.ReadUInt() == FOURCC_DDS;
}

void DecodeDXTBlock(const unsigned char* block, int format, unsigned char* rgba)
{
    // Format 1 reads 8 bytes and any other value 16. Only 1 and 3 are told apart; everything else
    // is decoded as DXT5.
    MemoryBuffer in(block, format == 1 ? 8 : 16);
    DecodeBlock(in, format == 1 ? Format::DXT1 : format == 3 ? Format::DXT3 : Format::DXT5, rgba);
}

bool DecodeDDS(const unsigned char* data, size_t size, std::vector<DecodedLevel>& levels, std::string* error)
{
    // Failures are returned only before the first level is added, so the list stays empty whenever
    // the result is false.
    levels.clear();
    if (!IsDDS(data, size))
        return Fail(error, "not a DDS file");
    if (size < HEADER_SIZE)
        return Fail(error, "DDS header truncated");
    // The headers are all that is read through the stream; the pixel data is addressed directly.
    MemoryBuffer in(data, static_cast<unsigned>(std::min(size, HEADER_SIZE + DX10_HEADER_SIZE)));
    const DDSHeader header = ReadHeader(in);
    if (header.headerSize != 124)
        return Fail(error, "bad DDS header size");
    PixelLayout layout;
    if (!CheckShape(header, error) || !ResolveLayout(header, in, layout, error))
        return false;

    const uint32_t numLevels = CountLevels(header);
    // Levels lie back to back after the headers, each starting where the previous one ended.
    size_t offset = layout.dataOffset;
    for (uint32_t level = 0; level < numLevels; ++level)
    {
        // Each side halves separately and stops at 1: an 8 x 2 image has levels of 4 x 1, 2 x 1
        // and 1 x 1.
        const uint32_t w = std::max(1u, header.width >> level), h = std::max(1u, header.height >> level);
        const size_t bytes = LevelBytes(layout.format, w, h, layout.bytesPerPixel);
        // The first test guards the second, whose unsigned subtraction would wrap if the offset
        // were past the end. Once both pass, the decoders can read this level's bytes without
        // checks of their own.
        if (offset > size || size - offset < bytes)
        {
            if (level == 0)
                return Fail(error, "DDS pixel data truncated");
            // A short mip chain still leaves a usable texture; mips can be rebuilt.
            break;
        }
        const unsigned char* src = data + offset;
        offset += bytes;

        DecodedLevel out;
        if (layout.format != Format::Uncompressed)
            DecodeCompressedLevel(src, bytes, layout.format, static_cast<int>(w), static_cast<int>(h), out);
        else
            DecodeUncompressedLevel(src, layout, static_cast<int>(w), static_cast<int>(h), out);
        // Moved so that the pixel data, which can reach 256 MiB, is not copied.
        levels.push_back(std::move(out));
    }
    return true;
}

} // namespace Kelo
