/*
 * Holds a texture's storage description and sampling parameters and carries both to the backend.
 * The setters just record values: CreateStorage turns the description into a backend texture, and
 * UpdateParameters sends the sampling state and clears the dirty flag. The level count and sRGB
 * wish are read when storage is created, so changing them has no effect on storage that already
 * exists. A device loss zeroes the handle but keeps the description, which is what OnDeviceReset
 * rebuilds from.
 */
#include "graphics/Texture.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "io/File.h"
#include "io/FileUtils.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace Kelo
{

namespace
{

// ParseEnum casts the position in the table to the enum, so the order here has to follow
// TextureFilterMode.
const char* FILTER_NAMES[] = {"nearest", "bilinear", "trilinear", "anisotropic", "nearestanisotropic", "default"};
const char* ADDRESS_NAMES[] = {"wrap", "mirror", "clamp", "border"};

// Trims and lowercases the text before comparing, so " Clamp " matches "clamp" in ADDRESS_NAMES
// and yields value 2. When nothing matches, out is left unset and the caller must not read it.
template <class T> bool ParseEnum(const std::string& text, const char* const* names, int count, T& out)
{
    const std::string lower = ToLower(Trim(text));
    for (int i = 0; i < count; ++i)
        if (lower == names[i])
        {
            out = static_cast<T>(i);
            return true;
        }
    return false;
}

} // namespace

Texture::Texture(Context* context) : Resource(context), GPUObject(context->GetSubsystem<Graphics>())
{
}

Texture::~Texture()
{
    if (graphics_)
        graphics_->OnTextureDestroyed(this);
    // Named with its class because overrides in derived classes can no longer run at this point of
    // destruction.
    Texture::Release();
}

void Texture::Release()
{
    if (object_)
    {
        if (GraphicsBackend* backend = GetBackend())
            backend->DestroyTexture(object_, desc_);
        object_ = 0;
    }
}

void Texture::OnDeviceLost()
{
    object_ = 0;
}

void Texture::OnDeviceReset()
{
    // Leaves alone a texture that still has storage and one that was never given a size.
    if (object_ || desc_.width_ <= 0)
        return;
    CreateStorage();
    // Contents do not matter to the null device; a later real device reloads them.
    if (GraphicsBackend* backend = GetBackend(); !backend || backend->IsNull())
        return;
    // A reload is asked for only if the cache holds this very object under its name. Whatever
    // fails these tests, or fails to reload, ends up marked lost; that has to come after
    // CreateStorage, which clears dataLost_.
    auto* cache = GetSubsystem<ResourceCache>();
    if (!GetName().empty() && desc_.usage_ < TEXTURE_RENDERTARGET && cache &&
        cache->GetExistingResource(GetType(), GetName()) == this && cache->ReloadResource(this))
        return;
    dataLost_ = true;
}

bool Texture::CheckFormat(TextureFormat format, TextureUsage& usage) const
{
    if (format == FORMAT_NONE || format >= MAX_TEXTURE_FORMATS)
    {
        KELO_LOGERROR(GetTypeName() + ": invalid format");
        return false;
    }
    if (IsDepthFormat(format))
        usage = TEXTURE_DEPTHSTENCIL;
    else if (usage == TEXTURE_DEPTHSTENCIL)
    {
        KELO_LOGERROR(GetTypeName() + ": depth-stencil usage needs a depth format");
        return false;
    }
    return true;
}

Image* Texture::SkipMips(Image* image, SharedPtr<Image>& reduced) const
{
    Image* level0 = image;
    int skip = GetMipsToSkip(graphics_ ? graphics_->GetTextureQuality() : QUALITY_HIGH);
    // A skip of 2 takes two GetNextLevel steps, ending early at 1 x 1 or when no further level can
    // be made.
    while (skip-- > 0 && (level0->GetWidth() > 1 || level0->GetHeight() > 1))
    {
        SharedPtr<Image> next = level0->GetNextLevel();
        if (!next)
            break;
        // This lets go of the previously derived level, which is no longer needed once next has
        // been made from it.
        reduced = next;
        level0 = reduced;
    }
    return level0;
}

void Texture::DetachRenderSurface(RenderSurface* surface) const
{
    if (graphics_)
        graphics_->OnRenderSurfaceDestroyed(surface);
    surface->OnParentDestroyed();
}

void Texture::SetNumLevels(unsigned levels)
{
    requestedLevels_ = levels;
}

void Texture::SetFilterMode(TextureFilterMode mode)
{
    filterMode_ = mode;
    parametersDirty_ = true;
}

void Texture::SetAddressMode(TextureCoordinate coord, TextureAddressMode mode)
{
    if (coord >= MAX_COORDS)
        return;
    addressModes_[coord] = mode;
    parametersDirty_ = true;
}

void Texture::SetBorderColor(const Color& color)
{
    borderColor_ = color;
    parametersDirty_ = true;
}

void Texture::SetAnisotropy(unsigned level)
{
    anisotropy_ = level;
    parametersDirty_ = true;
}

void Texture::SetShadowCompare(bool enable)
{
    shadowCompare_ = enable;
    parametersDirty_ = true;
}

void Texture::SetSRGB(bool enable)
{
    sRGB_ = enable;
}

void Texture::SetMipsToSkip(MaterialQuality quality, int toSkip)
{
    if (quality < QUALITY_LOW || quality >= MAX_TEXTURE_QUALITY_LEVELS)
        return;
    // Setting one quality pulls the others into line. From the defaults 2, 1, 0, setting medium to
    // 3 gives 3, 3, 0, while setting low to 0 gives 0, 0, 0. Negative values count as 0.
    mipsToSkip_[quality] = std::max(toSkip, 0);
    // Higher qualities never skip more than lower ones.
    for (int q = quality + 1; q < MAX_TEXTURE_QUALITY_LEVELS; ++q)
        mipsToSkip_[q] = std::min(mipsToSkip_[q], mipsToSkip_[q - 1]);
    for (int q = quality - 1; q >= 0; --q)
        mipsToSkip_[q] = std::max(mipsToSkip_[q], mipsToSkip_[q + 1]);
}

int Texture::GetMipsToSkip(MaterialQuality quality) const
{
    return quality >= QUALITY_LOW && quality < MAX_TEXTURE_QUALITY_LEVELS ? mipsToSkip_[quality] : 0;
}

void Texture::GenerateLevels()
{
    if (!object_ || desc_.levels_ <= 1)
        return;
    if (GraphicsBackend* backend = GetBackend())
        backend->GenerateMipmaps(object_, desc_);
}

int Texture::GetLevelWidth(unsigned level) const
{
    // The shift can reach 0 on the shorter side, so the size is held at 1: level 7 of a 256 x 64
    // texture is 2 x 1. A level that does not exist has size 0.
    return level >= desc_.levels_ ? 0 : std::max(desc_.width_ >> level, 1);
}

int Texture::GetLevelHeight(unsigned level) const
{
    return level >= desc_.levels_ ? 0 : std::max(desc_.height_ >> level, 1);
}

unsigned Texture::GetDataSize(int width, int height) const
{
    return (unsigned)(width * height) * GetFormatPixelSize(desc_.format_);
}

unsigned Texture::CheckMaxLevels(int width, int height, unsigned requestedLevels)
{
    // Counts halvings until both sides are 1, so the longer side decides: 256 x 64 needs eight
    // halvings and has 9 levels. A request of 0 or of more than that gets the full chain.
    unsigned maxLevels = 1;
    while (width > 1 || height > 1)
    {
        ++maxLevels;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return requestedLevels == 0 || requestedLevels > maxLevels ? maxLevels : requestedLevels;
}

bool Texture::CreateStorage()
{
    Release();
    // Render targets and depth textures are drawn into at level 0 only unless asked otherwise.
    unsigned requested = requestedLevels_;
    if (desc_.usage_ >= TEXTURE_RENDERTARGET && requested == 0)
        requested = 1;
    // Depth formats get a single level whatever was requested.
    if (IsDepthFormat(desc_.format_))
        requested = 1;
    desc_.levels_ = CheckMaxLevels(desc_.width_, desc_.height_, requested);
    // Only these two formats carry the sRGB flag into storage; for others the wish stays in sRGB_
    // without effect.
    desc_.sRGB_ = sRGB_ && (desc_.format_ == FORMAT_RGBA8 || desc_.format_ == FORMAT_RGB8);
    // The new backend texture has not been given the sampling state yet, so it must be sent again.
    parametersDirty_ = true;
    dataLost_ = false;
    UpdateMemoryUse();
    GraphicsBackend* backend = GetBackend();
    // Without a backend the size, levels and memory use are still filled in, so this counts as
    // success with object_ left at 0.
    if (!backend)
        return true;
    object_ = backend->CreateTexture(desc_);
    if (!object_)
    {
        KELO_LOGERROR("Texture: could not create " + std::string(GetFormatName(desc_.format_)) + " texture " +
                      std::to_string(desc_.width_) + "x" + std::to_string(desc_.height_) +
                      (GetName().empty() ? "" : " for " + GetName()));
        return false;
    }
    return true;
}

void Texture::UpdateMemoryUse()
{
    // Summed in 64 bits and capped, since the result is stored as unsigned. A 4 x 4 texture with
    // three levels counts 16 + 4 + 1 = 21 pixels, times six for a cube.
    unsigned long long total = 0;
    const unsigned faces = desc_.target_ == TARGET_CUBE ? 6 : 1;
    for (unsigned level = 0; level < desc_.levels_; ++level)
        total += (unsigned long long)GetDataSize(GetLevelWidth(level), GetLevelHeight(level)) * faces;
    SetMemoryUse((unsigned)std::min<unsigned long long>(total, 0xffffffffu));
}

void Texture::UpdateParameters()
{
    // Nothing to set without storage. Clearing the flag loses nothing, because CreateStorage
    // raises it again.
    if (!object_)
    {
        parametersDirty_ = false;
        return;
    }
    GraphicsBackend* backend = GetBackend();
    if (!backend)
        return;
    SamplerDesc sampler;
    // The default filter is resolved at this point and filterMode_ keeps FILTER_DEFAULT, so a
    // changed Graphics setting is picked up the next time this runs.
    sampler.filter_ =
        filterMode_ == FILTER_DEFAULT && graphics_ ? graphics_->GetDefaultTextureFilterMode() : filterMode_;
    // Reached when there is no Graphics to ask or its own setting is the default too; the backend
    // must be given a concrete filter.
    if (sampler.filter_ == FILTER_DEFAULT)
        sampler.filter_ = FILTER_TRILINEAR;
    for (unsigned i = 0; i < MAX_COORDS; ++i)
        sampler.address_[i] = addressModes_[i];
    for (unsigned i = 0; i < 4; ++i)
        sampler.borderColor_[i] = borderColor_.Data()[i];
    sampler.anisotropy_ = anisotropy_ ? anisotropy_ : (graphics_ ? graphics_->GetDefaultTextureAnisotropy() : 1);
    // The comparison flag may be set on a colour texture, but it is passed on for depth formats
    // only.
    sampler.shadowCompare_ = shadowCompare_ && IsDepthFormat(desc_.format_);
    sampler.levels_ = desc_.levels_;
    backend->SetSamplerState(object_, desc_, sampler);
    parametersDirty_ = false;
}

// Applies the child elements in document order, so a later element overrides an earlier one of the
// same kind, and unknown names are ignored. Nothing is reallocated here.
void Texture::SetParameters(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        const std::string name = ToLower(child.name());
        if (name == "address")
        {
            TextureAddressMode mode;
            if (!ParseEnum(child.attribute("mode").as_string(), ADDRESS_NAMES, MAX_ADDRESSMODES, mode))
            {
                KELO_LOGWARNING("Texture: unknown address mode \"" + std::string(child.attribute("mode").as_string()) +
                                "\" in parameters of " + GetName());
                continue;
            }
            // A missing coord attribute means all three axes.
            const std::string coord = ToLower(child.attribute("coord").as_string("all"));
            if (coord == "u" || coord == "all")
                SetAddressMode(COORD_U, mode);
            if (coord == "v" || coord == "all")
                SetAddressMode(COORD_V, mode);
            if (coord == "w" || coord == "all")
                SetAddressMode(COORD_W, mode);
        }
        else if (name == "border")
        {
            Variant value(VAR_COLOR, child.attribute("color").as_string());
            SetBorderColor(value.GetColor());
        }
        else if (name == "filter")
        {
            TextureFilterMode mode;
            if (ParseEnum(child.attribute("mode").as_string(), FILTER_NAMES, MAX_FILTERMODES, mode))
                SetFilterMode(mode);
            else
                KELO_LOGWARNING("Texture: unknown filter mode \"" + std::string(child.attribute("mode").as_string()) +
                                "\" in parameters of " + GetName());
            // Read apart from the mode, so the anisotropy applies even if the mode was not
            // recognised.
            if (child.attribute("anisotropy"))
                SetAnisotropy(child.attribute("anisotropy").as_uint());
        }
        else if (name == "mipmap")
            SetNumLevels(child.attribute("enable").as_bool(true) ? 0 : 1);
        else if (name == "quality")
        {
            // Applied from low to high, and each call adjusts the other qualities, so in a
            // contradiction the later one wins: low 0 with high 2 ends as 2, 2, 2.
            if (child.attribute("low"))
                SetMipsToSkip(QUALITY_LOW, child.attribute("low").as_int());
            if (child.attribute("medium"))
                SetMipsToSkip(QUALITY_MEDIUM, child.attribute("medium").as_int());
            if (child.attribute("high"))
                SetMipsToSkip(QUALITY_HIGH, child.attribute("high").as_int());
        }
        else if (name == "srgb")
            SetSRGB(child.attribute("enable").as_bool(false));
        else if (name == "shadowcompare")
            SetShadowCompare(child.attribute("enable").as_bool(false));
    }
}

bool Texture::LoadParametersFile(const std::string& textureName)
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache || textureName.empty())
        return false;
    const std::string xmlName = ReplaceExtension(textureName, ".xml");
    // An unchanged name means the texture's own name already ends in .xml, and it must not be read
    // as its own parameter file.
    if (xmlName == textureName || !cache->Exists(xmlName))
        return false;
    SharedPtr<File> file = cache->GetFile(xmlName);
    if (!file)
        return false;
    std::vector<char> text(file->GetSize());
    // A short read gives up here, so a partial buffer is not parsed.
    if (!text.empty() && file->Read(text.data(), (unsigned)text.size()) != text.size())
        return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size()))
    {
        KELO_LOGWARNING("Texture: could not parse parameter file " + xmlName);
        return false;
    }
    SetParameters(doc.document_element());
    return true;
}

} // namespace Kelo
