/*
 * Synthesises a 16-bar loop of drums, bass, pad and plucked melody entirely from code. Small
 * generator functions each render one note or hit to a mono buffer, and ComposeLoopTrack places
 * these on a sixteenth-note grid in a circular LoopMixer. The melody also goes into a second mixer
 * that feeds the echo, so that must be complete before the taps are added. Finish runs last
 * because it scales by the peak of the whole mix. Random numbers come from constant seeds, and the
 * order of draws decides the tune.
 */
#include "MusicComposer.h"

#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

constexpr int BPM = 100;
constexpr int BARS = 16;
constexpr int STEP = SAMPLE_RATE * 60 / BPM / 4; // one sixteenth note: 6615 frames
constexpr int BAR = STEP * 16;

// Am - F - C - G, every four bars.
const int CHORD_ROOTS[4] = {45, 41, 48, 43};
// Rows follow CHORD_ROOTS and are picked by bar % 4. The pad plays these exact notes, while
// MakePhrase compares them modulo 12, so their octave does not matter to the melody.
const int CHORD_VOICINGS[4][3] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};
// A minor pentatonic across two octaves.
const int SCALE[] = {62, 64, 67, 69, 72, 74, 76, 79, 81, 84};
constexpr int SCALE_SIZE = sizeof(SCALE) / sizeof(SCALE[0]);

// The delay line holds one period of the note, so its length sets the pitch: 440 Hz at 44100
// samples per second gives a line of 100 samples. The seed fixes the noise burst and with it the
// exact tone of the pluck.
std::vector<float> Pluck(int midiNote, float seconds, uint32_t seed)
{
    // Karplus-Strong string: a noise burst circulating in a damped delay line, koto-like.
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(seconds)));
    const float freq = NoteFrequency(midiNote);
    // Rounding to whole samples shifts the pitch slightly. The floor of 2 keeps two distinct cells
    // for the averaging below.
    const int period = std::max(2, static_cast<int>(std::lround(SAMPLE_RATE / freq)));
    std::vector<float> line(static_cast<std::size_t>(period));
    Rng rng(seed);
    OnePole soften;
    for (float& v : line)
        v = soften.Process(rng.Range(-1.0f, 1.0f), 3500.0f) * 2.0f;
    std::size_t pos = 0;
    // Two neighbours times 0.4985 give a gain of at most 0.997 per lap, so the string dies away;
    // 0.5 would let a constant offset circulate for ever.
    const float damping = 0.4985f;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        std::size_t next = (pos + 1) % line.size();
        float v = line[pos];
        // Averages the sample just read with the one that comes out next. This low-pass acts once
        // per lap, so high partials fade before the fundamental.
        line[pos] = damping * (line[pos] + line[next]);
        pos = next;
        float t = static_cast<float>(i) / SAMPLE_RATE;
        out[i] = v * AttackDecay(t, 0.002f, seconds * 0.45f);
    }
    ApplyFades(out, 0.001f, 0.05f);
    return out;
}

// Two saws are detuned in opposite directions, so 7 cents puts them 14 cents apart and they beat
// slowly. The buffer runs 0.9 s past the hold to leave room for the release, which makes a
// bar-long pad overlap the next chord.
std::vector<float> PadNote(int midiNote, float holdSeconds, float detuneCents, float phase)
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(holdSeconds + 0.9f)));
    // Different start phases keep the two saws from lining up at the first sample; fmod wraps the
    // shifted phase back below 1.
    SawOsc a(phase), b(std::fmod(phase + 0.37f, 1.0f));
    OnePole f1, f2;
    const float freq = NoteFrequency(midiNote);
    const float ratio = std::pow(2.0f, detuneCents / 1200.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        // Linear rise over 0.45 s, then after the hold an exponential fall that reaches about 0.03
        // at the end of the 0.9 s tail.
        float env = std::min(1.0f, t / 0.45f);
        if (t > holdSeconds)
            env *= std::exp(-(t - holdSeconds) / 0.25f);
        float s = 0.5f * (a.Next(freq * ratio) + b.Next(freq / ratio));
        out[i] = f2.Process(f1.Process(s, 1100.0f), 1100.0f) * env;
    }
    ApplyFades(out, 0.0f, 0.1f);
    return out;
}

// The sine carries the fundamental, and a quieter saw filtered at 600 Hz adds overtones.
std::vector<float> BassNote(int midiNote, float seconds)
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(seconds)));
    SineOsc sine;
    SawOsc saw;
    OnePole tone;
    const float freq = NoteFrequency(midiNote);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        float s = sine.Next(freq) + 0.35f * tone.Process(saw.Next(freq), 600.0f);
        out[i] = s * AttackDecay(t, 0.005f, 0.22f);
    }
    ApplyFades(out, 0.002f, 0.03f);
    return out;
}

