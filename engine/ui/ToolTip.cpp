/*
 * Counts how long the parent element has been hovered and shows the element once the delay is
 * reached; losing the hover or the parent's visibility hides it and restarts the count.
 */
#include "ui/ToolTip.h"

#include "core/Context.h"

namespace Kelo
{

ToolTip::ToolTip(Context* context) : UIElement(context)
{
    visible_ = false;
    priority_ = M_MAX_ELEMENT_SIZE - 1;
}

ToolTip::~ToolTip() = default;

void ToolTip::RegisterObject(Context* context)
{
    context->RegisterFactory<ToolTip>("UI");
    KELO_COPY_BASE_ATTRIBUTES(UIElement);
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Is Visible", false);
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Priority", M_MAX_ELEMENT_SIZE - 1);
    KELO_ACCESSOR_ATTRIBUTE("Delay", VAR_FLOAT, GetDelay, SetDelay, 0.5f, AM_FILE);
}

void ToolTip::Update(float timeStep)
{
    UIElement* target = GetParent();
    if (target && target->IsHovering() && target->IsVisibleEffective())
    {
        // Time builds up while the tooltip is still hidden, so updates must reach invisible
        // elements too.
        hoverTime_ += timeStep;
        if (hoverTime_ >= delay_)
            SetVisible(true);
    }
    else
    {
        hoverTime_ = 0.0f;
        SetVisible(false);
    }
}

} // namespace Kelo
