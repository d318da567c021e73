/*
 * Puts one line of green text in the middle of the UI and hooks up an update handler that does
 * nothing. Start runs the common start-up first, then creates the text, then subscribes.
 */
#include "samples/ui/HelloWorld.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "resource/ResourceCache.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/UI.h"

namespace Kelo
{

KELO_SAMPLE(HelloWorld) = {
    .id = "HelloWorld",
    .title = "Hello World",
    .description = "A greeting text on the UI",
    .tags = {"ui", "text"},
    .factory = &MakeSample<HelloWorld>,
    .patch = {.hidden = {"Hat0"}},
};

HelloWorld::HelloWorld(Context* context) : Sample(context, HelloWorldDescriptor)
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
    // Without a UI the sample simply has no text; Start still subscribes to the update event
    // afterwards.
    if (!ui)
        return;
    // The text is created as a child of the root, which keeps it alive, so no pointer to it is
    // stored in the class.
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

} // namespace Kelo
