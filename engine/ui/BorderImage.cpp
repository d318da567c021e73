/*
 * Draws a textured, bordered rectangle for a UI element and exposes its settings as attributes.
 * The public GetBatches chooses the hover shift and passes it to the protected overload, which
 * does the drawing; derived elements call that overload with a shift of their own. Texture, image
 * rect, border and blend mode are only stored by their setters and read when batches are built.
 */
#include "ui/BorderImage.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "resource/ResourceCache.h"
#include "ui/UIBatch.h"

namespace Kelo
{

// The attribute exchanges blend modes as integers, so the order here has to follow the BlendMode
// values; the null entry ends the list.
const char* UI_BLEND_MODE_NAMES[] = {"replace",     "add",          "multiply", "alpha",         "addalpha",
                                     "premulalpha", "invdestalpha", "subtract", "subtractalpha", nullptr};

BorderImage::BorderImage(Context* context) : UIElement(context)
{
    // Goes together with the "Is Enabled" default registered below: both must say true, or the
    // default would not describe a fresh element.
    enabled_ = true;
}

BorderImage::~BorderImage() = default;

void BorderImage::RegisterObject(Context* context)
{
    context->RegisterFactory<BorderImage>("UI");
    KELO_COPY_BASE_ATTRIBUTES(UIElement);
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Is Enabled", true);
    KELO_ACCESSOR_ATTRIBUTE("Texture", VAR_RESOURCEREF, GetTextureAttr, SetTextureAttr, ResourceRef(), AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Image Rect", VAR_INTRECT, GetImageRect, SetImageRect, IntRect::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Border", VAR_INTRECT, GetBorder, SetBorder, IntRect::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Hover Image Offset", VAR_INTVECTOR2, GetHoverOffset, SetHoverOffset, IntVector2::ZERO,
                            AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Blend Mode", GetBlendModeAttr, SetBlendModeAttr, UI_BLEND_MODE_NAMES, BLEND_ALPHA,
                                 AM_FILE);
}

void BorderImage::SetTexture(Texture* texture)
{
    texture_ = texture;
}

ResourceRef BorderImage::GetTextureAttr() const
{
    return texture_ ? ResourceRef(Texture2D::GetTypeStatic(), texture_->GetName()) : ResourceRef();
}

// An empty name removes the texture, while a name that cannot be loaded leaves the current one in
// place.
void BorderImage::SetTextureAttr(const ResourceRef& value)
{
    if (value.name_.empty())
    {
        texture_.Reset();
        return;
    }
    auto* cache = GetSubsystem<ResourceCache>();
    if (Texture2D* texture = cache ? cache->GetResource<Texture2D>(value.name_) : nullptr)
        texture_ = texture;
}

void BorderImage::GetBatches(UIBatchList& batches, const IntRect& scissor)
{
    GetBatches(batches, scissor, hovering_ && enabled_ ? hoverOffset_ : IntVector2::ZERO);
}

void BorderImage::GetBatches(UIBatchList& batches, const IntRect& scissor, const IntVector2& offset)
{
    // The element's own alpha is scaled by the derived opacity: 0.5 under an opacity of 0.5 draws
    // at 0.25, and a result of zero skips the batches altogether.
    const Color color(color_, color_.a_ * GetDerivedOpacity());
    if (color.a_ <= 0.0f)
        return;
    // Without a texture there is nothing to stretch; an untextured element draws nothing unless it
    // asks for a plain fill through a texture-less image rect.
    if (!texture_ && imageRect_ == IntRect::ZERO)
        return;
    AddImageBatches(batches, scissor, texture_, imageRect_, border_, offset, GetScreenPosition(), size_, color,
                    blendMode_);
}

} // namespace Kelo
