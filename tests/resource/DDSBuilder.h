/*
 * Assembles DDS files in memory from plain header fields plus a byte payload. A factory function
 * presets the pixel format, the caller adjusts fields and appends payload bytes, and Build then
 * writes a 128-byte header followed by that payload. The two block functions encode DXT blocks
 * onto the end of a byte vector. Nothing compares the payload with the declared dimensions, so
 * tests can also describe truncated or contradictory files.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

/// Builds small DDS files in memory for the decoder tests.
struct DDSBuilder
{
    uint32_t width = 4, height = 4, mipCount = 0;
    uint32_t pfFlags = 0, fourCC = 0, bitCount = 0, rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    uint32_t caps2 = 0;
    std::vector<unsigned char> payload;

    // Puts the first character in the lowest byte, so "DDS " becomes 0x20534444. The string must
    // hold at least four characters.
    static uint32_t FourCC(const char* s)
    {
        return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
               uint32_t(uint8_t(s[3])) << 24;
    }

    static DDSBuilder Compressed(const char* code, uint32_t w, uint32_t h)
    {
        DDSBuilder b;
        b.width = w;
        b.height = h;
        b.pfFlags = 0x4;
        b.fourCC = FourCC(code);
        return b;
    }

    static DDSBuilder Uncompressed(uint32_t w, uint32_t h, uint32_t bits, uint32_t r, uint32_t g, uint32_t b,
                                   uint32_t a)
    {
        DDSBuilder d;
        d.width = w;
        d.height = h;
        d.pfFlags = 0x40 | (a ? 0x1 : 0);
        d.bitCount = bits;
        d.rMask = r;
        d.gMask = g;
        d.bMask = b;
        d.aMask = a;
        return d;
    }

    std::vector<unsigned char> Build() const
    {
        std::vector<unsigned char> out(128 + payload.size(), 0);
        // Copies in host byte order, so the little-endian header DDS requires relies on a
        // little-endian host.
        auto put = [&](size_t offset, uint32_t v) { std::memcpy(&out[offset], &v, 4); };
        put(0, FourCC("DDS "));
        put(4, 124);
        put(8, 0x1 | 0x2 | 0x4 | 0x1000 | (mipCount ? 0x20000 : 0));
        put(12, height);
        put(16, width);
        put(28, mipCount);
        put(76, 32);
        put(80, pfFlags);
        put(84, fourCC);
        put(88, bitCount);
        put(92, rMask);
        put(96, gMask);
        put(100, bMask);
        put(104, aMask);
        put(108, 0x1000);
        put(112, caps2);
        std::copy(payload.begin(), payload.end(), out.begin() + 128);
        return out;
    }
};

/// DXT colour block: two 565 endpoints and 16 two-bit indices (pixel 0 in the lowest bits).
inline void AppendColorBlock(std::vector<unsigned char>& out, uint16_t c0, uint16_t c1, const int (&idx)[16])
{
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint32_t(idx[i] & 3) << (2 * i);
    // Endpoints are stored as given, since their order selects the decoding mode in DXT1.
    unsigned char b[8] = {uint8_t(c0),   uint8_t(c0 >> 8),   uint8_t(c1),         uint8_t(c1 >> 8),
                          uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    out.insert(out.end(), b, b + 8);
}

/// DXT5 alpha block: two endpoints and 16 three-bit indices.
inline void AppendAlphaBlock(std::vector<unsigned char>& out, uint8_t a0, uint8_t a1, const int (&idx)[16])
{
    // Sixteen 3-bit indices take 48 bits, hence the 64-bit accumulator and the six bytes written
    // below.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint64_t(idx[i] & 7) << (3 * i);
    out.push_back(a0);
    out.push_back(a1);
    for (int i = 0; i < 6; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}
