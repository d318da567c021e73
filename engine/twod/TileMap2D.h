#pragma once

#include "core/Ptr.h"
#include "resource/Resource.h"
#include "scene/Component.h"
#include "twod/TmxFile2D.h"

#include <vector>

namespace Kelo
{

class Node;
class TileMapLayer2D;

/// Shows a Tiled map (TmxFile2D) on its node: one temporary child node per layer, each with a
/// TileMapLayer2D, in the file's order. The map's bottom left corner sits at the node; its
/// extent comes from the file's orientation, size and tile size through PIXEL_SIZE.
class TileMap2D : public Component
{
    KELO_OBJECT(TileMap2D, Component);

public:
    explicit TileMap2D(Context* context);
    ~TileMap2D() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;

    void SetTmxFile(TmxFile2D* file);
    TmxFile2D* GetTmxFile() const { return file_; }
    /// Orientation, size and extent (GetMapWidth, GetMapHeight) of the map shown; empty without one.
    const TileMapInfo2D& GetInfo() const;
    unsigned GetNumLayers() const { return (unsigned)layers_.size(); }
    TileMapLayer2D* GetLayer(unsigned index) const;
    /// Bottom left corner of a tile's cell in world space.
    Vector2 TileIndexToPosition(int x, int y) const;
    /// The tile under a world position; false outside the map.
    bool PositionToTileIndex(int& x, int& y, const Vector2& position) const;

    ResourceRef GetTmxFileAttr() const;
    void SetTmxFileAttr(const ResourceRef& value);

private:
    void RemoveLayers();
    void CreateLayers();

    SharedPtr<TmxFile2D> file_;
    unsigned fileLoadCount_{0};
    std::vector<WeakPtr<TileMapLayer2D>> layers_;
    std::vector<WeakPtr<Node>> layerNodes_;
};

} // namespace Kelo
