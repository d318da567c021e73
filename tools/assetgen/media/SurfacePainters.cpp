#include "Painters.h"

#include "../common/Noise.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

constexpr float TWO_PI_F = 6.28318530718f;

/// Face and hair on the head region, painted in the head sphere's own coordinates: u runs around
/// the head with the front at 0.5, v from the crown (0) to the chin (1).
Rgba PaintHead(float u, float v, float noise)
{
    const Rgba skin = Hex(0xe0ac86), hair = Hex(0x3b2414), eye = Hex(0x1d1a18), lip = Hex(0xb86a5c);
    float latitude = 90.0f - v * 180.0f;
    float around = (u - 0.5f) * 360.0f * std::cos(latitude * TWO_PI_F / 360.0f);
    Rgba c = skin;
    float light = 0.97f + 0.05f * noise;
    c = {c.r * light, c.g * light, c.b * light, 1.0f};
    // Eyes, brows and mouth, in degrees on the sphere.
    for (float side : {-1.0f, 1.0f})
    {
        float ex = around - side * 22.0f, ey = latitude - 8.0f;
        if (ex * ex / 64.0f + ey * ey / 30.0f < 1.0f)
            c = ex * ex + ey * ey < 14.0f ? eye : Hex(0xf4f1ec);
        float bx = around - side * 22.0f, by = latitude - 19.0f;
        if (std::fabs(by) < 2.5f && std::fabs(bx) < 10.0f)
            c = hair;
    }
    if (std::fabs(around) < 12.0f && std::fabs(latitude + 28.0f) < 2.2f)
        c = lip;
    // Hair over the crown, longer at the back (u near 0 or 1).
    float back = std::cos((u - 0.5f) * TWO_PI_F); // 1 at the front, -1 at the back
    float hairline = 38.0f - 50.0f * SmoothStep(0.2f, -0.8f, back) + 4.0f * noise;
    if (latitude > hairline)
        c = MixRgba(hair, Hex(0x5a3820), 0.3f + 0.3f * noise);
    return c;
}

} // namespace

float HeightField::At(int x, int y) const
{
    x %= width;
    y %= height;
    if (x < 0)
        x += width;
    if (y < 0)
        y += height;
    return values[static_cast<std::size_t>(y) * width + x];
}

Canvas NormalsFromHeight(const HeightField& field, float strength)
{
    Canvas out(field.width, field.height);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
        {
            // Sobel slopes with wrap-around, so tiling textures get tiling normals.
            float dx = (field.At(x + 1, y - 1) + 2 * field.At(x + 1, y) + field.At(x + 1, y + 1)) -
                       (field.At(x - 1, y - 1) + 2 * field.At(x - 1, y) + field.At(x - 1, y + 1));
            float dy = (field.At(x - 1, y + 1) + 2 * field.At(x, y + 1) + field.At(x + 1, y + 1)) -
                       (field.At(x - 1, y - 1) + 2 * field.At(x, y - 1) + field.At(x + 1, y - 1));
            float nx = -dx * strength, ny = dy * strength, nz = 1.0f;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            out.At(x, y) = {0.5f + 0.5f * nx / len, 0.5f + 0.5f * ny / len, 0.5f + 0.5f * nz / len, 1.0f};
        }
    return out;
}

Canvas PaintStone(int size, HeightField& height)
{
    Canvas canvas(size, size);
    height = {size, size, std::vector<float>(static_cast<std::size_t>(size) * size)};
    const float s = static_cast<float>(size);
    const int period = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = static_cast<float>(x) / s * period, v = static_cast<float>(y) / s * period;
            // Lumpy rock with a few sharp cracks from cell borders.
            float base = Fbm(u, v, 6, 11, period, 0.55f);
            float warp = Fbm(u + 3.1f, v + 7.7f, 3, 12, period);
            CellSample tiled = CellNoise(u * 2.0f + warp * 0.25f, v * 2.0f + warp * 0.25f, 13, period * 2);
            float crack = SmoothStep(0.0f, 0.08f, tiled.f2 - tiled.f1);
            float grain = Fbm(u * 8.0f, v * 8.0f, 2, 14, period * 8);
            float h = 0.5f + 0.35f * base + 0.05f * grain;
            h = h * (0.55f + 0.45f * crack);
            height.values[static_cast<std::size_t>(y) * size + x] = h;
            float tint = 0.5f + 0.5f * Fbm(u * 0.5f, v * 0.5f, 3, 15, period / 2);
            Rgba warm = Hex(0x8a8074), cool = Hex(0x6f747a);
            Rgba c = MixRgba(cool, warm, tint);
            float light = 0.55f + 0.6f * h + 0.08f * grain;
            canvas.At(x, y) = {Saturate(c.r * light), Saturate(c.g * light), Saturate(c.b * light), 1.0f};
        }
    return canvas;
}

Canvas PaintStoneTiles(int size, HeightField& height)
{
    Canvas canvas(size, size);
    height = {size, size, std::vector<float>(static_cast<std::size_t>(size) * size)};
    const int tiles = 4;
    const float tileSize = static_cast<float>(size) / tiles;
    const float joint = tileSize * 0.04f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            int tx = static_cast<int>(px / tileSize), ty = static_cast<int>(py / tileSize);
            float lx = px - tx * tileSize, ly = py - ty * tileSize;
            // Distance to the slab edge, rounded so the joints look worn.
            float edge = std::min(std::min(lx, tileSize - lx), std::min(ly, tileSize - ly));
            float bevel = SmoothStep(joint, joint * 3.0f, edge);
            float u = px / static_cast<float>(size) * 8.0f, v = py / static_cast<float>(size) * 8.0f;
            float rough = Fbm(u, v, 5, 21, 8);
            float speck = Fbm(u * 6.0f, v * 6.0f, 2, 22, 48);
            float tileShade = HashToUnit(tx % tiles, ty % tiles, 23);
            float h = bevel * (0.75f + 0.12f * rough + 0.04f * speck);
            height.values[static_cast<std::size_t>(y) * size + x] = h;
            Rgba slab = MixRgba(Hex(0x9b948a), Hex(0x7d7a76), tileShade);
            Rgba mortar = Hex(0x3e3a35);
            Rgba c = MixRgba(mortar, slab, bevel);
            float light = 0.85f + 0.25f * rough + 0.08f * speck;
            canvas.At(x, y) = {Saturate(c.r * light), Saturate(c.g * light), Saturate(c.b * light), 1.0f};
        }
    return canvas;
}

