/*
 * Serves PCM samples already in memory as floats, keeping just a frame position that Read advances
 * and Seek sets.
 */
#include "audio/PcmSoundStream.h"

#include <algorithm>

namespace Kelo
{

PcmSoundStream::PcmSoundStream(std::shared_ptr<const SoundData> data)
    : SoundStream(data->channels_, data->frequency_), data_(std::move(data))
{
}

unsigned PcmSoundStream::Read(float* dest, unsigned frames)
{
    // The inner min stops the subtraction from wrapping. At frame 90 of 100, a request for 64
    // yields 10, and the next one 0.
    const unsigned count = std::min(frames, data_->frames_ - std::min(position_, data_->frames_));
    const int16_t* src = data_->samples_.data() + static_cast<size_t>(position_) * channels_;
    const unsigned samples = count * channels_;
    constexpr float scale = 1.0f / 32768.0f;
    for (unsigned i = 0; i < samples; ++i)
        dest[i] = static_cast<float>(src[i]) * scale;
    position_ += count;
    return count;
}

bool PcmSoundStream::Seek(unsigned frame)
{
    if (frame > data_->frames_)
        return false;
    position_ = frame;
    return true;
}

} // namespace Kelo
