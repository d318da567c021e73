#pragma once

#include "core/Ptr.h"
#include "resource/Resource.h"

#include <map>
#include <string>

namespace Kelo
{

class Sprite2D;
class Texture2D;

/// A texture atlas with named rectangles, read from XML:
///
///     <TextureAtlas imagePath="Sheet.png">
///         <SubTexture name="coin" x="0" y="0" width="64" height="64"
///                     [frameX="-2" frameY="-3" frameWidth="68" frameHeight="70"]
///                     [pivotX="0.5" pivotY="0.5"]/>
///     </TextureAtlas>
///
/// imagePath is relative to the sheet's folder. The frame values describe a trimmed rectangle
/// inside a larger frame; the pivot is the hot spot (0..1 from the bottom left, default centre).
class SpriteSheet2D : public Resource
{
    KELO_OBJECT(SpriteSheet2D, Resource);

public:
    explicit SpriteSheet2D(Context* context);
    ~SpriteSheet2D() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    Texture2D* GetTexture() const { return texture_; }
    /// The sprite of that name, or null.
    Sprite2D* GetSprite(const std::string& name) const;
    const std::map<std::string, SharedPtr<Sprite2D>>& GetSprites() const { return sprites_; }

private:
    struct Entry
    {
        std::string name_;
        int x_, y_, width_, height_;
        int frameX_, frameY_, frameWidth_, frameHeight_;
        float pivotX_, pivotY_;
    };

    std::string imagePath_;
    std::vector<Entry> entries_;
    SharedPtr<Texture2D> texture_;
    std::map<std::string, SharedPtr<Sprite2D>> sprites_;
};

} // namespace Kelo