Canvas PaintMushroom(int size)
{
    // Upper half (v 0..0.5) is the cap top, centre to rim; v 0.5..0.6 the gills beneath it; the rest the
    // stem, from under the cap down to the ground. Everything wraps around in u.
    Canvas canvas(size, size);
    const float s = static_cast<float>(size);
    const int half = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = static_cast<float>(x) / s, v = static_cast<float>(y) / s;
            Rgba c;
            if (y < half)
            {
                float t = v * 2.0f; // 0 at the cap top, 1 at the rim
                Rgba top = Hex(0xc8321e), rim = Hex(0x8f1e12);
                c = MixRgba(top, rim, SmoothStep(0.2f, 1.0f, t));
                float mottle = Fbm(u * 8.0f, t * 4.0f, 4, 31, 8);
                float light = 0.92f + 0.12f * mottle;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
                // White warts, scattered on a wrapped grid so the cap seam stays invisible.
                CellSample cell = CellNoise(u * 7.0f, t * 3.5f, 32, 7);
                float wartSize = 0.16f + 0.14f * static_cast<float>(cell.cellId & 0xff) / 255.0f;
                float wart = 1.0f - SmoothStep(wartSize - 0.04f, wartSize + 0.02f, cell.f1);
                wart *= 1.0f - SmoothStep(0.85f, 0.98f, t); // none on the rim
                c = MixRgba(c, Hex(0xf6efe2), wart);
            }
            else if (v < 0.6f)
            {
                // Gills under the cap (v 0.5 at the rim, 0.6 at the stem): fine lines running rim to stem.
                float t = (v - 0.5f) * 10.0f;
                float lines = 0.5f + 0.5f * std::sin(u * TWO_PI_F * 90.0f);
                c = MixRgba(Hex(0xe6d3b3), Hex(0xb59a78), 0.6f * lines);
                float light = 0.75f + 0.25f * t;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
            }
            else
            {
                float t = (v - 0.6f) / 0.4f; // 0 under the cap, 1 at the ground
                Rgba stem = MixRgba(Hex(0xf1e8d6), Hex(0xd8cab0), t);
                // Fine vertical fibres.
                float fibre = Fbm(u * 64.0f, t * 3.0f, 3, 33, 64);
                float light = 0.9f + 0.1f * fibre - 0.15f * SmoothStep(0.0f, 0.1f, 0.1f - t);
                c = {stem.r * light, stem.g * light, stem.b * light, 1.0f};
                // Earthy stain near the ground.
                c = MixRgba(c, Hex(0x8b7355), 0.6f * SmoothStep(0.85f, 1.0f, t));
            }
            canvas.At(x, y) = {Saturate(c.r), Saturate(c.g), Saturate(c.b), 1.0f};
        }
    return canvas;
}

Canvas PaintJack(int size)
{
    // Quadrants: head (v < 0.35) and skin upper left, shirt upper right, trousers lower left, shoes lower right.
    Canvas canvas(size, size);
    const int half = size / 2;
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = static_cast<float>(x) / s, v = static_cast<float>(y) / s;
            bool right = x >= half, bottom = y >= half;
            Rgba c;
            float n = Fbm(u * 16.0f, v * 16.0f, 3, 41, 16);
            if (!right && v < 0.35f)
            {
                // The head maps its sphere into (0.01, 0.01)-(0.49, 0.34).
                c = PaintHead(Saturate((u - 0.01f) / 0.48f), Saturate((v - 0.01f) / 0.33f), n);
            }
            else if (!right && !bottom)
            {
                c = Hex(0xe0ac86);
                float light = 0.97f + 0.05f * n;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
            }
            else if (right && !bottom)
            {
                // Blue shirt with a soft woven check.
                c = Hex(0x2f6fb5);
                float weave = 0.5f + 0.5f * std::sin(u * s * 1.6f) * std::sin(v * s * 1.6f);
                float stripe = y % 16 < 2 ? 1.0f : 0.0f;
                float light = 0.92f + 0.06f * weave + 0.04f * n;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
                c = MixRgba(c, Hex(0x9cc3ec), 0.25f * stripe);
            }
            else if (!right && bottom)
            {
                // Denim: diagonal twill.
                c = Hex(0x3a4660);
                float twill = 0.5f + 0.5f * std::sin((u + v) * s * 2.2f);
                float light = 0.88f + 0.1f * twill + 0.06f * n;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
            }
            else
            {
                // Brown leather with a darker sole band at the bottom of the quadrant.
                c = Hex(0x5a3a22);
                float light = 0.9f + 0.12f * n;
                c = {c.r * light, c.g * light, c.b * light, 1.0f};
                if (y >= size - size / 10)
                    c = Hex(0x1c1712);
            }
            canvas.At(x, y) = {Saturate(c.r), Saturate(c.g), Saturate(c.b), 1.0f};
        }
    return canvas;
}

} // namespace Kelo::AssetGen
