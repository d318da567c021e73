/*
 * Formats a rectangle's four floats as text, in member order.
 */
#include "math/Rect.h"

#include "math/MathString.h"

namespace Kelo
{

std::string Rect::ToString() const
{
    return FloatsToString(Data(), 4);
}

} // namespace Kelo
