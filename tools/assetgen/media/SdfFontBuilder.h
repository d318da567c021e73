#pragma once

#include "resource/SdfFontFormat.h"

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Render glyphs of a TrueType font as signed distance fields through FreeType and pack them into
/// one atlas (width fixed, height the smallest power of two that fits). False with a reason on failure.
bool BuildSdfFont(const std::string& fontPath, int pixelSize, int spread, const std::vector<unsigned>& codepoints,
                  int atlasWidth, SdfFontData& out, std::string& error);

/// Printable ASCII and a handful of common Latin-1 letters and signs.
std::vector<unsigned> DefaultSdfCodepoints();

} // namespace Kelo::AssetGen
