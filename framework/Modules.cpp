#include "framework/Modules.h"

#include "core/Context.h"
#include "framework/Sample.h"
#include "runtime/ModuleRegistry.h"
#include "ui/UI.h"

namespace Kelo
{

void RegisterSampleModules()
{
    // The registry starts them in dependency order: the renderer before the UI that draws over it.
    for (const char* name : {"render", "ui", "audio"})
        ModuleRegistry::EnableModule(name);
#ifndef __EMSCRIPTEN__
    // Browsers have no UDP: the web build runs without the network subsystem.
    ModuleRegistry::EnableModule("network");
#endif
}

unsigned AddScreenJoystick(Context* context, XMLFile* layout, XMLFile* style)
{
    auto* ui = context->GetSubsystem<UI>();
    if (!ui || !layout)
        return Sample::NO_JOYSTICK;
    return ui->AddScreenJoystick(layout, style);
}

} // namespace Kelo
