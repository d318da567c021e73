/*
 * Draws the flower, coin, glint and imp pictures by stacking simple shapes on a canvas. A shape is
 * a distance function, below zero inside, paired with a paint function that gives the colour at a
 * point. Later fills cover earlier ones, so the order of the calls decides what lies in front. The
 * flower, coin and glint scale with the requested size, while the imp parts use fixed pixel
 * coordinates. In both, y grows downwards.
 */
#include "Painters2D.h"

#include <cmath>
#include <vector>

namespace Kelo::AssetGen
{

namespace
{
constexpr float PI = 3.14159265f;

// Palette shared by the imp's parts, which are painted on separate canvases and must still match
// once joined.
const Rgba OUTLINE = Hex(0x2a0a14);
const Rgba SKIN = Hex(0xc2304a);
const Rgba SKIN_DARK = Hex(0x8a1c34);
const Rgba SKIN_LIGHT = Hex(0xe8606e);
const Rgba HORN = Hex(0xf0e2c0);
const Rgba WING = Hex(0x5a1e4a);
const Rgba WING_LIGHT = Hex(0x8a3a72);

/// Shape with a dark rim: the outline first (grown), then the fill.
template <class Dist, class Paint> void Outlined(Canvas& c, float rim, Dist dist, Paint paint)
{
    // Subtracting rim moves the edge outwards by that many pixels: a circle of radius 8 with rim 2
    // gets a dark disc of radius 10. dist has to return values in pixels, or the rim comes out
    // uneven.
    c.FillShape([&](float x, float y) { return dist(x, y) - rim; }, [](float, float) { return OUTLINE; });
    c.FillShape(dist, paint);
}

/// Vertical shading: lighter towards the top left, darker at the bottom right.
Rgba Shade(const Rgba& base, float x, float y, float x0, float y0, float x1, float y1)
{
    const float u = Saturate((x - x0) / (x1 - x0));
    const float v = Saturate((y - y0) / (y1 - y0));
    const float t = 0.5f * (u + v);
    // The base colour sits at t = 0.5. The factor 1.6 stops the dark side at 0.8 of the way to
    // SKIN_DARK when t = 1. For the body's box, 10 to 62 by 10 to 92, the point (36, 51) gives u =
    // v = 0.5 and so the plain base.
    return t < 0.5f ? MixRgba(SKIN_LIGHT, base, t * 2.0f) : MixRgba(base, SKIN_DARK, (t - 0.5f) * 1.6f);
}
} // namespace

Canvas PaintAster(int size)
{
    const float s = (float)size;
    const float c = 0.5f * s;
    Canvas canvas(size, size);
    // A soft halo makes the flower read as light when many overlap.
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, c, c, 0.48f * s); },
                     [&](float x, float y)
                     {
                         const float r = std::hypot(x - c, y - c) / (0.48f * s);
                         // Squaring lets the alpha reach zero gently at the edge, so no rim shows:
                         // 0.35 in the centre, 0.0875 halfway out.
                         return Rgba{1.0f, 1.0f, 1.0f, 0.35f * (1.0f - r) * (1.0f - r)};
                     });
    const int petals = 12;
    for (int i = 0; i < petals; ++i)
    {
        // The petals stand 30 degrees apart and overlap near the centre, where the opaque disc
        // drawn after them hides much of the build-up.
        const float a = 2.0f * PI * (float)i / (float)petals;
        const float ca = std::cos(a), sa = std::sin(a);
        const float tipX = c + ca * 0.46f * s, tipY = c + sa * 0.46f * s;
        canvas.FillShape([&](float x, float y) { return SdSegment(x, y, c, c, tipX, tipY, 0.045f * s); },
                         [&](float x, float y)
                         {
                             // Bright at the heart, fading towards the tips.
                             const float r = std::hypot(x - c, y - c) / (0.46f * s);
                             const float g = 1.0f - 0.12f * r;
                             return Rgba{g, g, g, 0.95f - 0.55f * r};
                         });
    }
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, c, c, 0.14f * s); },
                     [&](float x, float y)
                     {
                         const float r = std::hypot(x - c, y - c) / (0.14f * s);
                         const float g = 1.0f - 0.25f * r;
                         return Rgba{g, g, g * 0.92f, 1.0f};
                     });
    return canvas;
}

