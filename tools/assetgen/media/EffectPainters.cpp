#include "Painters.h"

#include "../common/Noise.h"

#include <cmath>

namespace Kelo::AssetGen
{

Canvas PaintSmoke(int size)
{
    Canvas canvas(size, size);
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = (static_cast<float>(x) + 0.5f) / s * 2.0f - 1.0f,
                  v = (static_cast<float>(y) + 0.5f) / s * 2.0f - 1.0f;
            float r = std::sqrt(u * u + v * v);
            // Billows push the outline in and out; the alpha reaches zero well inside the square.
            float billow = Fbm(u * 2.5f + 10.0f, v * 2.5f + 10.0f, 5, 101, 0, 0.55f);
            float edge = 0.78f + 0.18f * billow;
            float alpha = 1.0f - SmoothStep(0.15f, edge, r);
            float density = 0.65f + 0.35f * (0.5f + 0.5f * Fbm(u * 4.0f, v * 4.0f, 4, 102));
            alpha *= density;
            alpha *= 1.0f - SmoothStep(0.9f, 0.99f, r);
            float shade = 0.82f + 0.18f * (0.5f - 0.5f * v) + 0.06f * billow;
            canvas.At(x, y) = {Saturate(shade), Saturate(shade), Saturate(shade * 1.02f), Saturate(alpha)};
        }
    return canvas;
}

namespace
{

template <class Curve> Canvas PaintCurve(int width, Curve curve)
{
    Canvas canvas(width, 1);
    for (int x = 0; x < width; ++x)
    {
        float d = static_cast<float>(x) / static_cast<float>(width - 1);
        float v = Saturate(curve(d));
        canvas.At(x, 0) = {v, v, v, 1.0f};
    }
    return canvas;
}

} // namespace

Canvas PaintRamp(int width)
{
    // Smooth falloff that ends at exactly zero at the light's range.
    return PaintCurve(width, [](float d) { return (1.0f - d) * (1.0f - d); });
}

Canvas PaintRampExtreme(int width)
{
    // Holds near full brightness for most of the range, then drops steeply to zero.
    return PaintCurve(width, [](float d) { return 1.0f - d * d * d * d; });
}

Canvas PaintSpot(int size)
{
    Canvas canvas(size, size);
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = (static_cast<float>(x) + 0.5f) / s * 2.0f - 1.0f,
                  v = (static_cast<float>(y) + 0.5f) / s * 2.0f - 1.0f;
            float r = std::sqrt(u * u + v * v);
            // Black at the border, so clamped sampling outside the cone stays dark.
            float i = 1.0f - SmoothStep(0.55f, 0.94f, r);
            canvas.At(x, y) = {i, i, i, 1.0f};
        }
    return canvas;
}

} // namespace Kelo::AssetGen
