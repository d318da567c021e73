#pragma once

#include "runtime/EngineParameters.h"

#include <functional>
#include <string>
#include <vector>

namespace Kelo
{

class Context;

/// One module as the engine runs it: an engine module or a program's own. Every part may be empty.
struct ModuleEntry
{
    std::string name;
    /// Factories and attributes. Runs in every Engine::Initialize, before any set-up.
    std::function<void(Context*)> registerTypes{};
    /// Creates the module's subsystems and plugs them into the engine once the core subsystems and
    /// the graphics mode exist. False fails the engine's start-up.
    std::function<bool(Context*, const EngineParameters&)> setup{};
    /// Runs in Engine::Shutdown, newest module first, before the subsystems go.
    std::function<void(Context*)> shutdown{};
};

/// The one place where modules register their types and start their subsystems. Engine::Initialize
/// registers every engine module's types (lowest module first), then every program module's; after
/// the core subsystems it runs the set-ups of the engine modules a program enabled, in dependency
/// order, then the program modules' set-ups in the order they were added.
///
/// Both lists are process-wide and filled explicitly (from main, a host or a test): static
/// initialisers are dropped when linking static libraries.
namespace ModuleRegistry
{

/// The engine's modules, lowest first (dependency order).
const std::vector<ModuleEntry>& GetEngineModules();

/// Makes every engine of the process run the engine module's set-up ("render", "ui", "audio",
/// "network"). False, with a log line, for a name that is not an engine module with a set-up.
bool EnableModule(const std::string& name);
void DisableModule(const std::string& name);
bool IsModuleEnabled(const std::string& name);

/// Adds a program's own module: the types a sample or test scene registers, a set-up a test needs.
/// Adding a name again replaces that entry in place.
void AddProgramModule(ModuleEntry entry);
void RemoveProgramModule(const std::string& name);

/// Every engine module's types, lowest first, then every program module's. Engine::Initialize calls
/// it; code that builds objects without an engine (a tool, a test) may call it instead of naming
/// the modules it needs.
void RegisterTypes(Context* context);

/// The modules whose set-up and shut-down an engine runs, in start order: the enabled engine
/// modules, then the program modules.
std::vector<ModuleEntry> GetModulesToStart();

} // namespace ModuleRegistry

} // namespace Kelo
