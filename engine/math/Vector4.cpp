/*
 * Implements the text form of Vector4 by passing its component array to the shared float
 * formatter.
 */
#include "math/Vector4.h"

#include "math/MathString.h"

namespace Kelo
{

std::string Vector4::ToString() const
{
    return FloatsToString(Data(), 4);
}

} // namespace Kelo
