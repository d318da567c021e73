#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Straight (not premultiplied) colour with components in 0..1.
struct Rgba
{
    float r{}, g{}, b{}, a{};
};

inline Rgba MixRgba(const Rgba& x, const Rgba& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline Rgba Hex(unsigned rgb, float alpha = 1.0f)
{
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
            static_cast<float>(rgb & 0xff) / 255.0f, alpha};
}

inline float Saturate(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

inline float SmoothStep(float e0, float e1, float x)
{
    float t = Saturate((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

/// Anti-aliased coverage of a pixel whose centre lies `d` pixels from a shape edge (negative inside).
inline float EdgeCoverage(float d)
{
    return Saturate(0.5f - d);
}

// Signed distances in pixels, negative inside.
inline float SdCircle(float x, float y, float cx, float cy, float r)
{
    return std::hypot(x - cx, y - cy) - r;
}

inline float SdRoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius)
{
    float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    float hx = 0.5f * (x1 - x0) - radius, hy = 0.5f * (y1 - y0) - radius;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

inline float SdSegment(float x, float y, float ax, float ay, float bx, float by, float halfWidth)
{
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? Saturate((px * dx + py * dy) / len2) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - halfWidth;
}

/// Approximate distance to an axis-aligned ellipse (good near the edge, which is all AA needs).
inline float SdEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    float nx = (x - cx) / rx, ny = (y - cy) / ry;
    float k = std::sqrt(nx * nx + ny * ny);
    float gx = nx / rx, gy = ny / ry;
    float g = std::sqrt(gx * gx + gy * gy);
    if (g < 1e-6f)
        return -std::min(rx, ry);
    return (k - 1.0f) * k / g;
}

/// Signed distance to a convex or concave polygon (even-odd inside test).
float SdPolygon(float x, float y, const std::vector<float>& xy);

/// A float RGBA image painted with source-over blending and exported to 8-bit pixels.
class Canvas
{
public:
    Canvas(int width, int height, Rgba fill = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgba& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    const Rgba& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    /// Texel with wrap-around addressing.
    const Rgba& AtWrapped(int x, int y) const;

    /// Composite `color` over the pixel with the given coverage (0..1) times its alpha.
    void Blend(int x, int y, const Rgba& color, float coverage);

    /// Fill a shape given by a signed distance function, colouring each pixel with paint(x, y).
    /// Only pixels inside the rectangle [x0, x1) x [y0, y1) are visited.
    template <class Dist, class Paint> void FillShape(int x0, int y0, int x1, int y1, Dist dist, Paint paint)
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width_);
        y1 = std::min(y1, height_);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                float c = EdgeCoverage(dist(px, py));
                if (c > 0.0f)
                    Blend(x, y, paint(px, py), c);
            }
    }
    template <class Dist, class Paint> void FillShape(Dist dist, Paint paint)
    {
        FillShape(0, 0, width_, height_, dist, paint);
    }

    /// Copy another canvas into this one at (dx, dy), replacing pixels (no blending).
    void Paste(const Canvas& source, int dx, int dy);
    /// Composite another canvas over this one at (dx, dy).
    void Composite(const Canvas& source, int dx, int dy);

    std::vector<unsigned char> ToRgba8() const;
    std::vector<unsigned char> ToRgb8() const;
    /// Luminance of the red channel only (gray images are painted with r = g = b).
    std::vector<unsigned char> ToGray8() const;
    /// Half-size copy by 2x2 averaging of alpha-weighted colour (for mip chains).
    Canvas Downsample() const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

/// Save as PNG with 1, 3 or 4 channels through the shared writer.
bool SaveCanvasPng(const Canvas& canvas, const std::string& filePath, int channels);

} // namespace Kelo::AssetGen
