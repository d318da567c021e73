#pragma once

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// 16-bit PCM WAV from interleaved float samples in -1..1 (clamped).
std::vector<unsigned char> EncodeWav16(const std::vector<float>& interleaved, int channels, int sampleRate);
bool WriteWav16(const std::string& filePath, const std::vector<float>& interleaved, int channels, int sampleRate);

} // namespace Kelo::AssetGen
