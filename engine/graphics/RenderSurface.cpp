/*
 * Reads size and usage from the parent texture on each call, so they follow its changes; without a
 * parent the answers are 0 and TEXTURE_STATIC.
 */
#include "graphics/RenderSurface.h"

#include "graphics/Texture.h"

namespace Kelo
{

RenderSurface::RenderSurface(Texture* parentTexture, unsigned face) : parentTexture_(parentTexture), face_(face)
{
}

RenderSurface::~RenderSurface() = default;

int RenderSurface::GetWidth() const
{
    return parentTexture_ ? parentTexture_->GetWidth() : 0;
}

int RenderSurface::GetHeight() const
{
    return parentTexture_ ? parentTexture_->GetHeight() : 0;
}

TextureUsage RenderSurface::GetUsage() const
{
    return parentTexture_ ? parentTexture_->GetUsage() : TEXTURE_STATIC;
}

} // namespace Kelo
