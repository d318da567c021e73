#pragma once

namespace Kelo
{

/// Sequential reader of a sound's frames as floats in [-1, 1]. Each playing voice owns one, so
/// streams keep their own position; they are used by one thread at a time.
class SoundStream
{
public:
    SoundStream(unsigned channels, unsigned frequency) : channels_(channels), frequency_(frequency) {}
    virtual ~SoundStream() = default;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    /// Read up to frames frames, interleaved (GetChannels() floats each). Returns the frames read;
    /// fewer than asked only at the end of the sound.
    virtual unsigned Read(float* dest, unsigned frames) = 0;
    /// Move to a frame counted from the start. False (position unchanged) if it is out of range.
    virtual bool Seek(unsigned frame) = 0;

    unsigned GetChannels() const { return channels_; }
    unsigned GetFrequency() const { return frequency_; }

protected:
    unsigned channels_;
    unsigned frequency_;
};

} // namespace Kelo
