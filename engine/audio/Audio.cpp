/*
 * Mixes voices into 16-bit samples for an SDL device or a null sink. SetMode or SetNullMode
 * chooses the output: with a device SDL's thread enters through DeviceCallback, without one Update
 * calls MixOutput itself, and both go on to MixChunkLocked. mutex_ guards the voices, gains and
 * paused types that the two threads share. Recorded device output is queued by the mixer and
 * written to the file on the main thread by Update or StopRecording. Methods ending in Locked need
 * the caller to hold the mutex.
 */
#include "audio/Audio.h"

#include "audio/AudioVoice.h"
#include "audio/SoundListener.h"
#include "audio/SoundSource.h"
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/QuietStandardError.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
/// Seconds of device output the recording keeps while it waits for the main thread.
constexpr unsigned RECORD_BUFFER_SECONDS = 4;

inline int16_t ToSample(float v)
{
    // Scaling by 32767 on both sides keeps the range symmetric, and the half added before
    // truncation rounds to nearest: 0.5 becomes 16383.5 and then 16384, while -1 gives -32767.
    v = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

float ClampMasterGain(float gain)
{
    return gain > 0.0f ? std::min(gain, 1.0f) : 0.0f; // NaN mutes
}
} // namespace

Audio::Audio(Context* context) : Object(context)
{
    masterGains_[SOUND_MASTER_HASH] = 1.0f;
    // This event drives Update. Until a mode is set mixRate_ is 0, so updates reach the sources
    // but mix nothing.
    SubscribeToEvent(E_RENDERUPDATE, &Audio::HandleRenderUpdate);
}

Audio::~Audio()
{
    Close();
    if (sdlAudioInit_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Sources outlive us when their scene does; they see the expired weak pointer and go quiet.
    for (SoundSource* source : sources_)
        source->OnAudioRemoved();
}

bool Audio::SetMode(int bufferLengthMSec, int mixRate, bool stereo)
{
    Close();
    mixRate = std::clamp(mixRate, 8000, 192000);
    bufferLengthMSec = std::clamp(bufferLengthMSec, 5, 1000);

    // Only the probing is quiet: the device's later messages still reach standard error.
    QuietStandardError quiet;
    if (!sdlAudioInit_)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            KELO_LOGWARNING(std::string("Audio: Could not start audio, using a silent output: ") + SDL_GetError());
            SetNullMode(mixRate, stereo);
            return false;
        }
        sdlAudioInit_ = true;
    }

    SDL_AudioSpec desired{};
    desired.freq = mixRate;
    desired.format = AUDIO_S16SYS;
    desired.channels = static_cast<Uint8>(stereo ? 2 : 1);
    unsigned samples = 1;
    // Rounds the buffer up to a power of two: 44100 Hz and 50 ms need 2205 frames, which gives
    // 4096. The clamp below keeps the result within 16 bits.
    while (samples < static_cast<unsigned>(mixRate * bufferLengthMSec / 1000))
        samples <<= 1;
    desired.samples = static_cast<Uint16>(std::clamp(samples, 256u, 8192u));
    desired.callback = &Audio::DeviceCallback;
    desired.userdata = this;

    SDL_AudioSpec obtained{};
    // Only the rate may differ from the request; SDL converts format and channel count itself.
    // That is why mixRate_ is taken from obtained but channels_ from the stereo argument.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!id)
    {
        KELO_LOGWARNING(std::string("Audio: Could not open the audio device, using a silent output: ") + SDL_GetError());
        SetNullMode(mixRate, stereo);
        return false;
    }
    {
        // SDL opens the device paused, so no callback runs until the rate, channels and mix buffer
        // below are in place and it is unpaused.
        std::lock_guard<std::mutex> lock(mutex_);
        deviceID_ = id;
        mixRate_ = static_cast<unsigned>(obtained.freq);
        channels_ = stereo ? 2 : 1;
        mixBuffer_.assign(static_cast<size_t>(MIX_CHUNK) * channels_, 0.0f);
    }
    SDL_PauseAudioDevice(id, 0);
    KELO_LOGINFO(ToString("Audio: %u Hz %s, %d-frame buffer", mixRate_, stereo ? "stereo" : "mono",
                          static_cast<int>(obtained.samples)));
    return true;
}

