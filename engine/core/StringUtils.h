#pragma once

#include <string>
#include <vector>

namespace Kelo
{

using StringVector = std::vector<std::string>;

/// printf-style formatting into a std::string.
std::string ToString(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Parts between separators. Empty parts are dropped unless keepEmpty is set.
StringVector Split(const std::string& str, char separator, bool keepEmpty = false);
std::string Join(const StringVector& parts, const std::string& glue);
/// Without leading and trailing whitespace.
std::string Trim(const std::string& str);
/// ASCII case conversion.
std::string ToLower(const std::string& str);
std::string ToUpper(const std::string& str);
/// Every occurrence of from replaced by to (from must not be empty).
std::string Replace(const std::string& str, const std::string& from, const std::string& to);
std::string Replace(const std::string& str, char from, char to);
bool StartsWith(const std::string& str, const std::string& prefix, bool caseSensitive = true);
bool EndsWith(const std::string& str, const std::string& suffix, bool caseSensitive = true);
bool Contains(const std::string& str, const std::string& part, bool caseSensitive = true);
bool EqualsNoCase(const std::string& a, const std::string& b);

/// Lenient number parsing: leading whitespace and a '+' are skipped, parsing stops at the first
/// character that does not fit, and text without a number gives 0. Independent of the C locale.
float ToFloat(const std::string& str);
double ToDouble(const std::string& str);
int ToInt(const std::string& str, int base = 10);
unsigned ToUInt(const std::string& str, int base = 10);
long long ToInt64(const std::string& str, int base = 10);
/// "true", "yes", "on" or a non-zero number (case-insensitive) is true; anything else false.
bool ToBool(const std::string& str);

} // namespace Kelo
