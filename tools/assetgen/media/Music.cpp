/*
 * Composes the loop in memory, encodes it to Ogg Vorbis with a constant serial number, and writes
 * the bytes to disk.
 */
#include "../Generators.h"

#include "../common/FileOut.h"
#include "MusicComposer.h"
#include "OggWriter.h"
#include "Synth.h"

#include <cstdio>

namespace Kelo::AssetGen
{

bool GenerateMusic(const std::string& dataDir)
{
    StereoTrack track = ComposeLoopTrack();
    std::vector<unsigned char> ogg = EncodeOggVorbis(track, SAMPLE_RATE, 0.4f, 0x4B454C4FU, "Ninja Gods");
    // The encoder reports failure as an empty buffer, so nothing is written then.
    if (ogg.empty())
    {
        std::fprintf(stderr, "assetgen: Vorbis encoding failed\n");
        return false;
    }
    return WriteFileBytes(dataDir + "Music/Ninja Gods.ogg", ogg);
}

} // namespace Kelo::AssetGen