void Audio::SetNullMode(int mixRate, bool stereo)
{
    Close();
    std::lock_guard<std::mutex> lock(mutex_);
    mixRate_ = static_cast<unsigned>(std::clamp(mixRate, 8000, 192000));
    channels_ = stereo ? 2 : 1;
    mixBuffer_.assign(static_cast<size_t>(MIX_CHUNK) * channels_, 0.0f);
    nullFramesOwed_ = 0.0;
}

void Audio::Close()
{
    if (deviceID_)
    {
        // Closing waits for a callback in progress, so nothing mixes after this.
        SDL_CloseAudioDevice(deviceID_);
        // Cleared only after the device has closed: a callback that saw 0 here would take itself
        // for the null sink and write the recording file from the audio thread.
        deviceID_ = 0;
    }
    // StopRecording locks the mutex itself, and std::mutex is not recursive, so the lock is taken
    // only afterwards.
    StopRecording();
    std::lock_guard<std::mutex> lock(mutex_);
    mixRate_ = 0;
}

void Audio::SetMasterGain(const std::string& type, float gain)
{
    std::lock_guard<std::mutex> lock(mutex_);
    masterGains_[StringHash(type)] = ClampMasterGain(gain);
}

float Audio::GetMasterGain(const std::string& type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = masterGains_.find(StringHash(type));
    return it != masterGains_.end() ? it->second : 1.0f;
}

void Audio::PauseSoundType(const std::string& type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Being in the map is what counts as paused; the stored value is not read, and resuming erases
    // the entry.
    pausedTypes_[StringHash(type)] = true;
}

void Audio::ResumeSoundType(const std::string& type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pausedTypes_.erase(StringHash(type));
}

bool Audio::IsSoundTypePaused(const std::string& type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return IsTypePausedLocked(StringHash(type));
}

bool Audio::IsTypePausedLocked(StringHash type) const
{
    return pausedTypes_.count(SOUND_MASTER_HASH) || pausedTypes_.count(type);
}

float Audio::GetTypeGainLocked(StringHash type) const
{
    auto master = masterGains_.find(SOUND_MASTER_HASH);
    const float masterGain = master != masterGains_.end() ? master->second : 1.0f;
    // The master type returns early so that its gain is not applied twice. Other types multiply:
    // Music at 0.4 under a master of 0.5 plays at 0.2.
    if (type == SOUND_MASTER_HASH)
        return masterGain;
    auto it = masterGains_.find(type);
    return (it != masterGains_.end() ? it->second : 1.0f) * masterGain;
}

void Audio::SetListener(SoundListener* listener)
{
    listener_ = listener;
}

SoundListener* Audio::GetListener() const
{
    return listener_.Get();
}

bool Audio::StartRecording(const std::string& fileName)
{
    if (!IsInitialized())
        return false;
    StopRecording();
    // The file is opened before recordingActive_ is set, so the mixer never records into a file
    // that could not be created.
    if (!recorder_.Open(fileName, mixRate_, channels_))
    {
        KELO_LOGERROR("Audio: Could not create the audio recording " + fileName);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Reserved here because the device thread must not allocate. At 44100 Hz stereo this is 4 *
    // 44100 * 2 = 352800 samples; MixOutput drops a block that would not fit.
    const size_t capacity = static_cast<size_t>(RECORD_BUFFER_SECONDS) * mixRate_ * channels_;
    recordPending_.clear();
    recordPending_.reserve(capacity);
    recordScratch_.clear();
    recordScratch_.reserve(capacity);
    recordOverflow_ = false;
    recordOverflowLogged_ = false;
    recordingActive_ = true;
    return true;
}

bool Audio::StopRecording()
{
    if (!recorder_.IsOpen())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Switched off first, so no more samples can arrive after the last drain below and before
        // the file closes.
        recordingActive_ = false;
    }
    WritePendingRecording();
    const std::string name = recorder_.GetFileName();
    if (!recorder_.Close())
    {
        KELO_LOGERROR("Audio: Could not write the audio recording " + name);
        return false;
    }
    return true;
}

void Audio::WritePendingRecording()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the swap happens under the lock; the slow file write comes after it, so the mixer
        // is not held up by the disk.
        recordScratch_.swap(recordPending_); // both keep their capacity, so the device thread never allocates
        recordPending_.clear();
    }
    if (!recordScratch_.empty())
        recorder_.Write(recordScratch_.data(), recordScratch_.size());
    recordScratch_.clear();
    if (recordOverflow_ && !recordOverflowLogged_)
    {
        recordOverflowLogged_ = true;
        KELO_LOGWARNING("Audio: recording fell behind; part of the output is missing from " + recorder_.GetFileName());
    }
}

