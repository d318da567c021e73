// The 2D tile map sample's isometric map: an external tileset (.tsx) of 64 x 64 tiles whose
// bottom half is the 64 x 32 ground diamond. Sixteen ground tiles cover every mix of grass and
// water at the diamond's four corners, so that shores join wherever corners agree; three
// decorations (bush, rock, tree) stand on the grass. The ground layer is base64 with zlib, the
// decorations CSV, and an object layer holds one object of every shape.

#include "../Generators.h"
#include "../common/FileOut.h"
#include "../common/Noise.h"
#include "../media/Canvas.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kelo::AssetGen
{

namespace
{
constexpr int TILE = 64;
constexpr int COLUMNS = 8;
constexpr int ROWS = 3;
constexpr int MARGIN = 2;
constexpr int SPACING = 2;
constexpr int MAP_WIDTH = 22;
constexpr int MAP_HEIGHT = 18;
// Ground tile ids are the water corners as bits: top, right, bottom, left.
constexpr int BUSH = 16, ROCK = 17, TREE = 18;
constexpr float PI = 3.14159265f;

/// Where the corner (cx, cy) of the map's cell grid lies under water: the sea along the top
/// left edge and a lake right of the middle.
bool IsWaterCorner(int cx, int cy)
{
    const float sea = (float)(cx + cy) + 1.6f * std::sin((float)cx * 0.9f) + 1.2f * std::sin((float)cy * 1.3f);
    const float dx = (float)cx - 14.0f, dy = (float)cy - 10.0f;
    const float lake = std::sqrt(dx * dx + dy * dy) - 4.2f - 0.8f * std::sin(std::atan2(dy, dx) * 3.0f);
    return sea < 7.0f || lake < 0.0f;
}

int GroundTile(int x, int y)
{
    return (IsWaterCorner(x, y) ? 1 : 0) | (IsWaterCorner(x + 1, y) ? 2 : 0) | (IsWaterCorner(x + 1, y + 1) ? 4 : 0) |
           (IsWaterCorner(x, y + 1) ? 8 : 0);
}

Rgba GroundColor(float f, float px, float py)
{
    const float grain = HashToUnit((int)px, (int)py, 7u);
    const Rgba grass = MixRgba(Hex(0x4f9a3a), Hex(0x3f842f), grain * 0.8f);
    const Rgba sand = MixRgba(Hex(0xdcc58a), Hex(0xcdb277), grain * 0.6f);
    const float ripple = 0.5f + 0.5f * std::sin(px * 0.35f + py * 0.7f + 2.0f * std::sin(px * 0.11f));
    const Rgba water = MixRgba(Hex(0x2c66ad), Hex(0x3b7cc4), ripple * 0.7f);
    // Grass up to 0.42, sand to 0.56, a line of foam, then water.
    Rgba c = MixRgba(grass, sand, SmoothStep(0.40f, 0.44f, f));
    c = MixRgba(c, Hex(0xeef4f7), SmoothStep(0.54f, 0.57f, f) * 0.8f);
    c = MixRgba(c, water, SmoothStep(0.58f, 0.62f, f));
    return c;
}

/// A ground tile: the diamond's four corners water (bit set) or grass, blended inside it. Along
/// an edge the blend depends only on that edge's two corners, so neighbours match.
Canvas PaintGroundTile(int mask)
{
    Canvas tile(TILE, TILE);
    const float corner[4] = {(float)(mask & 1), (float)((mask >> 1) & 1), (float)((mask >> 2) & 1),
                             (float)((mask >> 3) & 1)};
    // From a few rows above the top corner, so that it too reaches past the diamond.
    for (int y = TILE / 2 - 4; y < TILE; ++y)
        for (int x = 0; x < TILE; ++x)
        {
            const float px = (float)x + 0.5f, py = (float)y + 0.5f;
            const float a = px / 32.0f - 1.0f, b = (py - 32.0f) / 16.0f;
            // A little past the diamond, so that neighbours overlap instead of leaving a seam; a
            // rim beyond that keeps the colour at almost no opacity, so that filtering fades the
            // edge out in the tile's own colour instead of darkening it.
            const float reach = std::fabs(a) + std::fabs(b - 1.0f);
            if (reach > 1.2f)
                continue;
            const float alpha = reach > 1.08f ? 1.5f / 255.0f : 1.0f;
            const float u = Saturate((a + b) * 0.5f), v = Saturate((b - a) * 0.5f);
            float f =
                corner[0] * (1 - u) * (1 - v) + corner[1] * u * (1 - v) + corner[2] * u * v + corner[3] * (1 - u) * v;
            // Wavy shores, flat along every edge.
            f += 0.12f * std::sin(2.0f * PI * u) * std::sin(2.0f * PI * v) +
                 0.05f * std::sin(4.0f * PI * u) * std::sin(PI * v);
            Rgba color = GroundColor(f, px, py);
            color.a = alpha;
            tile.At(x, y) = color;
        }
    return tile;
}

Canvas PaintDecoration(int kind)
{
    Canvas tile(TILE, TILE);
    const Rgba shadow = Hex(0x1d3a14, 0.35f);
    tile.FillShape([](float x, float y) { return SdEllipse(x, y, 33.0f, 50.0f, 14.0f, 5.0f); },
                   [&](float, float) { return shadow; });
    if (kind == BUSH)
    {
        const float blobs[3][3] = {{25.0f, 44.0f, 9.0f}, {39.0f, 43.0f, 9.5f}, {32.0f, 36.0f, 10.0f}};
        for (const auto& blob : blobs)
            tile.FillShape([&](float x, float y) { return SdCircle(x, y, blob[0], blob[1], blob[2]); },
                           [&](float x, float y)
                           {
                               return MixRgba(Hex(0x6fbf45), Hex(0x2f6b22),
                                              Saturate((y - blob[1] + blob[2]) / (2.0f * blob[2]) +
                                                       0.1f * (x - blob[0]) / blob[2]));
                           });
    }
    else if (kind == ROCK)
    {
        tile.FillShape(
            [](float x, float y) { return SdEllipse(x, y, 32.0f, 44.0f, 12.0f, 8.0f); }, [](float x, float y)
            { return MixRgba(Hex(0xb7b4ad), Hex(0x6d6a66), Saturate((y - 36.0f) / 16.0f + (x - 32.0f) / 40.0f)); });
    }
    else
    {
        tile.FillShape([](float x, float y) { return SdRoundRect(x, y, 29.0f, 30.0f, 35.0f, 50.0f, 2.0f); },
                       [](float, float) { return Hex(0x7a4f2a); });
        const float crowns[3][3] = {{32.0f, 26.0f, 14.0f}, {24.0f, 18.0f, 10.0f}, {38.0f, 14.0f, 10.0f}};
        for (const auto& crown : crowns)
            tile.FillShape([&](float x, float y) { return SdCircle(x, y, crown[0], crown[1], crown[2]); },
                           [&](float x, float y)
                           {
                               return MixRgba(Hex(0x5caa3c), Hex(0x24561b),
                                              Saturate((y - crown[1] + crown[2]) / (2.0f * crown[2]) +
                                                       0.08f * (x - crown[0]) / crown[2]));
                           });
    }
    return tile;
}

std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const unsigned n = (unsigned)bytes[i] << 16 | (i + 1 < bytes.size() ? (unsigned)bytes[i + 1] << 8 : 0u) |
                           (i + 2 < bytes.size() ? (unsigned)bytes[i + 2] : 0u);
        text += digits[(n >> 18) & 63];
        text += digits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

std::string ZlibBase64(const std::vector<unsigned>& gids)
{
    std::vector<unsigned char> raw;
    for (unsigned gid : gids)
        for (int k = 0; k < 4; ++k)
            raw.push_back((unsigned char)(gid >> (8 * k)));
    uLongf size = compressBound((uLong)raw.size());
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, raw.data(), (uLong)raw.size(), 9) != Z_OK)
        return std::string();
    packed.resize(size);
    return Base64(packed);
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteFileBytes(path, text.data(), text.size());
}

