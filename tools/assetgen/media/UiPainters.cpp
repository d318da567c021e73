/*
 * Draws two sprite sheets, one for on-screen touch controls and one for the user interface skin.
 * Each element is a signed distance function, negative inside the shape, paired with a colour
 * function and handed to Canvas::FillShape with a pixel rectangle. The small helpers wrap that
 * call for panels, discs, strokes and triangles, and the two public painters place them at fixed
 * cells. Later fills go on top of earlier ones, so the order of the calls within a cell matters.
 */
#include "Painters.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

struct Box
{
    int x, y, w, h;
};

/// Rounded panel with a vertical gradient and a border of `borderWidth` pixels, inside `box`.
void PaintPanel(Canvas& canvas, Box box, float radius, Rgba fillTop, Rgba fillBottom, Rgba border, float borderWidth)
{
    // The outline is drawn in by half a pixel on each side so that its soft edge has room inside
    // the box. A box at x 0 with width 32 runs from 0.5 to 31.5.
    float x0 = static_cast<float>(box.x) + 0.5f, y0 = static_cast<float>(box.y) + 0.5f;
    float x1 = static_cast<float>(box.x + box.w) - 0.5f, y1 = static_cast<float>(box.y + box.h) - 0.5f;
    auto outer = [=](float x, float y) { return SdRoundRect(x, y, x0, y0, x1, y1, radius); };
    // The border colour fills the whole shape first; the inner fill then goes on top and leaves a
    // ring of borderWidth pixels.
    canvas.FillShape(box.x, box.y, box.x + box.w, box.y + box.h, outer, [&](float, float) { return border; });
    // The corner radius shrinks by the border width to keep the ring even round the corners:
    // radius 4 with a 1.5 border gives 2.5. The lower limit of 0 covers borders thicker than the
    // radius.
    auto inner = [=](float x, float y)
    {
        return SdRoundRect(x, y, x0 + borderWidth, y0 + borderWidth, x1 - borderWidth, y1 - borderWidth,
                           std::max(0.0f, radius - borderWidth));
    };
    // The gradient runs from the outer top edge to the outer bottom edge. The divisor is at least
    // 1, so a very flat box doesn't divide by zero.
    canvas.FillShape(box.x, box.y, box.x + box.w, box.y + box.h, inner,
                     [&](float, float y)
                     { return MixRgba(fillTop, fillBottom, Saturate((y - y0) / std::max(1.0f, y1 - y0))); });
}

// The fill rectangle reaches 2 pixels past the radius to leave room for the soft edge. For cx 136
// and r 7 it spans x 127 to 145, while the disc itself ends at 129 and 143.
void PaintDisc(Canvas& canvas, float cx, float cy, float r, Rgba color)
{
    canvas.FillShape(
        static_cast<int>(cx - r - 2), static_cast<int>(cy - r - 2), static_cast<int>(cx + r + 2),
        static_cast<int>(cy + r + 2), [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
        [=](float, float) { return color; });
}

// The segment is filled only within clip, which keeps a stroke in its own cell. The line is twice
// halfWidth thick.
void PaintStroke(Canvas& canvas, Box clip, float ax, float ay, float bx, float by, float halfWidth, Rgba color)
{
    canvas.FillShape(
        clip.x, clip.y, clip.x + clip.w, clip.y + clip.h,
        [=](float x, float y) { return SdSegment(x, y, ax, ay, bx, by, halfWidth); },
        [=](float, float) { return color; });
}

// The points are a flat list of x, y pairs, so a triangle takes six numbers.
void PaintTriangle(Canvas& canvas, Box clip, std::vector<float> points, Rgba color)
{
    canvas.FillShape(
        clip.x, clip.y, clip.x + clip.w, clip.y + clip.h, [&](float x, float y) { return SdPolygon(x, y, points); },
        [=](float, float) { return color; });
}

/// Round touch button: soft shadow ring, gradient face and a top highlight.
void PaintTouchButton(Canvas& canvas, Box box, Rgba faceTop, Rgba faceBottom, Rgba rim)
{
    float cx = static_cast<float>(box.x) + box.w * 0.5f, cy = static_cast<float>(box.y) + box.h * 0.5f;
    // The radius comes from the width alone, so the box should be square. A 96-pixel box gives 45,
    // and the shadow, 1 wider and 1.5 lower, then ends at 48 + 1.5 + 46 = 95.5, just inside the
    // cell.
    float r = box.w * 0.5f - 3.0f;
    canvas.FillShape(
        box.x, box.y, box.x + box.w, box.y + box.h,
        [=](float x, float y) { return SdCircle(x, y, cx, cy + 1.5f, r + 1.0f); },
        [](float, float) {
            return Rgba{0, 0, 0, 0.35f};
        });
    PaintDisc(canvas, cx, cy, r, rim);
    // The face is 4 pixels smaller than the rim disc under it, which leaves a 4-pixel rim. Its
    // gradient is still measured over the full rim height.
    canvas.FillShape(
        box.x, box.y, box.x + box.w, box.y + box.h, [=](float x, float y) { return SdCircle(x, y, cx, cy, r - 4.0f); },
        [=](float, float y) { return MixRgba(faceTop, faceBottom, Saturate((y - (cy - r)) / (2 * r))); });
    // The highlight's ellipse is centred 0.45 r above the middle with a half height of 0.32 r, so
    // it starts 0.77 r above the middle and is 0.64 r tall. The alpha uses those two numbers to
    // fade from 0.28 at its top to 0 at its bottom.
    canvas.FillShape(
        box.x, box.y, box.x + box.w, box.y + box.h,
        [=](float x, float y) { return SdEllipse(x, y, cx, cy - r * 0.45f, r * 0.6f, r * 0.32f); },
        [=](float, float y) {
            return Rgba{1, 1, 1, 0.28f * Saturate(1.0f - (y - (cy - r * 0.77f)) / (r * 0.64f))};
        });
}

} // namespace

