/*
 * Formats three components as space-separated decimal text that ParseInts accepts.
 */
#include "math/IntVector3.h"

namespace Kelo
{

std::string IntVector3::ToString() const
{
    return std::to_string(x_) + ' ' + std::to_string(y_) + ' ' + std::to_string(z_);
}

} // namespace Kelo
