/*
 * Answers questions about the graphics enums: sizes, component counts and names of pixel formats,
 * texture units for sampler names, and float counts of shader parameters. Nothing here changes at
 * run time; the answers come from switches and constant tables. A value that has no answer gives a
 * marker such as 0, FORMAT_NONE or MAX_TEXTURE_UNITS, which callers have to check for. The sampler
 * and unit name lookups read the same table, UNIT_NAMES, in opposite directions.
 */
#include "graphics/GraphicsDefs.h"

#include <cctype>

namespace Kelo
{

unsigned GetFormatPixelSize(TextureFormat format)
{
    switch (format)
    {
    case FORMAT_R8:
        return 1;
    case FORMAT_RG8:
        return 2;
    case FORMAT_RGB8:
        return 3;
    case FORMAT_RGBA8:
        return 4;
    case FORMAT_R16F:
        return 2;
    case FORMAT_RG16F:
        return 4;
    case FORMAT_RGBA16F:
        return 8;
    case FORMAT_R32F:
        return 4;
    case FORMAT_RG32F:
        return 8;
    case FORMAT_RGBA32F:
        return 16;
    case FORMAT_D16:
        return 2;
    // 24 depth bits still count as 4 bytes, so D24 and D24S8 images have equal sizes.
    case FORMAT_D24:
        return 4;
    case FORMAT_D24S8:
        return 4;
    case FORMAT_D32F:
        return 4;
    default:
        return 0;
    }
}

unsigned GetFormatComponents(TextureFormat format)
{
    switch (format)
    {
    case FORMAT_R8:
    case FORMAT_R16F:
    case FORMAT_R32F:
    case FORMAT_D16:
    case FORMAT_D24:
    case FORMAT_D24S8:
    case FORMAT_D32F:
        return 1;
    case FORMAT_RG8:
    case FORMAT_RG16F:
    case FORMAT_RG32F:
        return 2;
    case FORMAT_RGB8:
        return 3;
    case FORMAT_RGBA8:
    case FORMAT_RGBA16F:
    case FORMAT_RGBA32F:
        return 4;
    default:
        return 0;
    }
}

TextureFormat GetFormatForComponents(unsigned components)
{
    switch (components)
    {
    case 1:
        return FORMAT_R8;
    case 2:
        return FORMAT_RG8;
    case 3:
        return FORMAT_RGB8;
    case 4:
        return FORMAT_RGBA8;
    default:
        return FORMAT_NONE;
    }
}

const char* GetFormatName(TextureFormat format)
{
    // Indexed by the enum value, so the order must follow TextureFormat: FORMAT_D16 is 11 and
    // names[11] is "D16". A new format needs an entry here too, because the bound below comes from
    // the enum and not from this array.
    static const char* names[] = {"none", "R8",    "RG8",     "RGB8", "RGBA8", "R16F",  "RG16F", "RGBA16F",
                                  "R32F", "RG32F", "RGBA32F", "D16",  "D24",   "D24S8", "D32F"};
    return format < MAX_TEXTURE_FORMATS ? names[format] : "unknown";
}

namespace
{

struct UnitName
{
    const char* name_;
    TextureUnit unit_;
};

// Order matters where units share a number: GetTextureUnitName returns the first match, so unit 13
// gives "ZoneCubeMap" and not "DepthBuffer".
const UnitName UNIT_NAMES[] = {
    {"DiffMap", TU_DIFFUSE},
    {"NormalMap", TU_NORMAL},
    {"SpecMap", TU_SPECULAR},
    {"EmissiveMap", TU_EMISSIVE},
    {"EnvMap", TU_ENVIRONMENT},
    {"VolumeMap", TU_VOLUMEMAP},
    {"Custom1", TU_CUSTOM1},
    {"Custom2", TU_CUSTOM2},
    {"LightRampMap", TU_LIGHTRAMP},
    {"LightShapeMap", TU_LIGHTSHAPE},
    {"ShadowMap", TU_SHADOWMAP},
    {"FaceSelectCubeMap", TU_FACESELECT},
    {"IndirectionCubeMap", TU_INDIRECTION},
    {"ZoneCubeMap", TU_ZONE},
    {"ZoneVolumeMap", TU_ZONEVOLUME},
    // Aliases used by post-process and deferred shaders.
    {"AlbedoBuffer", TU_ALBEDOBUFFER},
    {"NormalBuffer", TU_NORMALBUFFER},
    {"DepthBuffer", TU_DEPTHBUFFER},
    {"LightBuffer", TU_LIGHTBUFFER},
    {"EnvCubeMap", TU_ENVIRONMENT},
};

} // namespace

// Reduces the name to its base before the table search: "sNormalMap2" becomes "NormalMap2", then
// "NormalMap", unit 1. Custom1 and Custom2 stop the digit stripping because their digit is part of
// the name.
TextureUnit GetTextureUnitForSampler(const std::string& name)
{
    std::string base = name;
    // The capital is required so that a plain word such as "shadow" keeps its first letter.
    if (base.size() > 1 && base[0] == 's' && std::isupper((unsigned char)base[1]))
        base.erase(0, 1);
    // "sDiffMap0" style names from array-like declarations.
    while (!base.empty() && std::isdigit((unsigned char)base.back()) && base != "Custom1" && base != "Custom2")
        base.pop_back();
    for (const UnitName& u : UNIT_NAMES)
        if (base == u.name_)
            return u.unit_;
    return MAX_TEXTURE_UNITS;
}

const char* GetTextureUnitName(TextureUnit unit)
{
    for (const UnitName& u : UNIT_NAMES)
        if (u.unit_ == unit)
            return u.name_;
    return "";
}

unsigned GetShaderParameterFloats(ShaderParameterType type)
{
    switch (type)
    {
    case SPT_FLOAT:
    case SPT_INT:
        return 1;
    case SPT_VECTOR2:
        return 2;
    case SPT_VECTOR3:
        return 3;
    case SPT_VECTOR4:
        return 4;
    case SPT_MATRIX3:
        return 9;
    case SPT_MATRIX3X4:
        return 12;
    case SPT_MATRIX4:
        return 16;
    default:
        return 0;
    }
}

} // namespace Kelo