Canvas PaintTouchInput()
{
    Canvas canvas(512, 256);
    // Each button's pressed look sits 96 pixels below its normal look (pressed image offset (0, 96)).
    // Dark translucent button for the base joystick layouts.
    PaintTouchButton(canvas, {0, 0, 96, 96}, Rgba{0.32f, 0.36f, 0.44f, 0.75f}, Rgba{0.14f, 0.16f, 0.2f, 0.75f},
                     Rgba{0.85f, 0.9f, 1.0f, 0.6f});
    PaintTouchButton(canvas, {0, 96, 96, 96}, Rgba{0.2f, 0.23f, 0.3f, 0.85f}, Rgba{0.1f, 0.12f, 0.16f, 0.85f},
                     Rgba{0.55f, 0.75f, 1.0f, 0.85f});
    // Light face that patches add: black captions must read on it.
    PaintTouchButton(canvas, {96, 0, 96, 96}, Hex(0xf4f6fa, 0.9f), Hex(0xc6ccd8, 0.9f), Hex(0x5a6475, 0.85f));
    PaintTouchButton(canvas, {96, 96, 96, 96}, Hex(0xb9c0cc, 0.9f), Hex(0x9aa2b0, 0.9f), Hex(0x3c4454, 0.9f));

    // Directional pad: a translucent disc with a cross and four arrows.
    Box hat{192, 0, 128, 128};
    // The middle of the hat cell: 192 + 128 / 2 = 256 across and 128 / 2 = 64 down.
    float cx = 256.0f, cy = 64.0f;
    PaintDisc(canvas, cx, cy, 62.0f, Rgba{0.85f, 0.9f, 1.0f, 0.5f});
    // Radius 59 over 62 leaves a light ring 3 pixels wide.
    PaintDisc(canvas, cx, cy, 59.0f, Rgba{0.12f, 0.14f, 0.18f, 0.6f});
    canvas.FillShape(
        hat.x, hat.y, hat.x + hat.w, hat.y + hat.h,
        [=](float x, float y)
        {
            float a = SdRoundRect(x, y, cx - 16, cy - 46, cx + 16, cy + 46, 6);
            float b = SdRoundRect(x, y, cx - 46, cy - 16, cx + 46, cy + 16, 6);
            // The smaller of two distances is the union of the shapes. Filling the cross in one go
            // keeps its translucent colour even where the bars meet.
            return std::min(a, b);
        },
        [](float, float) {
            return Rgba{0.45f, 0.5f, 0.6f, 0.75f};
        });
    const Rgba arrow{0.95f, 0.97f, 1.0f, 0.9f};
    // Each tip lies 40 pixels from the centre and each base 28, so the arrows stay on the bars,
    // which reach 46.
    PaintTriangle(canvas, hat, {cx, cy - 40, cx - 9, cy - 28, cx + 9, cy - 28}, arrow);
    PaintTriangle(canvas, hat, {cx, cy + 40, cx + 9, cy + 28, cx - 9, cy + 28}, arrow);
    PaintTriangle(canvas, hat, {cx - 40, cy, cx - 28, cy + 9, cx - 28, cy - 9}, arrow);
    PaintTriangle(canvas, hat, {cx + 40, cy, cx + 28, cy - 9, cx + 28, cy + 9}, arrow);
    PaintDisc(canvas, cx, cy, 8.0f, Rgba{0.2f, 0.23f, 0.3f, 0.85f});
    // Hat thumb knob, drawn over the pad's centre by layouts that show one.
    PaintTouchButton(canvas, {320, 0, 64, 64}, Hex(0xdfe6f2, 0.85f), Hex(0x9aa5b8, 0.85f), Hex(0x404a5c, 0.8f));
    return canvas;
}

