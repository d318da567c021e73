/*
 * Plays one sound at a time by creating an AudioVoice that it shares with the Audio subsystem's
 * mixer. Setters store their value here and, if a voice exists, push it across under the Audio
 * mutex; otherwise the value waits for StartVoice. Stop keeps hold of the voice while it fades, so
 * that CheckPlaybackEnd can notice the finish, send the event and apply the auto-remove mode.
 * ReleaseVoice instead lets go at once, without an event, and is used when the sound is replaced
 * or the source destroyed.
 */
#include "audio/SoundSource.h"

#include "audio/Audio.h"
#include "audio/AudioEvents.h"
#include "audio/AudioVoice.h"
#include "audio/Sound.h"
#include "core/Context.h"
#include "core/Log.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Serializable.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
const char* autoRemoveModeNames[] = {"Disabled", "Component", "Node", nullptr};

/// Highest playback rate accepted (well past anything audible after resampling).
constexpr float MAX_FREQUENCY = 535232.0f;

// The comparison is false for NaN, so NaN becomes 0 as well.
float NonNegative(float v)
{
    return v > 0.0f ? v : 0.0f;
}
} // namespace

SoundSource::SoundSource(Context* context) : Component(context)
{
    // Registers with Audio right away; if the subsystem does not exist yet, StartVoice tries
    // again.
    GetAudio();
}

SoundSource::~SoundSource()
{
    // Must run while audio_ is still set, so that the voice is marked to fade out and be dropped
    // by the mixer.
    ReleaseVoice();
    if (Audio* audio = audio_.Get())
        audio->RemoveSoundSource(this);
}

void SoundSource::RegisterObject(Context* context)
{
    context->RegisterFactory<SoundSource>("Audio");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Sound", VAR_RESOURCEREF, GetSoundAttr, SetSoundAttr, ResourceRef(Sound::GetTypeStatic()),
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Type", VAR_STRING, GetSoundType, SetSoundType, std::string(SOUND_EFFECT), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Frequency", VAR_FLOAT, GetFrequency, SetFrequency, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Gain", VAR_FLOAT, GetGain, SetGain, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Attenuation", VAR_FLOAT, GetAttenuation, SetAttenuation, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Panning", VAR_FLOAT, GetPanning, SetPanning, 0.0f, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Autoremove Mode", GetAutoRemoveMode, SetAutoRemoveMode, autoRemoveModeNames,
                                 REMOVE_DISABLED, AM_DEFAULT);
    // Last, so that a loaded source starts with every other setting in place.
    KELO_ACCESSOR_ATTRIBUTE("Is Playing", VAR_BOOL, GetPlayingAttr, SetPlayingAttr, false, AM_DEFAULT);
}

// Registration happens only when audio_ is first filled in, so repeated calls do not add the
// source twice.
Audio* SoundSource::GetAudio()
{
    if (Audio* audio = audio_.Get())
        return audio;
    Audio* audio = GetSubsystem<Audio>();
    if (audio)
    {
        audio_ = audio;
        audio->AddSoundSource(this);
    }
    return audio;
}

// Overwrites any frequency set earlier with the sound's own rate. A null sound leaves it alone and
// just ends playback.
void SoundSource::Play(Sound* sound)
{
    if (sound)
        frequency_ = static_cast<float>(sound->GetFrequency());
    StartVoice(sound);
}

void SoundSource::Play(Sound* sound, float frequency)
{
    SetFrequency(frequency);
    StartVoice(sound);
}

void SoundSource::Play(Sound* sound, float frequency, float gain)
{
    SetFrequency(frequency);
    SetGain(gain);
    StartVoice(sound);
}

void SoundSource::Play(Sound* sound, float frequency, float gain, float panning)
{
    SetFrequency(frequency);
    SetGain(gain);
    SetPanning(panning);
    StartVoice(sound);
}

