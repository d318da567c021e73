#pragma once

#include "../media/Canvas.h"

namespace Kelo::AssetGen
{

/// A pale many-petalled flower with soft edges: white enough to take any tint.
Canvas PaintAster(int size);
/// A gold coin with a raised star, seen face on.
Canvas PaintCoin(int size);
/// A four-pointed white-gold glint.
Canvas PaintSparkle(int size);

/// The imp's parts, each drawn around the joint it hangs from (see ImpRig.cpp for the pivots).
Canvas PaintImpBody();
Canvas PaintImpHead();
Canvas PaintImpArm();
Canvas PaintImpLeg();
Canvas PaintImpWing();
Canvas PaintImpTail();

} // namespace Kelo::AssetGen
