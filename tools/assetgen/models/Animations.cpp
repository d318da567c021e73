// The skeletal animations of the gallery.

#include "Generators.h"

#include "common/FileOut.h"
#include "io/VectorBuffer.h"
#include "models/Jack.h"
#include "models/WalkCycle.h"

#include <cstdio>

namespace Kelo::AssetGen
{

bool GenerateAnimations(const std::string& dataDir)
{
    AnimationData walk = BuildWalkAnimation(GetJackRig());
    std::string error;
    // Validation comes before any output, so a walk clip that fails it leaves no new file behind.
    if (!ValidateAnimationData(walk, &error))
    {
        std::fprintf(stderr, "Models/Jack_Walk.ani: %s\n", error.c_str());
        return false;
    }
    // The clip is serialised in memory first; the file is written only when that succeeded.
    VectorBuffer buffer;
    if (!WriteAnimationData(buffer, walk))
        return false;
    return WriteFileBytes(dataDir + "Models/Jack_Walk.ani", buffer.GetBuffer());
}

} // namespace Kelo::AssetGen
