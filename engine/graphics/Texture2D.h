#pragma once

#include "core/Ptr.h"
#include "graphics/RenderSurface.h"
#include "graphics/Texture.h"

namespace Kelo
{

class Image;

/// A 2D texture. Loads from any image the Image resource reads ("Textures/X.png", ".dds"), with an
/// optional "Textures/X.xml" beside it for sampling parameters. Render-target and depth-stencil
/// textures own a RenderSurface.
class Texture2D : public Texture
{
    KELO_OBJECT(Texture2D, Texture);

public:
    explicit Texture2D(Context* context);
    ~Texture2D() override;

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    /// Allocates storage; contents are undefined until SetData.
    bool SetSize(int width, int height, TextureFormat format, TextureUsage usage = TEXTURE_STATIC);
    /// Uploads a rectangle of one level; data tightly packed in the texture's format, rows top-down.
    bool SetData(unsigned level, int x, int y, int width, int height, const void* data);
    /// Sizes the texture to the image (skipping mips by texture quality) and uploads it.
    bool SetData(Image* image, bool useAlpha = false);
    /// Reads one level back (tightly packed). False headless.
    bool GetData(unsigned level, void* dest) const;
    /// Level 0 as an 8-bit image (colour formats only). False headless.
    bool GetImage(Image& image) const;

    RenderSurface* GetRenderSurface() const { return renderSurface_; }

private:
    SharedPtr<Image> loadImage_;
    SharedPtr<RenderSurface> renderSurface_;
};

} // namespace Kelo