Canvas PaintCoin(int size)
{
    const float s = (float)size;
    const float c = 0.5f * s;
    Canvas canvas(size, size);
    const Rgba rim = Hex(0x8a5a08), gold = Hex(0xf2b624), light = Hex(0xffe680), deep = Hex(0xc88a10);
    // The face drawn next has a radius 0.04 * s smaller, which leaves this disc visible as the
    // rim.
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, c, c, 0.47f * s); },
                     [&](float, float) { return rim; });
    canvas.FillShape([&](float x, float y) { return SdCircle(x, y, c, c, 0.43f * s); },
                     [&](float x, float y)
                     {
                         // Runs along the diagonal: 0.5 in the centre, 0 where the two offsets add
                         // up to -0.45 * s and 1 where they add up to 0.45 * s.
                         const float t = Saturate(((x - c) + (y - c)) / (0.9f * s) + 0.5f);
                         return MixRgba(light, deep, t);
                     });
    // The absolute value turns the disc into a ring: only points within 0.012 * s of the circle
    // with radius 0.36 * s are inside.
    canvas.FillShape([&](float x, float y) { return std::fabs(SdCircle(x, y, c, c, 0.36f * s)) - 0.012f * s; },
                     [&](float, float) {
                         return Rgba{0.55f, 0.35f, 0.03f, 0.35f};
                     });
    std::vector<float> star;
    for (int i = 0; i < 10; ++i)
    {
        // Steps of 36 degrees from -90, which is straight up because y grows downwards. Even
        // points take the outer radius and odd ones the inner, giving five tips.
        const float a = -PI / 2.0f + PI * (float)i / 5.0f;
        const float r = (i % 2 ? 0.12f : 0.28f) * s;
        star.push_back(c + std::cos(a) * r);
        star.push_back(c + std::sin(a) * r);
    }
    // The grown star goes beneath the bright one, so a dark edge 0.02 * s wide remains and makes
    // it look raised.
    canvas.FillShape([&](float x, float y) { return SdPolygon(x, y, star) - 0.02f * s; },
                     [&](float, float) { return deep; });
    canvas.FillShape([&](float x, float y) { return SdPolygon(x, y, star); },
                     [&](float, float y) { return MixRgba(light, gold, Saturate((y - c + 0.2f * s) / (0.5f * s))); });
    // Specular glint at the top left.
    canvas.FillShape([&](float x, float y)
                     { return SdEllipse(x, y, c - 0.2f * s, c - 0.24f * s, 0.1f * s, 0.05f * s); },
                     [&](float, float) {
                         return Rgba{1.0f, 1.0f, 0.9f, 0.7f};
                     });
    (void)gold;
    return canvas;
}

Canvas PaintSparkle(int size)
{
    const float s = (float)size;
    const float c = 0.5f * s;
    Canvas canvas(size, size);
    canvas.FillShape(
        [&](float x, float y)
        {
            // A four-pointed star: thin along the axes.
            const float dx = std::fabs(x - c), dy = std::fabs(y - c);
            // The square roots bend the outline k = 1 inwards: it touches the canvas edge on the
            // axes but only reaches dx = dy = 0.125 * s on the diagonal, where 0.5 + 0.5 = 1. The
            // result is not a true distance, only a value with the right sign.
            const float k = std::pow(dx / (0.5f * s), 0.5f) + std::pow(dy / (0.5f * s), 0.5f);
            return (k - 1.0f) * 0.25f * s;
        },
        [&](float x, float y)
        {
            const float r = std::hypot(x - c, y - c) / (0.5f * s);
            // Solid up to r = 0.2, then fading to alpha 0.2 at the tips.
            return Rgba{1.0f, 0.97f, 0.75f, Saturate(1.2f - r)};
        });
    return canvas;
}

