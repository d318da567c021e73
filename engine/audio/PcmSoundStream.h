#pragma once

#include "audio/SoundData.h"
#include "audio/SoundStream.h"

#include <memory>

namespace Kelo
{

/// Reads a sound held as 16-bit PCM in memory.
class PcmSoundStream : public SoundStream
{
public:
    explicit PcmSoundStream(std::shared_ptr<const SoundData> data);

    unsigned Read(float* dest, unsigned frames) override;
    bool Seek(unsigned frame) override;

private:
    std::shared_ptr<const SoundData> data_;
    unsigned position_{};
};

} // namespace Kelo
