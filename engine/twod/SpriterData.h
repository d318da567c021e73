#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace Kelo::Spriter
{

/// How a timeline key moves towards the next key.
enum CurveType
{
    CURVE_INSTANT = 0,
    CURVE_LINEAR,
    CURVE_QUADRATIC,
    CURVE_CUBIC
};

enum ObjectType
{
    OBJECT_BONE = 0,
    OBJECT_SPRITE
};

/// An image of the set; its pivot is 0..1 from the bottom left.
struct File
{
    int folder_{0};
    int id_{0};
    std::string name_;
    int width_{0};
    int height_{0};
    float pivotX_{0.0f};
    float pivotY_{1.0f};
};

/// A bone or object of a mainline key: which timeline key it shows, under which bone (an index
/// into the key's bone references, -1 for the root) and, for objects, its drawing order.
struct Ref
{
    int parent_{-1};
    int timeline_{0};
    int key_{0};
    int zIndex_{0};
};

struct MainlineKey
{
    float time_{0.0f};
    std::vector<Ref> boneRefs_;
    std::vector<Ref> objectRefs_;
};

/// Position in pixels, angle in degrees (counter-clockwise), scale and alpha.
struct SpatialInfo
{
    float x_{0.0f};
    float y_{0.0f};
    float angle_{0.0f};
    float scaleX_{1.0f};
    float scaleY_{1.0f};
    float alpha_{1.0f};
};

struct TimelineKey
{
    float time_{0.0f};
    /// 1 turns counter-clockwise to the next key, -1 clockwise, 0 keeps the angle.
    int spin_{1};
    CurveType curveType_{CURVE_LINEAR};
    float c1_{0.0f};
    float c2_{0.0f};
    SpatialInfo info_;
    // Sprite objects only.
    int folder_{-1};
    int file_{-1};
    bool hasPivot_{false};
    float pivotX_{0.0f};
    float pivotY_{1.0f};
};

struct Timeline
{
    std::string name_;
    ObjectType objectType_{OBJECT_SPRITE};
    std::vector<TimelineKey> keys_;
};

/// Times are in seconds.
struct Animation
{
    std::string name_;
    float length_{0.0f};
    bool looping_{true};
    std::vector<MainlineKey> mainlineKeys_;
    std::vector<Timeline> timelines_;
};

struct Entity
{
    std::string name_;
    std::vector<Animation> animations_;

    const Animation* GetAnimation(const std::string& name) const;
};

/// A Spriter animation set (.scml): folders of image files and entities with animations.
/// Everything a reference points at is checked while loading, so playing needs no checks.
struct SpriterData
{
    std::vector<File> files_;
    std::vector<Entity> entities_;

    /// False with a reason on malformed content.
    bool Load(const pugi::xml_node& root, std::string* error = nullptr);
    /// The file of a folder and file id, or null.
    const File* GetFile(int folder, int file) const;
    const Entity* GetEntity(const std::string& name) const;

private:
    std::map<std::pair<int, int>, unsigned> fileIndex_;
};

/// Spriter's curves: the eased 0..1 factor for a linear factor t.
float ApplyCurve(CurveType type, float c1, float c2, float t);
/// Interpolate between two keys' spatial data; spin comes from the first key.
SpatialInfo Interpolate(const SpatialInfo& a, const SpatialInfo& b, int spin, float t);
/// Child data expressed in the parent's space, moved into the space the parent lives in.
SpatialInfo Combine(const SpatialInfo& parent, const SpatialInfo& child);

} // namespace Kelo::Spriter
