#include "testscene/TestSceneModules.h"

#include "runtime/ModuleRegistry.h"

namespace Kelo
{

void RegisterTestSceneModules()
{
    // The registry starts them in dependency order: the renderer before the UI that draws over it.
    for (const char* name : {"render", "ui", "audio", "network"})
        ModuleRegistry::EnableModule(name);
}

} // namespace Kelo
