/*
 * Builds a small window and a draggable picture in code, then lets UI events drive both. Start
 * sets the root's default style before any element is made and then creates the window, its
 * controls and the fish. From then on only event handlers act: a click in the UI rewrites the
 * window title, a release of the close button ends the run, and drag events move the fish using
 * the offset kept in dragBeginPosition.
 */
#include "samples/ui/HelloGUI.h"

#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "input/Input.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "runtime/Engine.h"
#include "ui/BorderImage.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/ToolTip.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"
#include "ui/Window.h"

namespace Kelo
{

KELO_SAMPLE(HelloGUI) = {
    .id = "HelloGUI",
    .title = "Hello GUI",
    .description = "A window with buttons, check box, line edit and a draggable fish",
    .tags = {"ui", "widgets", "drag"},
    .factory = &MakeSample<HelloGUI>,
    .patch = {.hidden = {"Hat0"}},
};

HelloGUI::HelloGUI(Context* context) : Sample(context, HelloGUIDescriptor)
{
}

void HelloGUI::Start()
{
    SampleStart();
    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);

    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    // The build steps below use the UI without testing it again, so they must stay behind this
    // check. Without a UI nothing is built and no event is subscribed.
    if (!ui)
        return;
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    // Every element created below the root is styled from this file.
    ui->GetRoot()->SetDefaultStyle(style);

    // Goes before InitControls, which adds its widgets to the window created here.
    InitWindow();
    InitControls();
    CreateDraggableFish();
}

void HelloGUI::InitControls()
{
    auto* checkBox = new CheckBox(context_);
    checkBox->SetName("CheckBox");
    auto* button = new Button(context_);
    button->SetName("Button");
    auto* lineEdit = new LineEdit(context_);
    lineEdit->SetName("LineEdit");

    // The widgets join the tree before they are styled: the default style was set on the root, and
    // they are linked to the root only through the window.
    window->AddChild(checkBox);
    window->AddChild(button);
    window->AddChild(lineEdit);

    // Styled first, so that the sizes below are not overridden by the style's defaults.
    checkBox->SetStyleAuto();
    button->SetStyleAuto();
    lineEdit->SetStyleAuto();
    button->SetMinHeight(24);
    lineEdit->SetMinHeight(24);
}

void HelloGUI::InitWindow()
{
    auto* ui = GetSubsystem<UI>();
    window = new Window(context_);
    ui->GetRoot()->AddChild(window);
    window->SetName("Window");

    // A bare container that gets no style of its own; it only lays the title and the close button
    // out side by side.
    auto* titleBar = new UIElement(context_);
    auto* windowTitle = new Text(context_);
    windowTitle->SetName("WindowTitle");
    auto* buttonClose = new Button(context_);
    buttonClose->SetName("CloseButton");
    titleBar->AddChild(windowTitle);
    titleBar->AddChild(buttonClose);
    window->AddChild(titleBar);

    // Styles go first; the window's own layout settings below then stand.
    window->SetStyleAuto();
    windowTitle->SetStyleAuto();
    // Takes the style of this name instead of the automatic one that the plain button in
    // InitControls gets.
    buttonClose->SetStyle("CloseButton");

    window->SetMinWidth(384);
    window->SetMinHeight(192);
    // Stacks the children top to bottom with 6 pixels between them and a 6 pixel border. The title
    // bar was added first, so it comes on top, and the widgets InitControls adds later follow
    // below it.
    window->SetLayout(LM_VERTICAL, 6, IntRect(6, 6, 6, 6));
    window->SetAlignment(HA_CENTER, VA_CENTER);
    titleBar->SetMinSize(0, 24);
    // The bar keeps its height when the window is taller than its content; the widgets below
    // take the rest.
    titleBar->SetMaxHeight(24);
    titleBar->SetVerticalAlignment(VA_TOP);
    titleBar->SetLayoutMode(LM_HORIZONTAL);
    // Centred like the close button beside it.
    windowTitle->SetVerticalAlignment(VA_CENTER);
    windowTitle->SetText("Hello GUI!");

    SubscribeToEvent(buttonClose, E_RELEASED, &HelloGUI::HandleClosePressed);
    // No sender is given, unlike the line above, so clicks on elements outside the window, such as
    // the fish, reach the handler too.
    SubscribeToEvent(E_UIMOUSECLICK, &HelloGUI::HandleControlClicked);
}

