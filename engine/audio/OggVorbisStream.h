#pragma once

#include "audio/SoundData.h"
#include "audio/SoundStream.h"

#include <memory>
#include <string>
#include <vector>

namespace Kelo
{

/// Decodes an Ogg Vorbis file held in memory while it plays, through the reference decoder
/// (libvorbisfile).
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
                      unsigned& frames, std::string* error = nullptr);

    /// The decoder's state: the library's file handle and our read position in the bytes.
    struct Decoder;

private:
    std::shared_ptr<const SoundData> data_;
    std::unique_ptr<Decoder> decoder_;
};

} // namespace Kelo
