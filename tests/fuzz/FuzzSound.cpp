// Sounds: WAV and Ogg Vorbis (libvorbisfile), loaded and, when accepted, decoded to the end the way a
// playing voice reads them, with a seek back to the start.
#include "FuzzSupport.h"

#include "audio/Sound.h"
#include "audio/SoundStream.h"

#include <vector>

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext();
    SharedPtr<Sound> sound(new Sound(context));
    MemoryBuffer source(data, static_cast<unsigned>(size));
    if (!sound->Load(source))
        return 0;
    std::unique_ptr<SoundStream> stream = sound->CreateStream();
    if (!stream)
        return 0;
    std::vector<float> pcm(1024 * stream->GetChannels());
    // Bounded: a valid stream may be long, and the fuzzer wants many short runs.
    for (int blocks = 0; blocks < 256 && stream->Read(pcm.data(), 1024) > 0; ++blocks)
    {
    }
    stream->Seek(0);
    stream->Read(pcm.data(), 1024);
    return 0;
}