std::string Tileset()
{
    const int width = 2 * MARGIN + COLUMNS * TILE + (COLUMNS - 1) * SPACING;
    const int height = 2 * MARGIN + ROWS * TILE + (ROWS - 1) * SPACING;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tileset version=\"1.10\" name=\"isometric_grass_and_water\" tilewidth=\"64\" tileheight=\"64\" "
        "spacing=\"" +
        std::to_string(SPACING) + "\" margin=\"" + std::to_string(MARGIN) +
        "\" tilecount=\"19\" columns=\"8\">\n"
        " <tileoffset x=\"0\" y=\"0\"/>\n"
        " <image source=\"isometric_grass_and_water.png\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>\n";
    for (int id = 0; id < 19; ++id)
    {
        std::string terrain = id == 0 ? "grass" : id == 15 ? "water" : id < 16 ? "shore" : "decoration";
        text += " <tile id=\"" + std::to_string(id) + "\">\n  <properties>\n   <property name=\"terrain\" value=\"" +
                terrain + "\"/>\n  </properties>\n </tile>\n";
    }
    text += "</tileset>\n";
    return text;
}

std::string Map()
{
    std::vector<unsigned> ground;
    std::vector<unsigned> decorations;
    for (int y = 0; y < MAP_HEIGHT; ++y)
        for (int x = 0; x < MAP_WIDTH; ++x)
        {
            const int tile = GroundTile(x, y);
            ground.push_back((unsigned)tile + 1);
            const float roll = HashToUnit(x, y, 31u);
            const int decoration = tile != 0      ? -1
                                   : roll < 0.10f ? BUSH
                                   : roll < 0.15f ? ROCK
                                   : roll < 0.19f ? TREE
                                                  : -1;
            decorations.push_back(decoration < 0 ? 0u : (unsigned)decoration + 1);
        }
    std::string csv;
    for (size_t i = 0; i < decorations.size(); ++i)
    {
        csv += std::to_string(decorations[i]);
        if (i + 1 < decorations.size())
            csv += i % MAP_WIDTH == MAP_WIDTH - 1 ? ",\n" : ",";
    }
    // Objects of an isometric map are placed along the tile axes, in pixels of tile height.
    auto cell = [](int x, int y) { return std::to_string((x + 1) * 32) + "\" y=\"" + std::to_string((y + 1) * 32); };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.10\" orientation=\"isometric\" renderorder=\"right-down\" width=\"" +
           std::to_string(MAP_WIDTH) + "\" height=\"" + std::to_string(MAP_HEIGHT) +
           "\" tilewidth=\"64\" tileheight=\"32\" infinite=\"0\" nextlayerid=\"4\" nextobjectid=\"7\">\n"
           " <properties>\n  <property name=\"title\" value=\"Grass and water\"/>\n </properties>\n"
           " <tileset firstgid=\"1\" source=\"isometric_grass_and_water.tsx\"/>\n"
           " <layer id=\"1\" name=\"Ground\" width=\"" +
           std::to_string(MAP_WIDTH) + "\" height=\"" + std::to_string(MAP_HEIGHT) +
           "\">\n  <data encoding=\"base64\" compression=\"zlib\">\n   " + ZlibBase64(ground) +
           "\n  </data>\n </layer>\n"
           " <layer id=\"2\" name=\"Decorations\" width=\"" +
           std::to_string(MAP_WIDTH) + "\" height=\"" + std::to_string(MAP_HEIGHT) +
           "\">\n  <properties>\n   <property name=\"solid\" type=\"bool\" value=\"true\"/>\n"
           "  </properties>\n  <data encoding=\"csv\">\n" +
           csv +
           "\n  </data>\n </layer>\n"
           " <objectgroup id=\"3\" name=\"Objects\">\n"
           "  <object id=\"1\" name=\"Old oak\" type=\"tree\" gid=\"" +
           std::to_string(TREE + 1) + "\" x=\"" + cell(3, 15) +
           "\" width=\"64\" height=\"64\"/>\n"
           "  <object id=\"2\" name=\"Spawn\" type=\"start\" x=\"" +
           cell(4, 14) +
           "\">\n   <point/>\n"
           "   <properties>\n    <property name=\"facing\" value=\"north\"/>\n   </properties>\n  </object>\n"
           "  <object id=\"3\" name=\"Meadow\" x=\"96\" y=\"384\" width=\"128\" height=\"96\"/>\n"
           "  <object id=\"4\" name=\"Pond\" x=\"384\" y=\"256\" width=\"96\" height=\"96\">\n   <ellipse/>\n  "
           "</object>\n"
           "  <object id=\"5\" name=\"Field\" x=\"480\" y=\"96\">\n   <polygon points=\"0,0 64,0 64,64 0,32\"/>\n  "
           "</object>\n"
           "  <object id=\"6\" name=\"Path\" x=\"160\" y=\"512\">\n   <polyline points=\"0,0 64,-32 128,-32\"/>\n  "
           "</object>\n"
           " </objectgroup>\n"
           "</map>\n";
}
} // namespace

