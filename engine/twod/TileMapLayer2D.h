#pragma once

#include "core/Ptr.h"
#include "twod/Drawable2D.h"
#include "twod/TmxFile2D.h"

#include <vector>

namespace Kelo
{

class TileMap2D;

/// One layer of a tile map, on a child node of the map's node. A tile layer draws its tiles back
/// to front (rows from the top, isometric maps by diagonals) in one batch per texture; an object
/// layer draws its visible tile objects; an image layer its image. The quads are built once in
/// the node's space and only moved when the node moves.
class TileMapLayer2D : public Drawable2D
{
    KELO_OBJECT(TileMapLayer2D, Drawable2D);

public:
    explicit TileMapLayer2D(Context* context);
    ~TileMapLayer2D() override;

    static void RegisterObject(Context* context);

    /// Shows layer `index` of the map's file; drawn in that order among the map's layers.
    void Initialize(TileMap2D* tileMap, unsigned index);
    void SetVisible(bool visible);

    TileMap2D* GetTileMap() const { return tileMap_; }
    /// The layer of the file, or null once the file was reloaded (set the map's file again).
    const TmxLayer2D* GetTmxLayer() const;
    TileMapLayerType2D GetLayerType() const { return GetTmxLayer() ? GetTmxLayer()->type_ : LT_TILE_LAYER; }
    bool IsVisible() const { return visible_; }
    int GetWidth() const { return GetTmxLayer() ? GetTmxLayer()->width_ : 0; }
    int GetHeight() const { return GetTmxLayer() ? GetTmxLayer()->height_ : 0; }
    /// The cell (x to the right, y down the rows), or null outside the layer.
    const Tile2D* GetTile(int x, int y) const { return GetTmxLayer() ? GetTmxLayer()->GetTile(x, y) : nullptr; }
    unsigned GetNumObjects() const { return GetTmxLayer() ? (unsigned)GetTmxLayer()->objects_.size() : 0; }
    const TileMapObject2D* GetObject(unsigned index) const
    {
        const TmxLayer2D* layer = GetTmxLayer();
        return layer && index < layer->objects_.size() ? &layer->objects_[index] : nullptr;
    }
    bool HasProperty(const std::string& name) const
    {
        return GetTmxLayer() && GetTmxLayer()->properties_.HasProperty(name);
    }
    const std::string& GetProperty(const std::string& name) const;
    /// Quads drawn (tiles, tile objects or the image).
    unsigned GetNumQuads() const { return numQuads_; }

protected:
    void UpdateSourceBatches() override;

private:
    /// Quads of one texture in the node's space.
    struct LocalBatch
    {
        SharedPtr<Material> material_;
        std::vector<Vertex2D> vertices_;
    };

    void BuildLocalQuads();
    void AddQuad(Sprite2D* sprite, const Vector2& position, const Vector2& size, float rotation, bool flipX, bool flipY,
                 bool flipDiagonal);

    WeakPtr<TileMap2D> tileMap_;
    SharedPtr<TmxFile2D> file_;
    const TmxLayer2D* layer_{nullptr};
    unsigned fileLoadCount_{0};
    bool visible_{true};
    unsigned numQuads_{0};
    std::vector<LocalBatch> localBatches_;
};

} // namespace Kelo
