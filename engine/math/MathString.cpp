/*
 * Converts numbers to and from text with to_chars and from_chars, which ignore the locale, so the
 * decimal separator is a point everywhere. Both parsers run the same loop: skip separators, step
 * over a '+', convert, and continue where the number ended. They stop at the first failed
 * conversion and return the number of values stored.
 */
#include "math/MathString.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace Kelo
{

std::string FloatToString(float value)
{
    // The shortest round-trip form of a float fits easily in 32 characters. to_chars writes no
    // terminator, hence the end pointer below.
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string FloatsToString(const float* values, unsigned count)
{
    std::string ret;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i)
            ret += ' ';
        ret += FloatToString(values[i]);
    }
    return ret;
}

namespace
{

const char* SkipSeparators(const char* p, const char* end)
{
    // The cast is needed because isspace is undefined for negative char values.
    while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ','))
        ++p;
    return p;
}

} // namespace

unsigned ParseFloats(const std::string& text, float* out, unsigned count)
{
    const char* p = text.data();
    const char* end = p + text.size();
    unsigned read = 0;
    while (read < count)
    {
        p = SkipSeparators(p, end);
        if (p >= end)
            break;
        // from_chars rejects a leading '+', which hand-written files sometimes carry.
        if (*p == '+')
            ++p;
        float value;
        auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc())
            break;
        out[read++] = value;
        p = result.ptr;
    }
    return read;
}

unsigned ParseInts(const std::string& text, int* out, unsigned count)
{
    const char* p = text.data();
    const char* end = p + text.size();
    unsigned read = 0;
    while (read < count)
    {
        p = SkipSeparators(p, end);
        if (p >= end)
            break;
        if (*p == '+')
            ++p;
        int value;
        auto result = std::from_chars(p, end, value);
        // Also stops on a value outside int. For "1.5" with count 2, this stores 1, fails on ".5"
        // and returns 1.
        if (result.ec != std::errc())
            break;
        out[read++] = value;
        p = result.ptr;
    }
    return read;
}

} // namespace Kelo
