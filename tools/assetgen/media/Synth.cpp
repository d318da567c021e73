/*
 * Implements the stateful sawtooth and filter, which advance one sample per call, and the
 * whole-buffer finishing steps that run on a completed sound.
 */
#include "Synth.h"

#include <algorithm>

namespace Kelo::AssetGen
{

namespace
{

// Correction that is non-zero only within one step dt of the phase wrap. At t = 0 it returns -1,
// which lifts the raw saw value from -1 to 0, the middle of the jump.
float PolyBlep(float t, float dt)
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

} // namespace

float SawOsc::Next(float frequency)
{
    float dt = frequency / SAMPLE_RATE;
    float v = 2.0f * phase_ - 1.0f - PolyBlep(phase_, dt);
    phase_ += dt;
    // One subtraction is enough only while the frequency stays below the sample rate.
    if (phase_ >= 1.0f)
        phase_ -= 1.0f;
    return v;
}

void StateVariableFilter::Process(float x, float cutoffHz, float damping)
{
    // Two passes per sample keep the filter stable up to high cutoffs.
    float f = 2.0f * std::sin(3.14159265f * std::min(cutoffHz, SAMPLE_RATE * 0.2f) / (2.0f * SAMPLE_RATE));
    for (int i = 0; i < 2; ++i)
    {
        low_ += f * band_;
        high_ = x - low_ - damping * band_;
        band_ += f * high_;
    }
}

void ApplyFades(std::vector<float>& samples, float fadeInSeconds, float fadeOutSeconds)
{
    const int n = static_cast<int>(samples.size());
    int in = std::min(n, SecondsToSamples(fadeInSeconds));
    int out = std::min(n, SecondsToSamples(fadeOutSeconds));
    // A zero-length fade skips its loop, so the division by the length is never reached.
    for (int i = 0; i < in; ++i)
        samples[i] *= 0.5f - 0.5f * std::cos(3.14159265f * static_cast<float>(i) / static_cast<float>(in));
    for (int i = 0; i < out; ++i)
        samples[n - 1 - i] *= 0.5f - 0.5f * std::cos(3.14159265f * static_cast<float>(i) / static_cast<float>(out));
}

void Normalize(std::vector<float>& samples, float peak)
{
    float m = 0.0f;
    for (float s : samples)
        m = std::max(m, std::fabs(s));
    // Silent or empty buffers are left as they are, avoiding a division by zero.
    if (m <= 0.0f)
        return;
    float g = peak / m;
    for (float& s : samples)
        s *= g;
}

} // namespace Kelo::AssetGen
