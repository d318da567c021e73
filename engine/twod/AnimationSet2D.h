#pragma once

#include "core/Ptr.h"
#include "resource/Resource.h"
#include "twod/SpriterData.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Kelo
{

class Sprite2D;
class Texture2D;

/// A Spriter animation set (.scml). Its images (paths relative to the set's folder) are packed
/// into one texture while loading, so one character draws in one batch. An image that cannot be
/// read is left out with a warning; the objects that show it are not drawn.
class AnimationSet2D : public Resource
{
    KELO_OBJECT(AnimationSet2D, Resource);

public:
    explicit AnimationSet2D(Context* context);
    ~AnimationSet2D() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    const Spriter::SpriterData& GetSpriterData() const { return data_; }
    unsigned GetNumEntities() const { return (unsigned)data_.entities_.size(); }
    /// The entity of that name; the first one for an empty name; null when there is none.
    const Spriter::Entity* GetEntity(const std::string& name) const;
    /// The image of a folder and file id, packed in the set's texture, or null.
    Sprite2D* GetSprite(int folder, int file) const;
    /// The packed texture of every image of the set.
    Texture2D* GetTexture() const { return texture_; }
    /// Counts loads: a reload replaces the entities and animations that players point into.
    unsigned GetLoadCount() const { return loadCount_; }

private:
    bool PackImages();

    Spriter::SpriterData data_;
    SharedPtr<Texture2D> texture_;
    std::map<std::pair<int, int>, SharedPtr<Sprite2D>> sprites_;
    unsigned loadCount_{0};
};

} // namespace Kelo
