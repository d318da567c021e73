// Loading sounds: the WAV variants we accept, the ones we refuse, Ogg Vorbis, and the generated
// sound assets the samples play.

#include "AudioTestUtils.h"

#include "audio/OggVorbisStream.h"
#include "io/FileSystem.h"
#include "io/MemoryBuffer.h"

#include <cstring>
#include <fstream>
#include <iterator>

using namespace Kelo;
using namespace Kelo::Test;

namespace
{

// Describes a WAV file to build. The defaults are a well-formed mono 16-bit file apart from the
// missing samples, so a test sets data and changes just the field it is about. extraChunk is
// inserted as raw bytes before the format chunk, so it must bring its own tag, size and padding.
struct WavSpec
{
    unsigned format{1};
    unsigned channels{1};
    unsigned rate{RATE};
    unsigned bits{16};
    int blockAlign{-1}; // -1: derived
    std::vector<unsigned char> data;
    bool withFmt{true};
    bool withData{true};
    unsigned dataSizeOverride{0}; // claims more than is there
    std::vector<unsigned char> extraChunk;
};

// Low byte first, as WAV stores its numbers: 0x1234 becomes 34 12.
void Put16(std::vector<unsigned char>& v, unsigned x)
{
    v.push_back(static_cast<unsigned char>(x & 0xff));
    v.push_back(static_cast<unsigned char>((x >> 8) & 0xff));
}

void Put32(std::vector<unsigned char>& v, unsigned x)
{
    Put16(v, x & 0xffff);
    Put16(v, x >> 16);
}

// Copies exactly four characters and no terminator, so a tag shorter than four has to be padded
// with spaces, as in "fmt ".
void PutTag(std::vector<unsigned char>& v, const char* tag)
{
    v.insert(v.end(), tag, tag + 4);
}

WavSpec Spec(unsigned format, unsigned channels, unsigned rate, unsigned bits, std::vector<unsigned char> data)
{
    WavSpec s;
    s.format = format;
    s.channels = channels;
    s.rate = rate;
    s.bits = bits;
    s.data = std::move(data);
    return s;
}

// Builds the body first because the RIFF header in front of it needs its size, which counts
// everything after the size field, including the WAVE tag. The result may be broken on purpose: a
// chunk can be left out or carry a false size.
std::vector<unsigned char> BuildWav(const WavSpec& s)
{
    std::vector<unsigned char> body;
    PutTag(body, "WAVE");
    if (!s.extraChunk.empty())
        body.insert(body.end(), s.extraChunk.begin(), s.extraChunk.end());
    if (s.withFmt)
    {
        PutTag(body, "fmt ");
        // The size of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
        Put32(body, 16);
        Put16(body, s.format);
        Put16(body, s.channels);
        Put32(body, s.rate);
        // Derived as channels * bits / 8, so 16-bit stereo gives 4 bytes per frame. An override
        // also changes the byte rate written next, which keeps those two fields in agreement with
        // each other.
        const unsigned align = s.blockAlign >= 0 ? static_cast<unsigned>(s.blockAlign) : s.channels * s.bits / 8;
        Put32(body, s.rate * align);
        Put16(body, align);
        Put16(body, s.bits);
    }
    if (s.withData)
    {
        PutTag(body, "data");
        Put32(body, s.dataSizeOverride ? s.dataSizeOverride : static_cast<unsigned>(s.data.size()));
        body.insert(body.end(), s.data.begin(), s.data.end());
        // RIFF chunks are padded to an even length, and the pad byte is not counted in the chunk's
        // own size.
        if (s.data.size() & 1)
            body.push_back(0);
    }
    std::vector<unsigned char> file;
    PutTag(file, "RIFF");
    Put32(file, static_cast<unsigned>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Copies the values in the byte order of the machine, which matches WAV on little-endian hosts.
// The type is named at the call because it sets the width: a plain literal would be taken as int
// and give four bytes.
template <class T> std::vector<unsigned char> Bytes(std::initializer_list<T> values)
{
    std::vector<unsigned char> out;
    for (T v : values)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    return out;
}

class SoundTest : public AudioFixture
{
protected:
    // Returns null for a refused file, which also drops the reason; a test that needs
    // GetLoadError() has to keep the Sound itself.
    SharedPtr<Sound> Load(const std::vector<unsigned char>& bytes)
    {
        SharedPtr<Sound> sound(new Sound(context_));
        MemoryBuffer buffer(bytes);
        return sound->Load(buffer) ? sound : SharedPtr<Sound>();
    }
};

} // namespace

// Integer samples keep their top 16 bits. The 24-bit bytes 00 34 12 are 0x123400 and give 0x1234;
// ff ff 80 are 0x80ffff and give 0x80ff, which is -32513. 8-bit samples are (value - 128) * 256,
// so 0 gives -32768. Floats are clamped to [-1, 1] and scaled by 32767, which is why -1.0 gives
// -32767 and 0.5 rounds to 16384.
TEST_F(SoundTest, WavEncodingsDecodeToSixteenBit)
{
    struct Case
    {
        const char* name;
        WavSpec spec;
        std::vector<int16_t> expected;
    };
    const std::vector<Case> cases = {
        {"8-bit is unsigned around 128", Spec(1, 1, RATE, 8, {128, 255, 0, 192}), {0, 127 << 8, -32768, 64 << 8}},
        {"16-bit", Spec(1, 1, RATE, 16, Bytes<int16_t>({0, 1234, -32768, 32767})), {0, 1234, -32768, 32767}},
        {"24-bit keeps the top bytes", Spec(1, 1, RATE, 24, {0x00, 0x34, 0x12, 0xff, 0xff, 0x80}), {0x1234, -32513}},
        {"32-bit integer", Spec(1, 1, RATE, 32, Bytes<int32_t>({0x40000000, -0x40000000})), {16384, -16384}},
        {"float, clamped",
         Spec(3, 1, RATE, 32, Bytes<float>({0.5f, -1.0f, 2.0f, -3.0f})),
         {16384, -32767, 32767, -32767}},
        {"stereo interleaved", Spec(1, 2, 22050, 16, Bytes<int16_t>({100, -100, 200, -200})), {100, -100, 200, -200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<Sound> sound = Load(BuildWav(c.spec));
        ASSERT_TRUE(sound);
        EXPECT_FALSE(sound->IsCompressed());
        EXPECT_EQ(sound->GetChannels(), c.spec.channels);
        EXPECT_EQ(sound->GetFrequency(), c.spec.rate);
        EXPECT_EQ(sound->GetFrames(), c.expected.size() / c.spec.channels);
        EXPECT_EQ(sound->GetData()->samples_, c.expected);
    }
}

TEST_F(SoundTest, WavChunksAreWalkedNotAssumed)
{
    // An unknown chunk before the format, a truncated data chunk and a sampler loop.
    WavSpec spec;
    spec.data = Bytes<int16_t>({1, 2, 3, 4});
    // The chunk claims 1000 bytes where 8 follow, so the loader has to stop at the end of the file
    // and keep the four frames it found.
    spec.dataSizeOverride = 1000;
    std::vector<unsigned char> list;
    PutTag(list, "LIST");
    // The size is odd while four bytes follow: the last one is padding. A reader that skipped only
    // three would land on it and miss the format chunk.
    Put32(list, 3);
    list.insert(list.end(), {'a', 'b', 'c', 0});
    spec.extraChunk = list;
    SharedPtr<Sound> sound = Load(BuildWav(spec));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetFrames(), 4u) << "a data chunk cut short plays what it has";
    EXPECT_FALSE(sound->IsLooped());

    std::vector<unsigned char> smpl;
    PutTag(smpl, "smpl");
    // A sampler chunk has 36 fixed bytes and 24 for each loop. The fixed part is written as seven
    // zero fields, the loop count and one more zero field; the six zeros after that are the loop
    // itself.
    Put32(smpl, 36 + 24);
    for (int i = 0; i < 7; ++i)
        Put32(smpl, 0);
    Put32(smpl, 1); // one loop
    Put32(smpl, 0);
    for (int i = 0; i < 6; ++i)
        Put32(smpl, 0);
    // Restores the true data size, so the second file differs from a plain one only by its loop.
    spec.dataSizeOverride = 0;
    spec.extraChunk = smpl;
    sound = Load(BuildWav(spec));
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->IsLooped());
}

TEST_F(SoundTest, BadFilesAreRefusedWithAReason)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    WavSpec good;
    good.data = Bytes<int16_t>({1, 2});
    // Copies the good spec before changing it, so that each file built here has a single fault and
    // the reason in the error can come only from that. The parameter is auto because the lambdas
    // passed in all have different types.
    auto with = [&](auto change)
    {
        WavSpec s = good;
        change(s);
        return BuildWav(s);
    };
    const std::vector<Case> cases = {
        {"empty", {}, "not a WAV or Ogg"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a WAV or Ogg"},
        {"no format", with([](WavSpec& s) { s.withFmt = false; }), "no format chunk"},
        {"no data", with([](WavSpec& s) { s.withData = false; }), "no data chunk"},
        {"no samples", with([](WavSpec& s) { s.data.clear(); }), "no samples"},
        {"ADPCM", with([](WavSpec& s) { s.format = 2; }), "encoding 2"},
        {"12-bit", with([](WavSpec& s) { s.bits = 12; }), "12 bits"},
        {"six channels", with([](WavSpec& s) { s.channels = 6; }), "6 channels"},
        {"zero rate", with([](WavSpec& s) { s.rate = 0; }), "sample rate"},
        {"block size lies", with([](WavSpec& s) { s.blockAlign = 7; }), "block size"},
        {"Ogg page header only", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, "Ogg Vorbis"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<Sound> sound(new Sound(context_));
        MemoryBuffer buffer(c.bytes);
        EXPECT_FALSE(sound->Load(buffer));
        // The reason has to name the actual fault; a file refused by some other check would fail
        // here.
        EXPECT_NE(sound->GetLoadError().find(c.reason), std::string::npos) << sound->GetLoadError();
        // A refused load must not leave a half-filled sound behind that could still be played.
        EXPECT_TRUE(sound->IsEmpty());
        EXPECT_FALSE(sound->CreateStream());
    }
}

TEST_F(SoundTest, MissingSoundIsNullAndPlayingItDoesNothing)
{
    auto* cache = context_->GetSubsystem<ResourceCache>();
    EXPECT_EQ(cache->GetResource<Sound>("Sounds/NoSuchSound.wav"), nullptr);
    SoundSource* source = AddSource();
    source->Play(nullptr);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(audio_->GetNumVoices(), 0u);
    // Mixing without voices has to write silence.
    EXPECT_EQ(PeakAbs(Mix(512)), 0);
}

TEST_F(SoundTest, GeneratedEffectsAreShortCleanAndAudible)
{
    auto* cache = context_->GetSubsystem<ResourceCache>();
    for (const char* name : {"Sounds/PlayerFistHit.wav", "Sounds/BigExplosion.wav", "Sounds/Powerup.wav"})
    {
        SCOPED_TRACE(name);
        Sound* sound = cache->GetResource<Sound>(name);
        ASSERT_TRUE(sound);
        EXPECT_GT(sound->GetLength(), 0.05f);
        EXPECT_LT(sound->GetLength(), 2.0f);
        EXPECT_FALSE(sound->IsLooped());
        const std::vector<int16_t>& s = sound->GetData()->samples_;
        int peak = 0;
        for (int16_t v : s)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        // The lower bound is about a quarter of full scale, the upper one keeps the peak below the
        // largest 16-bit value.
        EXPECT_GT(peak, 8000) << "clearly audible";
        EXPECT_LT(peak, 32767) << "not clipped";
        // Silence at both ends: nothing clicks when the sound starts or runs out.
        EXPECT_LT(std::abs(static_cast<int>(s.front())), 300);
        EXPECT_LT(std::abs(static_cast<int>(s.back())), 300);
    }
}

TEST_F(SoundTest, MusicStreamsAndLoopsWithoutAJump)
{
    auto* cache = context_->GetSubsystem<ResourceCache>();
    Sound* music = cache->GetResource<Sound>("Music/Ninja Gods.ogg");
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->IsCompressed());
    EXPECT_GE(music->GetLength(), 20.0f);
    EXPECT_LE(music->GetLength(), 60.0f);
    // Decoded to 16 bits the track would take frames * channels * 2 bytes; the sound has to use
    // less than a quarter of that.
    EXPECT_LT(music->GetMemoryUse(), music->GetFrames() * music->GetChannels() * 2u / 4u)
        << "kept compressed, not decoded at load";

    // Decode the whole track; the step across the loop seam must look like any other step.
    std::unique_ptr<SoundStream> stream = music->CreateStream();
    ASSERT_TRUE(stream);
    const unsigned ch = music->GetChannels();
    // Asks for 16 frames more than the track claims. The returned count then shows that the stream
    // ends exactly at GetFrames() and neither runs longer nor wraps to the start by itself.
    std::vector<float> pcm(static_cast<size_t>(music->GetFrames() + 16) * ch);
    const unsigned frames = stream->Read(pcm.data(), music->GetFrames() + 16);
    EXPECT_EQ(frames, music->GetFrames());
    std::vector<float> steps;
    // Steps are taken between neighbouring frames of the first channel, hence the stride of ch.
    for (unsigned i = 1; i < frames; ++i)
        steps.push_back(std::abs(pcm[i * ch] - pcm[(i - 1) * ch]));
    std::sort(steps.begin(), steps.end());
    // The 99th percentile of the sorted steps rather than the largest, so that a few sharp attacks
    // in the music cannot hide a bad seam. With 1000 steps this is the one at index 990.
    const float typical = steps[steps.size() * 99 / 100];
    for (unsigned c = 0; c < ch; ++c)
    {
        // The seam is the step from the last frame back to the first, which is what is heard when
        // the track loops.
        const float seam = std::abs(pcm[c] - pcm[static_cast<size_t>(frames - 1) * ch + c]);
        EXPECT_LE(seam, typical) << "channel " << c << ": the loop point jumps";
    }

    // Streams are independent and seek exactly.
    std::unique_ptr<SoundStream> other = music->CreateStream();
    // The position is in frames, and the length check above puts it well inside the track. The
    // other stream has already been read to its end, so a shared position would show in the
    // comparison with the straight decode.
    ASSERT_TRUE(other->Seek(RATE * 3));
    std::vector<float> part(64 * ch);
    ASSERT_EQ(other->Read(part.data(), 64), 64u);
    for (unsigned i = 0; i < 64 * ch; ++i)
        EXPECT_NEAR(part[i], pcm[static_cast<size_t>(RATE) * 3 * ch + i], 1e-4f);
}

TEST_F(SoundTest, CorruptOggFilesAreRefusedOrPlayWithinTheirBounds)
{
    // Cut and damaged copies of the music track. The old decoder crashed on the first 167 bytes; the
    // others damage the setup header, the first audio page and a page's checksum.
    std::ifstream in(FileSystem::GetExecutableDir() + "Data/Music/Ninja Gods.ogg", std::ios::binary);
    const std::vector<unsigned char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cases below take up to 20000 bytes from the front, and cut() does not check its size
    // against the file.
    ASSERT_GT(whole.size(), 20000u);
    // The undamaged track gives the frame count that no damaged copy may exceed.
    SharedPtr<Sound> track(new Sound(context_));
    MemoryBuffer trackBuffer(whole);
    ASSERT_TRUE(track->Load(trackBuffer));
    auto cut = [&](size_t size) { return std::vector<unsigned char>(whole.begin(), whole.begin() + size); };
    auto damaged = [&](size_t size, size_t at, size_t count)
    {
        std::vector<unsigned char> bytes = cut(size);
        // The mask changes with the position, so the damage is the same on each run. Where 0x5a +
        // i is a multiple of 256, as at i = 4006, the mask is 0 and the byte stays as it was.
        for (size_t i = at; i < at + count && i < bytes.size(); ++i)
            bytes[i] ^= static_cast<unsigned char>(0x5a + i);
        return bytes;
    };
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"first 167 bytes", cut(167)},
        {"setup header damaged", damaged(8000, 200, 64)},
        {"first audio page damaged", damaged(20000, 4000, 512)},
        {"cut mid-stream", cut(12345)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<Sound> sound(new Sound(context_));
        MemoryBuffer buffer(c.bytes);
        // Both outcomes are accepted, since the test does not fix which copies still load. A
        // refused one must name the format and give no stream; a loaded one must decode within its
        // limits.
        if (!sound->Load(buffer))
        {
            EXPECT_NE(sound->GetLoadError().find("Ogg Vorbis"), std::string::npos) << sound->GetLoadError();
            EXPECT_FALSE(sound->CreateStream());
            continue;
        }
        std::unique_ptr<SoundStream> stream = sound->CreateStream();
        ASSERT_TRUE(stream);
        std::vector<float> pcm(4096 * stream->GetChannels());
        unsigned total = 0;
        // Ends when the stream has no more frames or has produced more than the whole track. The
        // second condition keeps a damaged stream that never ends from looping forever and leaves
        // the failure to the check below.
        for (unsigned got; (got = stream->Read(pcm.data(), 4096)) > 0 && total <= track->GetFrames();)
        {
            total += got;
            // Read() counts frames, so the samples to check are got times the channels. The
            // comparison is written so that a NaN fails it too.
            for (size_t i = 0; i < size_t(got) * stream->GetChannels(); ++i)
                ASSERT_TRUE(pcm[i] >= -1.0f && pcm[i] <= 1.0f) << "sample " << i;
        }
        // A part of the file cannot decode to more than the whole track.
        EXPECT_LE(total, track->GetFrames());
    }
}
