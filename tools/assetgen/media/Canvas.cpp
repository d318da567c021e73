/*
 * Paints anti-aliased shapes into a float image with straight alpha and converts it to 8-bit
 * pixels for the file writers. Blending and pasting clip at the canvas edges, whereas At expects
 * coordinates already in range. Later draws lie over earlier ones, so call order decides the
 * layering, and rounding to bytes happens only on export.
 */
#include "Canvas.h"

#include "../common/Png.h"

namespace Kelo::AssetGen
{

namespace
{

unsigned char ToByte(float v)
{
    // Clamping first keeps out-of-range colours from wrapping in the cast. The value is rounded,
    // not cut: 0.5 gives 127.5 and becomes 128.
    return static_cast<unsigned char>(std::lround(Saturate(v) * 255.0f));
}

} // namespace

float SdPolygon(float x, float y, const std::vector<float>& xy)
{
    const std::size_t n = xy.size() / 2;
    // Fewer than three points enclose no area; the huge distance means far outside, so nothing
    // gets painted.
    if (n < 3)
        return 1e9f;
    float best = 1e18f;
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is handled first and
    // callers need not repeat a point.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
    {
        float ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
        float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
        float len2 = ex * ex + ey * ey;
        // Position of the closest point along the edge, held between its ends. A repeated point
        // makes a zero-length edge, which uses its start and avoids dividing by zero.
        float t = len2 > 0.0f ? Saturate((wx * ex + wy * ey) / len2) : 0.0f;
        float dx = wx - ex * t, dy = wy - ey * t;
        best = std::min(best, dx * dx + dy * dy);
        // Counts edges crossed by a ray going right; an odd count means inside. The first test
        // requires the ends to lie on different sides of y, so by - ay cannot be zero in the
        // division.
        if (((ay > y) != (by > y)) && (x < (bx - ax) * (y - ay) / (by - ay) + ax))
            inside = !inside;
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill)
{
}

const Rgba& Canvas::AtWrapped(int x, int y) const
{
    // The remainder keeps its sign: with width 8, x = -1 stays -1 and the correction below makes
    // it 7.
    x %= width_;
    y %= height_;
    if (x < 0)
        x += width_;
    if (y < 0)
        y += height_;
    return At(x, y);
}

void Canvas::Blend(int x, int y, const Rgba& color, float coverage)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    Rgba& dst = At(x, y);
    float sa = Saturate(color.a * coverage);
    if (sa <= 0.0f)
        return;
    float outA = sa + dst.a * (1.0f - sa);
    if (outA <= 0.0f)
    {
        dst = {};
        return;
    }
    // Weight left for the old colour. Alpha 0.5 painted over alpha 0.5 gives weights 0.5 and 0.25
    // and outA 0.75; dividing by outA turns the weighted sum back into straight colour.
    float k = dst.a * (1.0f - sa);
    dst.r = (color.r * sa + dst.r * k) / outA;
    dst.g = (color.g * sa + dst.g * k) / outA;
    dst.b = (color.b * sa + dst.b * k) / outA;
    dst.a = outA;
}

void Canvas::Paste(const Canvas& source, int dx, int dy)
{
    for (int y = 0; y < source.height_; ++y)
        for (int x = 0; x < source.width_; ++x)
        {
            int tx = x + dx, ty = y + dy;
            if (tx >= 0 && ty >= 0 && tx < width_ && ty < height_)
                At(tx, ty) = source.At(x, y);
        }
}

void Canvas::Composite(const Canvas& source, int dx, int dy)
{
    for (int y = 0; y < source.height_; ++y)
        for (int x = 0; x < source.width_; ++x)
            Blend(x + dx, y + dy, source.At(x, y), 1.0f);
}

std::vector<unsigned char> Canvas::ToRgba8() const
{
    std::vector<unsigned char> out(pixels_.size() * 4);
    for (std::size_t i = 0; i < pixels_.size(); ++i)
    {
        const Rgba& p = pixels_[i];
        // Fully transparent texels are stored as transparent black, which filters cleanly.
        bool clear = ToByte(p.a) == 0;
        out[i * 4 + 0] = clear ? 0 : ToByte(p.r);
        out[i * 4 + 1] = clear ? 0 : ToByte(p.g);
        out[i * 4 + 2] = clear ? 0 : ToByte(p.b);
        out[i * 4 + 3] = ToByte(p.a);
    }
    return out;
}

std::vector<unsigned char> Canvas::ToRgb8() const
{
    std::vector<unsigned char> out(pixels_.size() * 3);
    for (std::size_t i = 0; i < pixels_.size(); ++i)
    {
        // Alpha is dropped without blending against a background, so the stored colour comes out
        // as it is.
        out[i * 3 + 0] = ToByte(pixels_[i].r);
        out[i * 3 + 1] = ToByte(pixels_[i].g);
        out[i * 3 + 2] = ToByte(pixels_[i].b);
    }
    return out;
}

std::vector<unsigned char> Canvas::ToGray8() const
{
    std::vector<unsigned char> out(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        out[i] = ToByte(pixels_[i].r);
    return out;
}

Canvas Canvas::Downsample() const
{
    // Halving rounds down, so a width of 5 becomes 2 and the last column is not read. A side of 1
    // stays 1, and the clamp below then reads it twice.
    int w = std::max(1, width_ / 2), h = std::max(1, height_ / 2);
    Canvas out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            Rgba sum{};
            float alpha = 0.0f;
            int count = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                {
                    int sx = std::min(x * 2 + i, width_ - 1), sy = std::min(y * 2 + j, height_ - 1);
                    const Rgba& p = At(sx, sy);
                    // Weighting by alpha keeps the colour of clear pixels out of the mean: one
                    // opaque red and three clear pixels give pure red at alpha 0.25.
                    sum.r += p.r * p.a;
                    sum.g += p.g * p.a;
                    sum.b += p.b * p.a;
                    alpha += p.a;
                    ++count;
                }
            Rgba& d = out.At(x, y);
            d.a = alpha / static_cast<float>(count);
            // Four clear pixels leave the colour at its default zero instead of dividing by zero.
            if (alpha > 0.0f)
            {
                d.r = sum.r / alpha;
                d.g = sum.g / alpha;
                d.b = sum.b / alpha;
            }
        }
    return out;
}

bool SaveCanvasPng(const Canvas& canvas, const std::string& filePath, int channels)
{
    std::vector<unsigned char> pixels;
    if (channels == 1)
        pixels = canvas.ToGray8();
    else if (channels == 3)
        pixels = canvas.ToRgb8();
    else
        pixels = canvas.ToRgba8();
    // Must match the choice above, where other channel counts fall back to RGBA; otherwise the
    // size check in WritePng would reject the buffer.
    return WritePng(filePath, canvas.Width(), canvas.Height(), channels == 1 || channels == 3 ? channels : 4, pixels);
}

} // namespace Kelo::AssetGen
