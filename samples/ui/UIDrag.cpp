/*
 * Puts overlapping buttons on the UI that can be dragged, several at once if need be, and labels
 * that follow touches. The drag state lives in variables on each dragged element and not in this
 * class, so simultaneous drags do not mix: begin records the start position and the cursor offset,
 * move uses the offset, and cancel uses the start. Apart from the drags, the update event
 * refreshes the touch labels.
 */
#include "samples/ui/UIDrag.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "runtime/Platform.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

#include <string>

namespace Kelo
{

KELO_SAMPLE(UIDrag) = {
    .id = "UIDrag",
    .title = "UI Drag",
    .description = "Buttons dragged with several mouse buttons or fingers",
    .tags = {"ui", "drag", "touch"},
    .factory = &MakeSample<UIDrag>,
    .patch = {.hidden = {"Hat0"}},
};

UIDrag::UIDrag(Context* context) : Sample(context, UIDragDescriptor)
{
}

void UIDrag::Start()
{
    SampleStart();
    const std::string platform = GetPlatform();
    // Dragging with a mouse needs a visible cursor; on the two touch platforms its visibility is
    // left as the common start-up set it.
    if (platform != "Android" && platform != "iOS")
    {
        if (auto* input = GetSubsystem<Input>())
            input->SetMouseVisible(true);
    }
    CreateGUI();
    CreateInstructions();
    SubscribeToEvents();
}

void UIDrag::CreateGUI()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    UIElement* root = ui->GetRoot();
    root->SetDefaultStyle(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));

    for (unsigned i = 0; i < NUM_BUTTONS; ++i)
    {
        auto* button = new Button(context_);
        root->AddChild(button);
        // Styled first, so the size and position below stand.
        button->SetStyleAuto();
        button->SetMinSize(IntVector2(300, 100));
        // Each button sits 50 pixels further right and down than the one before, so button 3 is at
        // (150, 150). At a minimum of 300 by 100 they overlap, but a strip of each stays uncovered
        // to grab.
        button->SetPosition(IntVector2(50 * static_cast<int>(i), 50 * static_cast<int>(i)));

        auto* text = new Text(context_);
        button->AddChild(text);
        text->SetStyleAuto();
        // The drag handlers look up this label and the two below by name among the button's
        // children, so a name changed here must be changed there too.
        text->SetName("Text");
        text->SetAlignment(HA_CENTER, VA_CENTER);

        auto* eventText = new Text(context_);
        button->AddChild(eventText);
        eventText->SetStyleAuto();
        // Written by HandleDragMove, while the other two labels are written by HandleDragBegin.
        // All three have no text until the button is first dragged.
        eventText->SetName("Event Touch");
        eventText->SetAlignment(HA_CENTER, VA_BOTTOM);

        auto* numText = new Text(context_);
        button->AddChild(numText);
        numText->SetStyleAuto();
        numText->SetName("Num Touch");
        numText->SetAlignment(HA_CENTER, VA_TOP);

        SubscribeToEvent(button, E_DRAGBEGIN, &UIDrag::HandleDragBegin);
        SubscribeToEvent(button, E_DRAGMOVE, &UIDrag::HandleDragMove);
        // Cancel needs a handler because it puts the button back. The normal end of a drag has
        // none, as the last move already left the button in place.
        SubscribeToEvent(button, E_DRAGCANCEL, &UIDrag::HandleDragCancel);
    }

    // One hidden label for each touch index, made once; HandleUpdate finds them by these names and
    // only shows, moves or hides them.
    for (unsigned i = 0; i < NUM_TOUCH_LABELS; ++i)
    {
        auto* text = new Text(context_);
        root->AddChild(text);
        text->SetStyleAuto();
        text->SetName("Touch " + std::to_string(i));
        text->SetVisible(false);
    }
}

void UIDrag::CreateInstructions()
{
    Text* instructionText =
        CreateInstructionText("Drag on the buttons to move them around.\nMulti- button drag also supported.");
    // The rows keep the text's own row alignment here.
    if (instructionText)
        instructionText->SetTextAlignment(HA_LEFT);
}

