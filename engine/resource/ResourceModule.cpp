/*
 * Makes the generic image and XML resource types creatable through the context, both under
 * "Resource".
 */
#include "resource/ResourceModule.h"

#include "core/Context.h"
#include "resource/Image.h"
#include "resource/XMLFile.h"

namespace Kelo::ResourceModule
{

void RegisterTypes(Context* context)
{
    context->RegisterFactory<Image>("Resource");
    context->RegisterFactory<XMLFile>("Resource");
}

} // namespace Kelo::ResourceModule
