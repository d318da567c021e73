/*
 * Turns one sprite into a textured quad placed by its node. Setters store state and mark what went
 * stale: the sprite, flips and hot spot change the quad's shape, so they go through
 * UpdateLocalBounds, which also marks the batches dirty, while colour, blend mode and material
 * mark only the batches. UpdateSourceBatches later rebuilds a single batch from that state, with
 * the material from GetMaterialFor and the corners from AppendQuad. Bounds and quad both come from
 * the sprite's draw rectangle with the same hot spot and flips, so a change to one must be made in
 * the other.
 */
#include "twod/StaticSprite2D.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "render/Material.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"

namespace Kelo
{

namespace
{
// A name's position is the number that the blend mode attribute casts to and from BlendMode, so
// the order must match that enum. The null ends the list.
const char* const blendModeNames[] = {"replace",     "add",          "multiply", "alpha",         "addalpha",
                                      "premulalpha", "invdestalpha", "subtract", "subtractalpha", nullptr};
} // namespace

StaticSprite2D::StaticSprite2D(Context* context) : Drawable2D(context)
{
}

StaticSprite2D::~StaticSprite2D() = default;

void StaticSprite2D::RegisterObject(Context* context)
{
    context->RegisterFactory<StaticSprite2D>("2D");
    using ClassName = StaticSprite2D;
    // The base attributes are copied from Component rather than Drawable2D, and the two drawing
    // order attributes are registered here directly.
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Layer", VAR_INT, GetLayer, SetLayer, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Order in Layer", VAR_INT, GetOrderInLayer, SetOrderInLayer, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Sprite", VAR_RESOURCEREF, GetSpriteAttr, SetSpriteAttr,
                            ResourceRef(Sprite2D::GetTypeStatic()), AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Blend Mode", GetBlendModeAttr, SetBlendModeAttr, blendModeNames, BLEND_ALPHA,
                                 AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Flip X", VAR_BOOL, GetFlipX, SetFlipX, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Flip Y", VAR_BOOL, GetFlipY, SetFlipY, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Color", VAR_COLOR, GetColor, SetColor, Color::WHITE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Custom material", VAR_RESOURCEREF, GetCustomMaterialAttr, SetCustomMaterialAttr,
                            ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Use Hot Spot", VAR_BOOL, GetUseHotSpot, SetUseHotSpot, false, AM_DEFAULT);
    // The defaults of these attributes repeat the initial values of the members in the header,
    // here 0.5 on both axes; change them together.
    KELO_ACCESSOR_ATTRIBUTE("Hot Spot", VAR_VECTOR2, GetHotSpot, SetHotSpot, Vector2(0.5f, 0.5f), AM_DEFAULT);
}

void StaticSprite2D::SetSprite(Sprite2D* sprite)
{
    // Setting the sprite already held leaves bounds and batches as they are.
    if (sprite == sprite_)
        return;
    sprite_ = sprite;
    UpdateLocalBounds();
}

void StaticSprite2D::SetColor(const Color& color)
{
    color_ = color;
    // Colour is baked into the vertices but has no effect on the rectangle, so the bounds can
    // stay.
    MarkSourceBatchesDirty();
}

void StaticSprite2D::SetAlpha(float alpha)
{
    color_.a_ = alpha;
    MarkSourceBatchesDirty();
}

void StaticSprite2D::SetFlip(bool flipX, bool flipY)
{
    flipX_ = flipX;
    flipY_ = flipY;
    // Both flips are stored before this, so changing the two axes together costs one
    // recomputation.
    UpdateLocalBounds();
}

void StaticSprite2D::SetFlipX(bool flipX)
{
    SetFlip(flipX, flipY_);
}

void StaticSprite2D::SetFlipY(bool flipY)
{
    SetFlip(flipX_, flipY);
}

void StaticSprite2D::SetBlendMode(BlendMode mode)
{
    blendMode_ = mode;
    MarkSourceBatchesDirty();
}

void StaticSprite2D::SetBlendModeAttr(int value)
{
    // Out-of-range values from a file fall back to the default rather than indexing past the list.
    SetBlendMode(value >= 0 && value < (int)MAX_BLENDMODES ? (BlendMode)value : BLEND_ALPHA);
}

void StaticSprite2D::SetCustomMaterial(Material* material)
{
    customMaterial_ = material;
    // The material is looked up again on the next batch update, where null falls back to the
    // renderer's shared one.
    MarkSourceBatchesDirty();
}

void StaticSprite2D::SetUseHotSpot(bool enable)
{
    useHotSpot_ = enable;
    // Another hot spot shifts the rectangle relative to the node, so the bounds move with it.
    UpdateLocalBounds();
}

void StaticSprite2D::SetHotSpot(const Vector2& hotSpot)
{
    hotSpot_ = hotSpot;
    UpdateLocalBounds();
}

ResourceRef StaticSprite2D::GetSpriteAttr() const
{
    // Without a sprite the reference keeps its type and has an empty name.
    return ResourceRef(Sprite2D::GetTypeStatic(), sprite_ ? sprite_->GetReferenceName() : std::string());
}

void StaticSprite2D::SetSpriteAttr(const ResourceRef& value)
{
    // A null result clears the sprite, which also empties the bounds.
    SetSprite(GetSpriteFromReference(context_, value.name_));
}

ResourceRef StaticSprite2D::GetCustomMaterialAttr() const
{
    return ResourceRef(Material::GetTypeStatic(), customMaterial_ ? customMaterial_->GetName() : std::string());
}

void StaticSprite2D::SetCustomMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // An empty name or a missing cache clears the custom material instead of keeping the previous
    // one.
    SetCustomMaterial(value.name_.empty() || !cache ? nullptr : cache->GetResource<Material>(value.name_));
}

