#include "audio/OggVorbisStream.h"

#include <algorithm>
#include <climits>

// The engine's only copy of the Vorbis decoder is compiled here (Debian ships the whole decoder in
// this header). Nothing else in a program linking the audio module may build it again.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace Kelo
{

namespace
{
stb_vorbis* OpenDecoder(const std::vector<unsigned char>& bytes, int& error)
{
    error = 0;
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    return stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
}
} // namespace

OggVorbisStream::OggVorbisStream(std::shared_ptr<const SoundData> data)
    : SoundStream(data->channels_, data->frequency_), data_(std::move(data))
{
    int error = 0;
    decoder_ = OpenDecoder(data_->compressed_, error);
    if (decoder_)
    {
        const stb_vorbis_info info = stb_vorbis_get_info(decoder_);
        // The data was probed at load; a stream that disagrees with it is not ours to play.
        if (static_cast<unsigned>(info.channels) != channels_ || info.sample_rate != frequency_)
        {
            stb_vorbis_close(decoder_);
            decoder_ = nullptr;
        }
    }
}

OggVorbisStream::~OggVorbisStream()
{
    if (decoder_)
        stb_vorbis_close(decoder_);
}

unsigned OggVorbisStream::Read(float* dest, unsigned frames)
{
    if (!decoder_)
        return 0;
    unsigned done = 0;
    while (done < frames)
    {
        const unsigned left = frames - done;
        const int floats = static_cast<int>(std::min(left, static_cast<unsigned>(INT_MAX) / channels_) * channels_);
        const int got = stb_vorbis_get_samples_float_interleaved(decoder_, static_cast<int>(channels_),
                                                                 dest + static_cast<size_t>(done) * channels_, floats);
        if (got <= 0)
            break;
        done += static_cast<unsigned>(got);
    }
    return done;
}

bool OggVorbisStream::Seek(unsigned frame)
{
    if (!decoder_)
        return false;
    if (frame == 0)
        return stb_vorbis_seek_start(decoder_) != 0;
    return stb_vorbis_seek(decoder_, frame) != 0;
}

bool OggVorbisStream::Probe(const std::vector<unsigned char>& bytes, unsigned& channels, unsigned& frequency,
                            unsigned& frames, std::string& error)
{
    int code = 0;
    stb_vorbis* decoder = OpenDecoder(bytes, code);
    if (!decoder)
    {
        error = "not a readable Ogg Vorbis stream (decoder error " + std::to_string(code) + ")";
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    channels = static_cast<unsigned>(info.channels);
    frequency = info.sample_rate;
    frames = stb_vorbis_stream_length_in_samples(decoder);
    stb_vorbis_close(decoder);
    if (channels < 1 || channels > 2)
    {
        error = "Ogg Vorbis stream has " + std::to_string(channels) + " channels; only mono and stereo play";
        return false;
    }
    if (frequency < 1000 || frequency > 384000)
    {
        error = "Ogg Vorbis stream has an unusable sample rate of " + std::to_string(frequency);
        return false;
    }
    return true;
}

} // namespace Kelo
