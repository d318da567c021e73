/*
 * Draws a textured or plain quad that is scaled and then rotated about its hot spot. GetOrigin
 * finds the hot spot on screen from the float position, the parent and the alignment; drawing, hit
 * testing and the reported screen position all start from it. GetCorners maps image to screen and
 * IsInside maps back, so a change to one transform needs the matching change in the other.
 */
#include "ui/Sprite.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "math/MathDefs.h"
#include "resource/ResourceCache.h"
#include "ui/BorderImage.h"
#include "ui/UIBatch.h"

#include <cmath>

namespace Kelo
{

Sprite::Sprite(Context* context) : UIElement(context)
{
}

Sprite::~Sprite() = default;

void Sprite::RegisterObject(Context* context)
{
    context->RegisterFactory<Sprite>("UI");
    KELO_COPY_BASE_ATTRIBUTES(UIElement);
    KELO_ACCESSOR_ATTRIBUTE("Position", VAR_VECTOR2, GetPosition, SetPosition, Vector2::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Texture", VAR_RESOURCEREF, GetTextureAttr, SetTextureAttr, ResourceRef(), AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Image Rect", VAR_INTRECT, GetImageRect, SetImageRect, IntRect::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Hot Spot", VAR_INTVECTOR2, GetHotSpot, SetHotSpot, IntVector2::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Scale", VAR_VECTOR2, GetScale, SetScale, Vector2::ONE, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Rotation", VAR_FLOAT, GetRotation, SetRotation, 0.0f, AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Blend Mode", GetBlendModeAttr, SetBlendModeAttr, UI_BLEND_MODE_NAMES, BLEND_ALPHA,
                                 AM_FILE);
}

void Sprite::SetPosition(const Vector2& position)
{
    floatPosition_ = position;
    settingPosition_ = true;
    // The base class holds whole pixels, floored so that negatives round the same way as
    // positives: (10.75, -0.5) becomes (10, -1). While settingPosition_ is true, OnPositionSet
    // leaves the exact floatPosition_ alone.
    UIElement::SetPosition(
        IntVector2(static_cast<int>(std::floor(position.x_)), static_cast<int>(std::floor(position.y_))));
    settingPosition_ = false;
}

void Sprite::OnPositionSet(const IntVector2& newPosition)
{
    // A whole-pixel move from elsewhere replaces the float position, so the two do not drift
    // apart.
    if (!settingPosition_)
        floatPosition_ = Vector2(static_cast<float>(newPosition.x_), static_cast<float>(newPosition.y_));
}

void Sprite::SetTexture(Texture* texture)
{
    texture_ = texture;
}

ResourceRef Sprite::GetTextureAttr() const
{
    return texture_ ? ResourceRef(Texture2D::GetTypeStatic(), texture_->GetName()) : ResourceRef();
}

void Sprite::SetTextureAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // An empty name, or no cache, clears the texture and leaves a plain coloured quad.
    texture_ = value.name_.empty() || !cache ? nullptr : cache->GetResource<Texture2D>(value.name_);
}

// Without a parent the position is already in screen pixels. With a 200x100 parent at (50, 20),
// right and bottom alignment and position (-10, -10), the origin is (240, 110).
Vector2 Sprite::GetOrigin() const
{
    Vector2 origin = floatPosition_;
    if (parent_)
    {
        const IntVector2 parentPos = parent_->GetScreenPosition();
        const IntVector2& parentSize = parent_->GetSize();
        origin += Vector2(static_cast<float>(parentPos.x_), static_cast<float>(parentPos.y_));
        if (horizontalAlignment_ == HA_CENTER)
            origin.x_ += static_cast<float>(parentSize.x_ / 2);
        else if (horizontalAlignment_ == HA_RIGHT)
            origin.x_ += static_cast<float>(parentSize.x_);
        if (verticalAlignment_ == VA_CENTER)
            origin.y_ += static_cast<float>(parentSize.y_ / 2);
        else if (verticalAlignment_ == VA_BOTTOM)
            origin.y_ += static_cast<float>(parentSize.y_);
    }
    return origin;
}

