#include "framework/Modules.h"

#include "audio/AudioModule.h"
#include "core/Context.h"
#include "framework/Sample.h"
#ifndef __EMSCRIPTEN__
#include "network/Network.h"
#endif
#include "render/RendererModule.h"
#include "ui/UI.h"
#include "ui/UIModule.h"

namespace Kelo
{

namespace
{
#ifndef __EMSCRIPTEN__
// Networking has no start-up of its own beyond the subsystem: it hooks into the frame by itself.
bool SetupNetworkModule(Context* context, const EngineParameters&)
{
    if (!context->GetSubsystem<Network>())
        context->RegisterSubsystem(new Network(context));
    return true;
}
#endif
} // namespace

void RegisterSampleModules()
{
    // The renderer first: the UI draws over its views.
    RegisterRendererModule();
    RegisterUIModule();
    RegisterAudioModule();
#ifndef __EMSCRIPTEN__
    // Browsers have no UDP: the web build runs without the network subsystem.
    Engine::RegisterModuleSetup("network", &SetupNetworkModule);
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
