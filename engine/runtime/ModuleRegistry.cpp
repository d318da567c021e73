/*
 * Keeps two process-wide lists, the names of the enabled engine modules and the program's own
 * entries, and combines them with the fixed engine table. RegisterTypes ignores the enabled names,
 * so an engine module's types exist even when its set-up never runs, while GetModulesToStart
 * filters by them. Engine::Initialize reads both lists as it starts, so a change made later
 * reaches only the next initialisation.
 */
#include "runtime/ModuleRegistry.h"

#include "core/Log.h"

#include <algorithm>

namespace Kelo::ModuleRegistry
{

namespace
{
std::vector<std::string>& EnabledModules()
{
    static std::vector<std::string> names;
    return names;
}

std::vector<ModuleEntry>& ProgramModules()
{
    static std::vector<ModuleEntry> modules;
    return modules;
}

// The pointer stays valid because the engine table is a constant static.
const ModuleEntry* FindEngineModule(const std::string& name)
{
    for (const ModuleEntry& module : GetEngineModules())
        if (module.name == name)
            return &module;
    return nullptr;
}
} // namespace

bool EnableModule(const std::string& name)
{
    const ModuleEntry* module = FindEngineModule(name);
    // A module without a set-up, such as "physics", is refused: its types register anyway and
    // there is nothing to start.
    if (!module || !module->setup)
    {
        KELO_LOGERROR("ModuleRegistry: no engine module with a set-up is named \"" + name + "\"");
        return false;
    }
    // Enabling twice keeps one entry.
    if (!IsModuleEnabled(name))
        EnabledModules().push_back(name);
    return true;
}

void DisableModule(const std::string& name)
{
    auto& names = EnabledModules();
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

bool IsModuleEnabled(const std::string& name)
{
    const auto& names = EnabledModules();
    return std::find(names.begin(), names.end(), name) != names.end();
}

void AddProgramModule(ModuleEntry entry)
{
    for (ModuleEntry& existing : ProgramModules())
    {
        if (existing.name == entry.name)
        {
            existing = std::move(entry);
            return;
        }
    }
    ProgramModules().push_back(std::move(entry));
}

void RemoveProgramModule(const std::string& name)
{
    auto& modules = ProgramModules();
    modules.erase(std::remove_if(modules.begin(), modules.end(), [&](const ModuleEntry& m) { return m.name == name; }),
                  modules.end());
}

void RegisterTypes(Context* context)
{
    for (const ModuleEntry& module : GetEngineModules())
        if (module.registerTypes)
            module.registerTypes(context);
    // A copy: registering may add or remove program modules.
    const std::vector<ModuleEntry> program = ProgramModules();
    for (const ModuleEntry& module : program)
        if (module.registerTypes)
            module.registerTypes(context);
}

std::vector<ModuleEntry> GetModulesToStart()
{
    // Enabling "audio" and then "render" still yields render first, as the engine table lists it
    // earlier. The result holds copies, so a set-up may change the lists while the engine walks
    // it.
    std::vector<ModuleEntry> modules;
    // Dependency order whatever the order they were enabled in.
    for (const ModuleEntry& module : GetEngineModules())
        if (module.setup && IsModuleEnabled(module.name))
            modules.push_back(module);
    for (const ModuleEntry& module : ProgramModules())
        modules.push_back(module);
    return modules;
}

} // namespace Kelo::ModuleRegistry
