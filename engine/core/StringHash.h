#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Kelo
{

/// 32-bit case-sensitive FNV-1a hash of a string, used as the id of types, events, parameters and
/// variables. The empty string hashes to 0, the same as a default-constructed hash, so "no name"
/// and "no hash" compare equal.
class StringHash
{
public:
    constexpr StringHash() noexcept = default;
    constexpr explicit StringHash(unsigned value) noexcept : value_(value) {}
    /// Compile-time hash for literals. Does not touch the reverse map (it cannot in a constant
    /// expression); events and parameters declared with KELO_EVENT/KELO_PARAM register themselves.
    constexpr StringHash(const char* str) noexcept : value_(Calculate(str)) {}
    /// Runtime hash; records the text in the reverse map.
    StringHash(const std::string& str);

    constexpr unsigned Value() const noexcept { return value_; }
    /// Eight lowercase hex digits.
    std::string ToString() const;
    /// The registered text when known, otherwise ToString().
    std::string ToDebugString() const;

    constexpr explicit operator bool() const noexcept { return value_ != 0; }
    constexpr bool operator==(const StringHash& rhs) const noexcept { return value_ == rhs.value_; }
    constexpr bool operator!=(const StringHash& rhs) const noexcept { return value_ != rhs.value_; }
    constexpr bool operator<(const StringHash& rhs) const noexcept { return value_ < rhs.value_; }
    constexpr bool operator>(const StringHash& rhs) const noexcept { return value_ > rhs.value_; }
    constexpr bool operator<=(const StringHash& rhs) const noexcept { return value_ <= rhs.value_; }
    constexpr bool operator>=(const StringHash& rhs) const noexcept { return value_ >= rhs.value_; }

    static constexpr unsigned Calculate(const char* str) noexcept
    {
        if (!str || !*str)
            return 0;
        unsigned hash = 2166136261u;
        while (*str)
        {
            hash ^= static_cast<unsigned char>(*str++);
            hash *= 16777619u;
        }
        return hash;
    }
    static constexpr unsigned Calculate(const char* str, std::size_t length) noexcept
    {
        if (!str || !length)
            return 0;
        unsigned hash = 2166136261u;
        for (std::size_t i = 0; i < length; ++i)
        {
            hash ^= static_cast<unsigned char>(str[i]);
            hash *= 16777619u;
        }
        return hash;
    }

    /// Hash the text and record it in the reverse map. Thread-safe.
    static StringHash Register(const std::string& str);
    /// Text registered for a hash, or an empty string when unknown. Thread-safe.
    static std::string Reverse(StringHash hash);

    static const StringHash ZERO;

private:
    unsigned value_{0};
};

inline constexpr StringHash StringHash::ZERO{};

/// Registers a literal's text at static initialisation; used by the event macros so that event
/// and parameter ids print by name.
struct StringHashRegistrar
{
    explicit StringHashRegistrar(const char* str) { StringHash::Register(str); }
};

} // namespace Kelo

template <> struct std::hash<Kelo::StringHash>
{
    std::size_t operator()(const Kelo::StringHash& h) const noexcept { return h.Value(); }
};
