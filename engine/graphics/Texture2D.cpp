/*
 * Loads, sizes and fills two-dimensional textures. BeginLoad decodes the image and reads the
 * parameter file, then EndLoad hands the image to SetData, which picks the format, allocates
 * through SetSize and uploads the levels one by one. The parameters have to come first, because
 * the level count, sRGB and skipped mips are used during that step. SetSize also makes or drops
 * the render surface to suit the usage, and raw data is refused until a size has been set.
 */
#include "graphics/Texture2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "io/Deserializer.h"
#include "resource/Image.h"

#include <algorithm>

namespace Kelo
{

Texture2D::Texture2D(Context* context) : Texture(context)
{
}

Texture2D::~Texture2D()
{
    // Detached before the storage is freed, so that Graphics and the surface stop referring to a
    // texture that is going away.
    if (renderSurface_)
        DetachRenderSurface(renderSurface_);
    Release();
}

bool Texture2D::BeginLoad(Deserializer& source)
{
    loadImage_ = new Image(context_);
    if (!loadImage_->Load(source))
    {
        KELO_LOGERROR("Texture2D: could not read image " + (GetName().empty() ? source.GetName() : GetName()));
        loadImage_.Reset();
        return false;
    }
    // The result is ignored because the parameter file is optional.
    LoadParametersFile(GetName());
    return true;
}

bool Texture2D::EndLoad()
{
    if (!loadImage_)
        return false;
    bool ok = SetData(loadImage_);
    // The decoded pixels are of no use after the upload, so they are dropped whether it worked or
    // not.
    loadImage_.Reset();
    return ok;
}

bool Texture2D::SetSize(int width, int height, TextureFormat format, TextureUsage usage)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    {
        KELO_LOGERROR("Texture2D: invalid size " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    // usage is passed by reference and may come back as depth-stencil, so the code below must read
    // it after this check.
    if (!CheckFormat(format, usage))
        return false;

    if (renderSurface_)
    {
        DetachRenderSurface(renderSurface_);
        renderSurface_.Reset();
    }
    desc_.target_ = TARGET_2D;
    desc_.width_ = width;
    desc_.height_ = height;
    desc_.format_ = format;
    desc_.usage_ = usage;
    if (usage >= TEXTURE_RENDERTARGET)
    {
        renderSurface_ = new RenderSurface(this);
        // Render targets are sampled as they are: no repeat across the edges.
        addressModes_[COORD_U] = addressModes_[COORD_V] = addressModes_[COORD_W] = ADDRESS_CLAMP;
        // A filter chosen explicitly is kept; only the default turns into bilinear.
        if (filterMode_ == FILTER_DEFAULT && usage == TEXTURE_DEPTHSTENCIL)
            filterMode_ = FILTER_BILINEAR;
    }
    return CreateStorage();
}

bool Texture2D::SetData(unsigned level, int x, int y, int width, int height, const void* data)
{
    if (!data)
    {
        KELO_LOGERROR("Texture2D: null texture data");
        return false;
    }
    if (desc_.width_ <= 0)
    {
        KELO_LOGERROR("Texture2D: SetData before SetSize");
        return false;
    }
    if (level >= desc_.levels_)
    {
        KELO_LOGERROR("Texture2D: mip level out of range");
        return false;
    }
    const int levelWidth = GetLevelWidth(level), levelHeight = GetLevelHeight(level);
    // The limits are those of the level, not of the texture: level 1 of a 256 wide texture is 128
    // wide, so x 100 takes a width of 28 but not 29.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > levelWidth || y + height > levelHeight)
    {
        KELO_LOGERROR("Texture2D: data rectangle outside the texture");
        return false;
    }
    if (IsDepthFormat(desc_.format_))
    {
        KELO_LOGERROR("Texture2D: cannot upload data to a depth texture");
        return false;
    }
    GraphicsBackend* backend = GetBackend();
    // Without a device the arguments have been checked and the data is dropped, which still counts
    // as success.
    if (!backend || !object_)
        return true;
    return backend->UpdateTexture(object_, desc_, 0, level, x, y, width, height, data);
}

bool Texture2D::SetData(Image* image, bool useAlpha)
{
    (void)useAlpha; // single-channel images always land in the red channel in this API
    if (!image || !image->GetData())
    {
        KELO_LOGERROR("Texture2D: null image" + (GetName().empty() ? std::string() : " for " + GetName()));
        return false;
    }
    const TextureFormat format = GetFormatForComponents(image->GetComponents());
    if (format == FORMAT_NONE)
    {
        KELO_LOGERROR("Texture2D: unsupported component count " + std::to_string(image->GetComponents()));
        return false;
    }

    // A file that brings its mip chain (DDS) starts at the level the quality setting skips to.
    unsigned firstLevel = 0;
    SharedPtr<Image> reduced;
    Image* level0 = image;
    if (image->GetNumLevels() > 1)
    {
        const int skip = GetMipsToSkip(graphics_ ? graphics_->GetTextureQuality() : QUALITY_HIGH);
        // At least the last level is kept: a skip of 2 in a file with two levels starts at level
        // 1.
        firstLevel = std::min(static_cast<unsigned>(std::max(skip, 0)), image->GetNumLevels() - 1);
        level0 = image->GetLevel(firstLevel);
    }
    else
        level0 = SkipMips(image, reduced);

    // Dynamic usage survives; a former render target becomes static when an image is put into it.
    const TextureUsage usage = desc_.usage_ == TEXTURE_DYNAMIC ? TEXTURE_DYNAMIC : TEXTURE_STATIC;
    if (!SetSize(level0->GetWidth(), level0->GetHeight(), format, usage))
        return false;
    if (!SetData(0, 0, 0, level0->GetWidth(), level0->GetHeight(), level0->GetData()))
        return false;
    // The file's own levels go up as they are; a chain the file lacks is built here the way a
    // GPU would (each texel the rounded mean of a 2 x 2 block). The GPU's generator is never
    // needed, which on a software rasteriser compiles blit shaders, the bulk of a start-up.
    SharedPtr<Image> built;
    const Image* previous = level0;
    for (unsigned level = 1; level < desc_.levels_; ++level)
    {
        const Image* source = image->GetNumLevels() > 1 ? image->GetLevel(firstLevel + level) : nullptr;
        // A level from the file is used only if its components and size match what the storage
        // expects. Otherwise it is derived from the level uploaded before it.
        if (!source || source->GetComponents() != image->GetComponents() ||
            source->GetWidth() != GetLevelWidth(level) || source->GetHeight() != GetLevelHeight(level))
        {
            // built keeps the derived level alive while previous points to it. The old one is
            // released only after GetNextLevel has read from it.
            built = previous->GetNextLevel();
            source = built.Get();
        }
        if (!source || !SetData(level, 0, 0, source->GetWidth(), source->GetHeight(), source->GetData()))
        {
            // If a level can be neither built nor uploaded, the backend makes the whole chain from
            // level 0, so there is nothing left to loop over.
            GenerateLevels();
            break;
        }
        previous = source;
    }
    return true;
}

bool Texture2D::GetData(unsigned level, void* dest) const
{
    if (!dest || !object_ || level >= desc_.levels_)
        return false;
    GraphicsBackend* backend = GetBackend();
    return backend && backend->ReadTexture(object_, desc_, 0, level, dest);
}

bool Texture2D::GetImage(Image& image) const
{
    const unsigned components = GetFormatComponents(desc_.format_);
    // The image takes one byte per component, so four components in 4 bytes pass and four in 8
    // bytes do not.
    if (GetFormatPixelSize(desc_.format_) != components || IsDepthFormat(desc_.format_))
    {
        KELO_LOGERROR("Texture2D: GetImage needs an 8-bit colour format");
        return false;
    }
    // The image is sized first so that GetData has a buffer to write level 0 into.
    if (!object_ || !image.SetSize(desc_.width_, desc_.height_, components))
        return false;
    return GetData(0, image.GetData());
}

} // namespace Kelo
