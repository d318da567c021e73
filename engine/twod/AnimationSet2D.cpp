/*
 * Loads a Spriter animation set and packs the images it names into one square texture. BeginLoad
 * parses the XML into data_; EndLoad then needs that file list to fetch the images, lay them out,
 * copy their pixels and create one sprite per image, keyed by folder and file id. Players take
 * entities from data_ and sprites from that map, and compare the load count to notice that both
 * were replaced.
 */
#include "twod/AnimationSet2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Texture2D.h"
#include "io/FileUtils.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "twod/Sprite2D.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace Kelo
{

namespace
{
/// Transparent texels between packed images, so filtering never mixes two of them.
constexpr int PADDING = 2;
// Reached exactly by doubling the starting width of 64 six times.
constexpr int MAX_ATLAS_SIZE = 4096;
} // namespace

AnimationSet2D::AnimationSet2D(Context* context) : Resource(context)
{
}

AnimationSet2D::~AnimationSet2D() = default;

void AnimationSet2D::RegisterObject(Context* context)
{
    context->RegisterFactory<AnimationSet2D>();
}

bool AnimationSet2D::BeginLoad(Deserializer& source)
{
    // Counted before anything can fail, so players also notice a load that did not succeed.
    ++loadCount_;
    sprites_.clear();
    texture_.Reset();
    XMLFile xml(context_);
    if (!xml.BeginLoad(source))
    {
        SetLoadError(xml.GetLoadError().empty() ? "malformed XML" : xml.GetLoadError());
        return false;
    }
    std::string error;
    if (!data_.Load(xml.GetRoot(), &error))
    {
        // Discards whatever was read before the error, so no partial set remains.
        data_ = Spriter::SpriterData();
        SetLoadError(error);
        return false;
    }
    return true;
}

bool AnimationSet2D::EndLoad()
{
    return PackImages();
}

bool AnimationSet2D::PackImages()
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return false;
    // File names in the set are relative to the set's own folder.
    const std::string folder = GetPath(GetName());

    struct Placed
    {
        const Spriter::File* file_;
        Image* image_;
        int x_, y_;
    };
    std::vector<Placed> placed;
    for (const Spriter::File& file : data_.files_)
    {
        Image* image = cache->GetResource<Image>(folder + file.name_);
        if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        {
            // One missing image does not fail the set: GetSprite returns null for it and players
            // skip the objects that use it.
            KELO_LOGWARNING("AnimationSet2D " + GetName() + ": image " + file.name_ + " left out");
            continue;
        }
        placed.push_back(Placed{&file, image, 0, 0});
    }
    // A set without usable images still loads, with no texture and no sprites.
    if (placed.empty())
        return true;

    // Shelves, tallest images first; the width doubles until everything fits in a square.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.image_->GetHeight() > b.image_->GetHeight(); });
    int width = 64;
    int height = 0;
    for (;;)
    {
        // Two 40x30 images show the layout. At width 64 the second does not fit beside the first
        // and starts a shelf at y 34, so the height is 34 + 30 + 2 = 66, too much. At width 128
        // they sit at x 2 and x 44 and the height is 34, which fits.
        int x = PADDING, y = PADDING, shelf = 0;
        bool fits = true;
        for (Placed& p : placed)
        {
            const int w = p.image_->GetWidth(), h = p.image_->GetHeight();
            // An image wider than this would overflow even on an empty shelf. Positions already
            // given are overwritten in the next round.
            if (w + 2 * PADDING > width)
            {
                fits = false;
                break;
            }
            if (x + w + PADDING > width)
            {
                x = PADDING;
                y += shelf + PADDING;
                shelf = 0;
            }
            p.x_ = x;
            p.y_ = y;
            x += w + PADDING;
            // With the tallest images first, the first image on a shelf sets its height.
            shelf = std::max(shelf, h);
        }
        height = y + shelf + PADDING;
        if (fits && height <= width)
            break;
        if (width >= MAX_ATLAS_SIZE)
        {
            SetLoadError("its images do not fit in one " + std::to_string(MAX_ATLAS_SIZE) + " texture");
            return false;
        }
        width *= 2;
    }
    height = width;

    SharedPtr<Image> atlas(new Image(context_));
    atlas->SetSize(width, height, 4);
    atlas->Clear(Color::TRANSPARENT_BLACK);
    unsigned char* dest = atlas->GetData();
    for (const Placed& p : placed)
    {
        const int w = p.image_->GetWidth(), h = p.image_->GetHeight();
        const unsigned char* src = p.image_->GetData();
        for (int row = 0; row < h; ++row)
        {
            // Start of this row in the atlas, at four bytes per texel; the cast makes the
            // multiplication run in size_t.
            unsigned char* out = dest + ((size_t)(p.y_ + row) * width + p.x_) * 4;
            // Four-component rows already have the atlas layout and are copied whole; other
            // formats are converted pixel by pixel.
            if (p.image_->GetComponents() == 4)
                std::memcpy(out, src + (size_t)row * w * 4, (size_t)w * 4);
            else
                for (int col = 0; col < w; ++col)
                {
                    const unsigned rgba = p.image_->GetPixelInt(col, row);
                    std::memcpy(out + col * 4, &rgba, 4);
                }
        }
    }

    texture_ = new Texture2D(context_);
    texture_->SetName(GetName() + "#images");
    // Smaller mip levels would blend neighbouring images into each other.
    texture_->SetNumLevels(1);
    if (!texture_->SetData(atlas))
    {
        texture_.Reset();
        SetLoadError("its image texture cannot be created");
        return false;
    }
    // Sprites are made only once the texture exists, so a failed upload leaves the map empty.
    for (const Placed& p : placed)
    {
        SharedPtr<Sprite2D> sprite(new Sprite2D(context_));
        sprite->SetName(p.file_->name_);
        sprite->SetTexture(texture_);
        // The rectangle covers the image without its padding.
        sprite->SetRectangle(IntRect(p.x_, p.y_, p.x_ + p.image_->GetWidth(), p.y_ + p.image_->GetHeight()));
        sprite->SetHotSpot(Vector2(p.file_->pivotX_, p.file_->pivotY_));
        sprites_[{p.file_->folder_, p.file_->id_}] = sprite;
    }
    // The images live on in the packed texture only. Names first: two files may share an image.
    std::vector<std::string> names;
    for (const Placed& p : placed)
        names.push_back(p.image_->GetName());
    // placed holds plain pointers, so image_ must not be read once releasing has begun.
    for (const std::string& name : names)
        cache->ReleaseResource<Image>(name);
    return true;
}

// The pointer leads into data_ and holds only until the next load.
const Spriter::Entity* AnimationSet2D::GetEntity(const std::string& name) const
{
    if (name.empty())
        return data_.entities_.empty() ? nullptr : &data_.entities_.front();
    return data_.GetEntity(name);
}

Sprite2D* AnimationSet2D::GetSprite(int folder, int file) const
{
    auto it = sprites_.find({folder, file});
    return it != sprites_.end() ? it->second.Get() : nullptr;
}

} // namespace Kelo
