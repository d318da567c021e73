#pragma once

#include "graphics/GraphicsDefs.h"
#include "math/Color.h"
#include "math/Rect.h"
#include "resource/Resource.h"
#include "twod/Drawable2D.h"

namespace Kelo
{

class Material;
class Sprite2D;
class Texture2D;

/// One sprite on its node: tinted by a colour (its alpha included), flipped on either axis,
/// blended by a blend mode or drawn with a material of the user's.
class StaticSprite2D : public Drawable2D
{
    KELO_OBJECT(StaticSprite2D, Drawable2D);

public:
    explicit StaticSprite2D(Context* context);
    ~StaticSprite2D() override;

    static void RegisterObject(Context* context);

    void SetSprite(Sprite2D* sprite);
    void SetColor(const Color& color);
    void SetAlpha(float alpha);
    void SetFlip(bool flipX, bool flipY);
    void SetFlipX(bool flipX);
    void SetFlipY(bool flipY);
    void SetBlendMode(BlendMode mode);
    /// Replaces the shared material of the sprite's texture and blend mode; null goes back to it.
    void SetCustomMaterial(Material* material);
    /// Draw the sprite about this hot spot instead of its own.
    void SetUseHotSpot(bool enable);
    void SetHotSpot(const Vector2& hotSpot);

    Sprite2D* GetSprite() const { return sprite_; }
    const Color& GetColor() const { return color_; }
    float GetAlpha() const { return color_.a_; }
    bool GetFlipX() const { return flipX_; }
    bool GetFlipY() const { return flipY_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    Material* GetCustomMaterial() const { return customMaterial_; }
    bool GetUseHotSpot() const { return useHotSpot_; }
    const Vector2& GetHotSpot() const { return hotSpot_; }

    // Attribute forms.
    ResourceRef GetSpriteAttr() const;
    void SetSpriteAttr(const ResourceRef& value);
    ResourceRef GetCustomMaterialAttr() const;
    void SetCustomMaterialAttr(const ResourceRef& value);
    int GetBlendModeAttr() const { return (int)blendMode_; }
    void SetBlendModeAttr(int value);

protected:
    void UpdateSourceBatches() override;
    /// The material quads of this texture are drawn with (custom or shared), or null.
    Material* GetMaterialFor(Texture2D* texture);
    /// Writes one quad of the sprite under a transform; false when the sprite has no area.
    bool AppendQuad(SourceBatch2D& batch, Sprite2D* sprite, const Matrix3x4& transform, const Color& color,
                    const Vector2* hotSpot) const;

private:
    void UpdateLocalBounds();

    SharedPtr<Sprite2D> sprite_;
    SharedPtr<Material> customMaterial_;
    Color color_{Color::WHITE};
    BlendMode blendMode_{BLEND_ALPHA};
    Vector2 hotSpot_{0.5f, 0.5f};
    bool useHotSpot_{false};
    bool flipX_{false};
    bool flipY_{false};
};

} // namespace Kelo