// The previous voice is released first and fades out while the new one starts. sound_ is updated
// even when nothing can be played, so GetSound reflects the last request.
void SoundSource::StartVoice(Sound* sound)
{
    ReleaseVoice();
    sound_ = sound;
    if (!sound || sound->IsEmpty())
        return;
    Audio* audio = GetAudio();
    if (!audio)
    {
        KELO_LOGDEBUG("Audio: No audio subsystem: " + sound->GetName() + " is not played");
        return;
    }
    std::unique_ptr<SoundStream> stream = sound->CreateStream();
    if (!stream)
    {
        KELO_LOGERROR("Audio: Could not decode sound " + sound->GetName());
        return;
    }
    voice_ = std::make_shared<AudioVoice>(sound->GetData(), std::move(stream), sound->IsLooped());
    // No lock is needed here, because the mixer does not know the voice until AddVoice.
    voice_->soundType_ = soundTypeHash_;
    voice_->frequency_ = frequency_;
    voice_->gain_ = gain_;
    GetVoiceParameters(voice_->attenuation_, voice_->panning_);
    // A disabled source still gets its voice, which waits at the start until the source is
    // enabled.
    voice_->paused_ = !IsEnabledEffective();
    audio->AddVoice(voice_);
}

// Both flags are set under one lock: stopping_ makes the voice fade and finish, and orphaned_ lets
// the mixer discard it afterwards, since this source no longer refers to it.
void SoundSource::ReleaseVoice()
{
    if (!voice_)
        return;
    if (Audio* audio = audio_.Get())
    {
        std::lock_guard<std::mutex> lock(audio->GetMutex());
        voice_->stopping_ = true;
        voice_->orphaned_ = true;
    }
    voice_.reset();
}

// voice_ is kept so that CheckPlaybackEnd can report the end once the fade is done. Without Audio
// nothing would run that fade, so the voice is dropped straight away and no event follows.
void SoundSource::Stop()
{
    if (!voice_)
        return;
    Audio* audio = audio_.Get();
    if (!audio)
    {
        voice_.reset();
        return;
    }
    std::lock_guard<std::mutex> lock(audio->GetMutex());
    voice_->stopping_ = true;
    voice_->paused_ = false; // a held voice must still run its fade to finish
}

void SoundSource::SetSoundType(const std::string& type)
{
    soundType_ = type;
    soundTypeHash_ = StringHash(type);
    ApplyControls();
}

void SoundSource::SetFrequency(float frequency)
{
    frequency_ = std::min(NonNegative(frequency), MAX_FREQUENCY);
    ApplyControls();
}

void SoundSource::SetGain(float gain)
{
    gain_ = NonNegative(gain);
    ApplyControls();
}

void SoundSource::SetAttenuation(float attenuation)
{
    attenuation_ = std::min(NonNegative(attenuation), 1.0f);
    ApplyControls();
}

void SoundSource::SetPanning(float panning)
{
    // NaN is unequal to itself and std::clamp would let it through, so it is turned into centre
    // here.
    panning_ = panning == panning ? std::clamp(panning, -1.0f, 1.0f) : 0.0f;
    ApplyControls();
}

Sound* SoundSource::GetSound() const
{
    return sound_.Get();
}

// Turns false as soon as Stop is called, although the fade may still be heard. A voice held by a
// disabled source counts as playing.
bool SoundSource::IsPlaying() const
{
    if (!voice_)
        return false;
    Audio* audio = audio_.Get();
    if (!audio)
        return false;
    std::lock_guard<std::mutex> lock(audio->GetMutex());
    return !voice_->stopping_ && !voice_->IsFinished();
}

// Divides by the sound's own rate, not the playback rate, so the result is a place in the sound:
// frame 66150 at 44100 Hz is 1.5 however fast it plays.
float SoundSource::GetTimePosition() const
{
    Audio* audio = audio_.Get();
    if (!voice_ || !audio)
        return 0.0f;
    std::lock_guard<std::mutex> lock(audio->GetMutex());
    return static_cast<float>(voice_->GetPosition()) / static_cast<float>(voice_->GetFrequency());
}

// Negative and NaN times go to the start. 1.5 seconds at 44100 Hz is frame 66150, and the voice
// clamps frames beyond the end.
bool SoundSource::Seek(float seconds)
{
    Audio* audio = audio_.Get();
    if (!voice_ || !audio)
        return false;
    // Round: seconds in a float are a fraction of a frame off well within a minute of sound.
    const double frame =
        std::floor(static_cast<double>(seconds > 0.0f ? seconds : 0.0f) * voice_->GetFrequency() + 0.5);
    std::lock_guard<std::mutex> lock(audio->GetMutex());
    // Converting a double too large for unsigned is undefined, so such values are capped first.
    return voice_->Seek(frame < 4294967295.0 ? static_cast<unsigned>(frame) : 4294967295u);
}

