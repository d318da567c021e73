// XML files and patches: the input is a document, a "\n--\n" line, and a patch applied to it.
#include "FuzzSupport.h"

#include "resource/XMLFile.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext();
    auto [documentText, patchText] = Fuzz::SplitInTwo(data, size);
    SharedPtr<XMLFile> document(new XMLFile(context));
    SharedPtr<XMLFile> patch(new XMLFile(context));
    if (!document->FromString(documentText) || !patch->FromString(patchText))
        return 0;
    document->Patch(patch);
    (void)document->ToString();
    return 0;
}