void HelloGUI::CreateDraggableFish()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    auto* ui = GetSubsystem<UI>();

    // A child of the root and not of the window, so it moves independently of the window.
    auto* draggableFish = ui->GetRoot()->CreateChild<Button>("Fish");
    draggableFish->SetTexture(cache->GetResource<Texture2D>("Textures/KeloDecal.dds"));
    draggableFish->SetBlendMode(BLEND_ADD);
    draggableFish->SetSize(128, 128);
    // Centred across the screen: at a width of 1280 the left edge lands at (1280 - 128) / 2 = 576.
    // The size has to be set before this line, because the width is read back here.
    draggableFish->SetPosition((graphics->GetWidth() - draggableFish->GetWidth()) / 2, 200);

    auto* toolTip = draggableFish->CreateChild<ToolTip>();
    // Relative to the fish: 128 + 5 = 133 puts the tip just past its right edge, and 128 / 2 = 64
    // puts it halfway down. The width serves for both because the fish is square.
    toolTip->SetPosition(IntVector2(draggableFish->GetWidth() + 5, draggableFish->GetWidth() / 2));
    auto* textHolder = toolTip->CreateChild<BorderImage>();
    textHolder->SetStyle("ToolTipBorderImage");
    auto* toolTipText = textHolder->CreateChild<Text>();
    toolTipText->SetStyle("ToolTipText");
    toolTipText->SetText("Please drag me!");

    SubscribeToEvent(draggableFish, E_DRAGBEGIN, &HelloGUI::HandleDragBegin);
    SubscribeToEvent(draggableFish, E_DRAGMOVE, &HelloGUI::HandleDragMove);
    SubscribeToEvent(draggableFish, E_DRAGEND, &HelloGUI::HandleDragEnd);
}

void HelloGUI::HandleDragBegin(StringHash /*eventType*/, VariantMap& eventData)
{
    dragBeginPosition =
        IntVector2(eventData[DragBegin::P_ELEMENTX].GetInt(), eventData[DragBegin::P_ELEMENTY].GetInt());
}

void HelloGUI::HandleDragMove(StringHash /*eventType*/, VariantMap& eventData)
{
    const IntVector2 dragCurrentPosition(eventData[DragMove::P_X].GetInt(), eventData[DragMove::P_Y].GetInt());
    auto* draggedElement = static_cast<UIElement*>(eventData[DragMove::P_ELEMENT].GetPtr());
    // Subtracting the grab offset keeps the grabbed point under the cursor: a grab at (30, 40)
    // with the cursor now at (500, 300) puts the top-left corner at (470, 260).
    if (draggedElement)
        draggedElement->SetPosition(dragCurrentPosition - dragBeginPosition);
}

// Nothing is left to do at the end: the last move has already placed the fish, and the next drag
// overwrites the stored offset.
void HelloGUI::HandleDragEnd(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
}

void HelloGUI::HandleClosePressed(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (auto* engine = GetSubsystem<Engine>())
        engine->Exit();
}

void HelloGUI::HandleControlClicked(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!window)
        return;
    // The search has to be recursive, since the title is a child of the title bar and not of the
    // window itself.
    auto* windowTitle = window->GetChildStaticCast<Text>("WindowTitle", true);
    if (!windowTitle)
        return;
    auto* clicked = static_cast<UIElement*>(eventData[UIMouseClick::P_ELEMENT].GetPtr());
    // The check box gives "Hello CheckBox!", while a click that carries no element gives "Hello
    // ...?!".
    const std::string name = clicked ? clicked->GetName() : "...?";
    windowTitle->SetText("Hello " + name + "!");
}

} // namespace Kelo
