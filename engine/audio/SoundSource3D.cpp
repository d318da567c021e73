/*
 * Turns the position of a sound's node relative to the listener's node into a gain factor and a
 * stereo pan. The three single-value setters funnel into SetDistanceAttenuation, which stores the
 * limits and calls ApplyControls, as Update also does. GetVoiceParameters reads those limits and
 * works on top of what SoundSource supplies: the gain is multiplied in, while the pan is replaced.
 */
#include "audio/SoundSource3D.h"

#include "audio/Audio.h"
#include "audio/SoundListener.h"
#include "core/Context.h"
#include "math/Quaternion.h"
#include "scene/Node.h"
#include "scene/Serializable.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

SoundSource3D::SoundSource3D(Context* context) : SoundSource(context)
{
}

void SoundSource3D::RegisterObject(Context* context)
{
    context->RegisterFactory<SoundSource3D>("Audio");
    KELO_COPY_BASE_ATTRIBUTES(SoundSource);
    // The defaults here repeat the member initialisers in the header, so change both together.
    KELO_ACCESSOR_ATTRIBUTE("Near Distance", VAR_FLOAT, GetNearDistance, SetNearDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Far Distance", VAR_FLOAT, GetFarDistance, SetFarDistance, 100.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Rolloff Factor", VAR_FLOAT, GetRolloffFactor, SetRolloffFactor, 2.0f, AM_DEFAULT);
}

void SoundSource3D::SetDistanceAttenuation(float nearDistance, float farDistance, float rolloffFactor)
{
    // Negative values become 0, but a near distance beyond the far one is kept, so the single
    // setters can be called in any order.
    nearDistance_ = std::max(nearDistance, 0.0f);
    farDistance_ = std::max(farDistance, 0.0f);
    rolloffFactor_ = std::max(rolloffFactor, 0.0f);
    ApplyControls();
}

void SoundSource3D::SetNearDistance(float distance)
{
    SetDistanceAttenuation(distance, farDistance_, rolloffFactor_);
}

void SoundSource3D::SetFarDistance(float distance)
{
    SetDistanceAttenuation(nearDistance_, distance, rolloffFactor_);
}

void SoundSource3D::SetRolloffFactor(float factor)
{
    SetDistanceAttenuation(nearDistance_, farDistance_, factor);
}

void SoundSource3D::Update(float /*timeStep*/)
{
    ApplyControls();
}

void SoundSource3D::GetVoiceParameters(float& attenuation, float& panning) const
{
    SoundSource::GetVoiceParameters(attenuation, panning);
    Audio* audio = audio_.Get();
    SoundListener* listener = audio ? audio->GetListener() : nullptr;
    Node* listenerNode = listener ? listener->GetNode() : nullptr;
    if (!node_ || !listenerNode || !listener->IsEnabledEffective())
    {
        attenuation = 0.0f; // nowhere to be heard from
        return;
    }
    // Rotation and position only: a scaled listener node must not change how far things sound.
    const Vector3 relative =
        listenerNode->GetWorldRotation().Inverse() * (node_->GetWorldPosition() - listenerNode->GetWorldPosition());
    const float distance = relative.Length();

    float factor = 1.0f;
    // When far is not beyond near there is no fade, just a cut at near: with both at 10, distance
    // 10 gives 1 and 10.1 gives 0. The pow branch runs only strictly between near and far, so its
    // divisor is positive; with the defaults, distance 50 gives 0.5 squared, 0.25.
    if (distance >= farDistance_)
        factor = farDistance_ > nearDistance_ ? 0.0f : (distance <= nearDistance_ ? 1.0f : 0.0f);
    else if (distance > nearDistance_)
        factor = std::pow(1.0f - (distance - nearDistance_) / (farDistance_ - nearDistance_), rolloffFactor_);
    attenuation *= factor;
    // Almost on top of the listener there is no usable direction to divide out, so the sound is
    // centred.
    if (distance > 1e-4f)
        panning = std::clamp(relative.x_ / distance, -1.0f, 1.0f);
    else
        panning = 0.0f;
}

} // namespace Kelo
