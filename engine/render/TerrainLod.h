#pragma once

#include <vector>

namespace Kelo
{

/// Edges of a terrain patch that meet a neighbour one level coarser. North is the +Z edge.
enum TerrainStitch : unsigned
{
    STITCH_NORTH = 0x1,
    STITCH_SOUTH = 0x2,
    STITCH_WEST = 0x4,
    STITCH_EAST = 0x8,
    NUM_STITCH_MASKS = 16
};

/// Height inside one grid cell at fractions (fx, fz) of its corners h00 (x, z), h10 (x + 1, z),
/// h01 (x, z + 1) and h11 (x + 1, z + 1). Cells split along the (x, z + 1)-(x + 1, z) diagonal,
/// as the drawn triangles and the physics heightfield do.
inline float InterpolateTerrainCell(float h00, float h10, float h01, float h11, float fx, float fz)
{
    if (fx + fz <= 1.0f)
        return h00 + (h10 - h00) * fx + (h01 - h00) * fz;
    return h11 + (h01 - h11) * (1.0f - fx) + (h10 - h11) * (1.0f - fz);
}

/// The triangle lists shared by every patch of a terrain: one per level of detail and stitch
/// mask, indexing a patch's (patchSize + 1)^2 vertices, row by row from the south edge. Level L
/// uses every 2^L-th vertex. On a stitched edge the odd vertices of the level are folded onto
/// their even neighbour, so the edge runs through the coarser neighbour's vertices only.
struct TerrainLodIndices
{
    struct Range
    {
        unsigned start_{0};
        unsigned count_{0};
    };

    /// Fills the lists for a power-of-two patch size and 1 to log2(patchSize) + 1 levels.
    void Build(int patchSize, unsigned numLevels);
    const Range& GetRange(unsigned level, unsigned stitchMask) const
    {
        return ranges_[level * NUM_STITCH_MASKS + stitchMask];
    }

    int patchSize_{0};
    unsigned numLevels_{0};
    std::vector<Range> ranges_;
    std::vector<unsigned short> indices_;
};

/// Largest height difference between a patch at full detail and at a level (the level's surface
/// interpolated at every full-detail vertex). heights points at the patch's (0, 0) vertex inside
/// a grid with rowStride heights per row.
float GetTerrainLodError(const float* heights, int rowStride, int patchSize, unsigned level);

} // namespace Kelo
