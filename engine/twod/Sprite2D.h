#pragma once

#include "core/Ptr.h"
#include "math/IntRect.h"
#include "math/IntVector2.h"
#include "math/Rect.h"
#include "math/Vector2.h"
#include "resource/Resource.h"

#include <string>

namespace Kelo
{

class SpriteSheet2D;
class Texture2D;

/// A rectangle of a texture drawn as one quad: its texels (rectangle), the point of it that sits
/// on the node (hot spot, 0..1 from the bottom left) and an offset in texels. Loaded from an image
/// file it covers the whole image with the hot spot in the middle; a sprite sheet makes one per
/// named rectangle.
class Sprite2D : public Resource
{
    KELO_OBJECT(Sprite2D, Resource);

public:
    explicit Sprite2D(Context* context);
    ~Sprite2D() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    void SetTexture(Texture2D* texture);
    void SetRectangle(const IntRect& rectangle);
    void SetHotSpot(const Vector2& hotSpot);
    void SetOffset(const IntVector2& offset);
    void SetSpriteSheet(SpriteSheet2D* sheet);

    Texture2D* GetTexture() const { return texture_; }
    const IntRect& GetRectangle() const { return rectangle_; }
    const Vector2& GetHotSpot() const { return hotSpot_; }
    const IntVector2& GetOffset() const { return offset_; }
    SpriteSheet2D* GetSpriteSheet() const { return spriteSheet_; }

    /// The quad in the node's space (world units through PIXEL_SIZE), the hot spot at the origin.
    /// False when the sprite has no area.
    bool GetDrawRectangle(Rect& rect, bool flipX = false, bool flipY = false) const;
    bool GetDrawRectangle(Rect& rect, const Vector2& hotSpot, bool flipX = false, bool flipY = false) const;
    /// Texture coordinates of the bottom left (min) and top right (max) corners. False without a texture.
    bool GetTextureRectangle(Rect& rect, bool flipX = false, bool flipY = false) const;

    /// "sheet.xml@name" for a sheet's sprite, the image path otherwise: the form a scene file keeps.
    std::string GetReferenceName() const;

private:
    SharedPtr<Texture2D> texture_;
    WeakPtr<SpriteSheet2D> spriteSheet_;
    IntRect rectangle_;
    Vector2 hotSpot_{0.5f, 0.5f};
    IntVector2 offset_;
};

/// The sprite a reference names: an image path, or "sheet.xml@name" for a sprite of a sheet.
/// Null (logged once by the cache) when it cannot be found.
Sprite2D* GetSpriteFromReference(Context* context, const std::string& name);

} // namespace Kelo
