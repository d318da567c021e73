/*
 * Turns one layer of a loaded map into textured quads for the 2D renderer. Initialize picks the
 * layer and calls BuildLocalQuads, which sends tiles, visible tile objects or the layer's image
 * through AddQuad into one local batch per material. UpdateSourceBatches copies those batches with
 * the node's transform applied, so moving the node needs no rebuild. The node has to be in a scene
 * with a Renderer2D before Initialize runs, because AddQuad gets its materials there and drops the
 * quad without one.
 */
#include "twod/TileMapLayer2D.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "math/MathDefs.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"
#include "twod/TileMap2D.h"

#include <map>

namespace Kelo
{

namespace
{
// GetProperty returns this by reference when the layer is gone, so it has to outlive the call.
const std::string noValue;
} // namespace

TileMapLayer2D::TileMapLayer2D(Context* context) : Drawable2D(context)
{
}

TileMapLayer2D::~TileMapLayer2D() = default;

void TileMapLayer2D::RegisterObject(Context* context)
{
    context->RegisterFactory<TileMapLayer2D>("2D");
}

// A null map leaves file_ and layer_ null, and the rebuild then just empties the quads. The load
// count is stored next to the layer pointer because a reload clears the file's layers and leaves
// that pointer dangling.
void TileMapLayer2D::Initialize(TileMap2D* tileMap, unsigned index)
{
    tileMap_ = tileMap;
    file_ = tileMap ? tileMap->GetTmxFile() : nullptr;
    layer_ = file_ ? file_->GetLayer(index) : nullptr;
    fileLoadCount_ = file_ ? file_->GetLoadCount() : 0;
    // A hidden layer still gets its quads, so SetVisible(true) can show it without a rebuild.
    visible_ = layer_ && layer_->visible_;
    // Layers draw in the file's order.
    SetOrderInLayer((int)index);
    BuildLocalQuads();
}

void TileMapLayer2D::SetVisible(bool visible)
{
    visible_ = visible;
    MarkSourceBatchesDirty();
}

// After a reload, even one that failed, the getters built on this see no layer until Initialize
// runs again. The quads already built keep drawing.
const TmxLayer2D* TileMapLayer2D::GetTmxLayer() const
{
    return file_ && file_->GetLoadCount() == fileLoadCount_ ? layer_ : nullptr;
}

const std::string& TileMapLayer2D::GetProperty(const std::string& name) const
{
    const TmxLayer2D* layer = GetTmxLayer();
    return layer ? layer->properties_.GetProperty(name) : noValue;
}

// Reads layer_ without the load count check, which holds because Initialize has just set it. A
// null layer ends with no batches and a freshly reset box.
void TileMapLayer2D::BuildLocalQuads()
{
    localBatches_.clear();
    numQuads_ = 0;
    boundingBox_ = BoundingBox();
    if (layer_ && file_)
    {
        const TileMapInfo2D& info = file_->GetInfo();
        auto addTile = [&](int x, int y)
        {
            // The zero size passed on keeps the sprite's own draw size.
            const Tile2D* tile = layer_->GetTile(x, y);
            if (tile && !tile->IsEmpty())
                AddQuad(tile->GetSprite(), info.TileIndexToPosition(x, y) + layer_->offset_, Vector2::ZERO, 0.0f,
                        tile->flipX_, tile->flipY_, tile->flipDiagonal_);
        };
        const int width = layer_->width_;
        const int height = layer_->height_;
        switch (layer_->type_)
        {
        case LT_TILE_LAYER:
            // With 3 columns and 2 rows, diagonal d = 2 runs x from 1 to 2 and adds (1, 1) and (2,
            // 0). The bounds on x keep both x and d - x inside the layer.
            if (info.orientation_ == O_ISOMETRIC)
            {
                // Back to front: the diagonals of equal x + y, from the top corner down.
                for (int d = 0; d <= width + height - 2; ++d)
                    for (int x = std::max(0, d - height + 1); x <= std::min(d, width - 1); ++x)
                        addTile(x, d - x);
            }
            else if ((info.orientation_ == O_STAGGERED || info.orientation_ == O_HEXAGONAL) && info.staggerX_)
            {
                // Shifted columns sit half a tile lower: each row draws the higher columns first.
                const int first = info.staggerOdd_ ? 0 : 1;
                // With 5 columns and the odd ones shifted, a row goes 0, 2, 4 and then 1, 3; with
                // the even ones shifted, 1, 3 and then 0, 2, 4.
                for (int y = 0; y < height; ++y)
                    for (int pass = 0; pass < 2; ++pass)
                        for (int x = (first + pass) % 2; x < width; x += 2)
                            addTile(x, y);
            }
            else
            {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        addTile(x, y);
            }
            break;
        case LT_OBJECT_GROUP:
            // Object positions already contain the layer's offset from loading, so unlike for
            // tiles it is not added here.
            for (const TileMapObject2D& object : layer_->objects_)
                if (object.type_ == OT_TILE && object.visible_ && !object.tile_.IsEmpty())
                    AddQuad(object.tile_.GetSprite(), object.position_, object.size_, object.rotation_,
                            object.tile_.flipX_, object.tile_.flipY_, object.tile_.flipDiagonal_);
            break;
        case LT_IMAGE_LAYER:
            if (layer_->image_)
            {
                // Its top left corner sits at the layer's offset from the map's top left.
                const float imageHeight = (float)layer_->image_->GetRectangle().Height() * PIXEL_SIZE;
                // Quads are placed by their bottom left corner, hence the subtraction: a 100 pixel
                // high image on a 320 pixel high map starts 220 pixels up when the offset is 0.
                AddQuad(layer_->image_,
                        Vector2(layer_->offset_.x_, info.GetMapHeight() + layer_->offset_.y_ - imageHeight),
                        Vector2::ZERO, 0.0f, false, false, false);
            }
            break;
        }
    }
    OnBoundingBoxChanged();
    MarkSourceBatchesDirty();
}

// Appends four vertices to the batch of the sprite's material and grows the bounding box. A sprite
// without usable rectangles or material adds nothing and is not counted. Needs layer_ set, for the
// opacity.
void TileMapLayer2D::AddQuad(Sprite2D* sprite, const Vector2& position, const Vector2& size, float rotation, bool flipX,
                             bool flipY, bool flipDiagonal)
{
    Rect draw;
    Rect uv;
    if (!sprite || !sprite->GetDrawRectangle(draw) || !sprite->GetTextureRectangle(uv))
        return;
    Scene* scene = node_ ? node_->GetScene() : nullptr;
    auto* renderer = scene ? scene->GetComponent<Renderer2D>() : nullptr;
    Material* material = renderer ? renderer->GetMaterial(sprite->GetTexture(), BLEND_ALPHA) : nullptr;
    if (!material)
        return;
    // Tile objects are stretched to their own size.
    if (size.x_ > 0.0f && size.y_ > 0.0f)
        draw.max_ = draw.min_ + size;

    // Corners bottom left, top left, top right, bottom right as (s, t) across the tile, t down
    // the image. The source texel undoes the flips in reverse: vertical, horizontal, then the
    // diagonal swap that Tiled applies first.
    const float cornerS[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float cornerT[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const Vector2 local[4] = {Vector2(draw.min_.x_, draw.min_.y_), Vector2(draw.min_.x_, draw.max_.y_),
                              Vector2(draw.max_.x_, draw.max_.y_), Vector2(draw.max_.x_, draw.min_.y_)};
    // Tiled turns objects clockwise about their anchor, the bottom left corner for tiles.
    const float c = Cos(-rotation);
    // For a rotation of 90, c is 0 and sn is -1, so the point (1, 0) turns to (0, -1): clockwise
    // with y up.
    const float sn = Sin(-rotation);
    const unsigned color = Color(1.0f, 1.0f, 1.0f, layer_->opacity_).ToUInt();

    // Batches are kept in the order their materials first appear, so back to front order holds
    // within a material, not between two of them.
    LocalBatch* batch = nullptr;
    for (LocalBatch& candidate : localBatches_)
        if (candidate.material_ == material)
            batch = &candidate;
    if (!batch)
    {
        localBatches_.push_back(LocalBatch{SharedPtr<Material>(material), {}});
        batch = &localBatches_.back();
    }
    for (int k = 0; k < 4; ++k)
    {
        // With flipX and flipDiagonal set, the top left corner (0, 0) becomes (1, 0) and then (0,
        // 1). It shows the image's bottom left texel, which is a quarter turn clockwise.
        float s = flipX ? 1.0f - cornerS[k] : cornerS[k];
        float t = flipY ? 1.0f - cornerT[k] : cornerT[k];
        if (flipDiagonal)
            std::swap(s, t);
        // uv.min_ is the rectangle's bottom row, uv.max_ its top row.
        const Vector2 texCoord(Lerp(uv.min_.x_, uv.max_.x_, s), Lerp(uv.max_.y_, uv.min_.y_, t));
        const Vector2 p = local[k];
        const Vector2 turned(p.x_ * c - p.y_ * sn, p.x_ * sn + p.y_ * c);
        const Vector2 corner = position + turned;
        batch->vertices_.push_back(Vertex2D{Vector3(corner.x_, corner.y_, 0.0f), color, texCoord});
        boundingBox_.Merge(Vector3(corner.x_, corner.y_, 0.0f));
    }
    ++numQuads_;
}

void TileMapLayer2D::UpdateSourceBatches()
{
    if (!visible_ || !node_)
    {
        sourceBatches2D_.clear();
        return;
    }
    const Matrix3x4& transform = node_->GetWorldTransform();
    // Source batch i mirrors local batch i. Only positions are transformed; colours and texture
    // coordinates are copied as they are.
    sourceBatches2D_.resize(localBatches_.size());
    for (size_t i = 0; i < localBatches_.size(); ++i)
    {
        const LocalBatch& local = localBatches_[i];
        SourceBatch2D& batch = sourceBatches2D_[i];
        batch.material_ = local.material_;
        batch.vertices_.resize(local.vertices_.size());
        for (size_t v = 0; v < local.vertices_.size(); ++v)
        {
            batch.vertices_[v] = local.vertices_[v];
            batch.vertices_[v].position_ = transform * local.vertices_[v].position_;
        }
    }
}

} // namespace Kelo
