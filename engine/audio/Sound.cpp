/*
 * Turns a WAV file, an Ogg Vorbis file or PCM made in code into a SoundData block, and creates
 * streams that read it. BeginLoad takes the rest of the source into memory and picks a loader by
 * the leading bytes. Each way in builds a new block and assigns data_ only after its checks have
 * passed, so a failed load leaves the earlier content in place. Streams hold their own reference
 * to the block, so replacing it does not disturb them.
 */
#include "audio/Sound.h"

#include "audio/OggVorbisStream.h"
#include "audio/PcmSoundStream.h"
#include "core/Context.h"
#include "io/Deserializer.h"
#include "io/MemoryBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{
// Format tags from the WAV format chunk; the extensible tag means that the real one sits in the
// sub-format GUID.
constexpr unsigned WAVE_FORMAT_PCM = 1;
constexpr unsigned WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr unsigned WAVE_FORMAT_EXTENSIBLE = 0xfffe;

/// One sample of the data chunk as 16-bit PCM; wider integer samples keep their top 16 bits.
int16_t ReadPcm16(Deserializer& in, unsigned bits, bool isFloat)
{
    if (isFloat)
    {
        float f = in.ReadFloat();
        if (!(f == f))
            f = 0.0f; // NaN would poison the mix
        f = std::clamp(f, -1.0f, 1.0f);
        // Scaling by 32767 rather than 32768 keeps +1.0 within int16_t; -1.0 becomes -32767.
        return static_cast<int16_t>(std::lround(f * 32767.0f));
    }
    // 8-bit WAV samples are unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512.
    if (bits == 8)
        return static_cast<int16_t>((static_cast<int>(in.ReadUByte()) - 128) << 8);
    // WAV stores the low bytes first, so skip them to reach the top 16 bits: one byte for 24-bit
    // samples, two for 32-bit.
    in.SeekRelative(static_cast<int>(bits / 8) - 2);
    return in.ReadShort();
}
} // namespace

Sound::Sound(Context* context) : Resource(context)
{
}

Sound::~Sound() = default;

void Sound::RegisterObject(Context* context)
{
    context->RegisterFactory<Sound>();
}

bool Sound::BeginLoad(Deserializer& source)
{
    // The min gives a size of 0 instead of a wrapped one if the position is past the end. An empty
    // source then fails both format checks below.
    const unsigned size = source.GetSize() - std::min(source.GetPosition(), source.GetSize());
    std::vector<unsigned char> bytes(size);
    if (size && source.Read(bytes.data(), size) != size)
    {
        SetLoadError("could not read the file");
        return false;
    }
    if (bytes.size() >= 12 && !std::memcmp(bytes.data(), "RIFF", 4) && !std::memcmp(bytes.data() + 8, "WAVE", 4))
        return LoadWav(bytes);
    if (bytes.size() >= 4 && !std::memcmp(bytes.data(), "OggS", 4))
        return LoadOggVorbis(std::move(bytes));
    SetLoadError("not a WAV or Ogg Vorbis file");
    return false;
}

