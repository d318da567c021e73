/*
 * Builds new strings and leaves its inputs untouched, and reads numbers with std::from_chars, so
 * the decimal point does not depend on the C locale. The public number functions are thin fronts
 * for ParseInteger and ParseFloating, which share NumberStart to skip what from_chars refuses. The
 * prefix, suffix and whole-string comparisons share EqualRange and compare sizes before calling
 * it, because it checks no bounds itself. No state is kept between calls.
 */
#include "core/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace Kelo
{

std::string ToString(const char* format, ...)
{
    if (!format)
        return {};
    char stackBuf[256];
    va_list args;
    va_start(args, format);
    va_list argsCopy;
    // The first vsnprintf uses up args, so the second pass for long text needs its own copy.
    va_copy(argsCopy, args);
    int length = std::vsnprintf(stackBuf, sizeof stackBuf, format, args);
    va_end(args);
    std::string ret;
    if (length < 0)
    {
        va_end(argsCopy);
        return ret;
    }
    // The length leaves out the terminator: 255 characters still fit the 256-byte buffer, while
    // 256 need the second pass.
    if (static_cast<size_t>(length) < sizeof stackBuf)
        ret.assign(stackBuf, static_cast<size_t>(length));
    else
    {
        ret.resize(static_cast<size_t>(length));
        // The extra byte lets vsnprintf write its terminator over the one the string already has.
        std::vsnprintf(ret.data(), ret.size() + 1, format, argsCopy);
    }
    va_end(argsCopy);
    return ret;
}

StringVector Split(const std::string& str, char separator, bool keepEmpty)
{
    StringVector ret;
    size_t start = 0;
    while (true)
    {
        size_t pos = str.find(separator, start);
        size_t end = pos == std::string::npos ? str.size() : pos;
        // "a,,b" gives "a" and "b", or "a", "" and "b" with keepEmpty. Empty input gives no parts,
        // or one empty part with keepEmpty.
        if (keepEmpty || end > start)
            ret.emplace_back(str, start, end - start);
        if (pos == std::string::npos)
            break;
        start = pos + 1;
    }
    return ret;
}

std::string Join(const StringVector& parts, const std::string& glue)
{
    std::string ret;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i)
            ret += glue;
        ret += parts[i];
    }
    return ret;
}

std::string Trim(const std::string& str)
{
    size_t start = 0;
    size_t end = str.size();
    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    while (start < end && std::isspace(static_cast<unsigned char>(str[start])))
        ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(str[end - 1])))
        --end;
    return str.substr(start, end - start);
}

std::string ToLower(const std::string& str)
{
    std::string ret(str);
    for (char& c : ret)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ret;
}

std::string ToUpper(const std::string& str)
{
    std::string ret(str);
    for (char& c : ret)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ret;
}

std::string Replace(const std::string& str, const std::string& from, const std::string& to)
{
    // An empty from would match at start again and again without moving on, so the loop would not
    // end.
    if (from.empty())
        return str;
    std::string ret;
    size_t start = 0;
    while (true)
    {
        size_t pos = str.find(from, start);
        if (pos == std::string::npos)
            break;
        ret.append(str, start, pos - start);
        ret += to;
        // The search goes on after the match in str, so inserted text is not searched again:
        // replacing "aa" by "b" in "aaa" gives "ba".
        start = pos + from.size();
    }
    ret.append(str, start, std::string::npos);
    return ret;
}

std::string Replace(const std::string& str, char from, char to)
{
    std::string ret(str);
    std::replace(ret.begin(), ret.end(), from, to);
    return ret;
}

