/*
 * Loads, edits and writes key-frame animations. BeginLoad parses the source into a plain
 * AnimationData, then rebuilds tracks and triggers from it through the same CreateTrack and
 * AddTrigger that code can call; Save makes the reverse trip. Tracks sit in one vector with a map
 * from name hash to position beside it, so the two must change together.
 */
#include "animation/Animation.h"

#include "core/Context.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "resource/AnimationFormat.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

Animation::Animation(Context* context) : Resource(context)
{
}

Animation::~Animation() = default;

void Animation::RegisterObject(Context* context)
{
    context->RegisterFactory<Animation>();
}

bool Animation::BeginLoad(Deserializer& source)
{
    AnimationData data;
    std::string error;
    // Cleared before reading, so a reload that fails leaves an empty animation of length 0 rather
    // than a mix of old and new.
    RemoveAllTracks();
    RemoveAllTriggers();
    SetAnimationName(std::string());
    length_ = 0.0f;
    if (!ReadAnimationData(source, data, &error))
    {
        SetLoadError(error);
        return false;
    }
    SetAnimationName(data.name);
    length_ = data.length;
    tracks_.reserve(data.tracks.size());
    unsigned memory = sizeof(Animation);
    for (const AnimationTrackData& src : data.tracks)
    {
        AnimationTrack* track = CreateTrack(src.boneName);
        track->channelMask_ = src.channelMask;
        track->keyFrames_.reserve(src.keyFrames.size());
        // Rotations are brought to unit length once here, since Sample blends them with Slerp.
        for (const AnimationKeyFrameData& key : src.keyFrames)
            track->keyFrames_.push_back({key.time, key.position, key.rotation.Normalized(), key.scale});
        memory += static_cast<unsigned>(sizeof(AnimationTrack) + track->keyFrames_.size() * sizeof(AnimationKeyFrame));
    }
    for (const AnimationTriggerData& trigger : data.triggers)
        AddTrigger(trigger.time, Variant(trigger.data));
    SetMemoryUse(memory);
    return true;
}

bool Animation::Save(Serializer& dest) const
{
    AnimationData data;
    data.name = animationName_;
    data.length = length_;
    for (const AnimationTrack& track : tracks_)
    {
        AnimationTrackData out;
        out.boneName = track.name_;
        out.channelMask = track.channelMask_;
        for (const AnimationKeyFrame& key : track.keyFrames_)
            out.keyFrames.push_back({key.time_, key.position_, key.rotation_, key.scale_});
        data.tracks.push_back(std::move(out));
    }
    for (const AnimationTriggerPoint& trigger : triggers_)
        data.triggers.push_back({trigger.time_, trigger.data_.ToString()});
    return WriteAnimationData(dest, data);
}

void Animation::SetAnimationName(const std::string& name)
{
    animationName_ = name;
    animationNameHash_ = StringHash(name);
}

void Animation::SetLength(float length)
{
    // NaN and infinity become 0, and so does a negative length.
    length_ = std::isfinite(length) ? std::max(length, 0.0f) : 0.0f;
}

AnimationTrack* Animation::CreateTrack(const std::string& name)
{
    StringHash hash(name);
    auto it = trackIndex_.find(hash);
    if (it != trackIndex_.end())
        return &tracks_[it->second];
    // The size before the append is the new track's position. Positions stay right when the vector
    // grows, but the returned pointer lasts only until a later new track moves the storage.
    trackIndex_[hash] = static_cast<unsigned>(tracks_.size());
    AnimationTrack& track = tracks_.emplace_back();
    track.name_ = name;
    track.nameHash_ = hash;
    return &track;
}

void Animation::RemoveAllTracks()
{
    tracks_.clear();
    trackIndex_.clear();
}

void Animation::AddTrigger(float time, const Variant& data)
{
    AnimationTriggerPoint point{time, data};
    // upper_bound keeps the list sorted by time and puts a trigger after those of equal time:
    // adding 0.5 to {0.5, 1.0} lands at index 1.
    auto pos = std::upper_bound(triggers_.begin(), triggers_.end(), time,
                                [](float t, const AnimationTriggerPoint& p) { return t < p.time_; });
    triggers_.insert(pos, point);
}

void Animation::RemoveAllTriggers()
{
    triggers_.clear();
}

const AnimationTrack* Animation::GetTrack(StringHash nameHash) const
{
    auto it = trackIndex_.find(nameHash);
    return it != trackIndex_.end() ? &tracks_[it->second] : nullptr;
}

} // namespace Kelo