// Works in two steps: walk the chunks, noting where the format and sample data lie, then validate
// and convert. The chunks may therefore come in either order, and if one is repeated the last
// counts.
bool Sound::LoadWav(const std::vector<unsigned char>& bytes)
{
    const unsigned char* fmt = nullptr;
    unsigned fmtSize = 0;
    const unsigned char* pcm = nullptr;
    size_t pcmSize = 0;
    bool looped = false;

    MemoryBuffer in(bytes);
    size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        in.Seek(static_cast<unsigned>(pos));
        const std::string id = in.ReadFileID();
        const size_t chunkSize = in.ReadUInt();
        // Clips the claimed size to what the file holds, so body and available stay within bytes.
        // The loop condition guarantees that the subtraction does not wrap.
        const size_t available = std::min(chunkSize, bytes.size() - pos - 8);
        const unsigned char* body = bytes.data() + pos + 8;
        if (id == "fmt ")
        {
            fmt = body;
            fmtSize = static_cast<unsigned>(available);
        }
        else if (id == "data")
        {
            // A truncated data chunk (a writer that died) still plays what it has.
            pcm = body;
            pcmSize = available;
        }
        else if (id == "smpl" && available >= 36)
        {
            // The reader stands at the start of the chunk body, and the loop count is at offset
            // 28.
            in.SeekRelative(28);
            looped = in.ReadUInt() > 0; // number of sample loops
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        pos += 8 + chunkSize + (chunkSize & 1);
    }

    if (!fmt || fmtSize < 16)
    {
        SetLoadError("WAV file has no format chunk");
        return false;
    }
    MemoryBuffer fmtIn(fmt, fmtSize);
    unsigned format = fmtIn.ReadUShort();
    const unsigned channels = fmtIn.ReadUShort();
    const unsigned frequency = fmtIn.ReadUInt();
    fmtIn.ReadUInt(); // bytes a second
    const unsigned blockAlign = fmtIn.ReadUShort();
    const unsigned bits = fmtIn.ReadUShort();
    // The sub-format starts at offset 24, so 26 bytes are needed to read its tag. In a shorter
    // chunk the extensible tag stays and is rejected below.
    if (format == WAVE_FORMAT_EXTENSIBLE && fmtSize >= 26)
    {
        fmtIn.Seek(24);
        format = fmtIn.ReadUShort(); // first two bytes of the sub-format GUID
    }
    const bool isFloat = format == WAVE_FORMAT_IEEE_FLOAT;
    if (format != WAVE_FORMAT_PCM && !isFloat)
    {
        SetLoadError("WAV encoding " + std::to_string(format) + " is not supported (PCM or float only)");
        return false;
    }
    if ((isFloat && bits != 32) || (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    {
        SetLoadError("WAV sample size of " + std::to_string(bits) + " bits is not supported");
        return false;
    }
    if (channels < 1 || channels > 2)
    {
        SetLoadError("WAV file has " + std::to_string(channels) + " channels; only mono and stereo play");
        return false;
    }
    if (frequency < 1000 || frequency > 384000)
    {
        SetLoadError("WAV file has an unusable sample rate of " + std::to_string(frequency));
        return false;
    }
    const unsigned bytesPerSample = bits / 8;
    // Samples are read back to back, so a block with padding would shift them out of step. Passing
    // this check also means blockAlign is not zero for the division below.
    if (blockAlign != bytesPerSample * channels)
    {
        SetLoadError("WAV block size " + std::to_string(blockAlign) + " does not match its format");
        return false;
    }
    if (!pcm)
    {
        SetLoadError("WAV file has no data chunk");
        return false;
    }
    // Drops an incomplete last frame: 1001 bytes of 16-bit stereo make 250 frames.
    const size_t frames = pcmSize / blockAlign;
    if (!frames)
    {
        SetLoadError("WAV file holds no samples");
        return false;
    }

    auto data = std::make_shared<SoundData>();
    data->channels_ = channels;
    data->frequency_ = frequency;
    data->frames_ = static_cast<unsigned>(frames);
    data->samples_.resize(frames * channels);
    MemoryBuffer samples(pcm, static_cast<unsigned>(frames * blockAlign));
    // 16-bit samples already have the target layout on a little-endian machine, so they are copied
    // in one go.
    if (bits == 16)
        samples.Read(data->samples_.data(), samples.GetSize());
    else
    {
        for (int16_t& sample : data->samples_)
            sample = ReadPcm16(samples, bits, isFloat);
    }
    data_ = std::move(data);
    looped_ = looped;
    SetMemoryUse(static_cast<unsigned>(data_->samples_.size() * sizeof(int16_t)));
    return true;
}

// Probe has closed its decoder by the time it returns, so the bytes can then be moved into the
// shared block, where they stay compressed.
bool Sound::LoadOggVorbis(std::vector<unsigned char>&& bytes)
{
    unsigned channels = 0, frequency = 0, frames = 0;
    std::string error;
    if (!OggVorbisStream::Probe(bytes, channels, frequency, frames, &error))
    {
        SetLoadError(error);
        return false;
    }
    auto data = std::make_shared<SoundData>();
    data->channels_ = channels;
    data->frequency_ = frequency;
    data->frames_ = frames;
    data->compressed_ = std::move(bytes);
    data_ = std::move(data);
    // Loading resets looping, so SetLooped has to be called again after a reload.
    looped_ = false;
    SetMemoryUse(static_cast<unsigned>(data_->compressed_.size()));
    return true;
}

// Copies the samples, so the caller keeps its buffer. Unlike the loaders, it leaves the loop
// setting as it was.
bool Sound::SetData(const int16_t* samples, unsigned frames, unsigned frequency, bool stereo)
{
    if (!samples || !frames || !frequency)
        return false;
    auto data = std::make_shared<SoundData>();
    data->channels_ = stereo ? 2 : 1;
    data->frequency_ = frequency;
    data->frames_ = frames;
    data->samples_.assign(samples, samples + static_cast<size_t>(frames) * data->channels_);
    data_ = std::move(data);
    SetMemoryUse(static_cast<unsigned>(data_->samples_.size() * sizeof(int16_t)));
    return true;
}

// 22050 frames at 44100 Hz give 0.5. The result is also 0 for a compressed sound whose length is
// unknown.
float Sound::GetLength() const
{
    return data_ && data_->frequency_ ? static_cast<float>(data_->frames_) / static_cast<float>(data_->frequency_)
                                      : 0.0f;
}

// Every call returns an independent reader with its own position over the shared block. Null can
// also mean that the decoder would not open, so check IsEmpty first to tell the cases apart.
std::unique_ptr<SoundStream> Sound::CreateStream() const
{
    if (!data_)
        return nullptr;
    if (data_->IsCompressed())
    {
        auto stream = std::make_unique<OggVorbisStream>(data_);
        if (!stream->IsValid())
            return nullptr;
        return stream;
    }
    return std::make_unique<PcmSoundStream>(data_);
}

} // namespace Kelo
