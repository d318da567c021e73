/*
 * Builds one child node with a layer component for each layer of a map file, and converts between
 * tiles and world positions. Layers need both a file and a node, which may arrive in either order,
 * so SetTmxFile and OnNodeSet both lead to CreateLayers. Nodes and layers are held by weak
 * pointers only, as they can be removed from elsewhere.
 */
#include "twod/TileMap2D.h"

#include "core/Context.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "twod/TileMapLayer2D.h"

namespace Kelo
{

namespace
{
// GetInfo returns a reference, so the empty map it hands out without a file must outlive the call.
const TileMapInfo2D noMap;
} // namespace

TileMap2D::TileMap2D(Context* context) : Component(context)
{
}

TileMap2D::~TileMap2D() = default;

void TileMap2D::RegisterObject(Context* context)
{
    context->RegisterFactory<TileMap2D>("2D");
    using ClassName = TileMap2D;
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Tmx File", VAR_RESOURCEREF, GetTmxFileAttr, SetTmxFileAttr,
                            ResourceRef(TmxFile2D::GetTypeStatic()), AM_DEFAULT);
}

void TileMap2D::OnNodeSet(Node* node)
{
    Component::OnNodeSet(node);
    // Covers a file set before the node, when CreateLayers had nothing to attach to. The check for
    // empty layers prevents a second set.
    if (node && file_ && layers_.empty())
        CreateLayers();
}

void TileMap2D::SetTmxFile(TmxFile2D* file)
{
    // Setting the same file again after it was reloaded rebuilds the layers from its new content.
    if (file == file_ && !layers_.empty() && file && file->GetLoadCount() == fileLoadCount_)
        return;
    // Must come before CreateLayers, which appends to the lists without clearing them.
    RemoveLayers();
    file_ = file;
    fileLoadCount_ = file ? file->GetLoadCount() : 0;
    CreateLayers();
}

const TileMapInfo2D& TileMap2D::GetInfo() const
{
    return file_ ? file_->GetInfo() : noMap;
}

TileMapLayer2D* TileMap2D::GetLayer(unsigned index) const
{
    // Null for an index past the end, and also for a layer that has since been destroyed.
    return index < layers_.size() ? layers_[index].Get() : nullptr;
}

Vector2 TileMap2D::TileIndexToPosition(int x, int y) const
{
    const Vector2 local = GetInfo().TileIndexToPosition(x, y);
    // Without a node the result stays in the map's own space.
    if (!node_)
        return local;
    const Vector3 world = node_->GetWorldTransform() * Vector3(local.x_, local.y_, 0.0f);
    return Vector2(world.x_, world.y_);
}

bool TileMap2D::PositionToTileIndex(int& x, int& y, const Vector2& position) const
{
    Vector2 local = position;
    if (node_)
    {
        // With the node moved to (10, 0) and not turned or scaled, the world position (12, 1)
        // becomes (2, 1) in the map.
        const Vector3 p = node_->GetWorldTransform().Inverse() * Vector3(position.x_, position.y_, 0.0f);
        local = Vector2(p.x_, p.y_);
    }
    return GetInfo().PositionToTileIndex(x, y, local);
}

ResourceRef TileMap2D::GetTmxFileAttr() const
{
    return ResourceRef(TmxFile2D::GetTypeStatic(), file_ ? file_->GetName() : std::string());
}

void TileMap2D::SetTmxFileAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetTmxFile(value.name_.empty() || !cache ? nullptr : cache->GetResource<TmxFile2D>(value.name_));
}

void TileMap2D::RemoveLayers()
{
    // A node that is already gone yields null here and is skipped.
    for (WeakPtr<Node>& layerNode : layerNodes_)
        if (Node* n = layerNode.Get())
            n->Remove();
    layerNodes_.clear();
    layers_.clear();
}

void TileMap2D::CreateLayers()
{
    if (!file_ || !node_)
        return;
    // The index serves as both the file's layer number and the position in layers_, which GetLayer
    // relies on.
    for (unsigned i = 0; i < file_->GetNumLayers(); ++i)
    {
        // Made from the file whenever the map is set: never saved or replicated themselves.
        Node* layerNode = node_->CreateChild("TileMapLayer", LOCAL);
        layerNode->SetTemporary(true);
        auto* layer = layerNode->CreateComponent<TileMapLayer2D>(LOCAL);
        layer->Initialize(this, i);
        layerNodes_.emplace_back(layerNode);
        layers_.emplace_back(layer);
    }
}

} // namespace Kelo