namespace
{

bool EqualRange(const char* a, const char* b, size_t length, bool caseSensitive)
{
    for (size_t i = 0; i < length; ++i)
    {
        char ca = a[i];
        char cb = b[i];
        if (!caseSensitive)
        {
            ca = static_cast<char>(std::tolower(static_cast<unsigned char>(ca)));
            cb = static_cast<char>(std::tolower(static_cast<unsigned char>(cb)));
        }
        if (ca != cb)
            return false;
    }
    return true;
}

// Start of the number: leading whitespace and a '+' skipped (from_chars takes neither).
const char* NumberStart(const std::string& str)
{
    const char* p = str.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+')
        ++p;
    return p;
}

// Reads the digits as an unsigned magnitude, apart from the sign, so that one path serves signed
// and unsigned types and the limits can be checked before narrowing.
template <class T> T ParseInteger(const std::string& str, int base)
{
    const char* p = NumberStart(str);
    const char* end = str.c_str() + str.size();
    bool negative = false;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    // from_chars does not take the 0x prefix itself; with base 16, "0x1F" gives 31.
    if (base == 16 && end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    unsigned long long magnitude = 0;
    auto result = std::from_chars(p, end, magnitude, base);
    // from_chars leaves magnitude unchanged on overflow, so the largest value is put in to make
    // the clamping below pick the limit.
    if (result.ec == std::errc::result_out_of_range)
        magnitude = ~0ull;
    else if (result.ec != std::errc())
        return T(0);
    if constexpr (std::is_signed_v<T>)
    {
        // Saturate rather than wrap, so an out-of-range value stays on the right side.
        constexpr unsigned long long maxPos = static_cast<unsigned long long>(std::numeric_limits<T>::max());
        // Negating magnitude - 1 and then taking off one more reaches the lowest value without
        // overflow: 2147483648 becomes -2147483647 - 1 for a 32-bit int. For "-0" the unsigned
        // wrap turns into -1 and the result is 0.
        if (negative)
            return magnitude > maxPos + 1 ? std::numeric_limits<T>::min()
                                          : static_cast<T>(-static_cast<long long>(magnitude - 1) - 1);
        return magnitude > maxPos ? std::numeric_limits<T>::max() : static_cast<T>(magnitude);
    }
    else
    {
        if (magnitude > std::numeric_limits<T>::max())
            magnitude = std::numeric_limits<T>::max();
        return negative ? static_cast<T>(0u - static_cast<T>(magnitude)) : static_cast<T>(magnitude);
    }
}

template <class T> T ParseFloating(const std::string& str)
{
    const char* p = NumberStart(str);
    T value{};
    auto result = std::from_chars(p, str.c_str() + str.size(), value);
    // An out-of-range number gives 0 here, whereas ParseInteger saturates.
    if (result.ec != std::errc())
        return T(0);
    return value;
}

} // namespace

bool StartsWith(const std::string& str, const std::string& prefix, bool caseSensitive)
{
    return str.size() >= prefix.size() && EqualRange(str.data(), prefix.data(), prefix.size(), caseSensitive);
}

bool EndsWith(const std::string& str, const std::string& suffix, bool caseSensitive)
{
    return str.size() >= suffix.size() &&
           EqualRange(str.data() + str.size() - suffix.size(), suffix.data(), suffix.size(), caseSensitive);
}

bool Contains(const std::string& str, const std::string& part, bool caseSensitive)
{
    if (caseSensitive)
        return str.find(part) != std::string::npos;
    return ToLower(str).find(ToLower(part)) != std::string::npos;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && EqualRange(a.data(), b.data(), a.size(), false);
}

float ToFloat(const std::string& str)
{
    return ParseFloating<float>(str);
}
double ToDouble(const std::string& str)
{
    return ParseFloating<double>(str);
}
int ToInt(const std::string& str, int base)
{
    return ParseInteger<int>(str, base);
}
unsigned ToUInt(const std::string& str, int base)
{
    return ParseInteger<unsigned>(str, base);
}
long long ToInt64(const std::string& str, int base)
{
    return ParseInteger<long long>(str, base);
}

bool ToBool(const std::string& str)
{
    std::string text = ToLower(Trim(str));
    if (text == "true" || text == "yes" || text == "on")
        return true;
    // A number counts by its value, so "0.5" is true; "off" holds no number and gives 0, hence
    // false.
    return ToDouble(text) != 0.0;
}

} // namespace Kelo
