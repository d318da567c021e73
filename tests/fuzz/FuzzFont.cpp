// Fonts: our signed-distance-field format and anything FreeType reads, loaded as the UI loads them,
// then a face with a few glyphs rendered (FreeType's rasteriser runs on fuzzed outlines).
#include "FuzzSupport.h"

#include "ui/Font.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext();
    SharedPtr<Font> font(new Font(context));
    MemoryBuffer source(data, static_cast<unsigned>(size));
    if (!font->Load(source))
        return 0;
    if (FontFace* face = font->GetFace(12))
        for (unsigned codepoint : {unsigned('A'), unsigned('g'), 0x4E2Du, 0x10FFFFu})
            (void)face->GetGlyph(codepoint);
    return 0;
}
