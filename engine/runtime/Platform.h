#pragma once

#include <string>
#include <vector>

namespace Kelo
{

/// The platform's name ("Linux", "Windows", "Mac OS X", "Android", "iOS"), or the override.
std::string GetPlatform();
/// Report name instead of the real platform (empty restores the real one).
void SetPlatformOverride(const std::string& name);

/// The program's command-line arguments without the program name.
const std::vector<std::string>& GetArguments();
void SetArguments(const std::vector<std::string>& arguments);
void SetArguments(int argc, char** argv);

/// The next line of standard input (or of the scripted "stdin" command) without waiting; "" when
/// none is pending.
std::string GetConsoleInput();

/// Makes the OS console usable for standard input and output. A terminal program already has
/// one here, so this only flushes the output streams.
void OpenConsoleWindow();

/// Number of logical CPUs.
unsigned GetNumLogicalCPUs();

} // namespace Kelo
