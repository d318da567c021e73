/*
 * Formats both components as decimal text that ParseInts can read back.
 */
#include "math/IntVector2.h"

namespace Kelo
{

std::string IntVector2::ToString() const
{
    return std::to_string(x_) + ' ' + std::to_string(y_);
}

} // namespace Kelo
