// The 2D physics samples' sprites: a crate and a ball, 32 pixels across, so that at the 2D pixel
// size of 0.01 they are exactly the 0.32 units of their colliders. Light colours, so a tint shows.

#include "../Generators.h"
#include "../media/Canvas.h"

namespace Kelo::AssetGen
{

namespace
{
Canvas PaintCrate(int size)
{
    const float s = (float)size;
    Canvas canvas(size, size);
    const Rgba frame = Hex(0x9c6b30), plank = Hex(0xe9c98c), grain = Hex(0xd4ad6a);
    canvas.FillShape([&](float x, float y) { return SdRoundRect(x, y, 0.0f, 0.0f, s, s, 0.06f * s); },
                     [&](float, float) { return frame; });
    canvas.FillShape([&](float x, float y)
                     { return SdRoundRect(x, y, 0.14f * s, 0.14f * s, 0.86f * s, 0.86f * s, 0.0f); },
                     [&](float, float y)
                     {
                         // Three planks with a darker seam between them.
                         const float t = y / s * 3.0f;
                         const float seam = std::fabs(t - std::round(t));
                         return seam < 0.06f ? grain : plank;
                     });
    // The diagonal brace.
    canvas.FillShape([&](float x, float y)
                     { return SdSegment(x, y, 0.16f * s, 0.84f * s, 0.84f * s, 0.16f * s, 0.07f * s); },
                     [&](float, float) { return frame; });
    return canvas;
}

Canvas PaintBall(int size)
{
    const float s = (float)size;
    const float c = 0.5f * s;
    Canvas canvas(size, size);
    const Rgba rim = Hex(0x5a7fa8), light = Hex(0xf4f8ff), shade = Hex(0xa9c2e0);
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, c, c, 0.5f * s); },
                     [&](float, float) { return rim; });
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, c, c, 0.43f * s); },
                     [&](float x, float y)
                     {
                         // Lit from the top left.
                         const float d = std::hypot(x - 0.36f * s, y - 0.34f * s) / (0.8f * s);
                         return MixRgba(light, shade, Saturate(d));
                     });
    // A stripe round the ball, so that its turning shows.
    canvas.FillShape([&](float x, float y)
                     { return std::max(std::fabs(y - c) - 0.06f * s, SdCircle(x, y, c, c, 0.43f * s)); },
                     [&](float, float) { return Hex(0xe0564a); });
    return canvas;
}
} // namespace

bool GeneratePhysicsSprites2D(const std::string& dataDir)
{
    bool ok = SaveCanvasPng(PaintCrate(32), dataDir + "Kelo2D/Box.png", 4);
    ok &= SaveCanvasPng(PaintBall(32), dataDir + "Kelo2D/Ball.png", 4);
    return ok;
}

} // namespace Kelo::AssetGen
