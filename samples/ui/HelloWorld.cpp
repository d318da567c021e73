#include "samples/ui/HelloWorld.h"

#include "core/CoreEvents.h"
#include "framework/ScreenJoystickPatch.h"
#include "resource/ResourceCache.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/UI.h"

namespace Kelo
{

HelloWorld::HelloWorld(Context* context) : Sample(context)
{
}

void HelloWorld::Start()
{
    SampleStart();
    CreateText();
    SubscribeToEvents();
}

void HelloWorld::CreateText()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    Text* helloText = ui->GetRoot()->CreateChild<Text>("HelloText");
    helloText->SetText("Hello World from Kelo3D!");
    helloText->SetFont(cache->GetResource<Font>("Fonts/Anonymous Pro.ttf"), 30);
    helloText->SetColor(Color(0.0f, 1.0f, 0.0f));
    helloText->SetHorizontalAlignment(HA_CENTER);
    helloText->SetVerticalAlignment(VA_CENTER);
}

void HelloWorld::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &HelloWorld::HandleUpdate);
}

void HelloWorld::HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Nothing to do each frame: the handler is here to show how events are handled.
}

std::string HelloWorld::GetScreenJoystickPatchString() const
{
    return GetSampleScreenJoystickPatch("HelloWorld");
}

} // namespace Kelo
