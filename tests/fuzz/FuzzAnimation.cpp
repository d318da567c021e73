// Animations (.ani): the reader and its validation.
#include "FuzzSupport.h"

#include "resource/AnimationFormat.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryBuffer source(data, static_cast<unsigned>(size));
    AnimationData animation;
    // Validation runs only on data the reader accepts, and its verdict is dropped: the target
    // looks for crashes, not valid files.
    if (ReadAnimationData(source, animation))
        (void)ValidateAnimationData(animation);
    return 0;
}
