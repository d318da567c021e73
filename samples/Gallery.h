#pragma once

#include "framework/SampleDescriptor.h"

#include <string>
#include <vector>

namespace Kelo
{

/// Every sample's descriptor in menu order (the gallery list in samples/CMakeLists.txt).
const std::vector<const SampleDescriptor*>& GetGallery();

/// The descriptor of a gallery sample by id (case-insensitive); null for an unknown id.
const SampleDescriptor* FindGallerySample(const std::string& id);

/// The touch layout patch of a gallery sample by id (case-insensitive); empty for samples that
/// use the base layout unchanged and for unknown ids.
std::string GetSampleScreenJoystickPatch(const std::string& sampleId);

} // namespace Kelo