void UIDrag::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &UIDrag::HandleUpdate);
}

void UIDrag::HandleDragBegin(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* element = static_cast<UIElement*>(eventData[DragBegin::P_ELEMENT].GetPtr());
    if (!element)
        return;
    const IntVector2 cursor(eventData[DragBegin::P_X].GetInt(), eventData[DragBegin::P_Y].GetInt());
    element->SetVar(VAR_START, element->GetPosition());
    // Stored as position minus cursor, so a move only has to add it: a button at (100, 100)
    // grabbed at (130, 120) stores (-30, -20), and a cursor at (200, 200) then puts it at (170,
    // 180).
    element->SetVar(VAR_DELTA, element->GetPosition() - cursor);

    const int buttons = eventData[DragBegin::P_BUTTONS].GetInt();
    element->SetVar(VAR_BUTTONS, buttons);

    if (auto* text = element->GetChildStaticCast<Text>("Text"))
        text->SetText("Drag Begin Buttons: " + std::to_string(buttons));
    if (auto* text = element->GetChildStaticCast<Text>("Num Touch"))
        text->SetText("Number of buttons: " + std::to_string(eventData[DragBegin::P_NUMBUTTONS].GetInt()));
}

void UIDrag::HandleDragMove(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* element = static_cast<UIElement*>(eventData[DragMove::P_ELEMENT].GetPtr());
    // A move without a recorded begin has no grab point to keep under the cursor.
    if (!element || element->GetVar(VAR_DELTA).IsEmpty())
        return;
    const int buttons = eventData[DragMove::P_BUTTONS].GetInt();
    if (auto* text = element->GetChildStaticCast<Text>("Event Touch"))
        text->SetText("Drag Move Buttons: " + std::to_string(buttons));
    const IntVector2 cursor(eventData[DragMove::P_X].GetInt(), eventData[DragMove::P_Y].GetInt());
    element->SetPosition(cursor + element->GetVar(VAR_DELTA).GetIntVector2());
}

void UIDrag::HandleDragCancel(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* element = static_cast<UIElement*>(eventData[DragCancel::P_ELEMENT].GetPtr());
    // Without a recorded start there is no place to return to, so the element stays where it is.
    // The value is not cleared after a drag; each new begin overwrites it.
    if (!element || element->GetVar(VAR_START).IsEmpty())
        return;
    element->SetPosition(element->GetVar(VAR_START).GetIntVector2());
}

void UIDrag::HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    auto* input = GetSubsystem<Input>();
    auto* ui = GetSubsystem<UI>();
    if (!input || !ui)
        return;
    UIElement* root = ui->GetRoot();
    const unsigned numTouches = input->GetNumTouches();
    // Touches beyond the number of labels are left without one.
    for (unsigned i = 0; i < numTouches && i < NUM_TOUCH_LABELS; ++i)
    {
        const TouchState* touch = input->GetTouch(i);
        auto* label = root->GetChildStaticCast<Text>("Touch " + std::to_string(i));
        // Skips just this touch, so the remaining ones still get their labels.
        if (!touch || !label)
            continue;
        // The label is chosen by the touch's index but shows its ID, and the two numbers need not
        // be equal.
        label->SetText("Touch " + std::to_string(touch->touchID_));
        // Thirty pixels above the touch point, so the finger does not cover the text.
        label->SetPosition(touch->position_ + IntVector2(0, -30));
        label->SetVisible(true);
    }
    // Hides the labels that have no touch this frame: with two touches it starts at index 2 and
    // leaves 0 and 1 visible. With as many touches as labels, or more, it does nothing.
    for (unsigned i = numTouches; i < NUM_TOUCH_LABELS; ++i)
    {
        if (auto* label = root->GetChildStaticCast<Text>("Touch " + std::to_string(i)))
            label->SetVisible(false);
    }
}

} // namespace Kelo
