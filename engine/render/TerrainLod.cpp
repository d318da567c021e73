/*
 * Builds the triangle index lists that terrain patches draw with, and measures how far a coarser
 * level strays from the full heights. Build appends all lists to one index array and records each
 * one's start and count under its level and stitch mask. The error function keeps no state and
 * reads only the heights it is given; it splits cells along the same diagonal as the lists.
 */
#include "render/TerrainLod.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kelo
{

// Indices are 16-bit, so the patch's vertex count must fit: 128 quads give 129 * 129 = 16641
// vertices.
void TerrainLodIndices::Build(int patchSize, unsigned numLevels)
{
    patchSize_ = patchSize;
    numLevels_ = numLevels;
    // Sized before the loops, so the Range reference held while a list is filled stays valid.
    ranges_.assign(numLevels * NUM_STITCH_MASKS, Range());
    indices_.clear();
    const int row = patchSize + 1;
    for (unsigned level = 0; level < numLevels; ++level)
    {
        const int step = 1 << level;
        // The coarsest level stores the same unstitched list under all 16 masks, so a lookup with
        // any mask finds a range.
        for (unsigned mask = 0; mask < NUM_STITCH_MASKS; ++mask)
        {
            // A coarser neighbour exists only while this level is not the coarsest.
            const unsigned effectiveMask = level + 1 < numLevels ? mask : 0u;
            // A vertex on a stitched edge at an odd step of this level folds onto its even neighbour.
            auto fold = [&](int x, int z)
            {
                // With step 1 on a stitched south edge, x = 1 folds to 0 and x = 3 to 2. Patch
                // corners stay put, because below the coarsest level patchSize / step is even.
                if ((effectiveMask & STITCH_SOUTH) && z == 0 && (x / step) % 2)
                    x -= step;
                if ((effectiveMask & STITCH_NORTH) && z == patchSize && (x / step) % 2)
                    x -= step;
                if ((effectiveMask & STITCH_WEST) && x == 0 && (z / step) % 2)
                    z -= step;
                if ((effectiveMask & STITCH_EAST) && x == patchSize && (z / step) % 2)
                    z -= step;
                return std::pair<int, int>(x, z);
            };
            auto triangle = [&](std::pair<int, int> a, std::pair<int, int> b, std::pair<int, int> c)
            {
                // Folded corners collapse to slivers of no area: leave them out.
                const int cross =
                    (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
                // With the south edge stitched at step 1, cell (0, 0) has br folded onto bl, so
                // its first triangle goes; cell (1, 0) keeps one from (0, 0) over (1, 1) to (2,
                // 0).
                if (!cross)
                    return;
                indices_.push_back((unsigned short)(a.second * row + a.first));
                indices_.push_back((unsigned short)(b.second * row + b.first));
                indices_.push_back((unsigned short)(c.second * row + c.first));
            };
            Range& range = ranges_[level * NUM_STITCH_MASKS + mask];
            range.start_ = (unsigned)indices_.size();
            for (int z = 0; z < patchSize; z += step)
            {
                for (int x = 0; x < patchSize; x += step)
                {
                    const auto bl = fold(x, z);
                    const auto tl = fold(x, z + step);
                    const auto tr = fold(x + step, z + step);
                    const auto br = fold(x + step, z);
                    // Clockwise seen from above, split along the (x, z + 1)-(x + 1, z) diagonal.
                    triangle(bl, tl, br);
                    triangle(tl, tr, br);
                }
            }
            range.count_ = (unsigned)indices_.size() - range.start_;
        }
    }
}

// The level's step must not exceed patchSize, or the cell origins below turn negative.
float GetTerrainLodError(const float* heights, int rowStride, int patchSize, unsigned level)
{
    if (!level)
        return 0.0f;
    const int step = 1 << level;
    const float invStep = 1.0f / (float)step;
    auto h = [&](int x, int z) { return heights[z * rowStride + x]; };
    float maxError = 0.0f;
    for (int z = 0; z <= patchSize; ++z)
    {
        // The last row belongs to the cell before it, at fraction 1: with patchSize 4 and step 2,
        // z = 4 gives z0 = 2, so z0 + step stays inside the patch.
        const int z0 = std::min(z / step * step, patchSize - step);
        const float fz = (float)(z - z0) * invStep;
        for (int x = 0; x <= patchSize; ++x)
        {
            const int x0 = std::min(x / step * step, patchSize - step);
            const float fx = (float)(x - x0) * invStep;
            const float coarse =
                InterpolateTerrainCell(h(x0, z0), h(x0 + step, z0), h(x0, z0 + step), h(x0 + step, z0 + step), fx, fz);
            // Heights 0, 3, 2 along a row at step 2 interpolate to 1 in the middle, an error of 2.
            maxError = std::max(maxError, std::fabs(coarse - h(x, z)));
        }
    }
    return maxError;
}

} // namespace Kelo
