/*
 * Makes the UI classes known to the context and supplies its UI subsystem. Registration goes from
 * base to derived, since a widget copies attributes its base must already have registered.
 */
#include "ui/UIModule.h"

#include "core/Context.h"
#include "ui/BorderImage.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Cursor.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Slider.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "ui/Text3D.h"
#include "ui/ToolTip.h"
#include "ui/UI.h"
#include "ui/Window.h"

namespace Kelo::UIModule
{

void RegisterTypes(Context* context)
{
    context->RegisterFactory<Font>();
    // Bases first: the widgets copy their attributes.
    UIElement::RegisterObject(context);
    // Must stay ahead of Window, which copies the BorderImage attributes in its own
    // RegisterObject.
    BorderImage::RegisterObject(context);
    Button::RegisterObject(context);
    CheckBox::RegisterObject(context);
    Cursor::RegisterObject(context);
    LineEdit::RegisterObject(context);
    Slider::RegisterObject(context);
    Sprite::RegisterObject(context);
    Text::RegisterObject(context);
    Text3D::RegisterObject(context);
    ToolTip::RegisterObject(context);
    Window::RegisterObject(context);
}

UI* Setup(Context* context)
{
    auto* ui = context->GetSubsystem<UI>();
    // Looking first makes repeated calls harmless: a second call returns the UI the first one
    // registered.
    if (!ui)
    {
        ui = new UI(context);
        context->RegisterSubsystem(ui);
    }
    return ui;
}

} // namespace Kelo::UIModule
