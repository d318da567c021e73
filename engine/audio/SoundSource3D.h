#pragma once

#include "audio/SoundSource.h"

namespace Kelo
{

/// A positional sound source: its gain falls with the distance from the audio listener (full up
/// to the near distance, silent from the far distance, shaped by the rolloff exponent between) and
/// it pans towards the side of the listener it is on. Without a listener it is silent.
class SoundSource3D : public SoundSource
{
    KELO_OBJECT(SoundSource3D, SoundSource);

public:
    explicit SoundSource3D(Context* context);

    static void RegisterObject(Context* context);

    void SetDistanceAttenuation(float nearDistance, float farDistance, float rolloffFactor);
    void SetNearDistance(float distance);
    void SetFarDistance(float distance);
    void SetRolloffFactor(float factor);
    float GetNearDistance() const { return nearDistance_; }
    float GetFarDistance() const { return farDistance_; }
    float GetRolloffFactor() const { return rolloffFactor_; }

    /// Follows the node and the listener.
    void Update(float timeStep) override;

protected:
    void GetVoiceParameters(float& attenuation, float& panning) const override;

private:
    float nearDistance_{0.0f};
    float farDistance_{100.0f};
    float rolloffFactor_{2.0f};
};

} // namespace Kelo