void SoundSource::GetVoiceParameters(float& attenuation, float& panning) const
{
    attenuation = attenuation_;
    panning = panning_;
}

void SoundSource::ApplyControls()
{
    Audio* audio = audio_.Get();
    if (!voice_ || !audio)
        return;
    // Fetched before locking: this is a virtual call, and the mutex is not recursive, so an
    // override that needed it would deadlock.
    float attenuation, panning;
    GetVoiceParameters(attenuation, panning);
    std::lock_guard<std::mutex> lock(audio->GetMutex());
    voice_->soundType_ = soundTypeHash_;
    voice_->frequency_ = frequency_;
    voice_->gain_ = gain_;
    voice_->attenuation_ = attenuation;
    voice_->panning_ = panning;
    // Stop clears paused_ so that the fade can run out. Setting it again on a stopping voice would
    // hold it, and the end would not be reached.
    if (!voice_->stopping_)
        voice_->paused_ = !IsEnabledEffective();
}

// Nothing to do per frame, since a non-positional source does not depend on where its node is.
void SoundSource::Update(float /*timeStep*/)
{
}

// The lock covers only the finished check. Event handlers may call Play, Stop or IsPlaying, which
// take the same mutex, so it must be free before the event is sent.
void SoundSource::CheckPlaybackEnd()
{
    Audio* audio = audio_.Get();
    if (!voice_ || !audio)
        return;
    {
        std::lock_guard<std::mutex> lock(audio->GetMutex());
        if (!voice_->IsFinished())
            return;
    }
    // Cleared before the event, so a handler sees the source as not playing and can start a new
    // sound without losing its voice here.
    voice_.reset();

    // Lets the code after SendEvent detect that a handler destroyed this source, before any member
    // is touched.
    WeakPtr<SoundSource> self(this);
    if (node_)
    {
        WeakPtr<Node> node(node_);
        VariantMap& eventData = node_->GetEventDataMap();
        eventData[SoundFinished::P_NODE] = node_;
        eventData[SoundFinished::P_SOUNDSOURCE] = this;
        eventData[SoundFinished::P_SOUND] = sound_.Get();
        node_->SendEvent(E_SOUNDFINISHED, eventData);
        if (self.Expired())
            return; // a handler removed us
    }

    // Keep this last: either removal may destroy the source, so no member may be used after it.
    switch (autoRemoveMode_)
    {
    case REMOVE_COMPONENT:
        Remove(); // may destroy this
        break;
    case REMOVE_NODE:
        if (node_)
            node_->Remove(); // may destroy this
        break;
    default:
        break;
    }
}

// The voice is dropped without a fade, as no further mixing will happen. With audio_ cleared, the
// other methods treat the source as silent.
void SoundSource::OnAudioRemoved()
{
    voice_.reset();
    audio_.Reset();
}

void SoundSource::OnSceneSet(Scene* scene)
{
    if (!scene)
        Stop(); // leaving the scene ends playback, even if someone still holds the node
}

void SoundSource::OnSetEnabled()
{
    // Enabling or disabling changes the voice's paused_ flag, so playback resumes from where it
    // was held.
    ApplyControls();
}

// An empty name, or a missing resource cache, gives a null sound, which ends playback.
void SoundSource::SetSoundAttr(const ResourceRef& value)
{
    Sound* sound = nullptr;
    if (!value.name_.empty())
    {
        if (auto* cache = GetSubsystem<ResourceCache>())
            sound = cache->GetResource<Sound>(value.name_);
    }
    // A playing source switches to the new sound at once. Otherwise a voice still fading is
    // released, so that its end is not reported with the new sound.
    if (IsPlaying())
        StartVoice(sound);
    else
    {
        ReleaseVoice();
        sound_ = sound;
    }
}

ResourceRef SoundSource::GetSoundAttr() const
{
    return ResourceRef(Sound::GetTypeStatic(), sound_ ? sound_->GetName() : std::string());
}

// Setting the current state again does not restart the sound. Enabling during a fade does start it
// afresh, because IsPlaying is already false then.
void SoundSource::SetPlayingAttr(bool enable)
{
    if (enable == IsPlaying())
        return;
    if (enable)
        StartVoice(sound_.Get());
    else
        Stop();
}

} // namespace Kelo
