#pragma once

#include "core/Ptr.h"
#include "math/Vector2.h"

#include <map>
#include <string>
#include <vector>

namespace Kelo
{

class Sprite2D;

/// How a map lays its tiles out, as the Tiled editor names it.
enum Orientation2D
{
    O_ORTHOGONAL = 0,
    O_ISOMETRIC,
    O_STAGGERED,
    O_HEXAGONAL
};

/// Named text values of a map, a layer, an object or a tile ("property" elements).
class PropertySet2D
{
public:
    void Set(const std::string& name, const std::string& value) { properties_[name] = value; }
    bool HasProperty(const std::string& name) const { return properties_.count(name) != 0; }
    /// The value, or "" when there is none.
    const std::string& GetProperty(const std::string& name) const;
    const std::map<std::string, std::string>& GetProperties() const { return properties_; }

private:
    std::map<std::string, std::string> properties_;
};

/// Tiled's flag bits on a gid; the rest is the tile's number.
inline constexpr unsigned FLIP_HORIZONTAL = 0x80000000u;
inline constexpr unsigned FLIP_VERTICAL = 0x40000000u;
inline constexpr unsigned FLIP_DIAGONAL = 0x20000000u;
/// Hexagonal maps only: turned by 120 degrees (read and masked, not drawn turned).
inline constexpr unsigned ROTATE_HEXAGONAL_120 = 0x10000000u;
inline constexpr unsigned GID_FLAG_MASK = FLIP_HORIZONTAL | FLIP_VERTICAL | FLIP_DIAGONAL | ROTATE_HEXAGONAL_120;

/// One tile of a map's tilesets: its image and properties.
struct TileDefinition2D
{
    SharedPtr<Sprite2D> sprite_;
    PropertySet2D properties_;
};

/// A cell of a tile layer (or a tile object's image): the tile's gid without the flag bits, the
/// flips, and what the tilesets say about it. An empty cell has gid 0 and no definition.
struct Tile2D
{
    unsigned gid_{0};
    bool flipX_{false};
    bool flipY_{false};
    /// Swaps the tile's x and y axes, before the other two flips (Tiled's order).
    bool flipDiagonal_{false};
    const TileDefinition2D* definition_{nullptr};

    bool IsEmpty() const { return gid_ == 0; }
    Sprite2D* GetSprite() const { return definition_ ? definition_->sprite_.Get() : nullptr; }
    bool HasProperty(const std::string& name) const
    {
        return definition_ && definition_->properties_.HasProperty(name);
    }
    const std::string& GetProperty(const std::string& name) const;
};

/// Shapes of an object layer's objects.
enum TileMapObjectType2D
{
    OT_RECTANGLE = 0,
    OT_ELLIPSE,
    OT_POINT,
    OT_POLYGON,
    OT_POLYLINE,
    OT_TILE
};

/// An object of an object layer, in world units with y up, the map's bottom left at the origin.
struct TileMapObject2D
{
    TileMapObjectType2D type_{OT_RECTANGLE};
    unsigned id_{0};
    std::string name_;
    /// The object's "type" (or "class") text.
    std::string objectType_;
    /// Rectangles, ellipses and tiles: the top left corner as Tiled places it (for tiles, the
    /// bottom left of the image); points: the point.
    Vector2 position_;
    /// Rectangles, ellipses and tiles: width and height.
    Vector2 size_;
    /// Polygons and polylines: their corners in world space.
    std::vector<Vector2> points_;
    /// Degrees, clockwise as Tiled turns objects.
    float rotation_{0.0f};
    bool visible_{true};
    /// Tile objects: the tile shown.
    Tile2D tile_;
    PropertySet2D properties_;
};

/// Layout of a map: orientation, size in tiles, tile size in world units, and the conversions
/// between tile indices, Tiled's pixel positions and world positions (y up, the map's bottom left
/// at the origin).
struct TileMapInfo2D
{
    Orientation2D orientation_{O_ORTHOGONAL};
    int width_{0};
    int height_{0};
    float tileWidth_{0.0f};
    float tileHeight_{0.0f};
    /// Staggered and hexagonal maps: whether columns (x) or rows (y) are shifted, and whether the
    /// odd or the even ones are.
    bool staggerX_{false};
    bool staggerOdd_{true};
    /// Hexagonal maps: length of the flat side, world units (0 for staggered maps).
    float hexSideLength_{0.0f};

    /// The map's extent in world units.
    float GetMapWidth() const;
    float GetMapHeight() const;
    /// Bottom left corner of the cell of tile (x, y), x to the right, y down the map's rows.
    Vector2 TileIndexToPosition(int x, int y) const;
    /// The tile whose cell holds a world position; false outside the map.
    bool PositionToTileIndex(int& x, int& y, const Vector2& position) const;
    /// A position as Tiled stores objects (pixels, y down; on isometric maps along the tile axes)
    /// in world units.
    Vector2 ConvertPosition(const Vector2& pixelPosition) const;

private:
    bool IsStaggered(int index) const { return staggerOdd_ ? (index & 1) != 0 : (index & 1) == 0; }
    /// Distance between neighbouring rows (or columns) of a staggered or hexagonal map.
    float StaggerStep() const;
};

} // namespace Kelo
