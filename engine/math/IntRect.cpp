/*
 * Formats a rectangle's edges as decimal text that ParseInts can read back.
 */
#include "math/IntRect.h"

namespace Kelo
{

std::string IntRect::ToString() const
{
    return std::to_string(left_) + ' ' + std::to_string(top_) + ' ' + std::to_string(right_) + ' ' +
           std::to_string(bottom_);
}

} // namespace Kelo
