/*
 * Finds gallery descriptors by id with a scan in menu order, and builds a sample's touch layout
 * patch from the descriptor found.
 */
#include "samples/Gallery.h"

#include "core/StringUtils.h"

namespace Kelo
{

const SampleDescriptor* FindGallerySample(const std::string& id)
{
    for (const SampleDescriptor* descriptor : GetGallery())
    {
        if (EqualsNoCase(descriptor->id, id))
            return descriptor;
    }
    return nullptr;
}

std::string GetSampleScreenJoystickPatch(const std::string& sampleId)
{
    const SampleDescriptor* descriptor = FindGallerySample(sampleId);
    return descriptor ? BuildScreenJoystickPatch(descriptor->patch) : std::string();
}

} // namespace Kelo
