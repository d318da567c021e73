/*
 * Fills cube textures of six square faces, either from an XML list of images or from uploads made
 * face by face. Loading takes two steps: BeginLoad reads the XML and gathers the images, then
 * EndLoad hands them to SetData, which passes each image down to the rectangle overload and on to
 * the backend. A rectangle upload needs storage from an earlier SetSize, while the image overloads
 * size the cube themselves. Two masks with one bit per face record which faces have data and which
 * have a full mip chain, and so decide when the GPU must generate the levels.
 */
#include "graphics/TextureCube.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "io/Deserializer.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"

#include <pugixml.hpp>

namespace Kelo
{

TextureCube::TextureCube(Context* context) : Texture(context)
{
    // Clamping keeps filtering at the border of a face from wrapping round to its opposite edge.
    // BeginLoad applies the parameters from the XML after this default.
    addressModes_[COORD_U] = addressModes_[COORD_V] = addressModes_[COORD_W] = ADDRESS_CLAMP;
}

TextureCube::~TextureCube()
{
    // The surfaces refer back to this texture, and a reference held elsewhere can keep one alive,
    // so each is detached while the texture still exists.
    for (auto& surface : renderSurfaces_)
        if (surface)
            DetachRenderSurface(surface);
    Release();
}

bool TextureCube::BeginLoad(Deserializer& source)
{
    loadImages_.clear();
    const std::string name = GetName().empty() ? source.GetName() : GetName();
    std::string text(source.GetSize(), '\0');
    if (!text.empty() && source.Read(text.data(), (unsigned)text.size()) != text.size())
    {
        KELO_LOGERROR("TextureCube: could not read " + name);
        return false;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size()))
    {
        KELO_LOGERROR("TextureCube: " + name + " is not valid XML");
        return false;
    }
    pugi::xml_node root = doc.document_element();
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
    {
        KELO_LOGERROR("TextureCube: no ResourceCache to load the faces of " + name);
        return false;
    }
    // The position of an element in the XML is its face index: the first becomes face 0 and the
    // sixth face 5.
    for (pugi::xml_node face = root.child("face"); face; face = face.next_sibling("face"))
    {
        const std::string faceName = face.attribute("name").as_string();
        SharedPtr<Image> image = cache->GetTempResource<Image>(faceName);
        if (!image)
        {
            KELO_LOGERROR("TextureCube: missing face image \"" + faceName + "\" in " + name);
            loadImages_.clear();
            return false;
        }
        loadImages_.push_back(image);
    }
    // Extra faces are refused just like missing ones, because EndLoad accepts exactly this count.
    if (loadImages_.size() != MAX_CUBEMAP_FACES)
    {
        KELO_LOGERROR("TextureCube: " + name + " lists " + std::to_string(loadImages_.size()) +
                      " faces, six are needed");
        loadImages_.clear();
        return false;
    }
    SetParameters(root);
    return true;
}

bool TextureCube::EndLoad()
{
    if (loadImages_.size() != MAX_CUBEMAP_FACES)
        return false;
    std::vector<Image*> faces;
    for (auto& image : loadImages_)
        faces.push_back(image);
    bool ok = SetData(faces);
    // The images are dropped whether or not the upload worked; they serve one load only.
    loadImages_.clear();
    return ok;
}

bool TextureCube::SetSize(int size, TextureFormat format, TextureUsage usage)
{
    if (size <= 0 || size > 16384)
    {
        KELO_LOGERROR("TextureCube: invalid size " + std::to_string(size));
        return false;
    }
    if (!CheckFormat(format, usage))
        return false;
    // This comes after the checks, so a call refused for its size or format leaves the existing
    // surfaces and description untouched.
    for (auto& surface : renderSurfaces_)
        if (surface)
        {
            DetachRenderSurface(surface);
            surface.Reset();
        }
    desc_.target_ = TARGET_CUBE;
    desc_.width_ = desc_.height_ = size;
    desc_.format_ = format;
    desc_.usage_ = usage;
    facesLoaded_ = 0;
    facesWithLevels_ = 0;
    // The comparison relies on the order of TextureUsage: the usages that need surfaces start at
    // TEXTURE_RENDERTARGET. Each surface is told which face it stands for.
    if (usage >= TEXTURE_RENDERTARGET)
        for (unsigned i = 0; i < MAX_CUBEMAP_FACES; ++i)
            renderSurfaces_[i] = new RenderSurface(this, i);
    return CreateStorage();
}

