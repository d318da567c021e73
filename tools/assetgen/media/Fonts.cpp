/*
 * Copies the monospace font file into the data directory, then builds a distance-field atlas font
 * from a second face and writes it beside the copy. A failed copy is remembered, while a failed
 * build or serialisation returns at once.
 */
#include "../Generators.h"

#include "../common/FileOut.h"
#include "SdfFontBuilder.h"

#include "io/VectorBuffer.h"

#include <cstdio>

namespace Kelo::AssetGen
{

namespace
{

const char* const MONO_FONT = "/usr/share/fonts/truetype/anonymous-pro/Anonymous Pro.ttf";
const char* const SDF_SOURCE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

} // namespace

bool GenerateFonts(const std::string& dataDir)
{
    bool ok = CopyFileBytes(MONO_FONT, dataDir + "Fonts/Anonymous Pro.ttf");

    SdfFontData font;
    std::string error;
    if (!BuildSdfFont(SDF_SOURCE_FONT, 40, 8, DefaultSdfCodepoints(), 512, font, error))
    {
        std::fprintf(stderr, "assetgen: SDF font: %s\n", error.c_str());
        return false;
    }
    VectorBuffer buffer;
    if (!WriteSdfFontData(buffer, font, &error))
    {
        std::fprintf(stderr, "assetgen: SDF font: %s\n", error.c_str());
        return false;
    }
    // The write stands left of && so it still runs after a failed copy.
    return WriteFileBytes(dataDir + "Fonts/BlueHighway.sdf", buffer.GetBuffer()) && ok;
}

} // namespace Kelo::AssetGen
