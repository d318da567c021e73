#pragma once

#include "models/ModelWriter.h"

#include <vector>

namespace Kelo::AssetGen
{

/// A mushroom with its origin at the foot of the stem, about 1.5 high and 1.5 across the cap, as three
/// LODs (0, 25 and 60 units). UVs: the cap's top in v 0..0.5 (0 at the crown, 0.5 at the rim), the gills
/// under the cap in v 0.5..0.6, the stem in v 0.6..0.99 (0.99 at the foot, kept off the edge so a
/// repeating sampler never bleeds the cap into it); u runs once around the axis.
std::vector<LodMesh> BuildMushroomLods();

} // namespace Kelo::AssetGen