// The frequency drops from 135 Hz towards 45 Hz with a 0.03 s time constant, so it is near 78 Hz
// after 0.03 s. That fast fall makes the click of the hit.
std::vector<float> Kick()
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(0.35f)));
    SineOsc osc;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        out[i] = SoftClip(2.0f * osc.Next(45.0f + 90.0f * std::exp(-t / 0.03f)) * AttackDecay(t, 0.002f, 0.12f));
    }
    ApplyFades(out, 0.001f, 0.03f);
    return out;
}

// Band-passed noise around 3 kHz forms the rattle, and a shorter 190 Hz sine gives the drum its
// body.
std::vector<float> Snare(uint32_t seed)
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(0.25f)));
    StateVariableFilter band;
    SineOsc tone;
    Rng rng(seed);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        band.Process(rng.Range(-1.0f, 1.0f), 3000.0f, 0.7f);
        out[i] = 0.8f * band.Band() * AttackDecay(t, 0.001f, 0.06f) +
                 0.5f * tone.Next(190.0f) * AttackDecay(t, 0.001f, 0.04f);
    }
    ApplyFades(out, 0.001f, 0.03f);
    return out;
}

// The buffer lasts five decay times: 0.025 gives 0.125 s, and 0.09 gives 0.45 s, which rings past
// the next hat 0.3 s later.
std::vector<float> HiHat(uint32_t seed, float decay)
{
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(decay * 5.0f)));
    StateVariableFilter high;
    Rng rng(seed);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        high.Process(rng.Range(-1.0f, 1.0f), 8000.0f, 0.5f);
        out[i] = high.High() * AttackDecay(t, 0.001f, decay);
    }
    ApplyFades(out, 0.001f, 0.01f);
    return out;
}

// The skin tone starts at 1.5 times pitch and settles to it. The noise seed is constant, so drums
// of different pitch share the same hit noise.
std::vector<float> Taiko(float pitch)
{
    // Big low drum: skin tone with a falling pitch and a little noise for the hit.
    std::vector<float> out(static_cast<std::size_t>(SecondsToSamples(0.6f)));
    SineOsc osc;
    OnePole thud;
    Rng rng(0x7A1C0);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        float skin = osc.Next(pitch * (1.0f + 0.5f * std::exp(-t / 0.04f))) * AttackDecay(t, 0.002f, 0.22f);
        float hit = thud.Process(rng.Range(-1.0f, 1.0f), 900.0f) * AttackDecay(t, 0.001f, 0.03f) * 2.0f;
        out[i] = SoftClip(1.5f * (skin + hit));
    }
    ApplyFades(out, 0.001f, 0.05f);
    return out;
}

// One note of a phrase. The pitch is always an entry of SCALE when MakePhrase creates it, and the
// variant step in ComposeLoopTrack depends on that.
struct MelodyNote
{
    int step;   // sixteenth within the phrase
    int length; // in sixteenths
    int pitch;  // MIDI
};

/// A two-bar phrase: a rhythm from a small set of patterns and a stepwise walk on the scale,
/// landing on chord tones at the start of each bar.
std::vector<MelodyNote> MakePhrase(Rng& rng, int lowIndex, int firstChord)
{
    // Each row is ascending and contains both 0 and 16, so either bar opens with a note and gets
    // its chord tone. A row without 16 would skip the second landing.
    static const int RHYTHMS[3][10] = {{0, 3, 6, 8, 10, 12, 16, 19, 22, 24},
                                       {0, 2, 4, 7, 10, 12, 16, 20, 22, 26},
                                       {0, 4, 6, 8, 12, 14, 16, 18, 24, 28}};
    const int* rhythm = RHYTHMS[rng.Int(3)];
    std::vector<MelodyNote> phrase;
    int index = lowIndex + 2 + rng.Int(3);
    for (int i = 0; i < 10; ++i)
    {
        int step = rhythm[i];
        // A note lasts until the next one starts; the last lasts until the phrase ends at step 32,
        // so one at step 24 gets length 8.
        int next = i + 1 < 10 ? rhythm[i + 1] : 32;
        if (step % 16 == 0)
        {
            // Bar start: move to the nearest chord tone of that bar's chord.
            int chord = (firstChord + step / 16) % 4;
            // Starting at 99, farther than any index distance, lets the first match win. If
            // nothing matches, the index stays where it was.
            int best = index, bestDistance = 99;
            // Distance is counted in scale positions, and the strict comparison gives ties to the
            // lower note. With lowIndex 2 and chord 0, index 5 (74) lies one step from both 72 and
            // 76, and becomes 72.
            for (int k = lowIndex; k < std::min(SCALE_SIZE, lowIndex + 6); ++k)
                for (int tone : CHORD_VOICINGS[chord])
                    if (SCALE[k] % 12 == tone % 12 && std::abs(k - index) < bestDistance)
                    {
                        best = k;
                        bestDistance = std::abs(k - index);
                    }
            index = best;
        }
        else
        {
            // The repeated entries weight the walk: four of seven moves go to a neighbouring note,
            // two skip one, and one repeats the pitch.
            static const int MOVES[] = {-2, -1, -1, 1, 1, 2, 0};
            index = std::clamp(index + MOVES[rng.Int(7)], lowIndex, std::min(SCALE_SIZE - 1, lowIndex + 6));
        }
        phrase.push_back({step, next - step, SCALE[index]});
    }
    return phrase;
}

} // namespace

