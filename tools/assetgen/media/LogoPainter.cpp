#include "Painters.h"

#include "TextRaster.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

const Rgba TOP_FACE = Hex(0x7fe3ff);
const Rgba LEFT_FACE = Hex(0x2f8fe0);
const Rgba RIGHT_FACE = Hex(0x1b4fa8);
const Rgba OUTLINE = Hex(0x0c1830);
const Rgba ACCENT = Hex(0xff9a2e);

/// Isometric cube: a hexagon split into three shaded faces with light seams between them.
void PaintCubeEmblem(Canvas& canvas, float cx, float cy, float radius)
{
    float vx[6], vy[6];
    for (int i = 0; i < 6; ++i)
    {
        float angle = static_cast<float>(M_PI) * (-0.5f + static_cast<float>(i) / 3.0f);
        vx[i] = cx + radius * std::cos(angle);
        vy[i] = cy + radius * std::sin(angle);
    }
    // Vertices clockwise from the top: 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left, 5 upper left.
    std::vector<float> hex;
    for (int i = 0; i < 6; ++i)
    {
        hex.push_back(vx[i]);
        hex.push_back(vy[i]);
    }
    int x0 = static_cast<int>(cx - radius - 8), x1 = static_cast<int>(cx + radius + 8);
    int y0 = static_cast<int>(cy - radius - 8), y1 = static_cast<int>(cy + radius + 8);
    // Dark rim first, so the logo reads on light and dark backgrounds.
    canvas.FillShape(
        x0, y0, x1, y1, [&](float x, float y) { return SdPolygon(x, y, hex) - 0.09f * radius; },
        [&](float, float) { return OUTLINE; });

    std::vector<float> top{vx[0], vy[0], vx[1], vy[1], cx, cy, vx[5], vy[5]};
    std::vector<float> right{cx, cy, vx[1], vy[1], vx[2], vy[2], vx[3], vy[3]};
    std::vector<float> left{cx, cy, vx[3], vy[3], vx[4], vy[4], vx[5], vy[5]};
    float seam = 0.035f * radius;
    auto shade = [&](const Rgba& base, float strength)
    {
        return [&, base, strength](float x, float y)
        {
            // A gentle diagonal gradient gives each face some depth.
            float t = Saturate(((x - cx) + (y - cy)) / (2.0f * radius) + 0.5f);
            Rgba c = MixRgba(base, Hex(0xffffff), (1.0f - t) * strength);
            return c;
        };
    };
    canvas.FillShape(
        x0, y0, x1, y1, [&](float x, float y) { return SdPolygon(x, y, top) + seam; }, shade(TOP_FACE, 0.35f));
    canvas.FillShape(
        x0, y0, x1, y1, [&](float x, float y) { return SdPolygon(x, y, left) + seam; }, shade(LEFT_FACE, 0.25f));
    canvas.FillShape(
        x0, y0, x1, y1, [&](float x, float y) { return SdPolygon(x, y, right) + seam; }, shade(RIGHT_FACE, 0.2f));
    // An orange corner on the top face marks the emblem as ours rather than a plain box.
    float kr = radius * 0.2f;
    canvas.FillShape(
        x0, y0, x1, y1, [&](float x, float y) { return SdCircle(x, y, cx, cy - radius * 0.5f, kr); },
        [&](float, float y)
        { return MixRgba(ACCENT, Hex(0xffd27a), Saturate((cy - radius * 0.5f - y) / kr * 0.5f + 0.5f)); });
}

/// Paint a text mask with a vertical gradient fill, an outline and a soft drop shadow.
void PaintWord(Canvas& canvas, const TextMask& mask, int ox, int oy, Rgba topColor, Rgba bottomColor)
{
    TextMask outline = DilateMask(mask, 3.0f);
    TextMask shadow = DilateMask(mask, 5.0f);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
        {
            float s = shadow.At(x - 3, y - 4);
            if (s > 0.0f)
                canvas.Blend(ox + x, oy + y, {0.0f, 0.0f, 0.0f, 0.35f}, s);
        }
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
        {
            canvas.Blend(ox + x, oy + y, OUTLINE, outline.At(x, y));
            float t = static_cast<float>(y) / static_cast<float>(mask.height);
            Rgba fill = MixRgba(topColor, bottomColor, SmoothStep(0.2f, 0.85f, t));
            canvas.Blend(ox + x, oy + y, fill, mask.At(x, y));
        }
}

} // namespace

Canvas PaintLogo(const std::string& fontPath)
{
    const int width = 512, height = 160;
    Canvas canvas(width, height);
    TextRaster raster;
    if (!raster.Open(fontPath))
        return Canvas(0, 0);

    PaintCubeEmblem(canvas, 78.0f, 80.0f, 62.0f);

    // Size the wordmark to the space right of the emblem.
    TextMask kelo, threeD;
    int pixelSize = 112;
    const int gap = 4, available = width - 160 - 16;
    for (; pixelSize > 24; pixelSize -= 4)
    {
        if (!raster.Render("Kelo", pixelSize, 6, kelo) || !raster.Render("3D", pixelSize, 6, threeD))
            return Canvas(0, 0);
        if (kelo.width + gap + threeD.width <= available && std::max(kelo.height, threeD.height) <= height - 24)
            break;
    }
    int x = 160;
    // Both parts share the cap height; centre them vertically on the emblem.
    int y = (height - kelo.height) / 2;
    PaintWord(canvas, kelo, x, y, Hex(0xffffff), Hex(0xb8d4f0));
    PaintWord(canvas, threeD, x + kelo.width + gap, y + kelo.height - threeD.height, Hex(0xffd27a), ACCENT);
    return canvas;
}

Canvas PaintIcon(int size)
{
    float s = static_cast<float>(size);
    Canvas canvas(size, size);
    canvas.FillShape([&](float x, float y) { return SdRoundRect(x, y, 0.0f, 0.0f, s, s, s * 0.2f); },
                     [&](float, float y) { return MixRgba(Hex(0x22324e), Hex(0x0d1526), y / s); });
    // A faint top highlight like an app icon glaze.
    canvas.FillShape([&](float x, float y)
                     { return SdRoundRect(x, y, s * 0.04f, s * 0.04f, s * 0.96f, s * 0.5f, s * 0.17f); },
                     [&](float, float y) {
                         return Rgba{1.0f, 1.0f, 1.0f, 0.08f * (1.0f - y / (s * 0.5f))};
                     });
    PaintCubeEmblem(canvas, s * 0.5f, s * 0.5f, s * 0.36f);
    return canvas;
}

} // namespace Kelo::AssetGen
