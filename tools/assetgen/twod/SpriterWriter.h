#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Kelo::AssetGen
{

/// A small model of a Spriter set with one entity whose timelines all key at the same times,
/// written as .scml. Bones come before the bones and parts that hang from them.
struct SpriterRig
{
    struct File
    {
        std::string name_;
        int width_, height_;
        /// 0..1 from the bottom left.
        float pivotX_, pivotY_;
    };
    struct Bone
    {
        std::string name_;
        int parent_; // -1 for the root
        float x_, y_, angle_;
    };
    struct Part
    {
        std::string name_;
        int file_;
        int bone_;
        float x_, y_, angle_;
        int zIndex_;
    };
    /// A bone's pose at a key: the rest pose plus these changes.
    struct BoneState
    {
        float dx_{0.0f}, dy_{0.0f}, dAngle_{0.0f};
        float scale_{1.0f}, alpha_{1.0f};
        /// Direction the angle turns to the next key: 1 counter-clockwise, -1 clockwise, 0 the
        /// shorter way (written as 1 or -1).
        int spin_{0};
    };
    struct Key
    {
        int timeMs_;
        std::string curve_; // "linear", "instant", "quadratic", "cubic"
        float c1_{0.0f}, c2_{0.0f};
        std::vector<BoneState> bones_; // one per bone
        /// Horizontal scale of a part at this key (1 where not listed).
        std::vector<std::pair<int, float>> partScaleX_;
    };
    struct Animation
    {
        std::string name_;
        int lengthMs_;
        bool looping_;
        std::vector<Key> keys_;
    };

    std::string entityName_;
    std::vector<File> files_;
    std::vector<Bone> bones_;
    std::vector<Part> parts_;
    std::vector<Animation> animations_;

    /// A key at the rest pose.
    Key RestKey(int timeMs, const std::string& curve = "linear", float c1 = 0.0f, float c2 = 0.0f) const;
    std::string ToScml() const;
};

} // namespace Kelo::AssetGen