bool GenerateTileMap2D(const std::string& dataDir)
{
    const std::string dir = dataDir + "Kelo2D/";
    const int width = 2 * MARGIN + COLUMNS * TILE + (COLUMNS - 1) * SPACING;
    const int height = 2 * MARGIN + ROWS * TILE + (ROWS - 1) * SPACING;
    Canvas sheet(width, height);
    for (int id = 0; id < 19; ++id)
    {
        const Canvas tile = id < 16 ? PaintGroundTile(id) : PaintDecoration(id);
        const int left = MARGIN + (id % COLUMNS) * (TILE + SPACING), top = MARGIN + (id / COLUMNS) * (TILE + SPACING);
        sheet.Paste(tile, left, top);
        // The edge texels repeat once into the spacing, so that filtering at a tile's border
        // never reaches its neighbour in the image.
        for (int k = -1; k <= TILE; ++k)
        {
            const int inner = std::clamp(k, 0, TILE - 1);
            sheet.At(left - 1, top + k) = tile.At(0, inner);
            sheet.At(left + TILE, top + k) = tile.At(TILE - 1, inner);
            sheet.At(left + k, top - 1) = tile.At(inner, 0);
            sheet.At(left + k, top + TILE) = tile.At(inner, TILE - 1);
        }
    }
    bool ok = SaveCanvasPng(sheet, dir + "isometric_grass_and_water.png", 4);
    ok &= WriteText(dir + "isometric_grass_and_water.tsx", Tileset());
    const std::string map = Map();
    ok &= map.find("<data encoding=\"base64\" compression=\"zlib\">\n   \n") == std::string::npos;
    ok &= WriteText(dir + "isometric_grass_and_water.tmx", map);
    return ok;
}

} // namespace Kelo::AssetGen
