#pragma once

#include "audio/SoundData.h"
#include "audio/SoundStream.h"

#include <memory>
#include <string>

struct stb_vorbis;

namespace Kelo
{

/// Decodes an Ogg Vorbis file held in memory while it plays.
class OggVorbisStream : public SoundStream
{
public:
    /// Opens a decoder over the data's compressed bytes; check IsValid().
    explicit OggVorbisStream(std::shared_ptr<const SoundData> data);
    ~OggVorbisStream() override;

    bool IsValid() const { return decoder_ != nullptr; }
    unsigned Read(float* dest, unsigned frames) override;
    bool Seek(unsigned frame) override;

    /// Reads the stream's format without keeping a decoder. False and a reason for data that is not
    /// a Vorbis stream we can play.
    static bool Probe(const std::vector<unsigned char>& bytes, unsigned& channels, unsigned& frequency,
                      unsigned& frames, std::string& error);

private:
    std::shared_ptr<const SoundData> data_;
    stb_vorbis* decoder_{};
};

} // namespace Kelo
