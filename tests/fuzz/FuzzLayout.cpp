// UI layouts: loaded under an element the way UI::LoadLayout does, with every widget type
// registered, then laid out.
#include "FuzzSupport.h"

#include "resource/XMLFile.h"
#include "ui/UIElement.h"
#include "ui/UIModule.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext([](Context* c) { UIModule::RegisterTypes(c); });
    SharedPtr<XMLFile> file(new XMLFile(context));
    if (!file->FromString(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    SharedPtr<UIElement> root(new UIElement(context));
    if (root->LoadLayout(file))
        root->UpdateLayout();
    return 0;
}
