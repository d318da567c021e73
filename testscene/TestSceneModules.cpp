#include "testscene/TestSceneModules.h"

#include "audio/AudioModule.h"
#include "core/Context.h"
#include "runtime/Engine.h"
#include "network/Network.h"
#include "render/RendererModule.h"
#include "ui/UIModule.h"

namespace Kelo
{

namespace
{
bool SetupNetwork(Context* context, const EngineParameters&)
{
    if (!context->GetSubsystem<Network>())
        context->RegisterSubsystem(new Network(context));
    return true;
}
} // namespace

void RegisterTestSceneModules()
{
    // The renderer first: the UI draws over its views.
    RegisterRendererModule();
    RegisterUIModule();
    RegisterAudioModule();
    Engine::RegisterModuleSetup("network", &SetupNetwork);
}

} // namespace Kelo
