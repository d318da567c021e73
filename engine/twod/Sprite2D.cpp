/*
 * Supplies the geometry of one textured quad: its corners around the hot spot and the matching
 * texture coordinates. An image loaded as a sprite goes through BeginLoad, which reads no data,
 * and then EndLoad, which fetches the texture and covers all of it; a sprite sheet fills the same
 * fields through the setters instead. Drawing code needs both rectangle getters, called with the
 * same flip flags. GetReferenceName and GetSpriteFromReference turn a sprite into a string and
 * back.
 */
#include "twod/Sprite2D.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "resource/ResourceCache.h"
#include "twod/Drawable2D.h"
#include "twod/SpriteSheet2D.h"

namespace Kelo
{

Sprite2D::Sprite2D(Context* context) : Resource(context)
{
}

Sprite2D::~Sprite2D() = default;

void Sprite2D::RegisterObject(Context* context)
{
    context->RegisterFactory<Sprite2D>();
}

bool Sprite2D::BeginLoad(Deserializer&)
{
    // The image is read as the texture of the same path, so that every user of the file (sprites,
    // materials) shares one texture.
    return !GetName().empty();
}

bool Sprite2D::EndLoad()
{
    auto* cache = GetSubsystem<ResourceCache>();
    Texture2D* texture = cache ? cache->GetResource<Texture2D>(GetName()) : nullptr;
    if (!texture)
    {
        SetLoadError("not a readable image");
        return false;
    }
    SetTexture(texture);
    SetRectangle(IntRect(0, 0, texture->GetWidth(), texture->GetHeight()));
    return true;
}

void Sprite2D::SetTexture(Texture2D* texture)
{
    texture_ = texture;
}

void Sprite2D::SetRectangle(const IntRect& rectangle)
{
    rectangle_ = rectangle;
}

void Sprite2D::SetHotSpot(const Vector2& hotSpot)
{
    hotSpot_ = hotSpot;
}

void Sprite2D::SetOffset(const IntVector2& offset)
{
    offset_ = offset;
}

void Sprite2D::SetSpriteSheet(SpriteSheet2D* sheet)
{
    spriteSheet_ = sheet;
}

bool Sprite2D::GetDrawRectangle(Rect& rect, bool flipX, bool flipY) const
{
    return GetDrawRectangle(rect, hotSpot_, flipX, flipY);
}

bool Sprite2D::GetDrawRectangle(Rect& rect, const Vector2& hotSpot, bool flipX, bool flipY) const
{
    if (rectangle_.Width() == 0 || rectangle_.Height() == 0)
        return false;
    // The absolute value keeps the quad's size positive even when the rectangle's edges are given
    // in reverse.
    const float width = (float)std::abs(rectangle_.Width()) * PIXEL_SIZE;
    const float height = (float)std::abs(rectangle_.Height()) * PIXEL_SIZE;
    // A flipped sprite keeps its hot spot on the same texel.
    const float hotSpotX = flipX ? 1.0f - hotSpot.x_ : hotSpot.x_;
    const float hotSpotY = flipY ? 1.0f - hotSpot.y_ : hotSpot.y_;
    const Vector2 offset((float)offset_.x_ * PIXEL_SIZE, (float)offset_.y_ * PIXEL_SIZE);
    // The hot spot lands on the origin before the offset is added. A 64 by 32 texel sprite with
    // hot spot (0.5, 0) and no offset spans (-32, 0) to (32, 32), times PIXEL_SIZE.
    rect.min_ = Vector2(-width * hotSpotX, -height * hotSpotY) + offset;
    rect.max_ = rect.min_ + Vector2(width, height);
    return true;
}

bool Sprite2D::GetTextureRectangle(Rect& rect, bool flipX, bool flipY) const
{
    if (!texture_ || texture_->GetWidth() <= 0 || texture_->GetHeight() <= 0)
        return false;
    const float invWidth = 1.0f / (float)texture_->GetWidth();
    const float invHeight = 1.0f / (float)texture_->GetHeight();
    // Image rows run top down, so the quad's bottom edge samples the rectangle's bottom row.
    rect.min_ = Vector2((float)rectangle_.left_ * invWidth, (float)rectangle_.bottom_ * invHeight);
    // For the texels 0..64 on both axes of a 128 by 128 texture, min becomes (0, 0.5) and max
    // (0.5, 0), so min.y is normally the larger one.
    rect.max_ = Vector2((float)rectangle_.right_ * invWidth, (float)rectangle_.top_ * invHeight);
    // Flipping swaps the texture edges only; GetDrawRectangle moves the quad to suit.
    if (flipX)
        std::swap(rect.min_.x_, rect.max_.x_);
    if (flipY)
        std::swap(rect.min_.y_, rect.max_.y_);
    return true;
}

std::string Sprite2D::GetReferenceName() const
{
    // The sheet is held weakly, so once it is gone the reference falls back to the bare name.
    if (SpriteSheet2D* sheet = spriteSheet_.Get())
        return sheet->GetName() + "@" + GetName();
    return GetName();
}

Sprite2D* GetSpriteFromReference(Context* context, const std::string& name)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    if (!cache || name.empty())
        return nullptr;
    // Splits at the first '@': "ui.xml@coin" asks the sheet "ui.xml" for "coin". Later '@' signs
    // stay in the sprite's name.
    const size_t at = name.find('@');
    if (at == std::string::npos)
        return cache->GetResource<Sprite2D>(name);
    SpriteSheet2D* sheet = cache->GetResource<SpriteSheet2D>(name.substr(0, at));
    return sheet ? sheet->GetSprite(name.substr(at + 1)) : nullptr;
}

} // namespace Kelo
