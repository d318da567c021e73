#include "framework/Modules.h"

#include "audio/AudioModule.h"
#include "core/Context.h"
#include "framework/Sample.h"
#include "graphics/RendererModule.h"
#include "ui/UI.h"
#include "ui/UIModule.h"

namespace Kelo
{

void RegisterSampleModules()
{
    // The renderer first: the UI draws over its views.
    RegisterRendererModule();
    RegisterUIModule();
    RegisterAudioModule();
}

unsigned AddScreenJoystick(Context* context, XMLFile* layout, XMLFile* style)
{
    auto* ui = context->GetSubsystem<UI>();
    if (!ui || !layout)
        return Sample::NO_JOYSTICK;
    return ui->AddScreenJoystick(layout, style);
}

} // namespace Kelo
