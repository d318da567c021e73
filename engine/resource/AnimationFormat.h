#pragma once

#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelo
{

class Deserializer;
class Serializer;

/// Version written by WriteAnimationData; the reader accepts this version only.
constexpr unsigned ANIMATION_FORMAT_VERSION = 1;

/// Bits of AnimationTrackData::channelMask.
constexpr uint8_t ANIMATION_CHANNEL_POSITION = 1;
constexpr uint8_t ANIMATION_CHANNEL_ROTATION = 2;
constexpr uint8_t ANIMATION_CHANNEL_SCALE = 4;

/// One key of a bone track, relative to the bone's parent. Channels outside the track's mask keep
/// their defaults and are not stored.
struct AnimationKeyFrameData
{
    float time{};
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{Vector3::ONE};
};

struct AnimationTrackData
{
    std::string boneName;
    uint8_t channelMask{};
    /// Sorted by time, all within [0, length].
    std::vector<AnimationKeyFrameData> keyFrames;
};

/// A point in time at which playback reports an event carrying `data`.
struct AnimationTriggerData
{
    float time{};
    std::string data;
};

/// Everything an animation file holds.
struct AnimationData
{
    std::string name;
    /// Seconds.
    float length{};
    std::vector<AnimationTrackData> tracks;
    std::vector<AnimationTriggerData> triggers;

    /// The track driving the bone of that name, or null.
    const AnimationTrackData* FindTrack(const std::string& boneName) const;
};

/// Check what playback relies on: a finite non-negative length, non-empty track names, masks of known
/// channels, key times finite, ordered and inside the length, trigger times inside the length.
bool ValidateAnimationData(const AnimationData& animation, std::string* error = nullptr);

/// Read an animation ("KANI"). Every count is checked against the bytes left before anything is allocated,
/// and the result is validated; on failure `animation` is left empty and `error` says why.
bool ReadAnimationData(Deserializer& source, AnimationData& animation, std::string* error = nullptr);
/// Write an animation. False when the data does not validate or the stream refuses bytes.
bool WriteAnimationData(Serializer& dest, const AnimationData& animation);

} // namespace Kelo
