/*
 * Encodes float samples as a 16-bit PCM WAV in memory, a 44-byte header followed by the samples,
 * and optionally writes the result to a file.
 */
#include "WavWriter.h"

#include "../common/FileOut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kelo::AssetGen
{

namespace
{

// Writes the lowest byte first, as WAV requires: 44100 is 0xAC44 and becomes 44 AC.
void Put(std::vector<unsigned char>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

void PutTag(std::vector<unsigned char>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

} // namespace

std::vector<unsigned char> EncodeWav16(const std::vector<float>& interleaved, int channels, int sampleRate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field, hence 44 - 8 = 36.
    Put(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put(out, 16, 4);
    Put(out, 1, 2); // PCM
    Put(out, static_cast<uint32_t>(channels), 2);
    Put(out, static_cast<uint32_t>(sampleRate), 4);
    Put(out, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    Put(out, static_cast<uint32_t>(channels * 2), 2);
    Put(out, 16, 2);
    PutTag(out, "data");
    Put(out, dataBytes, 4);
    for (float s : interleaved)
    {
        // Scaling by 32767 keeps both ends symmetric: -1 becomes -32767, and 0.5 rounds to 16384.
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        Put(out, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xffff, 2);
    }
    return out;
}

bool WriteWav16(const std::string& filePath, const std::vector<float>& interleaved, int channels, int sampleRate)
{
    return WriteFileBytes(filePath, EncodeWav16(interleaved, channels, sampleRate));
}

} // namespace Kelo::AssetGen
