/*
 * Decodes Ogg Vorbis through libvorbisfile from a byte vector instead of a file. The callbacks
 * below imitate fread, fseek and ftell over those bytes, sharing one read position kept in the
 * Decoder. Both Probe, which checks format and length, and the constructor, which keeps its
 * decoder for playback, open the library through OpenDecoder. Read then pulls blocks of floats and
 * interleaves them for the caller, and Seek moves the decoder to a frame.
 */
#include "audio/OggVorbisStream.h"

#include "core/ErrorReport.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kelo
{

// The library keeps a pointer to this object for its callbacks, so it lives on the heap and must
// not move. bytes_ is not owned: the vector has to outlive the decoder, which the stream ensures
// by declaring data_ before decoder_.
struct OggVorbisStream::Decoder
{
    const std::vector<unsigned char>* bytes_{};
    size_t position_{};
    OggVorbis_File file_{};
    // Set only after a successful open, so the destructor does not clear a handle that the library
    // has already cleaned up.
    bool open_{};

    ~Decoder()
    {
        if (open_)
            ov_clear(&file_);
    }
};

namespace
{

using Decoder = OggVorbisStream::Decoder;

// Like fread, hands out whole items only: with 10 bytes left, size 4 and count 5 it copies 2 items
// and leaves 2 bytes. A return of 0 marks the end.
size_t ReadBytes(void* dest, size_t size, size_t count, void* source)
{
    auto* decoder = static_cast<Decoder*>(source);
    if (!size)
        return 0;
    // Cannot wrap, since reads and seeks both keep position_ at or below the size.
    const size_t left = decoder->bytes_->size() - decoder->position_;
    const size_t items = std::min(count, left / size);
    std::memcpy(dest, decoder->bytes_->data() + decoder->position_, items * size);
    decoder->position_ += items * size;
    return items;
}

// With 100 bytes, SEEK_END and -20 lands on 80, while SEEK_END and 1 is refused and leaves the
// position alone. Landing exactly on the end is allowed.
int SeekBytes(void* source, ogg_int64_t offset, int whence)
{
    auto* decoder = static_cast<Decoder*>(source);
    const auto size = static_cast<ogg_int64_t>(decoder->bytes_->size());
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(decoder->position_);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    // Bounds first, so a hostile offset cannot overflow the sum.
    if (offset < -base || offset > size - base)
        return -1;
    decoder->position_ = static_cast<size_t>(base + offset);
    return 0;
}

long TellBytes(void* source)
{
    return static_cast<long>(static_cast<Decoder*>(source)->position_);
}

/// Open the library over the bytes; null and the library's error code when they are not Vorbis.
std::unique_ptr<Decoder> OpenDecoder(const std::vector<unsigned char>& bytes, int& error)
{
    auto decoder = std::make_unique<Decoder>();
    decoder->bytes_ = &bytes;
    // There is no close callback because the bytes belong to the caller. The seek callback is what
    // makes the source seekable, which ov_pcm_total and ov_pcm_seek depend on.
    const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
    error = ov_open_callbacks(decoder.get(), &decoder->file_, nullptr, 0, callbacks);
    if (error != 0)
        return nullptr; // ov_open_callbacks frees its own state on failure
    decoder->open_ = true;
    return decoder;
}

std::string DescribeError(int code)
{
    switch (code)
    {
    case OV_EREAD:
        return "read error";
    case OV_ENOTVORBIS:
        return "not Vorbis data";
    case OV_EVERSION:
        return "unsupported Vorbis version";
    case OV_EBADHEADER:
        return "bad Vorbis header";
    case OV_EFAULT:
        return "decoder fault";
    default:
        return "decoder error " + std::to_string(code);
    }
}

} // namespace

// The base is initialised first, so data is read there before it is moved into data_; it must not
// be null.
OggVorbisStream::OggVorbisStream(std::shared_ptr<const SoundData> data)
    : SoundStream(data->channels_, data->frequency_), data_(std::move(data))
{
    int error = 0;
    decoder_ = OpenDecoder(data_->compressed_, error);
    if (decoder_)
    {
        const vorbis_info* info = ov_info(&decoder_->file_, -1);
        // The data was probed at load; a stream that disagrees with it is not ours to play.
        if (!info || static_cast<unsigned>(info->channels) != channels_ ||
            static_cast<unsigned>(info->rate) != frequency_)
            decoder_.reset();
    }
}

// Defined here because Decoder is an incomplete type in the header and unique_ptr needs the full
// one to delete it.
OggVorbisStream::~OggVorbisStream() = default;

// Returns fewer frames than asked at the end of the stream or when decoding cannot go on.
unsigned OggVorbisStream::Read(float* dest, unsigned frames)
{
    if (!decoder_)
        return 0;
    unsigned done = 0;
    int failures = 0;
    while (done < frames)
    {
        float** pcm = nullptr;
        int section = 0;
        // The cap keeps the cast to int in range; a larger request just takes more passes.
        const int want = static_cast<int>(std::min(frames - done, 1u << 20));
        const long got = ov_read_float(&decoder_->file_, &pcm, want, &section);
        // The count covers one call to Read, and the sixteenth hole ends it, so damaged data
        // cannot keep the loop spinning.
        if (got == OV_HOLE && ++failures < 16)
            continue; // a gap in the data: the decoder resynchronises on the next page
        if (got <= 0)
            break;
        // A chained file may change its format mid-stream; we only ever play the probed one.
        const vorbis_info* info = ov_info(&decoder_->file_, section);
        // pcm holds one array per channel of this section, so fewer channels than expected would
        // index past it.
        if (!info || static_cast<unsigned>(info->channels) != channels_)
            break;
        // From one array per channel to interleaved: in stereo with done 100, i 5 and c 1, the
        // sample goes to index 211. Decoded Vorbis can overshoot full scale, hence the clamp.
        for (long i = 0; i < got; ++i)
            for (unsigned c = 0; c < channels_; ++c)
                dest[(static_cast<size_t>(done) + i) * channels_ + c] = std::clamp(pcm[c][i], -1.0f, 1.0f);
        done += static_cast<unsigned>(got);
    }
    return done;
}

bool OggVorbisStream::Seek(unsigned frame)
{
    if (!decoder_)
        return false;
    return ov_pcm_seek(&decoder_->file_, static_cast<ogg_int64_t>(frame)) == 0;
}

// The outputs are filled in before the range checks, so they mean something only when this returns
// true. A frame count of 0 means the length is unknown.
bool OggVorbisStream::Probe(const std::vector<unsigned char>& bytes, unsigned& channels, unsigned& frequency,
                            unsigned& frames, std::string* error)
{
    int code = 0;
    std::unique_ptr<Decoder> decoder = OpenDecoder(bytes, code);
    if (!decoder)
        return Fail(error, "not a readable Ogg Vorbis stream (" + DescribeError(code) + ")");
    const vorbis_info* info = ov_info(&decoder->file_, -1);
    if (!info)
        return Fail(error, "not a readable Ogg Vorbis stream (no stream information)");
    channels = info->channels > 0 ? static_cast<unsigned>(info->channels) : 0;
    frequency = info->rate > 0 ? static_cast<unsigned>(std::min(info->rate, 0x7fffffffL)) : 0;
    const ogg_int64_t total = ov_pcm_total(&decoder->file_, -1);
    frames = total > 0 ? static_cast<unsigned>(std::min<ogg_int64_t>(total, 0xffffffffLL)) : 0;
    if (channels < 1 || channels > 2)
        return Fail(error,
                    "Ogg Vorbis stream has " + std::to_string(channels) + " channels; only mono and stereo play");
    if (frequency < 1000 || frequency > 384000)
        return Fail(error, "Ogg Vorbis stream has an unusable sample rate of " + std::to_string(frequency));
    return true;
}

} // namespace Kelo
