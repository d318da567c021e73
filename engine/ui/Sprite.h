#pragma once

#include "graphics/GraphicsDefs.h"
#include "math/Vector2.h"
#include "ui/UIElement.h"

namespace Kelo
{

class Texture;

/// An image placed at a real-valued position, turned and scaled about its hot spot. Alignment picks
/// the point of the parent the position counts from (a bottom-left aligned sprite with its hot spot
/// at its own bottom-left corner sits in the parent's bottom-left corner).
class Sprite : public UIElement
{
    KELO_OBJECT(Sprite, UIElement);

public:
    explicit Sprite(Context* context);
    ~Sprite() override;
    static void RegisterObject(Context* context);

    void GetBatches(UIBatchList& batches, const IntRect& scissor) override;
    bool IsInside(const IntVector2& screenPosition) const override;
    /// Top-left of the scaled image (before rotation) in window pixels.
    IntVector2 GetScreenPosition() const override;
    bool HasColor() const override { return true; }
    void OnPositionSet(const IntVector2& newPosition) override;

    using UIElement::SetPosition;
    void SetPosition(const Vector2& position);
    void SetPosition(float x, float y) { SetPosition(Vector2(x, y)); }
    const Vector2& GetPosition() const { return floatPosition_; }
    void SetHotSpot(const IntVector2& hotSpot) { hotSpot_ = hotSpot; }
    void SetHotSpot(int x, int y) { hotSpot_ = IntVector2(x, y); }
    const IntVector2& GetHotSpot() const { return hotSpot_; }
    void SetScale(const Vector2& scale) { scale_ = scale; }
    void SetScale(float x, float y) { scale_ = Vector2(x, y); }
    void SetScale(float scale) { scale_ = Vector2(scale, scale); }
    const Vector2& GetScale() const { return scale_; }
    /// Degrees, clockwise on screen.
    void SetRotation(float angle) { rotation_ = angle; }
    float GetRotation() const { return rotation_; }
    void SetTexture(Texture* texture);
    Texture* GetTexture() const { return texture_; }
    void SetImageRect(const IntRect& rect) { imageRect_ = rect; }
    const IntRect& GetImageRect() const { return imageRect_; }
    void SetBlendMode(BlendMode mode) { blendMode_ = mode; }
    BlendMode GetBlendMode() const { return blendMode_; }

    ResourceRef GetTextureAttr() const;
    void SetTextureAttr(const ResourceRef& value);
    int GetBlendModeAttr() const { return blendMode_; }
    void SetBlendModeAttr(int value) { blendMode_ = static_cast<BlendMode>(value); }

private:
    /// Where the hot spot lands on screen.
    Vector2 GetOrigin() const;
    void GetCorners(Vector2* corners) const;

    Vector2 floatPosition_;
    IntVector2 hotSpot_;
    Vector2 scale_{Vector2::ONE};
    float rotation_{0.0f};
    SharedPtr<Texture> texture_;
    IntRect imageRect_;
    BlendMode blendMode_{BLEND_ALPHA};
    bool settingPosition_{false};
};

} // namespace Kelo