void StaticSprite2D::UpdateLocalBounds()
{
    Rect rect;
    // The box lies flat at z 0 in the node's own space. Without a sprite, or when it yields no
    // rectangle, a default box replaces the old one so that no stale extent remains.
    if (sprite_ && sprite_->GetDrawRectangle(rect, useHotSpot_ ? hotSpot_ : sprite_->GetHotSpot(), flipX_, flipY_))
        boundingBox_ =
            BoundingBox(Vector3(rect.min_.x_, rect.min_.y_, 0.0f), Vector3(rect.max_.x_, rect.max_.y_, 0.0f));
    else
        boundingBox_ = BoundingBox();
    // Runs after either branch, once the new box is stored.
    OnBoundingBoxChanged();
    MarkSourceBatchesDirty();
}

Material* StaticSprite2D::GetMaterialFor(Texture2D* texture)
{
    // A custom material wins over texture and blend mode, and needs no scene. Otherwise the
    // scene's Renderer2D supplies one, and the result is null while the node, the scene or that
    // component is absent.
    if (customMaterial_)
        return customMaterial_;
    Scene* scene = node_ ? node_->GetScene() : nullptr;
    auto* renderer = scene ? scene->GetComponent<Renderer2D>() : nullptr;
    return renderer ? renderer->GetMaterial(texture, blendMode_) : nullptr;
}

bool StaticSprite2D::AppendQuad(SourceBatch2D& batch, Sprite2D* sprite, const Matrix3x4& transform, const Color& color,
                                const Vector2* hotSpot) const
{
    // A null hotSpot means the sprite's own. Both rectangles are obtained before anything is
    // written, so a false return leaves the batch untouched.
    Rect draw;
    Rect uv;
    if (!sprite || !sprite->GetDrawRectangle(draw, hotSpot ? *hotSpot : sprite->GetHotSpot(), flipX_, flipY_) ||
        !sprite->GetTextureRectangle(uv, flipX_, flipY_))
        return false;
    const unsigned packed = color.ToUInt();
    // The corners run round the rectangle from min-min through min-max and max-max to max-min,
    // each paired with the same corner of the texture rectangle. The transform is applied here, so
    // the vertices are no longer in the sprite's local space.
    const Vertex2D corners[4] = {
        {transform * Vector3(draw.min_.x_, draw.min_.y_, 0.0f), packed, Vector2(uv.min_.x_, uv.min_.y_)},
        {transform * Vector3(draw.min_.x_, draw.max_.y_, 0.0f), packed, Vector2(uv.min_.x_, uv.max_.y_)},
        {transform * Vector3(draw.max_.x_, draw.max_.y_, 0.0f), packed, Vector2(uv.max_.x_, uv.max_.y_)},
        {transform * Vector3(draw.max_.x_, draw.min_.y_, 0.0f), packed, Vector2(uv.max_.x_, uv.min_.y_)},
    };
    // Quads are appended, so several can share a batch; clearing old vertices is the caller's job.
    batch.vertices_.insert(batch.vertices_.end(), corners, corners + 4);
    return true;
}

void StaticSprite2D::UpdateSourceBatches()
{
    Material* material = sprite_ && node_ ? GetMaterialFor(sprite_->GetTexture()) : nullptr;
    // No sprite, no node or no material all end here, with nothing to draw.
    if (!material)
    {
        sourceBatches2D_.clear();
        return;
    }
    // Resizing keeps a batch left from the previous update, which is why its vertices are cleared
    // before the new quad is added.
    sourceBatches2D_.resize(1);
    SourceBatch2D& batch = sourceBatches2D_[0];
    batch.material_ = material;
    batch.vertices_.clear();
    // A failed quad removes the batch as well, rather than leaving one without vertices.
    if (!AppendQuad(batch, sprite_, node_->GetWorldTransform(), color_, useHotSpot_ ? &hotSpot_ : nullptr))
        sourceBatches2D_.clear();
}

} // namespace Kelo
