#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Uncompressed 32-bit RGBA DDS (bytes R, G, B, A per texel) with an optional full mip chain.
std::vector<unsigned char> EncodeDdsRgba(const Canvas& image, bool withMips);
bool WriteDdsRgba(const std::string& filePath, const Canvas& image, bool withMips);

} // namespace Kelo::AssetGen
