#pragma once

#include "core/Ptr.h"
#include "math/IntVector2.h"
#include "math/Vector2.h"
#include "resource/Resource.h"
#include "twod/TileMapDefs2D.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kelo
{

class Sprite2D;
class Texture2D;

/// Kinds of layer a map holds.
enum TileMapLayerType2D
{
    LT_TILE_LAYER = 0,
    LT_OBJECT_GROUP,
    LT_IMAGE_LAYER
};

/// One layer of a map as read: tiles row by row from the top (width x height), objects, or one image.
struct TmxLayer2D
{
    TileMapLayerType2D type_{LT_TILE_LAYER};
    std::string name_;
    int width_{0};
    int height_{0};
    bool visible_{true};
    float opacity_{1.0f};
    /// Pixel offset of the layer (and of the groups it sits in), in world units with y up.
    Vector2 offset_;
    PropertySet2D properties_;
    std::vector<Tile2D> tiles_;
    std::vector<TileMapObject2D> objects_;
    /// Image layers: the image, drawn with its top left corner at the layer's offset, and its
    /// path as the file gives it.
    SharedPtr<Sprite2D> image_;
    std::string imageSource_;

    const Tile2D* GetTile(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ ? &tiles_[(size_t)y * width_ + x] : nullptr;
    }
};

/// A tile map saved by the Tiled editor (.tmx): orthogonal, isometric, staggered or hexagonal;
/// tile, object and image layers (group layers are flattened, their offsets and visibility
/// passed on); inline or external (.tsx) tilesets with first gid, spacing, margin, tile offset,
/// per-tile properties, or one image per tile. Layer data may be XML, CSV or base64, plain or
/// compressed with zlib or gzip. Paths are relative to the file that names them. A file that
/// does not hold together (bad data, a gid past the tilesets, a layer short of its size, an
/// image that cannot be read) is refused as a whole, with the reason.
class TmxFile2D : public Resource
{
    KELO_OBJECT(TmxFile2D, Resource);

public:
    /// Maps of more tiles than this per layer are refused before anything is allocated.
    static constexpr long long MAX_LAYER_TILES = 1 << 24;

    explicit TmxFile2D(Context* context);
    ~TmxFile2D() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    const TileMapInfo2D& GetInfo() const { return info_; }
    const PropertySet2D& GetProperties() const { return properties_; }
    unsigned GetNumLayers() const { return (unsigned)layers_.size(); }
    const TmxLayer2D* GetLayer(unsigned index) const { return index < layers_.size() ? &layers_[index] : nullptr; }
    /// The definition of a gid (flag bits ignored), or null when no tileset has it.
    const TileDefinition2D* GetTileDefinition(unsigned gid) const;
    /// Counts loads: a reload replaces the layers that tile map layers point into.
    unsigned GetLoadCount() const { return loadCount_; }

private:
    /// A tileset as read, before its images are loaded.
    struct Tileset
    {
        unsigned firstGid_{0};
        /// Folder its image paths are relative to.
        std::string folder_;
        std::string name_;
        int tileWidth_{0};
        int tileHeight_{0};
        int spacing_{0};
        int margin_{0};
        int tileCount_{-1};
        int columns_{-1};
        /// Tiled's tile offset: pixels, x to the right, y down.
        IntVector2 offset_;
        SharedPtr<Texture2D> texture_;
        std::string image_;
        /// Image collections: the image of each tile id.
        std::map<unsigned, std::string> tileImages_;
        std::map<unsigned, PropertySet2D> tileProperties_;
    };

    bool ReadTileset(pugi::xml_node node, const std::string& folder, unsigned firstGid);
    bool ReadLayers(pugi::xml_node parent, const Vector2& offset, bool visible, float opacity);
    bool ReadTileLayer(pugi::xml_node node, TmxLayer2D& layer);
    bool ReadObjectGroup(pugi::xml_node node, TmxLayer2D& layer);
    bool LoadTilesets();
    /// Fills a tile from a gid with its flag bits; false (and the load error) when no tileset has it.
    bool ResolveTile(Tile2D& tile, unsigned rawGid, const std::string& where);
    /// The definition of a masked gid, made the first time it is asked for; null past the tilesets.
    const TileDefinition2D* MakeDefinition(unsigned gid);
    /// A sprite of a whole image drawn from its bottom left corner; null when it cannot be read.
    SharedPtr<Sprite2D> LoadImageSprite(const std::string& path);

    TileMapInfo2D info_;
    PropertySet2D properties_;
    std::vector<Tileset> tilesets_;
    std::vector<TmxLayer2D> layers_;
    /// Raw gids (flag bits kept) of each tile layer and of each tile object, resolved once the
    /// tilesets' images are loaded.
    std::vector<std::vector<unsigned>> layerGids_;
    std::map<unsigned, TileDefinition2D> definitions_;
    unsigned loadCount_{0};
};

} // namespace Kelo
