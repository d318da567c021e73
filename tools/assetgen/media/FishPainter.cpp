/*
 * Draws a striped fish facing left on a transparent square canvas by stacking distance-function
 * shapes from back to front. Lengths are fractions of the canvas size, so the picture keeps its
 * proportions at any size. Draw order carries the design: fins, body outline, body, eye and mouth,
 * each covering part of what came before. An outline is the same shape with the edge width
 * subtracted from its distance, which grows it on all sides.
 */
#include "Painters.h"

#include "../common/Noise.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

const Rgba FISH_ORANGE = Hex(0xff7a1a);
const Rgba FISH_DEEP = Hex(0xd9480f);
const Rgba FISH_EDGE = Hex(0x1a0d08);
const Rgba FISH_WHITE = Hex(0xfff8ee);

/// Tail and fins share a flowing, slightly striped look.
Rgba FinPaint(float x, float y, float s)
{
    // The stripes run diagonally, since x + y is constant along each. Dividing by s keeps their
    // number fixed: x + y spans 2 s, giving 36 radians or just under six waves. The mix weight
    // below stays between 0.4 and 0.8.
    float ripple = 0.5f + 0.5f * std::sin((x + y) * 18.0f / s);
    return MixRgba(FISH_DEEP, FISH_ORANGE, 0.4f + 0.4f * ripple);
}

} // namespace

Canvas PaintFish(int size)
{
    const float s = static_cast<float>(size);
    Canvas canvas(size, size);
    // Facing left: head near x = 0.2 s, tail fan at the right.
    const float cx = 0.45f * s, cy = 0.5f * s, rx = 0.3f * s, ry = 0.2f * s;
    // Outline width in pixels, about 3 at size 256.
    const float edge = 0.012f * s;

    auto body = [&](float x, float y) { return SdEllipse(x, y, cx, cy, rx, ry); };
    // Points are x, y pairs. The third one, at 0.88 s, notches the fan between its tips at 0.95 s.
    // The root at 0.675 s lies inside the body, which reaches 0.75 s, so the body drawn later
    // hides the joint.
    std::vector<float> tail{cx + rx * 0.75f, cy, s * 0.95f, cy - ry * 1.1f, s * 0.88f, cy, s * 0.95f, cy + ry * 1.1f};
    // y grows downwards, so subtracting from cy goes up. Both base corners lie inside the body
    // ellipse (0.35 squared plus 0.8 squared is 0.76, below 1), which leaves no gap under the fin.
    std::vector<float> dorsal{cx - rx * 0.35f, cy - ry * 0.8f,  cx - rx * 0.05f, cy - ry * 1.55f,
                              cx + rx * 0.45f, cy - ry * 1.35f, cx + rx * 0.65f, cy - ry * 0.6f};
    std::vector<float> belly{cx - rx * 0.1f,  cy + ry * 0.8f,  cx + rx * 0.1f,
                             cy + ry * 1.45f, cx + rx * 0.45f, cy + ry * 0.75f};

    // Dark outlines first (each shape grown by the edge width), then the fills.
    for (const auto* poly : {&tail, &dorsal, &belly})
        canvas.FillShape([&](float x, float y) { return SdPolygon(x, y, *poly) - edge; },
                         [&](float, float) { return FISH_EDGE; });
    for (const auto* poly : {&tail, &dorsal, &belly})
        canvas.FillShape([&](float x, float y) { return SdPolygon(x, y, *poly); },
                         [&](float x, float y) { return FinPaint(x, y, s); });
    // Drawn after the fin fills so that a dark line separates the body from the fins; the body
    // fill then leaves only the rim visible.
    canvas.FillShape([&](float x, float y) { return body(x, y) - edge; }, [&](float, float) { return FISH_EDGE; });

    // Three white bands edged in black, bent like the body's curve.
    const float bands[3] = {cx - rx * 0.42f, cx + rx * 0.12f, cx + rx * 0.62f};
    const float bandHalf[3] = {0.032f * s, 0.04f * s, 0.022f * s};
    canvas.FillShape(body,
                     [&](float x, float y)
                     {
                         // Runs from -1 at the top of the body to 1 at the bottom.
                         float ny = (y - cy) / ry;
                         // The weight of the deep colour is 0.2 at the top, 0 around ny = -0.3 and
                         // 0.8 at the bottom.
                         Rgba c = MixRgba(FISH_ORANGE, FISH_DEEP, Saturate(0.5f * ny * ny + 0.3f * ny));
                         for (int i = 0; i < 3; ++i)
                         {
                             // Zero on the midline and 0.06 s at the top and bottom, so the ends
                             // of a band sweep towards the tail.
                             float bend = 0.06f * s * ny * ny;
                             // Negative inside the white band; from 0 up to edge is its dark
                             // border.
                             float d = std::fabs(x - (bands[i] + bend)) - bandHalf[i];
                             if (d < 0.0f)
                                 c = FISH_WHITE;
                             else if (d < edge)
                                 c = FISH_EDGE;
                         }
                         // Scale texture: a faint cellular pattern.
                         CellSample cell = CellNoise(x / (0.035f * s), y / (0.035f * s), 77);
                         // The two distances are equal on the border between cells, so the
                         // difference falls to 0 there and draws thin lines, at most 5 percent
                         // darker.
                         float scale = SmoothStep(0.0f, 0.25f, cell.f2 - cell.f1);
                         // The shadow starts at the midline, as negative ny clamps to 0, and takes
                         // off 0.25 at the bottom.
                         float light = 0.95f + 0.05f * scale - 0.25f * Saturate(ny);
                         return Rgba{c.r * light, c.g * light, c.b * light, 1.0f};
                     });

    // Eye with a highlight, and a small mouth line.
    const float ex = cx - rx * 0.72f, ey = cy - ry * 0.2f, er = 0.045f * s;
    // The eye is built from discs that shrink with each step, so this order keeps a ring of each
    // one visible.
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, ex, ey, er + edge * 0.7f); },
                     [&](float, float) { return FISH_EDGE; });
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, ex, ey, er); },
                     [&](float, float) { return FISH_WHITE; });
    // Moved slightly left, the way the fish faces.
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, ex - er * 0.15f, ey, er * 0.6f); },
                     [&](float, float) { return Hex(0x101018); });
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, ex - er * 0.35f, ey - er * 0.3f, er * 0.2f); },
                     [&](float, float) { return Hex(0xffffff); });
    canvas.FillShape(
        [&](float x, float y)
        { return SdSegment(x, y, cx - rx * 0.97f, cy + ry * 0.2f, cx - rx * 0.82f, cy + ry * 0.28f, edge * 0.5f); },
        [&](float, float) { return FISH_EDGE; });
    return canvas;
}

} // namespace Kelo::AssetGen
