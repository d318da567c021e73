#include "audio/AudioVoice.h"

#include <algorithm>
#include <cstring>

namespace Kelo
{

namespace
{
/// Moves a gain towards its target by at most GAIN_SLEW.
inline float Slew(float current, float target)
{
    if (current < target)
        return std::min(current + AudioVoice::GAIN_SLEW, target);
    if (current > target)
        return std::max(current - AudioVoice::GAIN_SLEW, target);
    return current;
}

inline float SafeGain(float gain)
{
    return gain > 0.0f ? gain : 0.0f; // NaN and negatives mute
}
} // namespace

AudioVoice::AudioVoice(std::shared_ptr<const SoundData> data, std::unique_ptr<SoundStream> stream, bool looped)
    : data_(std::move(data)), stream_(std::move(stream)), looped_(looped), channels_(data_->channels_)
{
    // Room for a full mix chunk at up to twice the output rate, so the audio thread rarely allocates.
    window_.resize((2 * 1024 + 2) * channels_);
}

float AudioVoice::Step(unsigned mixRate) const
{
    const float frequency = frequency_ > 0.0f ? frequency_ : static_cast<float>(data_->frequency_);
    const float step = frequency / static_cast<float>(mixRate);
    return step > 0.0f ? std::min(step, MAX_STEP) : static_cast<float>(data_->frequency_) / static_cast<float>(mixRate);
}

bool AudioVoice::Seek(unsigned frame)
{
    if (!stream_ || finished_)
        return false;
    if (data_->frames_ && frame >= data_->frames_)
        frame = data_->frames_ - 1;
    if (!stream_->Seek(frame))
        return false;
    // The play head's frame is fetched again on the next mix.
    started_ = false;
    buffered_ = 0;
    fraction_ = 0.0;
    position_ = frame;
    return true;
}

unsigned AudioVoice::Fetch(float* dest, unsigned frames)
{
    unsigned got = 0;
    bool rewound = false;
    while (got < frames)
    {
        const unsigned n = stream_->Read(dest + static_cast<size_t>(got) * channels_, frames - got);
        got += n;
        if (n)
            rewound = false;
        if (got == frames || !looped_ || rewound)
            break; // a looped stream that yields nothing after a rewind is empty
        if (!stream_->Seek(0))
            break;
        rewound = true;
    }
    return got;
}

void AudioVoice::Mix(float* dest, unsigned frames, unsigned outChannels, unsigned mixRate, float typeGain, bool hold)
{
    if (finished_ || !frames)
        return;
    hold = (hold || paused_) && !stopping_;
    if (currentLeft_ == 0.0f && currentRight_ == 0.0f)
    {
        if (stopping_)
        {
            finished_ = true; // silent already (or never started): nothing to fade
            return;
        }
        if (hold)
            return; // faded out: the play head stays where it is
    }
    const unsigned ch = channels_;
    if (!started_)
    {
        started_ = true;
        buffered_ = 0;
        if (!stream_ || Fetch(window_.data(), 1) == 0)
        {
            finished_ = true;
            return;
        }
    }

    const float gain = stopping_ || hold ? 0.0f : SafeGain(gain_) * SafeGain(attenuation_) * SafeGain(typeGain);
    float targetLeft = gain, targetRight = gain;
    if (outChannels == 2)
    {
        const float pan = panning_ == panning_ ? std::clamp(panning_, -1.0f, 1.0f) : 0.0f;
        // Balance law: the centre keeps unit gain on both sides, so a mono sound plays at its own level.
        targetLeft = gain * std::min(1.0f, 1.0f - pan);
        targetRight = gain * std::min(1.0f, 1.0f + pan);
    }

    const double step = Step(mixRate);
    const unsigned lastIndex = static_cast<unsigned>(fraction_ + static_cast<double>(frames - 1) * step) + 1;
    const unsigned need = std::max(lastIndex, static_cast<unsigned>(fraction_ + static_cast<double>(frames) * step));
    if (window_.size() < static_cast<size_t>(std::max(need, buffered_) + 1) * ch)
        window_.resize(static_cast<size_t>(std::max(need, buffered_) + 1) * ch);

    // Window frames 0..got are valid; past the end of a sound that does not loop they are zero.
    float* w = window_.data();
    unsigned got = buffered_;
    if (got < need)
        got += Fetch(w + static_cast<size_t>(got + 1) * ch, need - got);
    const bool ended = got < need;
    if (ended)
        std::fill(w + static_cast<size_t>(got + 1) * ch, w + static_cast<size_t>(need + 1) * ch, 0.0f);
    const unsigned windowFrames = std::max(got, need) + 1;

    float left = currentLeft_, right = currentRight_;
    unsigned k = 0;
    bool stopHere = false;
    if (step == 1.0 && fraction_ == 0.0 && left == targetLeft && right == targetRight)
    {
        // Native rate at a steady gain: a straight copy.
        const unsigned count = ended ? std::min(frames, got + 1) : frames;
        if (outChannels == 2)
        {
            if (ch == 2)
                for (; k < count; ++k)
                {
                    dest[2 * k] += w[2 * k] * left;
                    dest[2 * k + 1] += w[2 * k + 1] * right;
                }
            else
                for (; k < count; ++k)
                {
                    dest[2 * k] += w[k] * left;
                    dest[2 * k + 1] += w[k] * right;
                }
        }
        else
        {
            if (ch == 2)
                for (; k < count; ++k)
                    dest[k] += 0.5f * (w[2 * k] + w[2 * k + 1]) * left;
            else
                for (; k < count; ++k)
                    dest[k] += w[k] * left;
        }
        if (k < frames)
            finished_ = true;
    }
    else
    {
        for (; k < frames; ++k)
        {
            const double p = fraction_ + static_cast<double>(k) * step;
            const unsigned i = static_cast<unsigned>(p);
            if (ended && i > got)
            {
                finished_ = true;
                break;
            }
            const float t = static_cast<float>(p - i);
            const float* a = w + static_cast<size_t>(i) * ch;
            const float* b = a + ch;
            const float sl = a[0] + t * (b[0] - a[0]);
            const float sr = ch == 2 ? a[1] + t * (b[1] - a[1]) : sl;
            left = Slew(left, targetLeft);
            right = Slew(right, targetRight);
            if (outChannels == 2)
            {
                dest[2 * k] += sl * left;
                dest[2 * k + 1] += sr * right;
            }
            else
                dest[k] += 0.5f * (sl + sr) * left;
            if ((stopping_ || hold) && left == 0.0f && right == 0.0f)
            {
                ++k; // this frame was played (silently); the head stops after it
                stopHere = true;
                break;
            }
        }
    }
    currentLeft_ = left;
    currentRight_ = right;
    if (stopHere && stopping_)
        finished_ = true;
    if (finished_)
        return;

    // Move the play head past the frames played and keep what was read ahead.
    const double end = fraction_ + static_cast<double>(k) * step;
    const unsigned advance = std::min(static_cast<unsigned>(end), windowFrames - 1);
    fraction_ = end - static_cast<unsigned>(end);
    std::memmove(w, w + static_cast<size_t>(advance) * ch, sizeof(float) * (windowFrames - advance) * ch);
    buffered_ = got > advance ? got - advance : 0;
    position_ += advance;
    if (looped_ && data_->frames_)
        position_ %= data_->frames_;
}

} // namespace Kelo
