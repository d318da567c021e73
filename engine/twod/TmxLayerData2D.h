#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace Kelo
{

/// Reads the gids of a tile layer's "data" element in any of Tiled's encodings: XML "tile"
/// elements, CSV, or base64 (uncompressed, zlib or gzip). The layer must hold exactly `count`
/// gids; anything else (bad base64, data that inflates past the layer or short of it, a CSV
/// value that is no number) is refused, with the reason in `error` when given.
bool DecodeTileLayerData(pugi::xml_node data, std::size_t count, std::vector<unsigned>& gids,
                         std::string* error = nullptr);

/// Standard base64 with optional padding; whitespace is skipped. False on any other character.
bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes);

/// Inflates a zlib or gzip stream that must come to exactly `size` bytes; a stream that would
/// inflate further is stopped at that size and refused, so a hostile file costs no more memory
/// than the layer it claims to be.
bool InflateExactly(const std::vector<unsigned char>& compressed, bool gzip, std::size_t size,
                    std::vector<unsigned char>& bytes, std::string* error = nullptr);

} // namespace Kelo
