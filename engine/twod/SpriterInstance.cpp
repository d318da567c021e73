#include "twod/SpriterInstance.h"

#include <algorithm>
#include <cmath>

namespace Kelo::Spriter
{

void SpriterInstance::SetAnimation(const Animation* animation, bool looping)
{
    animation_ = animation;
    looping_ = looping;
    SetTime(0.0f);
}

void SpriterInstance::Update(float dt)
{
    SetTime(time_ + dt);
}

void SpriterInstance::SetTime(float time)
{
    if (!animation_)
    {
        time_ = 0.0f;
        bones_.clear();
        objects_.clear();
        return;
    }
    const float length = animation_->length_;
    if (!std::isfinite(time) || length <= 0.0f)
        time = 0.0f;
    else if (looping_)
    {
        // The time equal to the length is the first frame again.
        time = std::fmod(time, length);
        if (time < 0.0f)
            time += length;
    }
    else
        time = std::clamp(time, 0.0f, length);
    time_ = time;
    Evaluate();
}

SpatialInfo SpriterInstance::Sample(const Timeline& timeline, int keyIndex) const
{
    // A mainline key names the timeline key it starts from; later timeline keys reached before the
    // next mainline key take over (sets written with sparse mainlines).
    while (keyIndex + 1 < (int)timeline.keys_.size() && timeline.keys_[keyIndex + 1].time_ <= time_)
        ++keyIndex;
    const TimelineKey& keyA = timeline.keys_[keyIndex];
    const bool hasNext = keyIndex + 1 < (int)timeline.keys_.size();
    if (!hasNext && !looping_)
        return keyA.info_;
    const TimelineKey& keyB = hasNext ? timeline.keys_[keyIndex + 1] : timeline.keys_.front();
    // From the last key a looping animation moves on into the first key of the next round.
    const float timeB = hasNext ? keyB.time_ : keyB.time_ + animation_->length_;
    const float span = timeB - keyA.time_;
    if (span <= 0.0f)
        return keyA.info_;
    const float linear = std::clamp((time_ - keyA.time_) / span, 0.0f, 1.0f);
    const float t = ApplyCurve(keyA.curveType_, keyA.c1_, keyA.c2_, linear);
    return Interpolate(keyA.info_, keyB.info_, keyA.spin_, t);
}

void SpriterInstance::Evaluate()
{
    bones_.clear();
    objects_.clear();
    const std::vector<MainlineKey>& keys = animation_->mainlineKeys_;
    // The last mainline key at or before the time (the first one before its own time).
    auto it = std::upper_bound(keys.begin(), keys.end(), time_,
                               [](float t, const MainlineKey& key) { return t < key.time_; });
    const MainlineKey& key = it == keys.begin() ? keys.front() : *(it - 1);

    for (const Ref& ref : key.boneRefs_)
    {
        SpatialInfo local = Sample(animation_->timelines_[ref.timeline_], ref.key_);
        bones_.push_back(ref.parent_ >= 0 ? Combine(bones_[ref.parent_], local) : local);
    }
    for (const Ref& ref : key.objectRefs_)
    {
        const Timeline& timeline = animation_->timelines_[ref.timeline_];
        const TimelineKey& timelineKey = timeline.keys_[ref.key_];
        ObjectState object;
        const SpatialInfo local = Sample(timeline, ref.key_);
        object.info_ = ref.parent_ >= 0 ? Combine(bones_[ref.parent_], local) : local;
        object.folder_ = timelineKey.folder_;
        object.file_ = timelineKey.file_;
        object.hasPivot_ = timelineKey.hasPivot_;
        object.pivotX_ = timelineKey.pivotX_;
        object.pivotY_ = timelineKey.pivotY_;
        object.zIndex_ = ref.zIndex_;
        objects_.push_back(object);
    }
}

} // namespace Kelo::Spriter
