#pragma once

#include "core/Object.h"

namespace Kelo
{

/// Sent by a node whose terrain (re)built its heights, so that a terrain collision shape on the
/// same node can follow them. The terrain answers E_TERRAINDATAREQUEST the same way.
KELO_EVENT(E_TERRAINCREATED, TerrainCreated)
{
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_HEIGHTS, Heights);         // VariantBuffer of little-endian floats, world units, row-major by z
    KELO_PARAM(P_NUMVERTICES, NumVertices); // IntVector2: vertices along x and along z
    KELO_PARAM(P_SPACING, Spacing);         // Vector3: x and z distance between vertices (y unused)
}

/// Sent by a terrain collision shape's node when the shape wants the heights; a terrain on that
/// node answers with E_TERRAINCREATED.
KELO_EVENT(E_TERRAINDATAREQUEST, TerrainDataRequest)
{
    KELO_PARAM(P_NODE, Node);
}

} // namespace Kelo