bool TextureCube::SetData(CubeMapFace face, unsigned level, int x, int y, int width, int height, const void* data)
{
    if (!data || face >= MAX_CUBEMAP_FACES)
    {
        KELO_LOGERROR("TextureCube: null data or bad face");
        return false;
    }
    if (desc_.width_ <= 0 || level >= desc_.levels_)
    {
        KELO_LOGERROR("TextureCube: SetData before SetSize or level out of range");
        return false;
    }
    // The width serves for both axes because faces are square. At level 2 of a 256 cube the limit
    // is 64, so x = 32 with width = 32 just fits.
    const int levelSize = GetLevelWidth(level);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > levelSize || y + height > levelSize)
    {
        KELO_LOGERROR("TextureCube: data rectangle outside the face");
        return false;
    }
    if (IsDepthFormat(desc_.format_))
    {
        KELO_LOGERROR("TextureCube: cannot upload data to a depth texture");
        return false;
    }
    // Face 2 sets bit 0x04. The bit is set before the backend is looked up, so the faces are also
    // counted when there is no GPU object and the call merely succeeds.
    if (level == 0)
        facesLoaded_ |= 1u << face;
    GraphicsBackend* backend = GetBackend();
    if (!backend || !object_)
        return true;
    return backend->UpdateTexture(object_, desc_, face, level, x, y, width, height, data);
}

bool TextureCube::SetData(CubeMapFace face, Image* image, bool useAlpha)
{
    (void)useAlpha;
    if (!image || !image->GetData() || face >= MAX_CUBEMAP_FACES)
    {
        KELO_LOGERROR("TextureCube: null face image");
        return false;
    }
    if (image->GetWidth() != image->GetHeight())
    {
        KELO_LOGERROR("TextureCube: face image is not square");
        return false;
    }
    const TextureFormat format = GetFormatForComponents(image->GetComponents());
    if (format == FORMAT_NONE)
    {
        KELO_LOGERROR("TextureCube: unsupported component count");
        return false;
    }
    // Faces are square (checked above), so the shared stop at one pixel applies unchanged.
    SharedPtr<Image> reduced;
    // Any smaller image handed back through reduced has to stay alive until the uploads below are
    // done, hence the owner outside the call.
    Image* level0 = SkipMips(image, reduced);
    // The first face decides the size; later faces must match it.
    if (desc_.target_ != TARGET_CUBE || desc_.width_ != level0->GetWidth() || desc_.format_ != format || !facesLoaded_)
    {
        // Once a face is loaded, a different size or format is an error: after a 512 face, a 256
        // one is refused. With no face loaded the cube is simply sized anew.
        if (facesLoaded_ && desc_.target_ == TARGET_CUBE)
        {
            KELO_LOGERROR("TextureCube: face size or format differs from the other faces");
            return false;
        }
        if (!SetSize(level0->GetWidth(), format, desc_.usage_ == TEXTURE_DYNAMIC ? TEXTURE_DYNAMIC : TEXTURE_STATIC))
            return false;
    }
    if (!SetData(face, 0, 0, 0, level0->GetWidth(), level0->GetHeight(), level0->GetData()))
        return false;
    // The face's chain is built here, each texel the rounded mean of 2 x 2 of the level above, as
    // for 2D textures: the GPU's generator compiles blit shaders on a software rasteriser.
    SharedPtr<Image> built;
    const Image* previous = level0;
    unsigned level = 1;
    for (; level < desc_.levels_; ++level)
    {
        // The next level is computed from previous before the assignment releases the image that
        // previous points at.
        built = previous->GetNextLevel();
        if (!built || built->GetWidth() != GetLevelWidth(level) ||
            !SetData(face, level, 0, 0, built->GetWidth(), built->GetHeight(), built->GetData()))
            break;
        previous = built.Get();
    }
    // True only when the loop ran to its end without a break; a cube with a single level gets here
    // at once.
    if (level >= desc_.levels_)
        facesWithLevels_ |= 1u << face;
    // 0x3f is all six bits. If one face lacks its chain (mask 0x1f, say), the levels of the whole
    // cube are generated, but not before the last face has arrived.
    if (facesLoaded_ == 0x3f && facesWithLevels_ != 0x3f)
        GenerateLevels();
    return true;
}

bool TextureCube::SetData(const std::vector<Image*>& faces)
{
    if (faces.size() != MAX_CUBEMAP_FACES)
    {
        KELO_LOGERROR("TextureCube: six face images are needed");
        return false;
    }
    // Each image is compared with the first, which is itself tested for null here because the loop
    // dereferences it.
    for (Image* image : faces)
        if (!image || !faces[0] || image->GetWidth() != faces[0]->GetWidth() ||
            image->GetHeight() != faces[0]->GetHeight() || image->GetComponents() != faces[0]->GetComponents())
        {
            KELO_LOGERROR("TextureCube: face images differ in size or components" +
                          (GetName().empty() ? std::string() : " in " + GetName()));
            return false;
        }
    // Clearing the mask makes the first face size the cube again, so a loaded cube can be refilled
    // with images of another size.
    facesLoaded_ = 0;
    for (unsigned i = 0; i < MAX_CUBEMAP_FACES; ++i)
        if (!SetData((CubeMapFace)i, faces[i]))
            return false;
    return true;
}

bool TextureCube::GetData(CubeMapFace face, unsigned level, void* dest) const
{
    if (!dest || !object_ || face >= MAX_CUBEMAP_FACES || level >= desc_.levels_)
        return false;
    GraphicsBackend* backend = GetBackend();
    return backend && backend->ReadTexture(object_, desc_, face, level, dest);
}

} // namespace Kelo
