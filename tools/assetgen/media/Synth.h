#pragma once

#include "../common/Rng.h"

#include <cmath>
#include <vector>

namespace Kelo::AssetGen
{

constexpr int SAMPLE_RATE = 44100;
constexpr float TWO_PI = 6.28318530718f;

inline int SecondsToSamples(float seconds)
{
    return static_cast<int>(std::lround(seconds * SAMPLE_RATE));
}
inline float NoteFrequency(int midiNote)
{
    return 440.0f * std::pow(2.0f, static_cast<float>(midiNote - 69) / 12.0f);
}

/// Sine oscillator with a running phase, so frequency sweeps stay continuous.
class SineOsc
{
public:
    float Next(float frequency)
    {
        float v = std::sin(phase_);
        phase_ += TWO_PI * frequency / SAMPLE_RATE;
        if (phase_ > TWO_PI)
            phase_ -= TWO_PI;
        return v;
    }

private:
    float phase_{};
};

/// Band-limited sawtooth (PolyBLEP) for pads and leads without harsh aliasing.
class SawOsc
{
public:
    explicit SawOsc(float phase = 0.0f) : phase_(phase) {}
    float Next(float frequency);

private:
    float phase_;
};

/// One-pole low-pass; cheap smoothing of noise and tone.
class OnePole
{
public:
    float Process(float x, float cutoffHz)
    {
        float a = 1.0f - std::exp(-TWO_PI * cutoffHz / SAMPLE_RATE);
        y_ += a * (x - y_);
        return y_;
    }

private:
    float y_{};
};

/// State-variable filter (Chamberlin), low-pass and high-pass outputs with resonance.
class StateVariableFilter
{
public:
    void Process(float x, float cutoffHz, float damping);
    float Low() const { return low_; }
    float High() const { return high_; }
    float Band() const { return band_; }

private:
    float low_{}, band_{}, high_{};
};

/// Linear attack, then exponential decay with the given time constant.
inline float AttackDecay(float t, float attack, float decay)
{
    if (t < 0.0f)
        return 0.0f;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

/// Raised-cosine fades at both ends, so playback starts and stops without a click.
void ApplyFades(std::vector<float>& samples, float fadeInSeconds, float fadeOutSeconds);
/// Scale so the loudest sample reaches `peak`.
void Normalize(std::vector<float>& samples, float peak);
/// Gentle saturation that keeps peaks below 1.
inline float SoftClip(float x)
{
    return std::tanh(x);
}

} // namespace Kelo::AssetGen
