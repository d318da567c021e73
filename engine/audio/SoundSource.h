#pragma once

#include "audio/AudioDefs.h"
#include "scene/Component.h"

#include <memory>
#include <string>

namespace Kelo
{

class Audio;
class AudioVoice;
class Sound;

/// A non-positional sound player on a node. Plays one sound at a time, looping if the sound is
/// marked looped; its gain is scaled by the master gain of its sound type ("Effect" by default).
/// Stopping, replacing the sound, removing the component or removing the node (from its scene)
/// fades the sound out over a few milliseconds instead of cutting it. With an auto-remove mode the
/// source removes itself or its node once playback has ended, whether the sound ran out or was
/// stopped; E_SOUNDFINISHED is sent first.
class SoundSource : public Component
{
    KELO_OBJECT(SoundSource, Component);

public:
    explicit SoundSource(Context* context);
    ~SoundSource() override;

    static void RegisterObject(Context* context);

    /// Play from the start at the sound's own frequency. A null or empty sound stops playback.
    void Play(Sound* sound);
    void Play(Sound* sound, float frequency);
    void Play(Sound* sound, float frequency, float gain);
    void Play(Sound* sound, float frequency, float gain, float panning);
    /// Fade out and end playback (the sound stays set).
    void Stop();

    void SetSoundType(const std::string& type);
    /// Playback rate in Hz (0 = the sound's own); changes pitch and speed.
    void SetFrequency(float frequency);
    /// Linear gain, 0 or more.
    void SetGain(float gain);
    /// Extra linear factor on the gain, 0 to 1.
    void SetAttenuation(float attenuation);
    /// -1 (left) to 1 (right).
    void SetPanning(float panning);
    void SetAutoRemoveMode(AutoRemoveMode mode) { autoRemoveMode_ = mode; }

    Sound* GetSound() const;
    const std::string& GetSoundType() const { return soundType_; }
    StringHash GetSoundTypeHash() const { return soundTypeHash_; }
    float GetFrequency() const { return frequency_; }
    float GetGain() const { return gain_; }
    float GetAttenuation() const { return attenuation_; }
    float GetPanning() const { return panning_; }
    AutoRemoveMode GetAutoRemoveMode() const { return autoRemoveMode_; }
    /// Sounding now: started, not stopped, not run out.
    bool IsPlaying() const;
    /// Seconds into the sound at the play head (wrapping with a loop); 0 when nothing plays.
    float GetTimePosition() const;
    /// Move the play head of the playing sound. False when nothing plays or the sound cannot seek.
    bool Seek(float seconds);

    /// Per-frame hook from Audio on the main thread (positional sources follow their node here).
    virtual void Update(float timeStep);
    /// From Audio after mixing: report and act on the end of playback.
    void CheckPlaybackEnd();
    /// The Audio subsystem is going away.
    void OnAudioRemoved();

    void OnSceneSet(Scene* scene) override;
    void OnSetEnabled() override;

    // Attribute accessors.
    void SetSoundAttr(const ResourceRef& value);
    ResourceRef GetSoundAttr() const;
    void SetPlayingAttr(bool enable);
    bool GetPlayingAttr() const { return IsPlaying(); }

protected:
    /// Attenuation and panning the voice gets; positional sources fold in the listener here.
    virtual void GetVoiceParameters(float& attenuation, float& panning) const;
    /// Push the controls to the playing voice.
    void ApplyControls();

    WeakPtr<Audio> audio_;

private:
    void StartVoice(Sound* sound);
    void ReleaseVoice();
    Audio* GetAudio();

    SharedPtr<Sound> sound_;
    std::shared_ptr<AudioVoice> voice_;
    std::string soundType_{SOUND_EFFECT};
    StringHash soundTypeHash_{SOUND_EFFECT_HASH};
    float frequency_{};
    float gain_{1.0f};
    float attenuation_{1.0f};
    float panning_{};
    AutoRemoveMode autoRemoveMode_{REMOVE_DISABLED};
};

} // namespace Kelo
