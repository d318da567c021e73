#pragma once

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Encode 8-bit pixels (1 = gray, 2 = gray+alpha, 3 = RGB, 4 = RGBA; rows top first) as PNG.
/// Empty on bad arguments. The encoder has no time stamps, so the bytes depend on the pixels only.
std::vector<unsigned char> EncodePng(int width, int height, int channels, const unsigned char* pixels);
/// Encode and write through WriteFileBytes.
bool WritePng(const std::string& filePath, int width, int height, int channels,
              const std::vector<unsigned char>& pixels);

} // namespace Kelo::AssetGen
