#pragma once

#include "audio/AudioDefs.h"
#include "audio/WavWriter.h"
#include "core/Object.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelo
{

class AudioVoice;
class SoundListener;
class SoundSource;

/// The audio subsystem: mixes every playing sound source into 16-bit output, either for an SDL
/// audio device (mixed on SDL's audio thread) or for a null sink (mixed on the main thread by
/// Update, at the pace of the frame time steps, so headless runs produce the same output a device
/// would). Sources hand their controls over under a mutex that the mixer holds only while it mixes
/// one chunk.
class Audio : public Object
{
    KELO_OBJECT(Audio, Object);

public:
    /// Frames mixed at a time.
    static constexpr unsigned MIX_CHUNK = 1024;

    explicit Audio(Context* context);
    ~Audio() override;

    /// Open the SDL audio device (closing what was open, which finishes a recording). If it cannot
    /// be opened, logs a warning, falls back to the null sink at the same rate and returns false:
    /// the game goes on, silently.
    bool SetMode(int bufferLengthMSec = DEFAULT_BUFFER_MSEC, int mixRate = DEFAULT_MIX_RATE, bool stereo = true);
    /// Mix without a device (headless runs, tests, benchmarks). Closes a device that was open.
    void SetNullMode(int mixRate = DEFAULT_MIX_RATE, bool stereo = true);
    /// Close the device or null sink and finish a recording; sources keep their state but nothing
    /// is mixed.
    void Close();

    bool IsInitialized() const { return mixRate_ != 0; }
    bool IsNullSink() const { return IsInitialized() && !deviceID_; }
    unsigned GetMixRate() const { return mixRate_; }
    bool IsStereo() const { return channels_ == 2; }
    unsigned GetChannels() const { return channels_; }

    /// Master gain of a sound type ("Effect", "Music", "Voice", "Ambient") or of everything
    /// ("Master"), clamped to [0, 1]. Types are open: any name works and starts at 1.
    void SetMasterGain(const std::string& type, float gain);
    float GetMasterGain(const std::string& type) const;
    /// Hold every source of a type where it is (the master type holds all).
    void PauseSoundType(const std::string& type);
    void ResumeSoundType(const std::string& type);
    bool IsSoundTypePaused(const std::string& type) const;

    /// The listener that positional sources are heard from (held weakly).
    void SetListener(SoundListener* listener);
    SoundListener* GetListener() const;

    /// Record everything mixed from now on into a 16-bit WAV file, finished when recording stops,
    /// the audio closes or the subsystem goes. False if the file cannot be created or nothing mixes.
    bool StartRecording(const std::string& fileName);
    /// Finish the WAV file. False if none was being written or a write failed.
    bool StopRecording();
    bool IsRecording() const { return recorder_.IsOpen(); }
    /// Frames written to the recording so far (device output reaches it on the next Update).
    size_t GetRecordedFrames() const { return recorder_.GetSamplesWritten() / channels_; }

    /// Mix frames of output into dest (interleaved, GetChannels() samples per frame). The device
    /// thread calls this; in null mode Update does, and tests and benchmarks may call it directly.
    void MixOutput(int16_t* dest, unsigned frames);

    /// Per-frame work on the main thread: positional sources follow their nodes, the null sink
    /// mixes timeStep seconds of output, recordings are written, finished sources are reported and
    /// removed where they asked to be. Runs on E_RENDERUPDATE.
    void Update(float timeStep);

    /// Voices currently in the mixer (fading ones included).
    unsigned GetNumVoices() const;

    // For sound sources.
    std::mutex& GetMutex() const { return mutex_; }
    void AddSoundSource(SoundSource* source);
    void RemoveSoundSource(SoundSource* source);
    /// Hand a voice to the mixer (the caller owns its controls until it orphans it).
    void AddVoice(const std::shared_ptr<AudioVoice>& voice);
    /// Product of the type's and the master gain; the mutex must be held.
    float GetTypeGainLocked(StringHash type) const;

private:
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);
    static void DeviceCallback(void* userdata, unsigned char* stream, int len);
    void MixChunkLocked(int16_t* dest, unsigned frames);
    void WritePendingRecording();
    bool IsTypePausedLocked(StringHash type) const;

    mutable std::mutex mutex_;
    unsigned deviceID_{};
    unsigned mixRate_{};
    unsigned channels_{2};
    bool sdlAudioInit_{};

    std::unordered_map<StringHash, float> masterGains_;
    std::unordered_map<StringHash, bool> pausedTypes_;
    std::vector<std::shared_ptr<AudioVoice>> voices_;
    std::vector<SoundSource*> sources_;
    WeakPtr<SoundListener> listener_;

    std::vector<float> mixBuffer_;
    /// Null sink: output frames owed, carried between frames so that time steps add up exactly.
    double nullFramesOwed_{};
    std::vector<int16_t> nullOutput_;

    WavWriter recorder_;
    bool recordingActive_{};
    /// Mixed output waiting for the main thread to write it (guarded by mutex_).
    std::vector<int16_t> recordPending_;
    std::vector<int16_t> recordScratch_;
    bool recordOverflow_{};
    bool recordOverflowLogged_{};
};

} // namespace Kelo
