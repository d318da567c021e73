/*
 * Computes where the cells of orthogonal, isometric, staggered and hexagonal maps lie, and looks
 * up tile properties. Map space starts at the bottom left with y upwards while rows count from the
 * top, so conversions go through the map height. PositionToTileIndex reverses TileIndexToPosition,
 * and for staggered and hexagonal maps calls it to test candidates, so the size, step and position
 * formulas must change together.
 */
#include "twod/TileMapDefs2D.h"

#include "twod/Drawable2D.h"

#include <cmath>

namespace Kelo
{

namespace
{
// Returned by reference for a missing property, which callers therefore can't tell from one stored
// as empty.
const std::string noValue;
} // namespace

const std::string& PropertySet2D::GetProperty(const std::string& name) const
{
    auto it = properties_.find(name);
    return it != properties_.end() ? it->second : noValue;
}

const std::string& Tile2D::GetProperty(const std::string& name) const
{
    return definition_ ? definition_->properties_.GetProperty(name) : noValue;
}

float TileMapInfo2D::StaggerStep() const
{
    // Distance between neighbouring columns, or rows when staggerX_ is false. A tile height of 1
    // with a side length of 0.5 gives 0.75; a side length of 0 gives half a tile.
    return ((staggerX_ ? tileWidth_ : tileHeight_) + hexSideLength_) * 0.5f;
}

float TileMapInfo2D::GetMapWidth() const
{
    switch (orientation_)
    {
    case O_ISOMETRIC:
        return (float)(width_ + height_) * tileWidth_ * 0.5f;
    case O_STAGGERED:
    case O_HEXAGONAL:
        // Columns overlap, so only the last adds its full width: 4 columns of width 1 at a step of
        // 0.75 span 3.25.
        if (staggerX_)
            return (float)(width_ - 1) * StaggerStep() + tileWidth_;
        // The extra half tile makes room for the shifted rows.
        return (float)width_ * tileWidth_ + tileWidth_ * 0.5f;
    default:
        return (float)width_ * tileWidth_;
    }
}

float TileMapInfo2D::GetMapHeight() const
{
    switch (orientation_)
    {
    case O_ISOMETRIC:
        return (float)(width_ + height_) * tileHeight_ * 0.5f;
    case O_STAGGERED:
    case O_HEXAGONAL:
        if (staggerX_)
            return (float)height_ * tileHeight_ + tileHeight_ * 0.5f;
        return (float)(height_ - 1) * StaggerStep() + tileHeight_;
    default:
        return (float)height_ * tileHeight_;
    }
}

Vector2 TileMapInfo2D::TileIndexToPosition(int x, int y) const
{
    const float mapHeight = GetMapHeight();
    switch (orientation_)
    {
    // On a 2 by 2 map with tiles 1 wide and 0.5 high, the map height is 1, tile (0, 0) lands at
    // (0.5, 0.5) and tile (1, 1) at (0.5, 0).
    case O_ISOMETRIC:
        // The cell's diamond has its top corner at ((x - y) / 2 + height / 2) tile widths across.
        return Vector2((float)(x - y + height_ - 1) * tileWidth_ * 0.5f,
                       mapHeight - (float)(x + y + 2) * tileHeight_ * 0.5f);
    case O_STAGGERED:
    case O_HEXAGONAL:
        if (staggerX_)
        {
            // Measured downwards from the map's top; taking off one more tile height below gives
            // the cell's bottom edge.
            const float top = (float)y * tileHeight_ + (IsStaggered(x) ? tileHeight_ * 0.5f : 0.0f);
            return Vector2((float)x * StaggerStep(), mapHeight - top - tileHeight_);
        }
        else
        {
            const float left = (float)x * tileWidth_ + (IsStaggered(y) ? tileWidth_ * 0.5f : 0.0f);
            return Vector2(left, mapHeight - (float)y * StaggerStep() - tileHeight_);
        }
    default:
        return Vector2((float)x * tileWidth_, (float)(height_ - 1 - y) * tileHeight_);
    }
}

bool TileMapInfo2D::PositionToTileIndex(int& x, int& y, const Vector2& position) const
{
    // Guards the divisions below. This return leaves x and y unwritten, unlike a position that is
    // merely outside the map.
    if (width_ <= 0 || height_ <= 0 || tileWidth_ <= 0.0f || tileHeight_ <= 0.0f)
        return false;
    const float down = GetMapHeight() - position.y_;
    switch (orientation_)
    {
    case O_ORTHOGONAL:
        // Floor, not a plain cast, so -0.5 becomes tile -1 and is rejected instead of counting as
        // tile 0.
        x = (int)std::floor(position.x_ / tileWidth_);
        y = (int)std::floor(down / tileHeight_);
        break;
    case O_ISOMETRIC:
    {
        // Offset in tile widths from the map's top corner. In the 2 by 2 example, (1.5, 0.5) gives
        // across 0.5 and down 1 tile height, hence tile (1, 0).
        const float across = (position.x_ - (float)height_ * tileWidth_ * 0.5f) / tileWidth_;
        x = (int)std::floor(down / tileHeight_ + across);
        y = (int)std::floor(down / tileHeight_ - across);
        break;
    }
    default:
    {
        // Staggered cells tile the plane like the regions nearest to their centres: try the cells
        // around a first guess and keep the nearest.
        const int guessX = staggerX_ ? (int)std::floor(position.x_ / StaggerStep()) : (int)(position.x_ / tileWidth_);
        const int guessY = staggerX_ ? (int)std::floor(down / tileHeight_) : (int)std::floor(down / StaggerStep());
        float best = INFINITY;
        for (int cy = guessY - 2; cy <= guessY + 2; ++cy)
            for (int cx = guessX - 2; cx <= guessX + 2; ++cx)
            {
                // Cells outside the map compete too, so a position beyond the edge can pick one
                // and fail the final range check instead of snapping to an edge tile.
                const Vector2 centre = TileIndexToPosition(cx, cy) + Vector2(tileWidth_, tileHeight_) * 0.5f;
                // In units of the tile size, a diamond's edge lies where the two axes sum to 0.5.
                const Vector2 d = (position - centre) / Vector2(tileWidth_, tileHeight_);
                // Diamonds (staggered) measure by the sum of the axes, hexagons nearly by distance.
                const float distance = orientation_ == O_STAGGERED ? std::abs(d.x_) + std::abs(d.y_) : d.Length();
                if (distance < best)
                {
                    best = distance;
                    x = cx;
                    y = cy;
                }
            }
        break;
    }
    }
    return x >= 0 && y >= 0 && x < width_ && y < height_;
}

Vector2 TileMapInfo2D::ConvertPosition(const Vector2& pixelPosition) const
{
    const Vector2 p = pixelPosition * PIXEL_SIZE;
    const float mapHeight = GetMapHeight();
    if (orientation_ == O_ISOMETRIC && tileHeight_ > 0.0f)
    {
        // Isometric objects are stored along the tile axes, both measured in tile heights.
        const float across = (p.x_ - p.y_) / tileHeight_ * tileWidth_ * 0.5f + (float)height_ * tileWidth_ * 0.5f;
        // One tile height along the first axis moves half a tile width right and half a tile
        // height down; the origin is the map's top corner.
        const float down = (p.x_ + p.y_) * 0.5f;
        return Vector2(across, mapHeight - down);
    }
    return Vector2(p.x_, mapHeight - p.y_);
}

} // namespace Kelo
