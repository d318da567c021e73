/*
 * Loads a texture atlas in two steps and serves its sprites by name. BeginLoad parses the XML and
 * checks it into plain entries without touching the image; EndLoad gets the texture from the
 * cache, checks the entries against its size and makes a sprite from each. The entries exist only
 * to carry data from the first step to the second. The sheet owns its sprites, and they point back
 * to it weakly, so the two do not keep each other alive.
 */
#include "twod/SpriteSheet2D.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "io/FileUtils.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "twod/Sprite2D.h"

#include <pugixml.hpp>

#include <cmath>

namespace Kelo
{

SpriteSheet2D::SpriteSheet2D(Context* context) : Resource(context)
{
}

SpriteSheet2D::~SpriteSheet2D() = default;

void SpriteSheet2D::RegisterObject(Context* context)
{
    context->RegisterFactory<SpriteSheet2D>();
}

bool SpriteSheet2D::BeginLoad(Deserializer& source)
{
    entries_.clear();
    sprites_.clear();
    // The parsed document lives only as long as this local object, so what EndLoad needs is copied
    // into entries_.
    XMLFile xml(context_);
    if (!xml.BeginLoad(source))
    {
        SetLoadError(xml.GetLoadError().empty() ? "malformed XML" : xml.GetLoadError());
        return false;
    }
    pugi::xml_node root = xml.GetRoot("TextureAtlas");
    if (!root)
    {
        SetLoadError("no TextureAtlas element");
        return false;
    }
    imagePath_ = root.attribute("imagePath").as_string();
    if (imagePath_.empty())
    {
        SetLoadError("TextureAtlas has no imagePath");
        return false;
    }
    for (pugi::xml_node node : root.children("SubTexture"))
    {
        Entry e;
        e.name_ = node.attribute("name").as_string();
        e.x_ = node.attribute("x").as_int();
        e.y_ = node.attribute("y").as_int();
        e.width_ = node.attribute("width").as_int();
        e.height_ = node.attribute("height").as_int();
        e.frameX_ = node.attribute("frameX").as_int();
        e.frameY_ = node.attribute("frameY").as_int();
        // Without frame values the frame is the rectangle itself, which makes the offset computed
        // in EndLoad zero.
        e.frameWidth_ = node.attribute("frameWidth").as_int(e.width_);
        e.frameHeight_ = node.attribute("frameHeight").as_int(e.height_);
        e.pivotX_ = node.attribute("pivotX").as_float(0.5f);
        e.pivotY_ = node.attribute("pivotY").as_float(0.5f);
        // A missing number reads as 0, so an element without width or height is refused here. One
        // bad element fails the whole sheet.
        if (e.name_.empty() || e.x_ < 0 || e.y_ < 0 || e.width_ <= 0 || e.height_ <= 0 || e.frameWidth_ <= 0 ||
            e.frameHeight_ <= 0)
        {
            SetLoadError("SubTexture \"" + e.name_ + "\" has no name or a bad rectangle");
            return false;
        }
        entries_.push_back(e);
    }
    return true;
}

bool SpriteSheet2D::EndLoad()
{
    auto* cache = GetSubsystem<ResourceCache>();
    texture_ = cache ? cache->GetResource<Texture2D>(GetPath(GetName()) + imagePath_) : nullptr;
    if (!texture_)
    {
        SetLoadError("its image " + imagePath_ + " cannot be loaded");
        return false;
    }
    for (const Entry& e : entries_)
    {
        // The far edges are exclusive: x 64 with width 64 just fits an image 128 wide.
        if (e.x_ + e.width_ > texture_->GetWidth() || e.y_ + e.height_ > texture_->GetHeight())
        {
            SetLoadError("SubTexture \"" + e.name_ + "\" lies outside the image");
            // Drops the sprites already made, so a failed sheet does not offer part of its
            // contents.
            sprites_.clear();
            return false;
        }
        SharedPtr<Sprite2D> sprite(new Sprite2D(context_));
        sprite->SetName(e.name_);
        sprite->SetTexture(texture_);
        sprite->SetRectangle(IntRect(e.x_, e.y_, e.x_ + e.width_, e.y_ + e.height_));
        sprite->SetHotSpot(Vector2(e.pivotX_, e.pivotY_));
        // A trimmed rectangle keeps its place inside the untrimmed frame: the frame's hot spot
        // stays on the node. frameX/frameY are the frame's corner relative to the rectangle (<= 0).
        const float frameHotX = e.pivotX_ * (float)e.frameWidth_;
        const float frameHotY = e.pivotY_ * (float)e.frameHeight_;
        const float rectHotX = e.pivotX_ * (float)e.width_;
        const float rectHotY = e.pivotY_ * (float)e.height_;
        // Image y runs down, sprite y up: the frame's bottom lies frameHeight + frameY below the top.
        const int offsetX = (int)std::lround(-(float)e.frameX_ - frameHotX + rectHotX);
        // Take a 64 by 64 rectangle in a 68 by 70 frame with frameX -4, frameY -6 and a centred
        // pivot. X gives 4 - 34 + 32 = 2 and y gives (70 - 6 - 64) - 35 + 32 = -3, so the sprite
        // sits 2 texels right of and 3 below the frame's centre.
        const int offsetY = (int)std::lround((float)(e.frameHeight_ + e.frameY_ - e.height_) - frameHotY + rectHotY);
        sprite->SetOffset(IntVector2(offsetX, offsetY));
        sprite->SetSpriteSheet(this);
        // When two entries share a name, the later one replaces the earlier.
        sprites_[e.name_] = sprite;
    }
    entries_.clear();
    return true;
}

Sprite2D* SpriteSheet2D::GetSprite(const std::string& name) const
{
    auto it = sprites_.find(name);
    return it != sprites_.end() ? it->second.Get() : nullptr;
}

} // namespace Kelo
