/*
 * Reads a Spriter document into plain structures and supplies the arithmetic for posing them. Load
 * takes the folders' files first and then the entities with their animations, turning the ids used
 * in the XML into vector indices and refusing references that lead nowhere. Within an animation
 * the timelines come before the mainline, whose keys refer to them. For playback, ApplyCurve bends
 * the time between two keys, Interpolate blends their values with the result, and Combine places a
 * child in its parent's space. Times are converted from milliseconds to seconds while reading.
 */
#include "twod/SpriterData.h"

#include "core/ErrorReport.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Kelo::Spriter
{

namespace
{
constexpr float MS = 0.001f;

// An absent attribute arrives as an empty string and means linear. An unknown name also returns
// linear, but clears ok, and ReadAnimation then rejects the file.
CurveType ParseCurve(const std::string& text, bool& ok)
{
    ok = true;
    if (text.empty() || text == "linear")
        return CURVE_LINEAR;
    if (text == "instant")
        return CURVE_INSTANT;
    if (text == "quadratic")
        return CURVE_QUADRATIC;
    if (text == "cubic")
        return CURVE_CUBIC;
    ok = false;
    return CURVE_LINEAR;
}

// Missing scales and alpha default to 1, the neutral value for the products in Combine; position
// and angle default to 0.
void ReadSpatial(const pugi::xml_node& node, SpatialInfo& info)
{
    info.x_ = node.attribute("x").as_float(0.0f);
    info.y_ = node.attribute("y").as_float(0.0f);
    info.angle_ = node.attribute("angle").as_float(0.0f);
    info.scaleX_ = node.attribute("scale_x").as_float(1.0f);
    info.scaleY_ = node.attribute("scale_y").as_float(1.0f);
    info.alpha_ = node.attribute("a").as_float(1.0f);
}

// Reads the bone_ref or object_ref children of one mainline key, replacing ids with indices. For
// bones, boneIds and ownIds are the same map, which grows as the loop runs, so a bone finds only
// those listed before it. For objects the map is already complete and ownIds is null.
bool ReadRefs(const pugi::xml_node& key, const char* element, const std::unordered_map<int, int>& timelineIds,
              const std::vector<std::unordered_map<int, int>>& keyIds, const std::unordered_map<int, int>& boneIds,
              std::vector<Ref>& refs, std::unordered_map<int, int>* ownIds, std::string* error)
{
    for (pugi::xml_node node : key.children(element))
    {
        Ref ref;
        // A missing attribute reads as -1, which fails the lookup unless the document itself uses
        // that id.
        const auto timeline = timelineIds.find(node.attribute("timeline").as_int(-1));
        if (timeline == timelineIds.end())
            return Fail(error, std::string(element) + " names a missing timeline");
        ref.timeline_ = timeline->second;
        // keyIds runs parallel to the animation's timelines, so the resolved timeline index
        // selects the right key map.
        const auto keyIt = keyIds[ref.timeline_].find(node.attribute("key").as_int(-1));
        if (keyIt == keyIds[ref.timeline_].end())
            return Fail(error, std::string(element) + " names a missing timeline key");
        ref.key_ = keyIt->second;
        ref.zIndex_ = node.attribute("z_index").as_int(0);
        if (node.attribute("parent"))
        {
            // Parents come first, so evaluating the bones in order never meets a loop.
            const auto parent = boneIds.find(node.attribute("parent").as_int());
            if (parent == boneIds.end())
                return Fail(error, std::string(element) + " has a parent that is not an earlier bone");
            ref.parent_ = parent->second;
        }
        // A reference without an id is known by its position. The size is read before the push, so
        // it is the index this reference will get.
        if (ownIds)
            (*ownIds)[node.attribute("id").as_int((int)refs.size())] = (int)refs.size();
        refs.push_back(ref);
    }
    return true;
}

bool ReadAnimation(const pugi::xml_node& node, Animation& animation, std::string* error)
{
    animation.name_ = node.attribute("name").as_string();
    animation.length_ = node.attribute("length").as_float(0.0f) * MS;
    animation.looping_ = node.attribute("looping").as_bool(true);
    // Written as a negated comparison so that NaN is refused too; isfinite then catches infinity.
    if (animation.name_.empty() || !(animation.length_ >= 0.0f) || !std::isfinite(animation.length_))
        return Fail(error, "an animation has no name or a bad length");
    const std::string where = "animation \"" + animation.name_ + "\": ";

    std::unordered_map<int, int> timelineIds;
    std::vector<std::unordered_map<int, int>> keyIds;
    for (pugi::xml_node tl : node.children("timeline"))
    {
        Timeline timeline;
        timeline.name_ = tl.attribute("name").as_string();
        // Any type other than "bone" is treated as a sprite, and its keys must then hold an object
        // element.
        timeline.objectType_ =
            std::string(tl.attribute("object_type").as_string("sprite")) == "bone" ? OBJECT_BONE : OBJECT_SPRITE;
        std::unordered_map<int, int> ids;
        for (pugi::xml_node k : tl.children("key"))
        {
            TimelineKey key;
            key.time_ = k.attribute("time").as_float(0.0f) * MS;
            // Keys may share a time but not go backwards: 0, 0.2, 0.2, 0.5 passes, while 0, 0.3,
            // 0.2 is refused. The negated test also stops NaN.
            if (!(key.time_ >= 0.0f) || key.time_ > animation.length_ ||
                (!timeline.keys_.empty() && key.time_ < timeline.keys_.back().time_))
                return Fail(error, where + "timeline \"" + timeline.name_ +
                                       "\" has keys outside the animation or out of order");
            // Only the direction counts, so a spin of 3 becomes 1 and -2 becomes -1.
            key.spin_ = std::clamp(k.attribute("spin").as_int(1), -1, 1);
            bool ok;
            key.curveType_ = ParseCurve(k.attribute("curve_type").as_string(), ok);
            if (!ok)
                return Fail(error, where + "unknown curve_type \"" +
                                       std::string(k.attribute("curve_type").as_string()) + "\"");
            key.c1_ = k.attribute("c1").as_float(0.0f);
            key.c2_ = k.attribute("c2").as_float(0.0f);
            const pugi::xml_node data = timeline.objectType_ == OBJECT_BONE ? k.child("bone") : k.child("object");
            if (!data)
                return Fail(error, where + "timeline \"" + timeline.name_ + "\" has a key without its " +
                                       (timeline.objectType_ == OBJECT_BONE ? "bone" : "object"));
            ReadSpatial(data, key.info_);
            if (timeline.objectType_ == OBJECT_SPRITE)
            {
                key.folder_ = data.attribute("folder").as_int(-1);
                key.file_ = data.attribute("file").as_int(-1);
                // Either attribute alone marks the key as having its own pivot; the one left out
                // takes its default, 0 for x or 1 for y.
                key.hasPivot_ = data.attribute("pivot_x") || data.attribute("pivot_y");
                key.pivotX_ = data.attribute("pivot_x").as_float(0.0f);
                key.pivotY_ = data.attribute("pivot_y").as_float(1.0f);
            }
            ids[k.attribute("id").as_int((int)timeline.keys_.size())] = (int)timeline.keys_.size();
            timeline.keys_.push_back(key);
        }
        // Past this check a timeline has at least one key, so code that reads its first or last
        // key needs no test for an empty list.
        if (timeline.keys_.empty())
            return Fail(error, where + "timeline \"" + timeline.name_ + "\" has no keys");
        // The index is taken before the timeline is pushed, and keyIds grows in the same step, so
        // one index serves both vectors.
        timelineIds[tl.attribute("id").as_int((int)animation.timelines_.size())] = (int)animation.timelines_.size();
        keyIds.push_back(std::move(ids));
        animation.timelines_.push_back(std::move(timeline));
    }

    pugi::xml_node mainline = node.child("mainline");
    for (pugi::xml_node k : mainline.children("key"))
    {
        MainlineKey key;
        key.time_ = k.attribute("time").as_float(0.0f) * MS;
        if (!(key.time_ >= 0.0f) || key.time_ > animation.length_ ||
            (!animation.mainlineKeys_.empty() && key.time_ < animation.mainlineKeys_.back().time_))
            return Fail(error, where + "mainline keys outside the animation or out of order");
        std::unordered_map<int, int> boneIds;
        // Bones must be read first, because objects look up their parents in the map the bones
        // fill.
        if (!ReadRefs(k, "bone_ref", timelineIds, keyIds, boneIds, key.boneRefs_, &boneIds, error) ||
            !ReadRefs(k, "object_ref", timelineIds, keyIds, boneIds, key.objectRefs_, nullptr, error))
            return error ? Fail(error, where + *error) : false;
        for (const Ref& ref : key.boneRefs_)
        {
            if (animation.timelines_[ref.timeline_].objectType_ != OBJECT_BONE)
                return Fail(error, where + "a bone_ref points at a sprite timeline");
        }
        // Drawn back to front; equal z keeps the file's order.
        std::stable_sort(key.objectRefs_.begin(), key.objectRefs_.end(),
                         [](const Ref& a, const Ref& b) { return a.zIndex_ < b.zIndex_; });
        // Only objects are reordered. Bones stay as read because parent_ holds positions in
        // boneRefs_, which sorting would break.
        animation.mainlineKeys_.push_back(std::move(key));
    }
    if (animation.mainlineKeys_.empty())
        return Fail(error, where + "no mainline keys");
    return true;
}
} // namespace

// Returns the first animation of that name. The pointer leads into animations_, so it is good only
// until that vector changes, as on another Load.
const Animation* Entity::GetAnimation(const std::string& name) const
{
    for (const Animation& animation : animations_)
        if (animation.name_ == name)
            return &animation;
    return nullptr;
}

// Clears the old contents first, so one object can be loaded repeatedly and pointers from an
// earlier load become invalid. The data is complete only when this returns true.
bool SpriterData::Load(const pugi::xml_node& root, std::string* error)
{
    files_.clear();
    entities_.clear();
    fileIndex_.clear();
    if (std::string(root.name()) != "spriter_data")
        return Fail(error, "no spriter_data element");
    for (pugi::xml_node folder : root.children("folder"))
    {
        const int folderId = folder.attribute("id").as_int();
        for (pugi::xml_node f : folder.children("file"))
        {
            File file;
            file.folder_ = folderId;
            file.id_ = f.attribute("id").as_int();
            file.name_ = f.attribute("name").as_string();
            file.width_ = f.attribute("width").as_int();
            file.height_ = f.attribute("height").as_int();
            file.pivotX_ = f.attribute("pivot_x").as_float(0.0f);
            file.pivotY_ = f.attribute("pivot_y").as_float(1.0f);
            // Absolute paths and ".." would read files outside the data folder.
            if (file.name_.empty() || file.name_[0] == '/' || file.name_.find("..") != std::string::npos)
                return Fail(error, "file \"" + file.name_ + "\" has no name or leaves the set's folder");
            // Stores an index rather than a pointer, since files_ may move its elements as it
            // grows. A repeated folder and file id makes the later file the one found.
            fileIndex_[{file.folder_, file.id_}] = (unsigned)files_.size();
            files_.push_back(file);
        }
    }
    for (pugi::xml_node e : root.children("entity"))
    {
        Entity entity;
        entity.name_ = e.attribute("name").as_string();
        for (pugi::xml_node a : e.children("animation"))
        {
            Animation animation;
            // The entity's name is put in front of the message from below, which already names the
            // animation, so the error tells where in the document it arose.
            if (!ReadAnimation(a, animation, error))
                return error ? Fail(error, "entity \"" + entity.name_ + "\", " + *error) : false;
            entity.animations_.push_back(std::move(animation));
        }
        entities_.push_back(std::move(entity));
    }
    if (entities_.empty())
        return Fail(error, "no entity");
    return true;
}

// Both ids are needed because file ids are looked up within their folder. An unknown pair gives
// null, which callers must expect: sprite keys may carry ids that no file has.
const File* SpriterData::GetFile(int folder, int file) const
{
    auto it = fileIndex_.find({folder, file});
    return it != fileIndex_.end() ? &files_[it->second] : nullptr;
}

const Entity* SpriterData::GetEntity(const std::string& name) const
{
    for (const Entity& entity : entities_)
        if (entity.name_ == name)
            return &entity;
    return nullptr;
}

float ApplyCurve(CurveType type, float c1, float c2, float t)
{
    switch (type)
    {
    case CURVE_INSTANT:
        return 0.0f;
    case CURVE_QUADRATIC:
    {
        // Bezier through 0, c1, 1.
        const float u = 1.0f - t;
        return 2.0f * u * t * c1 + t * t;
    }
    case CURVE_CUBIC:
    {
        // Bezier through 0, c1, c2, 1.
        const float u = 1.0f - t;
        return 3.0f * u * u * t * c1 + 3.0f * u * t * t * c2 + t * t * t;
    }
    case CURVE_LINEAR:
    default:
        return t;
    }
}

// Blends from a to b, with t expected to have gone through ApplyCurve already. The control values
// may push t outside 0..1, and the result then overshoots, as nothing is clamped here.
SpatialInfo Interpolate(const SpatialInfo& a, const SpatialInfo& b, int spin, float t)
{
    auto lerp = [t](float x, float y) { return x + (y - x) * t; };
    SpatialInfo result;
    result.x_ = lerp(a.x_, b.x_);
    result.y_ = lerp(a.y_, b.y_);
    result.scaleX_ = lerp(a.scaleX_, b.scaleX_);
    result.scaleY_ = lerp(a.scaleY_, b.scaleY_);
    result.alpha_ = lerp(a.alpha_, b.alpha_);
    // The target moves by one full turn when the plain difference runs against the spin. From 350
    // to 10 with spin 1 the target is 370, so halfway is 360 rather than 180; from 10 to 350 with
    // spin -1 it is -10 and halfway is 0. The result is not wrapped into 0..360.
    float target = b.angle_;
    if (spin > 0 && target < a.angle_)
        target += 360.0f;
    else if (spin < 0 && target > a.angle_)
        target -= 360.0f;
    // Spin 0 means no turning: the first key's angle holds for the whole span.
    result.angle_ = spin == 0 ? a.angle_ : lerp(a.angle_, target);
    return result;
}

// Brings a child from its parent's space into the space the parent is given in, so a chain of
// bones has to be combined from the root down. The position is scaled, then turned, then moved: a
// parent at (10, 0) turned 90 degrees with scale 2 puts a child at (5, 0) at (10, 10).
SpatialInfo Combine(const SpatialInfo& parent, const SpatialInfo& child)
{
    SpatialInfo result;
    const float radians = parent.angle_ * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float x = child.x_ * parent.scaleX_;
    const float y = child.y_ * parent.scaleY_;
    result.x_ = parent.x_ + x * c - y * s;
    result.y_ = parent.y_ + x * s + y * c;
    // A mirrored parent turns its children the other way.
    const bool mirrored = parent.scaleX_ * parent.scaleY_ < 0.0f;
    // With a parent at 30 degrees and scale (-1, 1), a child at 20 ends at 10 instead of 50. Two
    // negative scales amount to a half turn, not a mirror image; their product is positive, so the
    // child's angle keeps its sign.
    result.angle_ = parent.angle_ + (mirrored ? -child.angle_ : child.angle_);
    result.scaleX_ = parent.scaleX_ * child.scaleX_;
    result.scaleY_ = parent.scaleY_ * child.scaleY_;
    result.alpha_ = parent.alpha_ * child.alpha_;
    return result;
}

} // namespace Kelo::Spriter
