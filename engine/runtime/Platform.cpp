/*
 * Answers platform queries from SDL and from two process-wide values, the name override and the
 * argument list. Engine::Initialize replaces the override and Engine::Shutdown empties it, while
 * the arguments outlast both.
 */
#include "runtime/Platform.h"

#include "runtime/StdinReader.h"

#include <SDL_cpuinfo.h>
#include <SDL_platform.h>

#include <cstdio>
#include <iostream>

namespace Kelo
{

namespace
{
std::string& PlatformOverride()
{
    static std::string name;
    return name;
}

std::vector<std::string>& Arguments()
{
    static std::vector<std::string> args;
    return args;
}
} // namespace

std::string GetPlatform()
{
    if (!PlatformOverride().empty())
        return PlatformOverride();
    return SDL_GetPlatform();
}

void SetPlatformOverride(const std::string& name)
{
    PlatformOverride() = name;
}

const std::vector<std::string>& GetArguments()
{
    return Arguments();
}

void SetArguments(const std::vector<std::string>& arguments)
{
    Arguments() = arguments;
}

void SetArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    // Starts at 1 to skip the program name; an argc of 0 or 1 leaves the list empty.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    Arguments() = std::move(args);
}

std::string GetConsoleInput()
{
    return StdinReader::Get().GetLine();
}

void OpenConsoleWindow()
{
    std::cout.flush();
    std::fflush(stdout);
}

unsigned GetNumLogicalCPUs()
{
    const int n = SDL_GetCPUCount();
    // A count of zero or less becomes 1, so callers never get 0.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

} // namespace Kelo
