// How a rendered frame is compared with its reference picture.
//
// Rendering here is deterministic (the same sample with fixed steps gives the same bytes run after
// run), so the rule is tight:
// - a pixel has changed when any of its colour channels differs by more than CHANNEL_TOLERANCE
//   levels (room for rounding in another build of the software rasteriser, nothing more);
// - at most CHANGED_BUDGET of all pixels may change;
// - no group of touching changed pixels may span more than MAX_REGION pixels across: a moved,
//   missing or recoloured object is a region, however small the mean difference it makes;
// - the mean difference over all channels stays under MEAN_BUDGET levels.
// The wrong pictures this rule must catch (an empty frame, objects painted out, missing shadows,
// swapped colour channels, the picture shifted by a few pixels) are tests of their own.
#pragma once

#include "math/IntRect.h"

#include <string>

namespace Kelo
{
class Image;
}

namespace KeloTest
{

inline constexpr int CHANNEL_TOLERANCE = 12;
inline constexpr double CHANGED_BUDGET = 0.0005;
inline constexpr int MAX_REGION = 6;
inline constexpr double MEAN_BUDGET = 0.5;

struct ImageComparison
{
    bool sizesMatch{false};
    long long changedPixels{0};
    double changedShare{1.0};
    double meanDifference{255.0};
    /// Widest span (width or height) of one group of touching changed pixels.
    int largestRegion{0};
    /// Where that group lies.
    Kelo::IntRect largestRegionRect;
    /// Bounding box of every changed pixel.
    Kelo::IntRect changedRect;

    bool Matches() const;
    /// One line: what changed and where, for failures and reference updates.
    std::string Describe() const;
};

ImageComparison CompareImages(const Kelo::Image& actual, const Kelo::Image& reference);

} // namespace KeloTest
