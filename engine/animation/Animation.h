#pragma once

#include "core/Variant.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "resource/Resource.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelo
{

/// Channels a track drives (same bits as the animation file's).
constexpr uint8_t CHANNEL_POSITION = 1;
constexpr uint8_t CHANNEL_ROTATION = 2;
constexpr uint8_t CHANNEL_SCALE = 4;

struct AnimationKeyFrame
{
    float time_{};
    Vector3 position_;
    Quaternion rotation_{Quaternion::IDENTITY};
    Vector3 scale_{Vector3::ONE};
};

/// Key frames of one bone (or node), relative to its parent.
struct AnimationTrack
{
    std::string name_;
    StringHash nameHash_;
    uint8_t channelMask_{};
    /// Sorted by time.
    std::vector<AnimationKeyFrame> keyFrames_;

    /// Index of the last key at or before `time`, starting the search from `index` (a hint that
    /// makes forward playback constant-time). 0 before the first key.
    void GetKeyFrameIndex(float time, unsigned& index) const;
    /// Interpolated key at `time`; `looped` blends the last key towards the first across the end.
    /// Only the channels in `channels` are interpolated; the others are left as they were in `out`
    /// unless `time` falls on a key, which is copied whole.
    void Sample(float time, float length, bool looped, unsigned& index, AnimationKeyFrame& out,
                uint8_t channels = CHANNEL_POSITION | CHANNEL_ROTATION | CHANNEL_SCALE) const;
};

// Inline: the pose rebuild samples every track of every walker each frame.
inline void AnimationTrack::GetKeyFrameIndex(float time, unsigned& index) const
{
    if (keyFrames_.empty())
    {
        index = 0;
        return;
    }
    if (time < 0.0f)
        time = 0.0f;
    if (index >= keyFrames_.size())
        index = static_cast<unsigned>(keyFrames_.size() - 1);
    // Wrapped or jumped back: search from the start.
    while (index && time < keyFrames_[index].time_)
        --index;
    while (index + 1 < keyFrames_.size() && time >= keyFrames_[index + 1].time_)
        ++index;
}

inline void AnimationTrack::Sample(float time, float length, bool looped, unsigned& index, AnimationKeyFrame& out,
                                   uint8_t channels) const
{
    if (keyFrames_.empty())
    {
        out = AnimationKeyFrame();
        return;
    }
    GetKeyFrameIndex(time, index);
    const AnimationKeyFrame& a = keyFrames_[index];
    unsigned next = index + 1;
    float span;
    if (next < keyFrames_.size())
        span = keyFrames_[next].time_ - a.time_;
    else if (looped && keyFrames_.size() > 1)
    {
        // Between the last key and the end, playback heads back to the first key.
        next = 0;
        span = length - a.time_ + keyFrames_[0].time_;
    }
    else
        span = 0.0f;

    if (span <= 0.0f || time <= a.time_)
    {
        out = a;
        return;
    }
    const AnimationKeyFrame& b = keyFrames_[next];
    float t = std::min((time - a.time_) / span, 1.0f);
    out.time_ = time;
    if (channels & CHANNEL_POSITION)
        out.position_ = a.position_.Lerp(b.position_, t);
    if (channels & CHANNEL_ROTATION)
        out.rotation_ = a.rotation_.Slerp(b.rotation_, t);
    if (channels & CHANNEL_SCALE)
        out.scale_ = a.scale_.Lerp(b.scale_, t);
}

struct AnimationTriggerPoint
{
    float time_{};
    Variant data_;
};

/// Key-frame animation of a skeleton, loaded from an animation file. Tracks are found by the
/// name of the bone they drive.
class Animation : public Resource
{
    KELO_OBJECT(Animation, Resource);

public:
    explicit Animation(Context* context);
    ~Animation() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool Save(Serializer& dest) const override;

    void SetAnimationName(const std::string& name);
    void SetLength(float length);
    /// A new empty track, or the existing one of that name.
    AnimationTrack* CreateTrack(const std::string& name);
    void RemoveAllTracks();
    void AddTrigger(float time, const Variant& data);
    void RemoveAllTriggers();

    const std::string& GetAnimationName() const { return animationName_; }
    StringHash GetAnimationNameHash() const { return animationNameHash_; }
    float GetLength() const { return length_; }
    unsigned GetNumTracks() const { return static_cast<unsigned>(tracks_.size()); }
    const std::vector<AnimationTrack>& GetTracks() const { return tracks_; }
    const AnimationTrack* GetTrack(unsigned index) const { return index < tracks_.size() ? &tracks_[index] : nullptr; }
    const AnimationTrack* GetTrack(StringHash nameHash) const;
    const AnimationTrack* GetTrack(const std::string& name) const { return GetTrack(StringHash(name)); }
    const AnimationTrack* GetTrack(const char* name) const { return GetTrack(StringHash(name)); }
    const std::vector<AnimationTriggerPoint>& GetTriggers() const { return triggers_; }

private:
    std::string animationName_;
    StringHash animationNameHash_;
    float length_{};
    std::vector<AnimationTrack> tracks_;
    std::unordered_map<StringHash, unsigned> trackIndex_;
    std::vector<AnimationTriggerPoint> triggers_;
};

} // namespace Kelo