// Fills four entries in the order top-left, top-right, bottom-right, bottom-left, as seen before
// rotation. For a 100x50 sprite with hot spot (50, 25), scale 2 and rotation 90, the top-left
// corner becomes (-100, -50) after scaling and (50, -100) from the origin after turning.
void Sprite::GetCorners(Vector2* corners) const
{
    const Vector2 origin = GetOrigin();
    const float c = Cos(rotation_), s = Sin(rotation_);
    const float w = static_cast<float>(size_.x_), h = static_cast<float>(size_.y_);
    const Vector2 local[4] = {Vector2(0.0f, 0.0f), Vector2(w, 0.0f), Vector2(w, h), Vector2(0.0f, h)};
    const Vector2 hot(static_cast<float>(hotSpot_.x_), static_cast<float>(hotSpot_.y_));
    for (int i = 0; i < 4; ++i)
    {
        const Vector2 p = (local[i] - hot) * scale_;
        // Screen y points down, so a positive angle turns clockwise as seen.
        corners[i] = origin + Vector2(p.x_ * c - p.y_ * s, p.x_ * s + p.y_ * c);
    }
}

IntVector2 Sprite::GetScreenPosition() const
{
    const Vector2 origin = GetOrigin();
    const Vector2 topLeft = origin - Vector2(static_cast<float>(hotSpot_.x_), static_cast<float>(hotSpot_.y_)) * scale_;
    return IntVector2(static_cast<int>(std::floor(topLeft.x_)), static_cast<int>(std::floor(topLeft.y_)));
}

bool Sprite::IsInside(const IntVector2& screenPosition) const
{
    // A zero scale leaves no area to hit and would divide by zero below.
    if (scale_.x_ == 0.0f || scale_.y_ == 0.0f)
        return false;
    const Vector2 origin = GetOrigin();
    // Tests the pixel's centre, hence the 0.5.
    const Vector2 d(static_cast<float>(screenPosition.x_) + 0.5f - origin.x_,
                    static_cast<float>(screenPosition.y_) + 0.5f - origin.y_);
    const float c = Cos(rotation_), s = Sin(rotation_);
    // Undoes GetCorners in reverse order: turn back, divide by the scale, add the hot spot. The
    // result is in unscaled image pixels, so at scale 2 with hot spot 0 a 100 wide image is hit at
    // pixel 199 (99.75) but not at 200 (100.25).
    const Vector2 local((d.x_ * c + d.y_ * s) / scale_.x_ + static_cast<float>(hotSpot_.x_),
                        (-d.x_ * s + d.y_ * c) / scale_.y_ + static_cast<float>(hotSpot_.y_));
    return local.x_ >= 0.0f && local.y_ >= 0.0f && local.x_ < static_cast<float>(size_.x_) &&
           local.y_ < static_cast<float>(size_.y_);
}

void Sprite::GetBatches(UIBatchList& batches, const IntRect& scissor)
{
    const float opacity = GetDerivedOpacity();
    if (size_.x_ <= 0 || size_.y_ <= 0 || opacity * color_.a_ <= 0.0f)
        return;
    Vector2 corners[4];
    GetCorners(corners);
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    // A zero image rect means the whole texture. Otherwise pixels become texture fractions: left
    // 64 and right 128 on a 256 wide texture give 0.25 and 0.5.
    if (texture_ && imageRect_ != IntRect::ZERO)
    {
        const float invW = 1.0f / static_cast<float>(Max(texture_->GetWidth(), 1));
        const float invH = 1.0f / static_cast<float>(Max(texture_->GetHeight(), 1));
        u0 = static_cast<float>(imageRect_.left_) * invW;
        v0 = static_cast<float>(imageRect_.top_) * invH;
        u1 = static_cast<float>(imageRect_.right_) * invW;
        v1 = static_cast<float>(imageRect_.bottom_) * invH;
    }
    batches.SetState(texture_, texture_ ? UITEX_DIFFUSE : UITEX_NONE, blendMode_, scissor);
    batches.AddQuad(corners[0], corners[1], corners[2], corners[3], u0, v0, u1, v1,
                    Color(color_, color_.a_ * opacity).ToUInt());
}

} // namespace Kelo