// The cells are literal pixel rectangles on a 256 by 128 sheet. Moving or resizing one also means
// changing whatever picks elements from the sheet by position.
Canvas PaintUiSkin()
{
    Canvas canvas(256, 128);
    const Rgba border = Hex(0x4a5263), borderHover = Hex(0x6a7590), accent = Hex(0x3d8ef0);
    const Rgba text = Hex(0xe6e9ef);

    // Window: translucent dark panel with a lighter hairline frame.
    PaintPanel(canvas, {0, 0, 64, 64}, 6.0f, Hex(0x262a33, 0.96f), Hex(0x1c1f26, 0.96f), Hex(0x3d4350), 1.5f);
    // Buttons: normal, hover, pressed.
    PaintPanel(canvas, {64, 0, 32, 32}, 4.0f, Hex(0x363c48), Hex(0x2b3039), border, 1.5f);
    PaintPanel(canvas, {96, 0, 32, 32}, 4.0f, Hex(0x434a59), Hex(0x363c48), borderHover, 1.5f);
    PaintPanel(canvas, {128, 0, 32, 32}, 4.0f, Hex(0x2a6fd0), Hex(0x2360b8), Hex(0x5aa2ff), 1.5f);
    // Line edit: sunken field, and its focused look.
    PaintPanel(canvas, {160, 0, 32, 32}, 3.0f, Hex(0x14161b), Hex(0x191c22), border, 1.5f);
    PaintPanel(canvas, {192, 0, 32, 32}, 3.0f, Hex(0x14161b), Hex(0x191c22), accent, 1.5f);
    // Tooltip border.
    PaintPanel(canvas, {224, 0, 32, 32}, 4.0f, Hex(0x343946, 0.97f), Hex(0x2c313c, 0.97f), Hex(0x7a8499), 1.5f);

    // Check boxes.
    PaintPanel(canvas, {0, 64, 16, 16}, 3.0f, Hex(0x14161b), Hex(0x191c22), borderHover, 1.5f);
    PaintPanel(canvas, {16, 64, 16, 16}, 3.0f, Hex(0x3d8ef0), Hex(0x2a6fd0), Hex(0x5aa2ff), 1.5f);
    // The tick is two strokes that share the point (22.5, 75.5), drawn after the panel so that
    // they lie on it.
    PaintStroke(canvas, {16, 64, 16, 16}, 19.5f, 72.5f, 22.5f, 75.5f, 1.1f, Hex(0xffffff));
    PaintStroke(canvas, {16, 64, 16, 16}, 22.5f, 75.5f, 28.5f, 68.5f, 1.1f, Hex(0xffffff));
    // Close button: a cross, plain and hovered (on a red disc).
    for (int i = 0; i < 2; ++i)
    {
        // The cells start at x 32 and 48, so the crosses are centred at 40 and 56. For the hovered
        // one the disc has to come before the strokes.
        Box b{32 + 16 * i, 64, 16, 16};
        float cx = static_cast<float>(b.x) + 8.0f, cy = 72.0f;
        if (i == 1)
            PaintDisc(canvas, cx, cy, 7.0f, Hex(0xd9443c));
        Rgba c = i == 0 ? text : Hex(0xffffff);
        PaintStroke(canvas, b, cx - 3.5f, cy - 3.5f, cx + 3.5f, cy + 3.5f, 1.0f, c);
        PaintStroke(canvas, b, cx - 3.5f, cy + 3.5f, cx + 3.5f, cy - 3.5f, 1.0f, c);
    }
    // Slider: a thin track centred in its 16-pixel height, and a round knob.
    canvas.FillShape(
        64, 64, 128, 80, [](float x, float y) { return SdRoundRect(x, y, 64.5f, 68.5f, 127.5f, 75.5f, 3.5f); },
        [&](float, float) { return border; });
    // This inner fill is 1.5 pixels smaller on each side than the one before, as 66 - 64.5 and 70
    // - 68.5 show, which leaves a border round the groove.
    canvas.FillShape(
        64, 64, 128, 80, [](float x, float y) { return SdRoundRect(x, y, 66.0f, 70.0f, 126.0f, 74.0f, 2.0f); },
        [&](float, float) { return Hex(0x15171c); });
    PaintDisc(canvas, 136.0f, 72.0f, 7.0f, Hex(0x5aa2ff));
    // The second disc leaves 1.5 pixels of the lighter one as a rim.
    PaintDisc(canvas, 136.0f, 72.0f, 5.5f, accent);
    // Scroll bars: vertical track and knob, horizontal track and knob.
    PaintPanel(canvas, {144, 64, 16, 32}, 5.0f, Hex(0x16181d), Hex(0x16181d), Hex(0x2c313b), 1.0f);
    PaintPanel(canvas, {160, 64, 16, 32}, 5.0f, Hex(0x5a6375), Hex(0x4c5464), Hex(0x6a7590), 1.0f);
    PaintPanel(canvas, {176, 64, 32, 16}, 5.0f, Hex(0x16181d), Hex(0x16181d), Hex(0x2c313b), 1.0f);
    PaintPanel(canvas, {176, 80, 32, 16}, 5.0f, Hex(0x5a6375), Hex(0x4c5464), Hex(0x6a7590), 1.0f);
    // Mouse cursor: white arrow with a dark outline, tip at (210, 66).
    {
        Box b{208, 64, 32, 32};
        std::vector<float> arrow{210.5f, 65.5f,  210.5f, 86.0f,  215.0f, 81.5f,  218.5f,
                                 89.5f,  221.5f, 88.0f,  218.0f, 80.5f,  224.5f, 80.5f};
        // Taking 1.3 from the distance grows the polygon by 1.3 pixels all round. The dark shape
        // goes first and the white one covers its middle, so only the outline stays dark.
        canvas.FillShape(
            b.x, b.y, b.x + b.w, b.y + b.h, [&](float x, float y) { return SdPolygon(x, y, arrow) - 1.3f; },
            [](float, float) { return Hex(0x0a0b0e); });
        canvas.FillShape(
            b.x, b.y, b.x + b.w, b.y + b.h, [&](float x, float y) { return SdPolygon(x, y, arrow); },
            [](float, float) { return Hex(0xffffff); });
    }
    // Plain white square for solid fills, and the text caret.
    canvas.FillShape(
        240, 64, 256, 80, [](float, float) { return -1.0f; }, [](float, float) { return Hex(0xffffff); });
    canvas.FillShape(
        240, 80, 242, 96, [](float, float) { return -1.0f; }, [](float, float) { return Hex(0xffffff); });

    // Arrows (scroll bar buttons, drop-downs): up, down, left, right.
    const Rgba arrowColor = text;
    // Each arrow sits in its own 16-pixel cell with the tip as its first point: here the tip is at
    // (8, 84) and the base lies on y 91.
    PaintTriangle(canvas, {0, 80, 16, 16}, {8, 84, 13, 91, 3, 91}, arrowColor);
    PaintTriangle(canvas, {16, 80, 16, 16}, {24, 92, 19, 85, 29, 85}, arrowColor);
    PaintTriangle(canvas, {32, 80, 16, 16}, {36, 88, 43, 83, 43, 93}, arrowColor);
    PaintTriangle(canvas, {48, 80, 16, 16}, {60, 88, 53, 93, 53, 83}, arrowColor);

    // Menu / panel background and selection highlight.
    PaintPanel(canvas, {0, 96, 32, 32}, 4.0f, Hex(0x23272f, 0.98f), Hex(0x23272f, 0.98f), Hex(0x353b47), 1.0f);
    // The low fill alpha of 0.45 makes the highlight a tint, while its border is stronger at 0.8.
    PaintPanel(canvas, {32, 96, 32, 32}, 3.0f, Hex(0x3d8ef0, 0.45f), Hex(0x3d8ef0, 0.45f), Hex(0x5aa2ff, 0.8f), 1.0f);
    return canvas;
}

} // namespace Kelo::AssetGen
