#pragma once

// What every fuzz target shares: one quiet context for the whole run (a loader must not leak or
// keep state between inputs; the context itself lives until exit) and input helpers.

#include "core/Context.h"
#include "core/Log.h"
#include "io/FileSystem.h"
#include "io/MemoryBuffer.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelo::Fuzz
{

/// A context with a file system and a resource cache rooted in an empty folder, so that nothing a
/// fuzzed file names can be found; the log is silent. Register extra libraries through setup.
template <class Setup> Context* MakeContext(Setup setup)
{
    Log::SetQuiet(true);
    Log::SetLevel(LOG_NONE);
    auto* context = new Context();
    context->AddRef(); // lives for the whole run
    context->RegisterSubsystem<FileSystem>();
    ResourceModule::RegisterTypes(context);
    auto* cache = context->RegisterSubsystem<ResourceCache>();
    cache->SetResourceDirs({"/nonexistent-fuzz-data/"});
    setup(context);
    return context;
}

inline Context* MakeContext()
{
    return MakeContext([](Context*) {});
}

/// Split the input at the first "\n--\n" line into two parts (a document and its patch, say).
inline std::pair<std::string, std::string> SplitInTwo(const uint8_t* data, size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t at = all.find("\n--\n");
    if (at == std::string::npos)
        return {all, std::string()};
    return {all.substr(0, at), all.substr(at + 4)};
}

} // namespace Kelo::Fuzz
