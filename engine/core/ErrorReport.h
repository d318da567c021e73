#pragma once

#include <string>

namespace Kelo
{

/// For operations that return false on failure and take an optional `std::string* error` for the
/// reason (the caller decides whether and how to log it): fills the reason when asked for and
/// returns false, so a failing check reads `return Fail(error, "why");`.
inline bool Fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace Kelo
