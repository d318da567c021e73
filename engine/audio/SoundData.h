#pragma once

#include <cstdint>
#include <vector>

namespace Kelo
{

/// The immutable content of a loaded sound. Playing voices share it, so reloading a sound while it
/// plays swaps in new data without pulling the old samples from under the mixer.
struct SoundData
{
    /// Interleaved 16-bit PCM (empty for a compressed sound).
    std::vector<int16_t> samples_;
    /// The whole Ogg Vorbis file, decoded while playing (empty for PCM).
    std::vector<unsigned char> compressed_;
    /// Length in frames (one sample per channel); 0 when a compressed stream does not say.
    unsigned frames_{};
    unsigned channels_{};
    unsigned frequency_{};

    bool IsCompressed() const { return !compressed_.empty(); }
};

} // namespace Kelo