Canvas PaintImpBody()
{
    // 72 x 96, hips at the bottom centre.
    Canvas canvas(72, 96);
    auto body = [](float x, float y) { return SdEllipse(x, y, 36.0f, 50.0f, 27.0f, 40.0f); };
    Outlined(canvas, 3.0f, body, [](float x, float y) { return Shade(SKIN, x, y, 10.0f, 10.0f, 62.0f, 92.0f); });
    // Belly plate.
    canvas.FillShape([](float x, float y) { return SdEllipse(x, y, 44.0f, 60.0f, 14.0f, 24.0f); },
                     [](float, float) { return Hex(0xf09080); });
    return canvas;
}

Canvas PaintImpHead()
{
    // 96 x 88, facing right; the neck at the bottom, x = 40.
    Canvas canvas(96, 88);
    // Horns and ear are painted before the head so that it covers their bases.
    std::vector<float> hornBack{18.0f, 36.0f, 6.0f, 2.0f, 32.0f, 28.0f};
    std::vector<float> hornFront{52.0f, 28.0f, 70.0f, 2.0f, 70.0f, 34.0f};
    for (const auto* horn : {&hornBack, &hornFront})
        Outlined(
            canvas, 2.5f, [&](float x, float y) { return SdPolygon(x, y, *horn); },
            [](float, float y) { return MixRgba(HORN, Hex(0xb09870), Saturate(y / 40.0f)); });
    // Pointed ear at the back.
    std::vector<float> ear{12.0f, 46.0f, 0.0f, 40.0f, 16.0f, 60.0f};
    Outlined(
        canvas, 2.5f, [&](float x, float y) { return SdPolygon(x, y, ear); }, [](float, float) { return SKIN_DARK; });
    // The smaller of two distances is the union of skull and snout, so Outlined draws one rim
    // around both, with no line where they meet.
    auto head = [](float x, float y)
    { return std::min(SdEllipse(x, y, 44.0f, 52.0f, 32.0f, 30.0f), SdEllipse(x, y, 70.0f, 58.0f, 20.0f, 16.0f)); };
    Outlined(canvas, 3.0f, head, [](float x, float y) { return Shade(SKIN, x, y, 14.0f, 22.0f, 90.0f, 84.0f); });
    // Big yellow eye with a slit pupil, looking ahead.
    canvas.FillShape([](float x, float y) { return SdEllipse(x, y, 62.0f, 44.0f, 11.0f, 9.0f); },
                     [](float, float) { return Hex(0xffe24a); });
    canvas.FillShape([](float x, float y) { return SdEllipse(x, y, 66.0f, 44.0f, 2.5f, 7.0f); },
                     [](float, float) { return OUTLINE; });
    // Brow.
    canvas.FillShape([](float x, float y) { return SdSegment(x, y, 50.0f, 32.0f, 74.0f, 38.0f, 2.5f); },
                     [](float, float) { return OUTLINE; });
    // Grin with a fang.
    canvas.FillShape([](float x, float y) { return SdSegment(x, y, 62.0f, 66.0f, 86.0f, 62.0f, 2.2f); },
                     [](float, float) { return OUTLINE; });
    // The two upper points lie on the mouth line, so the fang has to move with it.
    std::vector<float> fang{76.0f, 64.0f, 82.0f, 63.0f, 79.0f, 72.0f};
    canvas.FillShape([&](float x, float y) { return SdPolygon(x, y, fang); }, [](float, float) { return HORN; });
    return canvas;
}

Canvas PaintImpArm()
{
    // 28 x 72: shoulder at the top, a three-clawed hand at the bottom.
    Canvas canvas(28, 72);
    auto arm = [](float x, float y) { return SdSegment(x, y, 14.0f, 8.0f, 14.0f, 52.0f, 7.0f); };
    Outlined(canvas, 2.5f, arm, [](float x, float y) { return Shade(SKIN, x, y, 4.0f, 0.0f, 26.0f, 60.0f); });
    Outlined(
        canvas, 2.0f, [](float x, float y) { return SdCircle(x, y, 14.0f, 56.0f, 8.0f); },
        [](float, float) { return SKIN_DARK; });
    // Each claw starts inside the hand's disc, so no gap shows. The factor 1.3 spreads the tips:
    // the left claw runs from x = 8 to x = 6.2.
    for (float dx : {-6.0f, 0.0f, 6.0f})
        canvas.FillShape([&](float x, float y)
                         { return SdSegment(x, y, 14.0f + dx, 60.0f, 14.0f + dx * 1.3f, 69.0f, 1.8f); },
                         [](float, float) { return HORN; });
    return canvas;
}

