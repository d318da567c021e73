/*
 * Reads and writes bone animation clips as a binary stream and checks their contents.
 * ReadAnimationData parses into a local object through CheckedReader, validates it and only then
 * moves it to the caller. WriteAnimationData validates first and then emits the fields in the
 * order the reader takes them, so a change to one side's layout has to be mirrored in the other.
 * Both depend on the track's channel mask to decide which parts of a key are present in the
 * stream.
 */
#include "resource/AnimationFormat.h"

#include "core/ErrorReport.h"
#include "resource/CheckedReader.h"
#include "resource/CheckedWriter.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Kelo
{

namespace
{

constexpr uint8_t ALL_CHANNELS = ANIMATION_CHANNEL_POSITION | ANIMATION_CHANNEL_ROTATION | ANIMATION_CHANNEL_SCALE;
// Smallest on-disk records, so that a count is refused before anything is allocated for it.
constexpr unsigned TRACK_MIN_BYTES = 4 + 1 + 4;
// A trigger is at least its time and the length prefix of its string, so 8 bytes; a track is at
// least a name length, a mask byte and a key count, so 9.
constexpr unsigned TRIGGER_MIN_BYTES = 4 + 4;

// Size of one stored key for a given mask: the time plus the channels present. A rotation-only key
// takes 4 + 16 = 20 bytes, one with all three channels 44. It must agree with the per-channel
// reads and writes below, since the reader bounds its key count with it.
unsigned KeyFrameBytes(uint8_t mask)
{
    return 4 + (mask & ANIMATION_CHANNEL_POSITION ? 12 : 0) + (mask & ANIMATION_CHANNEL_ROTATION ? 16 : 0) +
           (mask & ANIMATION_CHANNEL_SCALE ? 12 : 0);
}

} // namespace

const AnimationTrackData* AnimationData::FindTrack(const std::string& boneName) const
{
    // The first match wins, as validation does not reject duplicate names. The returned pointer
    // refers into the vector, so it dangles once the tracks are reallocated or destroyed.
    for (const AnimationTrackData& track : tracks)
    {
        if (track.boneName == boneName)
            return &track;
    }
    return nullptr;
}

bool ValidateAnimationData(const AnimationData& animation, std::string* error)
{
    // NaN compares false with everything, so a range test alone would let it through. Zero is
    // accepted, which leaves time 0 as the only valid key or trigger time.
    if (!std::isfinite(animation.length) || animation.length < 0.0f)
        return Fail(error, "length must be finite and not negative");
    for (size_t t = 0; t < animation.tracks.size(); ++t)
    {
        const AnimationTrackData& track = animation.tracks[t];
        std::string where = "track " + std::to_string(t) + ": ";
        if (track.boneName.empty())
            return Fail(error, where + "empty bone name");
        // The known bits add up to 7, so 8 or above is refused, and so is 0, a track that drives
        // nothing.
        if (track.channelMask == 0 || (track.channelMask & ~ALL_CHANNELS))
            return Fail(error, where + "channel mask " + std::to_string(track.channelMask) + " is not valid");
        // Starting at zero makes the ordering test reject a negative first key as well. Keys with
        // equal times pass.
        float previous = 0.0f;
        for (const AnimationKeyFrameData& key : track.keyFrames)
        {
            // Playback searches keys by time: out-of-order or out-of-range keys would pick wrong spans.
            if (!std::isfinite(key.time) || key.time < previous || key.time > animation.length)
                return Fail(error, where + "key times must be ordered and within the length");
            previous = key.time;
        }
    }
    for (const AnimationTriggerData& trigger : animation.triggers)
    {
        if (!std::isfinite(trigger.time) || trigger.time < 0.0f || trigger.time > animation.length)
            return Fail(error, "trigger time outside the length");
    }
    return true;
}

bool ReadAnimationData(Deserializer& source, AnimationData& animation, std::string* error)
{
    // Cleared before the first check so that every failure path leaves the caller with an empty
    // animation, not its old contents.
    animation = AnimationData();
    CheckedReader in(source);
    char magic[4];
    if (!in.Bytes(magic, 4) || std::memcmp(magic, "KANI", 4) != 0)
        return Fail(error, "not an animation file (no KANI header)");
    // A failed read yields 0, so the stream state is tested along with the version number.
    unsigned version = in.UInt();
    if (!in.Ok() || version != ANIMATION_FORMAT_VERSION)
        return Fail(error, "unsupported animation version " + std::to_string(version));

    AnimationData result;
    // The lambda gives every parse failure a single exit, and each Fail inside it has already set
    // the error text by the time the result is tested.
    bool ok = [&]
    {
        if (!in.String(result.name))
            return Fail(error, "name exceeds the file");
        result.length = in.Float();
        unsigned count;
        if (!in.Count(count, TRACK_MIN_BYTES))
            return Fail(error, "track count exceeds the file");
        // The count was bounded by the bytes left, so this resize cannot be driven far beyond the
        // size of the file.
        result.tracks.resize(count);
        for (AnimationTrackData& track : result.tracks)
        {
            if (!in.String(track.boneName))
                return Fail(error, "bone name exceeds the file");
            track.channelMask = in.UByte();
            // Validation repeats this test later, but the mask is needed now: it sets the key size
            // for the count check and selects which channels are read.
            if (track.channelMask == 0 || (track.channelMask & ~ALL_CHANNELS))
                return Fail(error, "channel mask " + std::to_string(track.channelMask) + " is not valid");
            unsigned keyCount;
            if (!in.Count(keyCount, KeyFrameBytes(track.channelMask)))
                return Fail(error, "key frame count exceeds the file");
            track.keyFrames.resize(keyCount);
            for (AnimationKeyFrameData& key : track.keyFrames)
            {
                // Channels missing from the mask consume no bytes and keep the defaults of the key
                // struct.
                key.time = in.Float();
                if (track.channelMask & ANIMATION_CHANNEL_POSITION)
                    key.position = in.Vec3();
                if (track.channelMask & ANIMATION_CHANNEL_ROTATION)
                    key.rotation = in.Quat();
                if (track.channelMask & ANIMATION_CHANNEL_SCALE)
                    key.scale = in.Vec3();
            }
        }
        if (!in.Count(count, TRIGGER_MIN_BYTES))
            return Fail(error, "trigger count exceeds the file");
        result.triggers.resize(count);
        for (AnimationTriggerData& trigger : result.triggers)
        {
            trigger.time = in.Float();
            if (!in.String(trigger.data))
                return Fail(error, "trigger data exceeds the file");
        }
        // The typed reads return only a value, so a failure in them, or one flagged by the stream
        // itself, is picked up here.
        return in.Ok() || Fail(error, "truncated animation");
    }();
    // The short circuit keeps the parse error from being overwritten and spares validation a
    // half-filled object.
    if (!ok || !ValidateAnimationData(result, error))
        return false;
    animation = std::move(result);
    return true;
}

bool WriteAnimationData(Serializer& dest, const AnimationData& animation)
{
    // Checked before the first byte goes out, so invalid data leaves the destination untouched.
    if (!ValidateAnimationData(animation))
        return false;
    CheckedWriter out(dest);
    out.Bytes("KANI", 4);
    out.UInt(ANIMATION_FORMAT_VERSION);
    out.String(animation.name);
    out.Float(animation.length);
    // The count precedes its records because the reader sizes its vector from it.
    out.UInt(unsigned(animation.tracks.size()));
    for (const AnimationTrackData& track : animation.tracks)
    {
        out.String(track.boneName);
        out.UByte(track.channelMask);
        out.UInt(unsigned(track.keyFrames.size()));
        for (const AnimationKeyFrameData& key : track.keyFrames)
        {
            out.Float(key.time);
            if (track.channelMask & ANIMATION_CHANNEL_POSITION)
                out.Vec3(key.position);
            if (track.channelMask & ANIMATION_CHANNEL_ROTATION)
                out.Quat(key.rotation);
            if (track.channelMask & ANIMATION_CHANNEL_SCALE)
                out.Vec3(key.scale);
        }
    }
    out.UInt(unsigned(animation.triggers.size()));
    for (const AnimationTriggerData& trigger : animation.triggers)
    {
        out.Float(trigger.time);
        out.String(trigger.data);
    }
    // The individual writes report nothing; the writer remembers the first failure and it surfaces
    // here.
    return out.Ok();
}

} // namespace Kelo
