#pragma once

#include "graphics/GraphicsDefs.h"
#include "ui/UIElement.h"

namespace Kelo
{

class Texture;

/// An image stretched over the element with a nine-slice border that keeps its corners unscaled.
class BorderImage : public UIElement
{
    KELO_OBJECT(BorderImage, UIElement);

public:
    explicit BorderImage(Context* context);
    ~BorderImage() override;
    static void RegisterObject(Context* context);

    void GetBatches(UIBatchList& batches, const IntRect& scissor) override;
    bool HasColor() const override { return true; }

    void SetTexture(Texture* texture);
    Texture* GetTexture() const { return texture_; }
    /// Pixels of the texture to show (right and bottom exclusive); empty shows the whole texture.
    void SetImageRect(const IntRect& rect) { imageRect_ = rect; }
    const IntRect& GetImageRect() const { return imageRect_; }
    /// Left, top, right and bottom border widths in pixels of the image.
    void SetBorder(const IntRect& border) { border_ = border; }
    const IntRect& GetBorder() const { return border_; }
    /// Shift of the image rectangle while the cursor is over the element.
    void SetHoverOffset(const IntVector2& offset) { hoverOffset_ = offset; }
    void SetHoverOffset(int x, int y) { hoverOffset_ = IntVector2(x, y); }
    const IntVector2& GetHoverOffset() const { return hoverOffset_; }
    void SetBlendMode(BlendMode mode) { blendMode_ = mode; }
    BlendMode GetBlendMode() const { return blendMode_; }

    ResourceRef GetTextureAttr() const;
    void SetTextureAttr(const ResourceRef& value);
    int GetBlendModeAttr() const { return blendMode_; }
    void SetBlendModeAttr(int value) { blendMode_ = static_cast<BlendMode>(value); }

protected:
    /// Draws the image with an extra offset (pressed, checked and focused looks).
    void GetBatches(UIBatchList& batches, const IntRect& scissor, const IntVector2& offset);

    SharedPtr<Texture> texture_;
    IntRect imageRect_;
    IntRect border_;
    IntVector2 hoverOffset_;
    BlendMode blendMode_{BLEND_ALPHA};
};

/// Blend mode names as layouts and styles write them.
extern const char* UI_BLEND_MODE_NAMES[];

} // namespace Kelo
