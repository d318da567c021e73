/*
 * Implements the text form of Vector3 by passing its component array to the shared float
 * formatter.
 */
#include "math/Vector3.h"

#include "math/MathString.h"

namespace Kelo
{

std::string Vector3::ToString() const
{
    return FloatsToString(Data(), 3);
}

} // namespace Kelo
