#pragma once

#include "audio/SoundData.h"
#include "audio/SoundStream.h"
#include "core/StringHash.h"

#include <memory>
#include <vector>

namespace Kelo
{

/// One playing sound inside the mixer. A sound source owns the controls (written on the main
/// thread under the Audio mutex); the mixer owns the playback state (changed only while mixing,
/// under the same mutex). A voice outlives its source long enough to fade out, so removing a
/// playing node does not click.
class AudioVoice
{
public:
    /// Gain change per output frame: 0 to full in about 3 ms at 44.1 kHz, short enough to keep
    /// attacks sharp and long enough that starts, stops and gain steps do not click.
    static constexpr float GAIN_SLEW = 1.0f / 128.0f;
    /// Playback faster than this many times the mix rate is clamped.
    static constexpr float MAX_STEP = 16.0f;

    AudioVoice(std::shared_ptr<const SoundData> data, std::unique_ptr<SoundStream> stream, bool looped);

    /// Adds frames of this voice to an interleaved float buffer of outChannels (1 or 2) at the given
    /// output rate, scaled by typeGain (the master gains of its type). Advances the playback. With
    /// hold (its type is paused) the voice fades out and then keeps its position.
    void Mix(float* dest, unsigned frames, unsigned outChannels, unsigned mixRate, float typeGain, bool hold = false);

    /// Jump to a source frame (clamped into the sound). False if the stream cannot seek.
    bool Seek(unsigned frame);

    bool IsFinished() const { return finished_; }
    /// Source frame now playing (wraps at the loop point).
    unsigned GetPosition() const { return position_; }
    unsigned GetFrequency() const { return data_->frequency_; }
    const std::shared_ptr<const SoundData>& GetData() const { return data_; }

    // Controls, set by the owning source.
    StringHash soundType_;
    /// Playback rate in Hz; 0 or less plays at the sound's own rate.
    float frequency_{};
    float gain_{1.0f};
    /// Distance (or user) attenuation, multiplied into the gain.
    float attenuation_{1.0f};
    /// -1 full left, 0 centre, 1 full right.
    float panning_{};
    /// Fades out and holds the position (a disabled source).
    bool paused_{};
    /// Fade out, then finish.
    bool stopping_{};
    /// The owning source is gone; the mixer drops the voice once it has finished.
    bool orphaned_{};

private:
    /// Fills dest with the next frames of the sound (looping). Returns the frames obtained.
    unsigned Fetch(float* dest, unsigned frames);
    float Step(unsigned mixRate) const;

    std::shared_ptr<const SoundData> data_;
    std::unique_ptr<SoundStream> stream_;
    bool looped_;
    unsigned channels_;
    /// Source frames from the current one on; [0] is the frame under the play head.
    std::vector<float> window_;
    /// Frames in the window after [0] that were read ahead of the play head.
    unsigned buffered_{};
    double fraction_{};
    unsigned position_{};
    float currentLeft_{};
    float currentRight_{};
    bool started_{};
    bool finished_{};
};

} // namespace Kelo