Canvas PaintImpLeg()
{
    // 44 x 72: hip at the top (x = 16), a clawed foot pointing right at the bottom.
    Canvas canvas(44, 72);
    auto thigh = [](float x, float y) { return SdSegment(x, y, 16.0f, 8.0f, 18.0f, 56.0f, 8.0f); };
    Outlined(canvas, 2.5f, thigh, [](float x, float y) { return Shade(SKIN, x, y, 6.0f, 0.0f, 30.0f, 64.0f); });
    // Painted after the thigh to cover its lower end.
    auto foot = [](float x, float y) { return SdRoundRect(x, y, 8.0f, 56.0f, 38.0f, 66.0f, 5.0f); };
    Outlined(canvas, 2.5f, foot, [](float, float) { return SKIN_DARK; });
    canvas.FillShape([](float x, float y) { return SdSegment(x, y, 36.0f, 62.0f, 42.0f, 66.0f, 1.8f); },
                     [](float, float) { return HORN; });
    return canvas;
}

Canvas PaintImpWing()
{
    // 84 x 72, a bat wing spreading up and back from its root at the bottom right (x = 72, y = 60).
    Canvas canvas(84, 72);
    // The second, fourth and sixth points are the finger tips, with the notches of the scalloped
    // edge between them.
    std::vector<float> membrane{72.0f, 60.0f, 60.0f, 6.0f,  40.0f, 22.0f, 26.0f, 14.0f, 16.0f,
                                34.0f, 4.0f,  30.0f, 20.0f, 56.0f, 44.0f, 50.0f, 60.0f, 64.0f};
    Outlined(
        canvas, 2.5f, [&](float x, float y) { return SdPolygon(x, y, membrane); },
        [](float x, float y) { return MixRgba(WING_LIGHT, WING, Saturate((y + (84.0f - x) * 0.3f) / 80.0f)); });
    // Each bone runs from the root to one of the finger tips. The coordinates repeat those of the
    // membrane, so a moved tip has to be changed in both.
    const float bones[3][4] = {{72, 60, 60, 6}, {72, 60, 26, 14}, {72, 60, 4, 30}};
    for (const auto& bone : bones)
        canvas.FillShape([&](float x, float y) { return SdSegment(x, y, bone[0], bone[1], bone[2], bone[3], 1.6f); },
                         [](float, float) { return OUTLINE; });
    return canvas;
}

Canvas PaintImpTail()
{
    // 88 x 32: root at the right (x = 84), curling back to an arrow tip at the left.
    Canvas canvas(88, 32);
    auto px = [](float t) { return 84.0f - 66.0f * t; };
    // The sine starts the tail at y = 18, lifts it to 10 near t = 0.42, brings it back to 18 near
    // t = 0.83 and lets it sag to about 22.7 at the end.
    auto py = [](float t) { return 18.0f - 8.0f * std::sin(t * PI * 1.2f); };
    // Outline of the whole tail first, then its fill, so the segments do not stripe it.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 24; ++i)
        {
            const float t0 = (float)i / 24.0f, t1 = (float)(i + 1) / 24.0f;
            // Both passes taper towards the tip. The first is wider by 1.5 pixels at the root and
            // about 1.1 in the last segment, and that difference is the visible outline.
            const float width = pass == 0 ? 4.5f - 2.0f * t0 : 3.0f - 1.6f * t0;
            canvas.FillShape([&](float x, float y) { return SdSegment(x, y, px(t0), py(t0), px(t1), py(t1), width); },
                             [&](float, float) { return pass == 0 ? OUTLINE : SKIN; });
        }
    // Painted last to cover the end of the tail. The fourth point cuts the notch into the back of
    // the arrow.
    std::vector<float> tip{20.0f, 8.0f, 2.0f, 16.0f, 20.0f, 26.0f, 14.0f, 16.0f};
    Outlined(
        canvas, 2.0f, [&](float x, float y) { return SdPolygon(x, y, tip); }, [](float, float) { return SKIN_DARK; });
    return canvas;
}

} // namespace Kelo::AssetGen
