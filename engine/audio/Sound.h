#pragma once

#include "audio/SoundData.h"
#include "audio/SoundStream.h"
#include "resource/Resource.h"

#include <memory>

namespace Kelo
{

/// A sound the resource cache loads: RIFF WAVE (8/16/24/32-bit integer or 32-bit float PCM) is
/// decoded to 16-bit PCM at load; Ogg Vorbis stays compressed in memory and is decoded while it
/// plays. Mono and stereo only. Whether it loops is a property of the sound, read when a source
/// starts playing it.
class Sound : public Resource
{
    KELO_OBJECT(Sound, Resource);

public:
    explicit Sound(Context* context);
    ~Sound() override;

    static void RegisterObject(Context* context);

    /// Recognises the format by its content, not by the file name.
    bool BeginLoad(Deserializer& source) override;

    /// Replace the content with PCM made in code (interleaved when stereo). False for no frames or a
    /// zero frequency.
    bool SetData(const int16_t* samples, unsigned frames, unsigned frequency, bool stereo);

    void SetLooped(bool enable) { looped_ = enable; }
    bool IsLooped() const { return looped_; }

    /// Length in seconds.
    float GetLength() const;
    unsigned GetFrames() const { return data_ ? data_->frames_ : 0; }
    unsigned GetFrequency() const { return data_ ? data_->frequency_ : 0; }
    unsigned GetChannels() const { return data_ ? data_->channels_ : 0; }
    bool IsStereo() const { return GetChannels() == 2; }
    bool IsCompressed() const { return data_ && data_->IsCompressed(); }
    bool IsEmpty() const { return !data_; }

    /// A new reader positioned at the start; null for an empty sound.
    std::unique_ptr<SoundStream> CreateStream() const;
    /// The shared content (null when empty).
    const std::shared_ptr<const SoundData>& GetData() const { return data_; }

private:
    bool LoadWav(const std::vector<unsigned char>& bytes);
    bool LoadOggVorbis(std::vector<unsigned char>&& bytes);

    std::shared_ptr<const SoundData> data_;
    bool looped_{};
};

} // namespace Kelo
