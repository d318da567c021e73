#pragma once

#include "core/StringHash.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Kelo
{

/// Primitive topology of a draw call.
enum PrimitiveType
{
    TRIANGLE_LIST = 0,
    LINE_LIST,
    POINT_LIST,
    TRIANGLE_STRIP,
    LINE_STRIP,
    TRIANGLE_FAN
};

/// Blending of the fragment with the target.
enum BlendMode
{
    BLEND_REPLACE = 0,
    BLEND_ADD,
    BLEND_MULTIPLY,
    BLEND_ALPHA,
    BLEND_ADDALPHA,
    BLEND_PREMULALPHA,
    BLEND_INVDESTALPHA,
    BLEND_SUBTRACT,
    BLEND_SUBTRACTALPHA,
    MAX_BLENDMODES
};

/// Depth and stencil comparison.
enum CompareMode
{
    CMP_ALWAYS = 0,
    CMP_EQUAL,
    CMP_NOTEQUAL,
    CMP_LESS,
    CMP_LESSEQUAL,
    CMP_GREATER,
    CMP_GREATEREQUAL,
    MAX_COMPAREMODES
};

/// Which faces are culled. CULL_CCW culls counter-clockwise faces, so clockwise ones are front.
enum CullMode
{
    CULL_NONE = 0,
    CULL_CCW,
    CULL_CW,
    MAX_CULLMODES
};

enum FillMode
{
    FILL_SOLID = 0,
    FILL_WIREFRAME,
    FILL_POINT
};

enum StencilOp
{
    OP_KEEP = 0,
    OP_ZERO,
    OP_REF,
    OP_INCR,
    OP_DECR
};

/// Flags for Graphics::Clear.
enum ClearTarget : unsigned
{
    CLEAR_COLOR = 0x1,
    CLEAR_DEPTH = 0x2,
    CLEAR_STENCIL = 0x4
};

/// Data type of one vertex element.
enum VertexElementType
{
    TYPE_INT = 0,
    TYPE_FLOAT,
    TYPE_VECTOR2,
    TYPE_VECTOR3,
    TYPE_VECTOR4,
    TYPE_UBYTE4,
    TYPE_UBYTE4_NORM,
    MAX_VERTEX_ELEMENT_TYPES
};

/// Meaning of one vertex element; with the element's index it selects the shader attribute.
enum VertexElementSemantic
{
    SEM_POSITION = 0,
    SEM_NORMAL,
    SEM_BINORMAL,
    SEM_TANGENT,
    SEM_TEXCOORD,
    SEM_COLOR,
    SEM_BLENDWEIGHTS,
    SEM_BLENDINDICES,
    SEM_OBJECTINDEX,
    MAX_VERTEX_ELEMENT_SEMANTICS
};

/// One element of a vertex (or instance) layout.
struct VertexElement
{
    VertexElement() noexcept = default;
    VertexElement(VertexElementType type, VertexElementSemantic semantic, unsigned char index = 0,
                  bool perInstance = false) noexcept
        : type_(type), semantic_(semantic), index_(index), perInstance_(perInstance)
    {
    }

    bool operator==(const VertexElement& rhs) const
    {
        return type_ == rhs.type_ && semantic_ == rhs.semantic_ && index_ == rhs.index_ &&
               perInstance_ == rhs.perInstance_;
    }
    bool operator!=(const VertexElement& rhs) const { return !(*this == rhs); }

    VertexElementType type_{TYPE_VECTOR3};
    VertexElementSemantic semantic_{SEM_POSITION};
    unsigned char index_{0};
    bool perInstance_{false};
    /// Byte offset inside the vertex; filled in by VertexBuffer::SetSize.
    unsigned offset_{0};
};

/// Byte size of each vertex element type.
inline constexpr unsigned ELEMENT_TYPESIZES[] = {4, 4, 8, 12, 16, 4, 4};

/// The instance data layout the renderer uses: a 3x4 world matrix as three row vectors.
inline const std::vector<VertexElement>& GetInstanceMatrixElements()
{
    static const std::vector<VertexElement> elements = {
        VertexElement(TYPE_VECTOR4, SEM_TEXCOORD, 4, true),
        VertexElement(TYPE_VECTOR4, SEM_TEXCOORD, 5, true),
        VertexElement(TYPE_VECTOR4, SEM_TEXCOORD, 6, true),
    };
    return elements;
}

/// How a texture is used; decides whether it can be rendered into.
enum TextureUsage
{
    TEXTURE_STATIC = 0,
    TEXTURE_DYNAMIC,
    TEXTURE_RENDERTARGET,
    TEXTURE_DEPTHSTENCIL
};

enum TextureFilterMode
{
    FILTER_NEAREST = 0,
    FILTER_BILINEAR,
    FILTER_TRILINEAR,
    FILTER_ANISOTROPIC,
    FILTER_NEAREST_ANISOTROPIC,
    FILTER_DEFAULT,
    MAX_FILTERMODES
};

enum TextureAddressMode
{
    ADDRESS_WRAP = 0,
    ADDRESS_MIRROR,
    ADDRESS_CLAMP,
    ADDRESS_BORDER,
    MAX_ADDRESSMODES
};

enum TextureCoordinate
{
    COORD_U = 0,
    COORD_V,
    COORD_W,
    MAX_COORDS
};

/// Texture quality settings; a texture may skip mip levels at lower quality.
enum MaterialQuality
{
    QUALITY_LOW = 0,
    QUALITY_MEDIUM = 1,
    QUALITY_HIGH = 2,
    MAX_TEXTURE_QUALITY_LEVELS = 3
};

/// Pixel formats, independent of the backend.
enum TextureFormat
{
    FORMAT_NONE = 0,
    FORMAT_R8,
    FORMAT_RG8,
    FORMAT_RGB8,
    FORMAT_RGBA8,
    FORMAT_R16F,
    FORMAT_RG16F,
    FORMAT_RGBA16F,
    FORMAT_R32F,
    FORMAT_RG32F,
    FORMAT_RGBA32F,
    FORMAT_D16,
    FORMAT_D24,
    FORMAT_D24S8,
    FORMAT_D32F,
    MAX_TEXTURE_FORMATS
};

/// Bytes per pixel of a format (0 for FORMAT_NONE).
unsigned GetFormatPixelSize(TextureFormat format);
/// Whether a format holds depth (and maybe stencil).
inline bool IsDepthFormat(TextureFormat format)
{
    return format >= FORMAT_D16 && format <= FORMAT_D32F;
}
/// Format for uncompressed 8-bit data of 1-4 components.
TextureFormat GetFormatForComponents(unsigned components);
/// Number of components of a colour format (depth formats give 1).
unsigned GetFormatComponents(TextureFormat format);
const char* GetFormatName(TextureFormat format);

/// Fixed texture units. Samplers named after a unit in the shaders (sDiffMap, sNormalMap, ...) are
/// bound to it automatically when a program links.
enum TextureUnit
{
    TU_DIFFUSE = 0,
    TU_ALBEDOBUFFER = 0,
    TU_NORMAL = 1,
    TU_NORMALBUFFER = 1,
    TU_SPECULAR = 2,
    TU_EMISSIVE = 3,
    TU_ENVIRONMENT = 4,
    TU_VOLUMEMAP = 5,
    TU_CUSTOM1 = 6,
    TU_CUSTOM2 = 7,
    TU_LIGHTRAMP = 8,
    TU_LIGHTSHAPE = 9,
    TU_SHADOWMAP = 10,
    TU_FACESELECT = 11,
    TU_INDIRECTION = 12,
    TU_ZONE = 13,
    TU_DEPTHBUFFER = 13,
    TU_LIGHTBUFFER = 14,
    TU_ZONEVOLUME = 14,
    MAX_MATERIAL_TEXTURE_UNITS = 8,
    MAX_TEXTURE_UNITS = 16
};

/// Unit for a sampler name ("sDiffMap", "DiffMap" or "sDiffMap0"), or MAX_TEXTURE_UNITS if unknown.
TextureUnit GetTextureUnitForSampler(const std::string& name);
/// The canonical sampler name of a unit without the leading 's' ("DiffMap"), empty if none.
const char* GetTextureUnitName(TextureUnit unit);

enum ShaderType
{
    VS = 0,
    PS,
    MAX_SHADER_TYPES
};

/// Data type of a shader uniform as the program reports it.
enum ShaderParameterType
{
    SPT_FLOAT = 0,
    SPT_VECTOR2,
    SPT_VECTOR3,
    SPT_VECTOR4,
    SPT_INT,
    SPT_MATRIX3,
    SPT_MATRIX3X4,
    SPT_MATRIX4,
    SPT_SAMPLER,
    SPT_UNKNOWN
};

/// Number of floats in one element of a parameter type (0 for samplers/unknown).
unsigned GetShaderParameterFloats(ShaderParameterType type);

/// Cube map faces in the order the backends expect.
enum CubeMapFace
{
    FACE_POSITIVE_X = 0,
    FACE_NEGATIVE_X,
    FACE_POSITIVE_Y,
    FACE_NEGATIVE_Y,
    FACE_POSITIVE_Z,
    FACE_NEGATIVE_Z,
    MAX_CUBEMAP_FACES
};

/// When a render surface's viewports are rendered.
enum RenderSurfaceUpdateMode
{
    SURFACE_MANUALUPDATE = 0,
    SURFACE_UPDATEVISIBLE,
    SURFACE_UPDATEALWAYS
};

inline constexpr unsigned MAX_RENDERTARGETS = 4;
inline constexpr unsigned MAX_VERTEX_STREAMS = 4;

// Standard shader parameter names (uniform "cName" is set as parameter "Name").
inline constexpr StringHash VSP_MODEL("Model");
inline constexpr StringHash VSP_VIEWPROJ("ViewProj");
inline constexpr StringHash VSP_VIEW("View");
inline constexpr StringHash VSP_VIEWINV("ViewInv");
inline constexpr StringHash VSP_CAMERAPOS("CameraPos");
inline constexpr StringHash VSP_SKINMATRICES("SkinMatrices");
inline constexpr StringHash VSP_CLIPPLANE("ClipPlane");
inline constexpr StringHash PSP_MATDIFFCOLOR("MatDiffColor");
inline constexpr StringHash PSP_MATEMISSIVECOLOR("MatEmissiveColor");
inline constexpr StringHash PSP_MATSPECCOLOR("MatSpecColor");
inline constexpr StringHash PSP_AMBIENTCOLOR("AmbientColor");
inline constexpr StringHash PSP_FOGCOLOR("FogColor");
inline constexpr StringHash PSP_FOGPARAMS("FogParams");
inline constexpr StringHash PSP_ELAPSEDTIME("ElapsedTime");
inline constexpr StringHash PSP_FARCLIP("FarClip");

} // namespace Kelo
