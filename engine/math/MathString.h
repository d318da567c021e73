#pragma once

#include <string>

namespace Kelo
{

/// Shortest text form of a float that reads back to the same value ("1", "0.25", "1e+20").
std::string FloatToString(float value);

/// Space-separated floats, as the value types' ToString() writes them.
std::string FloatsToString(const float* values, unsigned count);

/// Reads up to count whitespace- or comma-separated floats; missing ones are left untouched.
/// Returns how many were read.
unsigned ParseFloats(const std::string& text, float* out, unsigned count);

/// Integer counterpart of ParseFloats.
unsigned ParseInts(const std::string& text, int* out, unsigned count);

} // namespace Kelo