void Audio::DeviceCallback(void* userdata, unsigned char* stream, int len)
{
    auto* audio = static_cast<Audio*>(userdata);
    // len counts bytes: a stereo frame takes 4, so 16384 bytes are 4096 frames.
    const unsigned frameBytes = sizeof(int16_t) * audio->channels_;
    audio->MixOutput(reinterpret_cast<int16_t*>(stream), static_cast<unsigned>(len) / frameBytes);
}

void Audio::MixOutput(int16_t* dest, unsigned frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After Close the rate is 0 and the buffer is filled with silence, since the caller expects
    // every sample to be written.
    if (!mixRate_)
    {
        std::fill(dest, dest + static_cast<size_t>(frames) * channels_, int16_t(0));
        return;
    }
    int16_t* out = dest;
    unsigned left = frames;
    while (left)
    {
        // mixBuffer_ holds MIX_CHUNK frames, so longer requests are split: 4096 frames become four
        // chunks of 1024.
        const unsigned n = std::min(left, MIX_CHUNK);
        MixChunkLocked(out, n);
        out += static_cast<size_t>(n) * channels_;
        left -= n;
    }
    if (recordingActive_)
    {
        const size_t count = static_cast<size_t>(frames) * channels_;
        if (IsNullSink())
            recorder_.Write(dest, count); // null sink: this is the main thread
        else if (recordPending_.size() + count <= recordPending_.capacity())
            recordPending_.insert(recordPending_.end(), dest, dest + count);
        else
            recordOverflow_ = true;
    }
}

void Audio::MixChunkLocked(int16_t* dest, unsigned frames)
{
    const size_t count = static_cast<size_t>(frames) * channels_;
    float* buffer = mixBuffer_.data();
    std::fill(buffer, buffer + count, 0.0f);
    for (const auto& voice : voices_)
    {
        if (!voice->IsFinished())
            voice->Mix(buffer, frames, channels_, mixRate_, GetTypeGainLocked(voice->soundType_),
                       IsTypePausedLocked(voice->soundType_));
    }
    for (size_t i = 0; i < count; ++i)
        dest[i] = ToSample(buffer[i]);
}

void Audio::Update(float timeStep)
{
    // Copy: a source may create or destroy sources (through events or removal).
    std::vector<WeakPtr<SoundSource>> sources(sources_.begin(), sources_.end());
    for (auto& source : sources)
    {
        if (SoundSource* s = source.Get())
            s->Update(timeStep);
    }

    if (IsNullSink() && timeStep > 0.0f)
    {
        // The fraction is carried over: steps of 0.0125 s at 44100 Hz owe 551.25 frames, so three
        // updates mix 551 and the fourth 552, 2205 in all.
        nullFramesOwed_ += static_cast<double>(timeStep) * mixRate_;
        auto frames = static_cast<unsigned>(nullFramesOwed_);
        nullFramesOwed_ -= frames;
        nullOutput_.resize(static_cast<size_t>(MIX_CHUNK) * channels_);
        while (frames)
        {
            const unsigned n = std::min(frames, MIX_CHUNK);
            MixOutput(nullOutput_.data(), n);
            frames -= n;
        }
    }

    if (recorder_.IsOpen())
    {
        // Runs after the sources have updated and the null sink has mixed, and drains what the
        // device thread queued since the last update.
        WritePendingRecording();
        recorder_.Flush();
    }

    {
        // Finished voices are skipped by the mixer but leave the list only here, on the main
        // thread. The lock ends before the sources are called again.
        std::lock_guard<std::mutex> lock(mutex_);
        voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                     [](const std::shared_ptr<AudioVoice>& v) { return v->IsFinished(); }),
                      voices_.end());
    }

    for (auto& source : sources)
    {
        if (SoundSource* s = source.Get())
            s->CheckPlaybackEnd();
    }
}

unsigned Audio::GetNumVoices() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(voices_.size());
}

void Audio::AddSoundSource(SoundSource* source)
{
    // Adding a source twice has no effect, so it is updated once per frame. The mixing code never
    // reads sources_, which is why no lock is taken.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void Audio::RemoveSoundSource(SoundSource* source)
{
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void Audio::AddVoice(const std::shared_ptr<AudioVoice>& voice)
{
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.push_back(voice);
}

void Audio::HandleRenderUpdate(StringHash, VariantMap& eventData)
{
    Update(eventData[RenderUpdate::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
