#include "core/StringHash.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace Kelo
{

namespace
{

struct ReverseMap
{
    std::shared_mutex mutex_;
    std::unordered_map<unsigned, std::string> names_;
};

// Function-local so that registrations from static initialisers in any order find it built.
ReverseMap& GetReverseMap()
{
    static ReverseMap map;
    return map;
}

void RegisterText(unsigned value, const std::string& str)
{
    if (!value)
        return;
    ReverseMap& map = GetReverseMap();
    {
        std::shared_lock lock(map.mutex_);
        if (map.names_.count(value))
            return;
    }
    std::unique_lock lock(map.mutex_);
    // On a collision the first text registered stays: it is a debugging aid, not an identity.
    map.names_.emplace(value, str);
}

} // namespace

StringHash::StringHash(const std::string& str) : value_(Calculate(str.data(), str.size()))
{
    RegisterText(value_, str);
}

StringHash StringHash::Register(const std::string& str)
{
    return StringHash(str);
}

std::string StringHash::Reverse(StringHash hash)
{
    ReverseMap& map = GetReverseMap();
    std::shared_lock lock(map.mutex_);
    auto it = map.names_.find(hash.value_);
    return it != map.names_.end() ? it->second : std::string();
}

std::string StringHash::ToString() const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", value_);
    return buf;
}

std::string StringHash::ToDebugString() const
{
    std::string text = Reverse(*this);
    return text.empty() ? ToString() : text;
}

} // namespace Kelo