// Equal-power panning: the squares of both gains add up to gain squared, so loudness holds across
// the field. Centre gives about 0.707 of the gain per side. Pan must stay within -1 to 1, or a
// square root gets a negative argument.
void LoopMixer::AddVoice(long startFrame, const std::vector<float>& voice, float gain, float pan)
{
    float l = gain * std::sqrt(0.5f * (1.0f - pan)), r = gain * std::sqrt(0.5f * (1.0f + pan));
    for (std::size_t i = 0; i < voice.size(); ++i)
        Add(startFrame + static_cast<long>(i), voice[i] * l, voice[i] * r);
}

// Works on copies and leaves the mixer unchanged. The loudest sample of either channel lands
// exactly on peak, while quieter ones are lifted: half the maximum comes out at about 0.64 of
// peak.
StereoTrack LoopMixer::Finish(float peak) const
{
    StereoTrack track{Frames(), left_, right_};
    float m = 0.0f;
    for (std::size_t i = 0; i < left_.size(); ++i)
        m = std::max({m, std::fabs(left_[i]), std::fabs(right_[i])});
    // A silent mix is returned as it is, which avoids dividing by zero.
    if (m <= 0.0f)
        return track;
    // Saturate softly, then set the level; both are per-sample, so the loop stays seamless.
    float pre = 1.2f / m, post = peak / std::tanh(1.2f);
    for (std::size_t i = 0; i < left_.size(); ++i)
    {
        track.left[i] = std::tanh(left_[i] * pre) * post;
        track.right[i] = std::tanh(right_[i] * pre) * post;
    }
    return track;
}

