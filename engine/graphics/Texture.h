#pragma once

#include "graphics/GPUObject.h"
#include "graphics/GraphicsDefs.h"
#include "math/Color.h"
#include "resource/Resource.h"

#include <string>

namespace pugi
{
class xml_node;
}

namespace Kelo
{

class Image;
class RenderSurface;

/// Base of the texture resources: storage description and sampling parameters.
class Texture : public Resource, public GPUObject
{
    KELO_OBJECT(Texture, Resource);

public:
    explicit Texture(Context* context);
    ~Texture() override;

    void Release() override;
    void OnDeviceLost() override;
    /// Recreates the storage. A texture loaded from a file reloads its contents; anything else (render
    /// targets, procedural data) is left marked lost for its owner to refill.
    void OnDeviceReset() override;

    /// Mip levels to allocate at the next SetSize; 0 means the full chain.
    void SetNumLevels(unsigned levels);
    void SetFilterMode(TextureFilterMode mode);
    void SetAddressMode(TextureCoordinate coord, TextureAddressMode mode);
    void SetBorderColor(const Color& color);
    /// 0 uses the Graphics default.
    void SetAnisotropy(unsigned level);
    /// Depth textures sampled with a comparison (hardware shadow lookup).
    void SetShadowCompare(bool enable);
    /// Store as sRGB; takes effect at the next SetSize.
    void SetSRGB(bool enable);
    /// Levels skipped when loading at each texture quality (quality 0..2); later qualities skip no more.
    void SetMipsToSkip(MaterialQuality quality, int toSkip);
    int GetMipsToSkip(MaterialQuality quality) const;
    /// Builds the mip chain on the GPU from level 0.
    void GenerateLevels();
    /// Reads texture parameters from an XML element (<texture> with filter/address/mipmap/srgb/...).
    void SetParameters(const pugi::xml_node& element);
    /// Reads "Path/Name.xml" beside the texture when it exists. Returns whether one was found.
    bool LoadParametersFile(const std::string& textureName);

    TextureFormat GetFormat() const { return desc_.format_; }
    TextureUsage GetUsage() const { return desc_.usage_; }
    TextureTarget GetTarget() const { return desc_.target_; }
    const TextureDesc& GetDesc() const { return desc_; }
    int GetWidth() const { return desc_.width_; }
    int GetHeight() const { return desc_.height_; }
    unsigned GetLevels() const { return desc_.levels_; }
    int GetLevelWidth(unsigned level) const;
    int GetLevelHeight(unsigned level) const;
    TextureFilterMode GetFilterMode() const { return filterMode_; }
    TextureAddressMode GetAddressMode(TextureCoordinate coord) const { return addressModes_[coord]; }
    const Color& GetBorderColor() const { return borderColor_; }
    unsigned GetAnisotropy() const { return anisotropy_; }
    bool GetShadowCompare() const { return shadowCompare_; }
    bool GetSRGB() const { return sRGB_; }
    bool IsRenderTarget() const { return desc_.usage_ >= TEXTURE_RENDERTARGET; }
    bool IsCompressed() const { return false; }
    /// Bytes of one level of the given size.
    unsigned GetDataSize(int width, int height) const;
    /// Pushes changed sampling parameters to the backend; Graphics calls this when binding.
    void UpdateParameters();
    bool GetParametersDirty() const { return parametersDirty_; }
    void SetParametersDirty() { parametersDirty_ = true; }
    /// Number of levels a full chain of this size has.
    static unsigned CheckMaxLevels(int width, int height, unsigned requestedLevels);

protected:
    /// The format checks of SetSize, logged under the class name; a depth format forces depth-stencil
    /// usage.
    bool CheckFormat(TextureFormat format, TextureUsage& usage) const;
    /// The image less the top levels the texture quality skips, keeping at least one pixel. The
    /// caller's image may not be reference-counted (a local), so only derived levels are held, in
    /// reduced.
    Image* SkipMips(Image* image, SharedPtr<Image>& reduced) const;
    /// Tells Graphics and the surface that the surface no longer has this texture behind it.
    void DetachRenderSurface(RenderSurface* surface) const;
    /// Allocates backend storage for desc_ (levels resolved); frees the old one first.
    bool CreateStorage();
    void UpdateMemoryUse();

    TextureDesc desc_;
    unsigned requestedLevels_{0};
    TextureFilterMode filterMode_{FILTER_DEFAULT};
    TextureAddressMode addressModes_[MAX_COORDS]{ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP};
    Color borderColor_{0.0f, 0.0f, 0.0f, 0.0f};
    unsigned anisotropy_{0};
    bool shadowCompare_{false};
    bool sRGB_{false};
    bool parametersDirty_{true};
    int mipsToSkip_[MAX_TEXTURE_QUALITY_LEVELS]{2, 1, 0};
};

} // namespace Kelo
