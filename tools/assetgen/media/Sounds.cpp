/*
 * Synthesises three mono sound effects sample by sample and writes them as WAV files under the
 * data directory. Each synth function sums oscillators and filtered noise shaped by envelopes,
 * then normalises the buffer and fades its ends. Oscillators and filters carry state from one
 * sample to the next, so samples must be produced in order. The noise generators have fixed seeds,
 * and adding or reordering draws changes the result.
 */
#include "../Generators.h"

#include "Synth.h"
#include "WavWriter.h"

namespace Kelo::AssetGen
{

namespace
{

/// Punch: a low body thump with a falling pitch plus a short filtered slap of noise.
std::vector<float> SynthFistHit()
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(0.4f)));
    SineOsc body;
    OnePole slapFilter;
    Rng rng(0xF157);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        // The pitch starts at 158 Hz and sinks towards 48 Hz; after 0.035 s it is about 88 Hz.
        float freq = 48.0f + 110.0f * std::exp(-t / 0.035f);
        float thump = body.Next(freq) * AttackDecay(t, 0.002f, 0.09f);
        float noise = rng.Range(-1.0f, 1.0f);
        float slap = slapFilter.Process(noise, 2500.0f) * AttackDecay(t, 0.001f, 0.025f) * 2.5f;
        out[i] = SoftClip(1.6f * (thump + slap));
    }
    Normalize(out, 0.9f);
    // Fading after normalising can only lower samples, so the 0.9 peak still holds as an upper
    // limit.
    ApplyFades(out, 0.002f, 0.05f);
    return out;
}

/// Explosion: a noise burst whose brightness falls away, a sub rumble and early crackles.
std::vector<float> SynthExplosion()
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(1.5f)));
    StateVariableFilter roar;
    OnePole rumbleFilter, rumbleFilter2;
    SineOsc sub;
    Rng rng(0xB00E);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        float noise = rng.Range(-1.0f, 1.0f);
        // The cutoff falls from 3380 Hz towards 180 Hz, which is what darkens the burst over time.
        float cutoff = 180.0f + 3200.0f * std::exp(-t / 0.18f);
        roar.Process(noise, cutoff, 0.9f);
        float blast = roar.Low() * AttackDecay(t, 0.006f, 0.35f);
        // Two low-passes in series cut the noise steeply above 90 Hz and leave little level, hence
        // the large gain of 14.
        float rumble =
            rumbleFilter2.Process(rumbleFilter.Process(noise, 90.0f), 90.0f) * 14.0f * AttackDecay(t, 0.02f, 0.5f);
        float boom = sub.Next(38.0f + 30.0f * std::exp(-t / 0.15f)) * AttackDecay(t, 0.004f, 0.35f) * 0.8f;
        float crackle = 0.0f;
        // The time test comes first, so no random number is drawn for crackles after 0.6 s;
        // changing that limit also shifts the noise that follows.
        if (t < 0.6f && rng.Float() < 0.0015f)
            crackle = rng.Range(-1.0f, 1.0f) * (1.0f - t / 0.6f);
        out[i] = SoftClip(1.4f * (blast * 1.6f + rumble + boom + crackle));
    }
    Normalize(out, 0.9f);
    ApplyFades(out, 0.003f, 0.25f);
    return out;
}

/// Power-up: a quick rising arpeggio of bright square-ish tones with a short echo.
std::vector<float> SynthPowerup()
{
    std::vector<float> dry(static_cast<std::size_t>(SecondsToSamples(0.9f)));
    const int notes[] = {72, 76, 79, 84, 88, 91};
    const float step = 0.065f;
    for (int n = 0; n < 6; ++n)
    {
        float start = step * static_cast<float>(n);
        // New oscillators per note start at phase zero, so each note begins from silence.
        SineOsc osc, vibrato;
        int first = SecondsToSamples(start);
        int length = SecondsToSamples(0.3f);
        for (int j = 0; j < length && first + j < static_cast<int>(dry.size()); ++j)
        {
            float t = static_cast<float>(j) / SAMPLE_RATE;
            // A slight upward glide into each note makes the rise feel continuous.
            float freq =
                NoteFrequency(notes[n]) * (1.0f - 0.03f * std::exp(-t / 0.02f)) * (1.0f + 0.004f * vibrato.Next(7.0f));
            float s = osc.Next(freq);
            float square = SoftClip(3.0f * s) * 0.6f + s * 0.4f;
            // Notes last 0.3 s but start 0.065 s apart, so they overlap and must be added, not
            // assigned.
            dry[static_cast<std::size_t>(first + j)] += square * AttackDecay(t, 0.004f, 0.09f) * 0.5f;
        }
    }
    std::vector<float> out = dry;
    const int delay = SecondsToSamples(0.11f);
    // Reading from the buffer being written makes the echo repeat: 0.35 of the level after 0.11 s,
    // about 0.12 after 0.22 s, and so on. The loop must run forwards for this.
    for (std::size_t i = static_cast<std::size_t>(delay); i < out.size(); ++i)
        out[i] += 0.35f * out[i - static_cast<std::size_t>(delay)];
    Normalize(out, 0.85f);
    ApplyFades(out, 0.002f, 0.2f);
    return out;
}

} // namespace

bool GenerateSounds(const std::string& dataDir)
{
    // The directory is joined by plain concatenation, so dataDir has to end with a separator.
    const std::string dir = dataDir + "Sounds/";
    bool ok = WriteWav16(dir + "PlayerFistHit.wav", SynthFistHit(), 1, SAMPLE_RATE);
    // The write stands before "&& ok" so that it still runs when an earlier file failed.
    ok = WriteWav16(dir + "BigExplosion.wav", SynthExplosion(), 1, SAMPLE_RATE) && ok;
    ok = WriteWav16(dir + "Powerup.wav", SynthPowerup(), 1, SAMPLE_RATE) && ok;
    return ok;
}

} // namespace Kelo::AssetGen
