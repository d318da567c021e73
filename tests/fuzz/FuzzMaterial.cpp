// Materials: the XML material format (techniques, textures and parameters it names are looked up in
// an empty resource folder, so only the parsing runs).
#include "FuzzSupport.h"

#include "render/Material.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "resource/XMLFile.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext([](Context* c) { RenderModule::RegisterTypes(c); });
    SharedPtr<Material> material(new Material(context));
    MemoryBuffer source(data, static_cast<unsigned>(size));
    static_cast<Resource*>(material.Get())->Load(source);
    return 0;
}