StereoTrack ComposeLoopTrack()
{
    LoopMixer mix(BAR * BARS);
    // Must be as long as the main mix, because the echo pass maps frames one to one and wraps at
    // the same point.
    LoopMixer echo(BAR * BARS);
    Rng rng(0x4E494E4A);

    // Drum hits are rendered once and reused; pad, bass and melody notes are rendered as they are
    // placed.
    const std::vector<float> kick = Kick();
    const std::vector<float> snare = Snare(0x5A4E);
    const std::vector<float> hatClosed = HiHat(0x4A71, 0.025f), hatOpen = HiHat(0x4A72, 0.09f);
    const std::vector<float> taikoLow = Taiko(70.0f), taikoHigh = Taiko(105.0f);

    for (int bar = 0; bar < BARS; ++bar)
    {
        const long barStart = static_cast<long>(bar) * BAR;
        const int chord = bar % 4;
        // The first four bars have no snare and a softer bass, and the melody also waits until bar
        // 4.
        const bool intro = bar < 4;

        for (int v = 0; v < 3; ++v)
        {
            // Held for the full bar of 2.4 s. The release of the last bar wraps into bar 0.
            std::vector<float> pad = PadNote(CHORD_VOICINGS[chord][v], static_cast<float>(BAR) / SAMPLE_RATE, 7.0f,
                                             0.13f * static_cast<float>(v));
            mix.AddVoice(barStart, pad, 0.12f, -0.5f + 0.5f * static_cast<float>(v));
        }

        static const int BASS_STEPS[] = {0, 6, 8, 12, 14};
        for (int s : BASS_STEPS)
        {
            // Step 8 plays the octave and step 14 the fifth. For root 45 the bar runs 45, 45, 57,
            // 45, 52.
            int note = CHORD_ROOTS[chord] + (s == 14 ? 7 : (s == 8 ? 12 : 0));
            mix.AddVoice(barStart + static_cast<long>(s) * STEP, BassNote(note, 0.45f), intro ? 0.3f : 0.42f, 0.0f);
        }

        for (int s = 0; s < 16; ++s)
        {
            long at = barStart + static_cast<long>(s) * STEP;
            // Hats fall on every eighth, with the open one on the off-beats: steps 2, 6, 10 and
            // 14.
            if (s % 2 == 0)
                mix.AddVoice(at, s % 4 == 2 ? hatOpen : hatClosed, s % 4 == 2 ? 0.12f : 0.09f, 0.35f);
            bool kickHit = s == 0 || s == 6 || s == 8 || (s == 14 && bar % 2 == 1);
            if (kickHit)
                mix.AddVoice(at, kick, 0.7f, 0.0f);
            if (!intro && (s == 4 || s == 12))
                mix.AddVoice(at, snare, 0.32f, -0.1f);
        }
        // Taiko roll closing every four-bar line.
        if (chord == 3)
        {
            mix.AddVoice(barStart + 12L * STEP, taikoLow, 0.45f, -0.3f);
            mix.AddVoice(barStart + 14L * STEP, taikoHigh, 0.4f, 0.3f);
            mix.AddVoice(barStart + 15L * STEP, taikoLow, 0.45f, -0.3f);
        }
    }

    // Melody: A A' B B' A A'', two-bar phrases starting at bar 4.
    std::vector<MelodyNote> a = MakePhrase(rng, 2, 0);
    // The higher start index keeps this phrase within 72 to 84, against 67 to 81 for the first.
    std::vector<MelodyNote> b = MakePhrase(rng, 4, 0);
    // Takes the phrase by value, so the original stays intact for later repeats. Notes from step
    // 24 on move by at most one scale position, then the final one is overwritten with endPitch.
    auto variant = [&](std::vector<MelodyNote> phrase, int endPitch)
    {
        // Same first bar, a new ending that lands on endPitch.
        for (MelodyNote& n : phrase)
            if (n.step >= 24)
                n.pitch = SCALE[std::clamp(static_cast<int>(std::find(SCALE, SCALE + SCALE_SIZE, n.pitch) - SCALE) +
                                               (rng.Int(3) - 1),
                                           0, SCALE_SIZE - 1)];
        phrase.back().pitch = endPitch;
        return phrase;
    };
    // Braced lists evaluate left to right, so the variants draw from the shared generator in a
    // fixed order. Reordering them changes the endings.
    std::vector<std::vector<MelodyNote>> phrases = {a, variant(a, 67), b, variant(b, 74), a, variant(a, 69)};
    // Each note gets its own seed, so even a repeated phrase is plucked with different noise.
    uint32_t seed = 1;
    for (std::size_t p = 0; p < phrases.size(); ++p)
    {
        // Six phrases of two bars fill bars 4 to 15 exactly.
        long phraseStart = static_cast<long>(4 + 2 * p) * BAR;
        for (const MelodyNote& n : phrases[p])
        {
            // Strings ring for 2.5 times the written length. The shortest gap in RHYTHMS, two
            // sixteenths, gives 0.75 s, so the floor matters only for shorter notes.
            float seconds = std::max(0.5f, static_cast<float>(n.length * STEP) / SAMPLE_RATE * 2.5f);
            std::vector<float> voice = Pluck(n.pitch, seconds, seed++);
            long at = phraseStart + static_cast<long>(n.step) * STEP;
            mix.AddVoice(at, voice, 0.55f, 0.1f);
            echo.AddVoice(at, voice, 0.55f, 0.0f);
        }
    }
    // Ping-pong echo, dotted eighth apart, added around the loop so the tail wraps cleanly.
    const long delay = 3L * STEP;
    // The melody was added to this mixer at centre, so both channels are equal and the left one
    // serves as the mono source.
    const std::vector<float>& dry = echo.Left();
    float gain = 1.0f;
    for (int tap = 1; tap <= 5; ++tap)
    {
        // Successive taps have gains of 0.4, 0.16, 0.064 and so on, starting on the left.
        gain *= 0.4f;
        bool toLeft = tap % 2 == 1;
        // Reads from the echo mixer and writes to the main one, so a tap never feeds the next.
        for (std::size_t i = 0; i < dry.size(); ++i)
        {
            float v = dry[i] * gain;
            mix.Add(static_cast<long>(i) + tap * delay, toLeft ? v : 0.0f, toLeft ? 0.0f : v);
        }
    }
    return mix.Finish(0.89f);
}

} // namespace Kelo::AssetGen
