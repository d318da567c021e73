#pragma once

#include "core/Ptr.h"
#include "graphics/RenderSurface.h"
#include "graphics/Texture.h"

#include <vector>

namespace Kelo
{

class Image;

/// A cube map of six square faces (+X, -X, +Y, -Y, +Z, -Z). Loads from an XML file listing the faces:
/// <cubemap><face name="Textures/Sky_PosX.png"/> ... six faces ... </cubemap>, optionally with the
/// same parameter elements as a texture's XML.
class TextureCube : public Texture
{
    KELO_OBJECT(TextureCube, Texture);

public:
    explicit TextureCube(Context* context);
    ~TextureCube() override;

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    bool SetSize(int size, TextureFormat format, TextureUsage usage = TEXTURE_STATIC);
    bool SetData(CubeMapFace face, unsigned level, int x, int y, int width, int height, const void* data);
    /// The first face sizes the cube; every face must be square and of the same size and components.
    bool SetData(CubeMapFace face, Image* image, bool useAlpha = false);
    /// All six faces from images in face order.
    bool SetData(const std::vector<Image*>& faces);
    bool GetData(CubeMapFace face, unsigned level, void* dest) const;

    RenderSurface* GetRenderSurface(CubeMapFace face) const { return renderSurfaces_[face]; }

private:
    std::vector<SharedPtr<Image>> loadImages_;
    SharedPtr<RenderSurface> renderSurfaces_[MAX_CUBEMAP_FACES];
    unsigned facesLoaded_{0};
    /// Faces whose whole mip chain was uploaded with them.
    unsigned facesWithLevels_{0};
};

} // namespace Kelo
