// Images: PNG through stb's PNG path and our DDS reader, then the pixel operations a texture upload
// and the mip builder run on what was decoded.
#include "FuzzSupport.h"

#include "resource/Image.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext();
    SharedPtr<Image> image(new Image(context));
    MemoryBuffer source(data, static_cast<unsigned>(size));
    if (image->Load(source))
    {
        image->ConvertToRGBA();
        for (unsigned i = 0; i < image->GetNumLevels(); ++i)
            (void)image->GetLevel(i)->GetPixel(image->GetLevel(i)->GetWidth() - 1, 0);
        SharedPtr<Image> next = image->GetNextLevel();
    }
    return 0;
}
