/*
 * Measures how far one image is from another and decides whether they count as the same.
 * CompareImages makes two passes: the first compares pixels, gathers the totals and marks the
 * changed ones, and the second joins touching marks into groups to find the widest. The result is
 * a plain value that Matches holds against the limits in the header and Describe turns into a line
 * of text.
 */
#include "ImageCompare.h"

#include "resource/Image.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Kelo;

namespace KeloTest
{

// The limits are inclusive, and one exceeded limit is enough to fail. At 1280 x 720 the share of
// 0.0005 allows 460 of 921600 pixels to change.
bool ImageComparison::Matches() const
{
    return sizesMatch && changedShare <= CHANGED_BUDGET && largestRegion <= MAX_REGION &&
           meanDifference <= MEAN_BUDGET;
}

std::string ImageComparison::Describe() const
{
    if (!sizesMatch)
        return "the sizes differ";
    char line[320];
    std::snprintf(line, sizeof line,
                  "%lld pixels changed (%.3f%%, budget %.3f%%), mean difference %.3f (budget %.1f), largest changed "
                  "region %d px across at (%d, %d)-(%d, %d) (at most %d), all changes within (%d, %d)-(%d, %d)",
                  changedPixels, changedShare * 100.0, CHANGED_BUDGET * 100.0, meanDifference, MEAN_BUDGET,
                  largestRegion, largestRegionRect.left_, largestRegionRect.top_, largestRegionRect.right_,
                  largestRegionRect.bottom_, MAX_REGION, changedRect.left_, changedRect.top_, changedRect.right_,
                  changedRect.bottom_);
    return line;
}

ImageComparison CompareImages(const Image& actual, const Image& reference)
{
    ImageComparison c;
    const int w = actual.GetWidth();
    const int h = actual.GetHeight();
    // Returns the defaults, whose sizesMatch is false, so differing or empty images fail to match.
    if (w != reference.GetWidth() || h != reference.GetHeight() || w <= 0 || h <= 0)
        return c;
    c.sizesMatch = true;

    // One mark per pixel: 0 is unchanged, 1 changed but not yet in a group, 2 already in a group.
    std::vector<unsigned char> changed(static_cast<size_t>(w) * h, 0);
    double sum = 0.0;
    // Starts inside out, so the first changed pixel sets all four edges: (3, 4) gives (3, 4, 4,
    // 5). Right and bottom lie one past the last pixel.
    c.changedRect = IntRect(w, h, -1, -1);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const unsigned pa = actual.GetPixelInt(x, y);
            const unsigned pb = reference.GetPixelInt(x, y);
            int worst = 0;
            // Only the low three bytes are compared; a difference in the top byte, alpha, has no
            // effect.
            for (int channel = 0; channel < 3; ++channel)
            {
                const int a = static_cast<int>((pa >> (8 * channel)) & 0xff);
                const int b = static_cast<int>((pb >> (8 * channel)) & 0xff);
                const int diff = a > b ? a - b : b - a;
                // Differences within the tolerance count here too, so a faint change over the
                // whole picture still fails: one level everywhere changes no pixel but gives a
                // mean of 1.0.
                sum += diff;
                worst = std::max(worst, diff);
            }
            if (worst > CHANNEL_TOLERANCE)
            {
                changed[static_cast<size_t>(y) * w + x] = 1;
                ++c.changedPixels;
                c.changedRect = IntRect(std::min(c.changedRect.left_, x), std::min(c.changedRect.top_, y),
                                        std::max(c.changedRect.right_, x + 1), std::max(c.changedRect.bottom_, y + 1));
            }
        }
    }
    const double pixels = static_cast<double>(w) * h;
    c.changedShare = static_cast<double>(c.changedPixels) / pixels;
    c.meanDifference = sum / (pixels * 3.0);
    if (!c.changedPixels)
        c.changedRect = IntRect::ZERO;

    // Groups of touching changed pixels (8-neighbourhood), walked without recursion.
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start)
    {
        if (changed[static_cast<size_t>(start)] != 1)
            continue;
        IntRect box(start % w, start / w, start % w + 1, start / w + 1);
        // Marked when pushed, not when popped, so a pixel enters the stack at most once.
        changed[static_cast<size_t>(start)] = 2;
        stack.push_back(start);
        while (!stack.empty())
        {
            const int p = stack.back();
            stack.pop_back();
            const int px = p % w;
            const int py = p / w;
            box = IntRect(std::min(box.left_, px), std::min(box.top_, py), std::max(box.right_, px + 1),
                          std::max(box.bottom_, py + 1));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = px + dx;
                    const int ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    unsigned char& mark = changed[static_cast<size_t>(ny) * w + nx];
                    if (mark == 1)
                    {
                        mark = 2;
                        stack.push_back(ny * w + nx);
                    }
                }
        }
        // The longer side counts, so a thin line of 7 pixels spans 7 even when it runs diagonally.
        // On a tie the group met first in row order is kept.
        const int span = std::max(box.Width(), box.Height());
        if (span > c.largestRegion)
        {
            c.largestRegion = span;
            c.largestRegionRect = box;
        }
    }
    return c;
}

} // namespace KeloTest
