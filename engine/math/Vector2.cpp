/*
 * Implements the text form of Vector2 by passing its component array to the shared float
 * formatter.
 */
#include "math/Vector2.h"

#include "math/MathString.h"

namespace Kelo
{

std::string Vector2::ToString() const
{
    return FloatsToString(Data(), 2);
}

} // namespace Kelo
