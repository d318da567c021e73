/*
 * Turns input events into clicks, hovers, drags, focus and key calls on a tree of elements, and
 * draws that tree as batched triangles. Mouse and touch handlers both go through PressAt,
 * MoveDrags and ReleaseAt, which pick the topmost element under the position and pass the press
 * along in clickElements_, touchElements_ and drags_. Element callbacks may destroy elements or
 * change these lists, so the code holds weak pointers, copies drag records and checks again after
 * calls. Each post-update refreshes the hover before updating the tree; Render collects the
 * batches anew whenever it draws.
 */
#include "ui/UI.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsEvents.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "resource/XMLFile.h"
#include "ui/Console.h"
#include "ui/Cursor.h"
#include "ui/DebugHud.h"
#include "ui/LineEdit.h"
#include "ui/ScreenJoystick.h"
#include "ui/Text.h"
#include "ui/ToolTip.h"
#include "ui/UIEvents.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace Kelo
{

namespace
{
/// Pixels the cursor may travel between two clicks of a double click.
const int DOUBLE_CLICK_DISTANCE = 4;
} // namespace

// The vertex elements given here describe the memory layout of the UIVertex data that Render
// uploads, so their order and types have to change together with that struct.
UI::UI(Context* context)
    : Object(context),
      vertices_(context, {VertexElement(TYPE_VECTOR3, SEM_POSITION), VertexElement(TYPE_UBYTE4_NORM, SEM_COLOR),
                          VertexElement(TYPE_VECTOR2, SEM_TEXCOORD)})
{
    root_ = new UIElement(context);
    root_->SetName("UIRoot");
    root_->SetEnabled(false);
    ResizeRoot();

    SubscribeToEvent(E_SCREENMODE, &UI::HandleScreenMode);
    SubscribeToEvent(E_POSTUPDATE, &UI::HandlePostUpdate);
    SubscribeToEvent(E_MOUSEBUTTONDOWN, &UI::HandleMouseButtonDown);
    SubscribeToEvent(E_MOUSEBUTTONUP, &UI::HandleMouseButtonUp);
    SubscribeToEvent(E_MOUSEMOVE, &UI::HandleMouseMove);
    SubscribeToEvent(E_MOUSEWHEEL, &UI::HandleMouseWheel);
    SubscribeToEvent(E_KEYDOWN, &UI::HandleKeyDown);
    SubscribeToEvent(E_TEXTINPUT, &UI::HandleTextInput);
    SubscribeToEvent(E_TOUCHBEGIN, &UI::HandleTouchBegin);
    SubscribeToEvent(E_TOUCHMOVE, &UI::HandleTouchMove);
    SubscribeToEvent(E_TOUCHEND, &UI::HandleTouchEnd);

    if (Input* input = GetSubsystem<Input>())
    {
        // Both callbacks capture this, so the destructor has to take them back before the object
        // is gone.
        input->SetScreenJoystickFactory([this](XMLFile* layout, XMLFile* style)
                                        { return AddScreenJoystick(layout, style); });
        input->SetScreenJoystickVisibilityHook(
            [this](JoystickState& state, bool visible)
            {
                // An ID that belongs to no screen joystick, such as that of a physical one, finds
                // nothing here and is ignored.
                if (ScreenJoystick* joystick = GetScreenJoystick(static_cast<unsigned>(state.joystickID_)))
                    joystick->SetVisible(visible);
            });
    }
}

UI::~UI()
{
    // The overlays hold elements of this tree and live as subsystems: they go first.
    if (ownsConsole_)
        context_->RemoveSubsystem(Console::GetTypeStatic());
    // The flag is set only when CreateDebugHud made the overlay itself; one that was registered
    // elsewhere stays in the context.
    if (ownsDebugHud_)
        context_->RemoveSubsystem(DebugHud::GetTypeStatic());
    if (Input* input = GetSubsystem<Input>())
    {
        // Input has to forget each joystick while the list still holds it, since the ID is read
        // from the object.
        for (const SharedPtr<ScreenJoystick>& joystick : screenJoysticks_)
            input->RemoveJoystick(static_cast<int>(joystick->GetJoystickID()));
        input->SetScreenJoystickFactory(nullptr);
        input->SetScreenJoystickVisibilityHook(nullptr);
    }
    screenJoysticks_.clear();
}

void UI::ResizeRoot()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    // Without a graphics subsystem the root keeps the size it has.
    if (graphics)
        root_->SetSize(graphics->GetWidth(), graphics->GetHeight());
}

void UI::HandleScreenMode(StringHash, VariantMap& eventData)
{
    root_->SetSize(eventData[ScreenMode::P_WIDTH].GetInt(), eventData[ScreenMode::P_HEIGHT].GetInt());
}

// Cursor and focus ----------------------------------------------------------------------------

void UI::SetCursor(Cursor* cursor)
{
    // A cursor without a parent joins the root so that UpdateElements reaches it; one that already
    // sits in a tree stays where it is.
    if (cursor && !cursor->GetParent())
        root_->AddChild(cursor);
    cursor_ = cursor;
}

Cursor* UI::GetCursor() const
{
    return cursor_.Get();
}

IntVector2 UI::GetCursorPosition() const
{
    // The sources are tried in order: a visible UI cursor, then the position Input reports, then
    // the last position seen in a mouse move event.
    if (Cursor* cursor = cursor_.Get())
    {
        if (cursor->IsVisibleEffective())
            return cursor->GetPosition();
    }
    if (Input* input = GetSubsystem<Input>())
        return input->GetMousePosition();
    return mousePosition_;
}

void UI::SetFocusElement(UIElement* element, bool)
{
    // An element that cannot take the focus is treated like null, so passing one clears the
    // current focus instead of leaving it alone.
    if (element && element->GetFocusMode() < FM_FOCUSABLE)
        element = nullptr;
    UIElement* old = focusElement_.Get();
    if (old == element)
        return;
    // Stored before either element is told, so a handler that asks for the focus element is
    // answered from the new state, and setting the same element again from a handler returns
    // early.
    focusElement_ = element;
    if (old)
    {
        old->OnFocusChanged(false);
        VariantMap& eventData = GetEventDataMap();
        eventData[Defocused::P_ELEMENT] = static_cast<RefCounted*>(old);
        old->SendEvent(E_DEFOCUSED, eventData);
    }
    if (element)
    {
        element->OnFocusChanged(true);
        VariantMap& eventData = GetEventDataMap();
        eventData[Focused::P_ELEMENT] = static_cast<RefCounted*>(element);
        element->SendEvent(E_FOCUSED, eventData);
    }
    // The UI-wide event goes out last, after the old and new elements have had their own, and
    // carries null when the focus was cleared.
    VariantMap& eventData = GetEventDataMap();
    eventData[FocusChanged::P_ELEMENT] = static_cast<RefCounted*>(element);
    eventData[FocusChanged::P_CLICKEDELEMENT] = static_cast<RefCounted*>(nullptr);
    SendEvent(E_FOCUSCHANGED, eventData);
}

UIElement* UI::GetFocusElement() const
{
    UIElement* element = focusElement_.Get();
    // A hidden or removed element cannot hold the focus.
    if (element && (!element->IsVisibleEffective() || element->GetRoot() != root_))
        return nullptr;
    return element;
}

// Picking -------------------------------------------------------------------------------------

UIElement* UI::Pick(UIElement* element, const IntVector2& position, bool enabledOnly) const
{
    // Only the children can be returned from here; the element itself just supplies the clip area.
    // That is why root_ is never a hit, and why a position on the border of a clipping element
    // misses its children while the caller can still hit the element.
    if (element->GetClipChildren())
    {
        IntRect clip = element->GetScreenRect();
        const IntRect& border = element->GetClipBorder();
        // The border shrinks the rectangle on all sides: a screen rect of (0, 0, 100, 100) with a
        // border of 5 leaves (5, 5, 95, 95). CollectBatches computes the same area, so what is
        // clipped from view cannot be clicked.
        clip = IntRect(clip.left_ + border.left_, clip.top_ + border.top_, clip.right_ - border.right_,
                       clip.bottom_ - border.bottom_);
        if (clip.IsInside(position) != INSIDE)
            return nullptr;
    }
    const std::vector<UIElement*>& children = element->GetSortedChildren();
    // Drawing runs through the same list from front to back, so the last child lies on top and has
    // to be asked first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        UIElement* child = *it;
        // The cursor would otherwise cover whatever it points at, and a tooltip could take the
        // hover from the parent that keeps it shown.
        if (!child->IsVisible() || child == cursor_.Get() || child->IsInstanceOf<ToolTip>())
            continue;
        if (child->CanChildrenBeHit())
        {
            // Descendants are drawn over the child, so they win over it. They are also searched
            // when the child is disabled or the position lies outside it.
            if (UIElement* hit = Pick(child, position, enabledOnly))
                return hit;
        }
        if ((!enabledOnly || child->IsEnabled()) && child->IsInside(position))
            return child;
    }
    return nullptr;
}

UIElement* UI::GetElementAt(const IntVector2& position, bool enabledOnly) const
{
    return Pick(root_, position, enabledOnly);
}

UIElement* UI::GetDragElement() const
{
    for (const DragData& drag : drags_)
    {
        // A press that has not moved yet has a record too, but does not count as dragging until
        // MoveDrags starts it.
        if (drag.started && drag.element)
            return drag.element.Get();
    }
    return nullptr;
}

bool UI::IsDragging() const
{
    return GetDragElement() != nullptr;
}

// Mouse ---------------------------------------------------------------------------------------

bool UI::IsMouseUsable() const
{
    // A hidden UI cursor (right-button look) or a hidden system pointer without one points at nothing.
    if (Cursor* cursor = cursor_.Get())
        return cursor->IsVisibleEffective();
    Input* input = GetSubsystem<Input>();
    return !input || input->IsMouseVisible();
}

void UI::HandleMouseButtonDown(StringHash, VariantMap& eventData)
{
    if (!IsMouseUsable())
        return;
    const int button = eventData[MouseButtonDown::P_BUTTON].GetInt();
    const int buttons = eventData[MouseButtonDown::P_BUTTONS].GetInt();
    const int qualifiers = eventData[MouseButtonDown::P_QUALIFIERS].GetInt();
    const IntVector2 pos = GetCursorPosition();

    // The right button during a left-button drag calls the drag off.
    if (button == MOUSEB_RIGHT)
    {
        // A left drag that has not started does not match, so the right button then counts as an
        // ordinary press.
        for (const DragData& drag : drags_)
        {
            if (!drag.touch && drag.started && (drag.buttons & MOUSEB_LEFT))
            {
                // CancelDrags swaps out the list this loop is walking, so the loop must be left
                // right away. With no entry for the right button, its release is ignored as well.
                CancelDrags();
                clickElements_.erase(MOUSEB_RIGHT);
                return;
            }
        }
    }
    PressAt(pos, button, buttons, qualifiers, false, 0);
}

void UI::HandleMouseButtonUp(StringHash, VariantMap& eventData)
{
    const int button = eventData[MouseButtonUp::P_BUTTON].GetInt();
    const int buttons = eventData[MouseButtonUp::P_BUTTONS].GetInt();
    const int qualifiers = eventData[MouseButtonUp::P_QUALIFIERS].GetInt();
    const IntVector2 pos = GetCursorPosition();

    // There is no check of IsMouseUsable here: a press made while the pointer was shown must still
    // finish if the pointer has been hidden since.
    auto it = clickElements_.find(button);
    if (it == clickElements_.end())
        return; // the press was not seen (or its drag was cancelled)
    // Copied out first, because the erase destroys the map entry. The weak pointer goes null if
    // the drag end below destroys the element.
    WeakPtr<UIElement> begin = it->second;
    clickElements_.erase(it);

    // The button leaves its drag; the drag ends with its last button.
    for (size_t i = 0; i < drags_.size(); ++i)
    {
        DragData& drag = drags_[i];
        if (drag.touch || !(drag.buttons & button))
            continue;
        // The event's mask holds the buttons still down. With left and right in the drag,
        // releasing left while right is held leaves a common bit and the drag goes on; releasing
        // right afterwards leaves none and ends it.
        if (!(buttons & drag.buttons))
        {
            // The record leaves the list before any handler runs, so a handler may change drags_
            // freely. The copy still has the released button in its mask and count, which the end
            // event reports.
            DragData ended = drag;
            drags_.erase(drags_.begin() + static_cast<long>(i));
            EndDrag(ended, pos);
        }
        else
        {
            // Later events report the buttons still held.
            drag.buttons &= ~button;
            --drag.numButtons;
        }
        break;
    }
    ReleaseAt(pos, button, buttons, qualifiers, begin.Get());
}

void UI::HandleMouseMove(StringHash, VariantMap& eventData)
{
    const IntVector2 pos(eventData[MouseMove::P_X].GetInt(), eventData[MouseMove::P_Y].GetInt());
    mousePosition_ = pos;
    mouseSeen_ = true;
    if (Cursor* cursor = cursor_.Get())
    {
        const IntVector2& size = root_->GetSize();
        // Keeps the cursor on the last pixel at most: a root of 800 by 600 allows x from 0 to 799
        // and y from 0 to 599. The inner Max keeps the range valid for a root of size zero.
        cursor->SetPosition(Clamp(pos.x_, 0, Max(size.x_ - 1, 0)), Clamp(pos.y_, 0, Max(size.y_ - 1, 0)));
    }
    const int buttons = eventData[MouseMove::P_BUTTONS].GetInt();
    const int qualifiers = eventData[MouseMove::P_QUALIFIERS].GetInt();
    // Read back rather than taken from the event, since the clamped UI cursor may stand elsewhere
    // than the raw mouse position.
    const IntVector2 cursorPos = GetCursorPosition();
    if (IsMouseUsable())
        UpdateHover(cursorPos, buttons, qualifiers);
    // Drags follow the motion even while the pointer is hidden; only the hover depends on a usable
    // mouse.
    MoveDrags(cursorPos, buttons, qualifiers, false, 0);
}

void UI::HandleMouseWheel(StringHash, VariantMap& eventData)
{
    UIElement* element = GetElementAt(GetCursorPosition(), true);
    // The wheel turns the innermost element that reacts; plain containers pass it on.
    for (; element; element = element->GetParent())
    {
        if (element->IsEnabled())
        {
            element->OnWheel(eventData[MouseWheel::P_WHEEL].GetInt(), eventData[MouseWheel::P_BUTTONS].GetInt(),
                             eventData[MouseWheel::P_QUALIFIERS].GetInt());
            break;
        }
    }
}

void UI::PressAt(const IntVector2& pos, int button, int buttons, int qualifiers, bool touch, int touchID)
{
    UIElement* element = GetElementAt(pos, true);
    // Handlers called below may destroy the element. This pointer then turns null, so it is tested
    // again after calls that run them.
    WeakPtr<UIElement> keep(element);

    // Focus: the nearest focusable element at or above the click takes it; empty space clears it.
    if (!element)
        SetFocusElement(nullptr);
    else
    {
        UIElement* focusable = element;
        // The climb stops at the first ancestor that either accepts the focus or asks for it to be
        // cleared. If none does, the focus stays where it was.
        while (focusable && focusable->GetFocusMode() < FM_FOCUSABLE && focusable->GetFocusMode() != FM_RESETFOCUS)
            focusable = focusable->GetParent();
        if (focusable && focusable->GetFocusMode() == FM_RESETFOCUS)
            SetFocusElement(nullptr);
        else if (focusable)
            SetFocusElement(focusable);
    }

    // The entry is made even when nothing was hit. The release handlers drop a button or finger
    // without an entry, so a null one is what lets a release after a press on empty space still be
    // reported.
    if (touch)
        touchElements_[touchID] = keep;
    else
        clickElements_[button] = keep;

    if (element)
    {
        const IntVector2 local = element->ScreenToElement(pos);
        element->OnClickBegin(local, pos, button, buttons, qualifiers);
        if (keep)
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[Click::P_X] = pos.x_;
            eventData[Click::P_Y] = pos.y_;
            eventData[Click::P_BUTTON] = button;
            eventData[Click::P_BUTTONS] = buttons;
            eventData[Click::P_QUALIFIERS] = qualifiers;
            eventData[Click::P_ELEMENT] = static_cast<RefCounted*>(element);
            element->SendEvent(E_CLICK, eventData);
        }
    }
    {
        // Sent for presses on empty space too, with a null element, as it is if a handler has just
        // destroyed the element.
        VariantMap& eventData = GetEventDataMap();
        eventData[UIMouseClick::P_ELEMENT] = static_cast<RefCounted*>(keep.Get());
        eventData[UIMouseClick::P_X] = pos.x_;
        eventData[UIMouseClick::P_Y] = pos.y_;
        eventData[UIMouseClick::P_BUTTON] = button;
        eventData[UIMouseClick::P_BUTTONS] = buttons;
        eventData[UIMouseClick::P_QUALIFIERS] = qualifiers;
        SendEvent(E_UIMOUSECLICK, eventData);
    }

    // Double click: same element and button, soon and near enough.
    if (keep && lastClickElement_.Get() == keep.Get() && lastClickButton_ == button &&
        elapsed_ - lastClickTime_ <= doubleClickInterval_ &&
        Abs(pos.x_ - lastClickPosition_.x_) <= DOUBLE_CLICK_DISTANCE &&
        Abs(pos.y_ - lastClickPosition_.y_) <= DOUBLE_CLICK_DISTANCE)
    {
        UIElement* e = keep.Get();
        e->OnDoubleClick(e->ScreenToElement(pos), pos, button, buttons, qualifiers);
        VariantMap& eventData = GetEventDataMap();
        eventData[DoubleClick::P_ELEMENT] = static_cast<RefCounted*>(e);
        eventData[DoubleClick::P_X] = pos.x_;
        eventData[DoubleClick::P_Y] = pos.y_;
        eventData[DoubleClick::P_BUTTON] = button;
        eventData[DoubleClick::P_BUTTONS] = buttons;
        eventData[DoubleClick::P_QUALIFIERS] = qualifiers;
        if (keep)
            e->SendEvent(E_DOUBLECLICK, eventData);
        if (keep)
            SendEvent(E_UIMOUSEDOUBLECLICK, eventData);
        // Forgetting the click makes a third quick press the first of a new pair instead of a
        // second double click.
        lastClickTime_ = -1.0f;
        lastClickElement_.Reset();
    }
    else
    {
        lastClickElement_ = keep;
        lastClickButton_ = button;
        lastClickTime_ = elapsed_;
        lastClickPosition_ = pos;
    }

    // The press joins a drag of the same element or prepares a new one; it begins on motion.
    if (!keep)
        return;
    // With left held on an element, pressing right on it adds right to the same record and raises
    // the count to 2. A touch never joins a mouse drag or the other way round.
    for (DragData& drag : drags_)
    {
        if (drag.element.Get() == keep.Get() && drag.touch == touch)
        {
            if (touch)
                drag.touchIDs.push_back(touchID);
            else
                drag.buttons |= button;
            ++drag.numButtons;
            return;
        }
    }
    DragData drag;
    drag.element = keep;
    // Fingers have no button, so a touch drag reports the left one however many fingers join it;
    // touchIDs tells them apart.
    drag.buttons = touch ? MOUSEB_LEFT : button;
    drag.numButtons = 1;
    // Both start at the press, so the first delta covers the whole way from there.
    drag.beginPosition = drag.lastPosition = pos;
    drag.touch = touch;
    if (touch)
        drag.touchIDs.push_back(touchID);
    drags_.push_back(drag);
}

// Reports a release to the element under the position, then to the one the press began on if that
// is another, and last to the whole UI. E_CLICKEND is sent only when both are the same, so sliding
// off a button before letting go does not send it.
void UI::ReleaseAt(const IntVector2& pos, int button, int buttons, int qualifiers, UIElement* beginElement)
{
    WeakPtr<UIElement> begin(beginElement);
    UIElement* element = GetElementAt(pos, true);
    WeakPtr<UIElement> under(element);
    if (element)
    {
        // The element may be destroyed by this call; under and begin then read null and the event
        // below is skipped.
        element->OnClickEnd(element->ScreenToElement(pos), pos, button, buttons, qualifiers, begin.Get());
        if (under && begin && element == begin.Get())
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[ClickEnd::P_ELEMENT] = static_cast<RefCounted*>(element);
            eventData[ClickEnd::P_X] = pos.x_;
            eventData[ClickEnd::P_Y] = pos.y_;
            eventData[ClickEnd::P_BUTTON] = button;
            eventData[ClickEnd::P_BUTTONS] = buttons;
            eventData[ClickEnd::P_QUALIFIERS] = qualifiers;
            element->SendEvent(E_CLICKEND, eventData);
        }
    }
    // The element the click began on hears about the release even when it ended elsewhere.
    if (begin && begin.Get() != under.Get())
        begin->OnClickEnd(begin->ScreenToElement(pos), pos, button, buttons, qualifiers, begin.Get());

    // Either element may be null by now, because it was empty space or because it was destroyed
    // during the calls above.
    VariantMap& eventData = GetEventDataMap();
    eventData[UIMouseClickEnd::P_ELEMENT] = static_cast<RefCounted*>(under.Get());
    eventData[UIMouseClickEnd::P_BEGINELEMENT] = static_cast<RefCounted*>(begin.Get());
    eventData[UIMouseClickEnd::P_X] = pos.x_;
    eventData[UIMouseClickEnd::P_Y] = pos.y_;
    eventData[UIMouseClickEnd::P_BUTTON] = button;
    eventData[UIMouseClickEnd::P_BUTTONS] = buttons;
    eventData[UIMouseClickEnd::P_QUALIFIERS] = qualifiers;
    SendEvent(E_UIMOUSECLICKEND, eventData);
}

// Drags ---------------------------------------------------------------------------------------

void UI::SendDragEvent(StringHash eventType, DragData& drag, const IntVector2& position, const IntVector2& delta)
{
    // The element may have died between its callback and this event; then there is nobody left to
    // tell.
    UIElement* element = drag.element.Get();
    if (!element)
        return;
    const IntVector2 local = element->ScreenToElement(position);
    // The same keys serve the begin, move, end and cancel events; only a move adds the delta.
    VariantMap& eventData = GetEventDataMap();
    eventData[DragMove::P_ELEMENT] = static_cast<RefCounted*>(element);
    eventData[DragMove::P_X] = position.x_;
    eventData[DragMove::P_Y] = position.y_;
    eventData[DragMove::P_ELEMENTX] = local.x_;
    eventData[DragMove::P_ELEMENTY] = local.y_;
    eventData[DragMove::P_BUTTONS] = drag.buttons;
    eventData[DragMove::P_NUMBUTTONS] = drag.numButtons;
    if (eventType == E_DRAGMOVE)
    {
        eventData[DragMove::P_DX] = delta.x_;
        eventData[DragMove::P_DY] = delta.y_;
    }
    element->SendEvent(eventType, eventData);
}

void UI::MoveDrags(const IntVector2& position, int, int qualifiers, bool touch, int touchID)
{
    // Goes by index and reads the size anew each round, since handlers may shrink or grow the list
    // during the walk.
    for (size_t i = 0; i < drags_.size(); ++i)
    {
        // Copy: a handler may start or end drags.
        DragData drag = drags_[i];
        if (drag.touch != touch || !drag.element)
            continue;
        // A touch drag follows its first finger.
        if (touch && (drag.touchIDs.empty() || drag.touchIDs.front() != touchID))
            continue;
        if (position == drag.lastPosition && drag.started)
            continue;
        UIElement* element = drag.element.Get();
        if (!drag.started)
        {
            // There is no minimum distance, so a single pixel of motion is enough to start.
            if (position == drag.beginPosition)
                continue;
            // The begin is reported at the press position and the motion follows at once. Pressed
            // at (10, 10) and moved to (13, 10), the element gets a begin at (10, 10) and then a
            // move with delta (3, 0); going on to (15, 12) gives (2, 2).
            drag.started = true;
            element->OnDragBegin(element->ScreenToElement(drag.beginPosition), drag.beginPosition, drag.buttons,
                                 qualifiers);
            SendDragEvent(E_DRAGBEGIN, drag, drag.beginPosition, IntVector2::ZERO);
        }
        const IntVector2 delta = position - drag.lastPosition;
        drag.lastPosition = position;
        // The begin handlers may have destroyed the element, which the raw pointer would not show.
        if (drag.element)
        {
            element->OnDragMove(element->ScreenToElement(position), position, delta, drag.buttons, qualifiers);
            SendDragEvent(E_DRAGMOVE, drag, position, delta);
        }
        // Write back unless a handler changed the list under us.
        if (i < drags_.size() && drags_[i].element.Get() == drag.element.Get())
        {
            // Only the two fields changed here go back, so buttons or fingers that a handler added
            // or removed in the record are kept.
            drags_[i].started = drag.started;
            drags_[i].lastPosition = drag.lastPosition;
        }
    }
}

void UI::EndDrag(DragData& drag, const IntVector2& position)
{
    UIElement* element = drag.element.Get();
    // A press that never moved was an ordinary click and ends without a drag callback.
    if (!drag.started || !element)
        return;
    element->OnDragEnd(element->ScreenToElement(position), position, drag.buttons);
    SendDragEvent(E_DRAGEND, drag, position, IntVector2::ZERO);
}

void UI::CancelDrags()
{
    std::vector<DragData> cancelled;
    // The list is emptied before the first callback, so handlers already see no drag in progress,
    // and a drag they start is not cancelled along with these.
    cancelled.swap(drags_);
    for (DragData& drag : cancelled)
    {
        UIElement* element = drag.element.Get();
        if (!element)
            continue;
        // The buttons of a cancelled drag click nothing when they come up.
        if (drag.touch)
        {
            for (int id : drag.touchIDs)
                touchElements_.erase(id);
        }
        else
        {
            // The button constants are single bits, so doubling walks through them from left to
            // X2.
            for (int b = MOUSEB_LEFT; b <= MOUSEB_X2; b <<= 1)
            {
                if (drag.buttons & b)
                    clickElements_.erase(b);
            }
        }
        // The callback comes even for a drag that never started, while the event is kept for
        // started ones. Both give the press position, so a handler can put the element back where
        // it was.
        element->OnDragCancel(element->ScreenToElement(drag.beginPosition), drag.beginPosition, drag.buttons);
        if (drag.started)
            SendDragEvent(E_DRAGCANCEL, drag, drag.beginPosition, IntVector2::ZERO);
    }
}

// Keys and text -------------------------------------------------------------------------------

void UI::HandleKeyDown(StringHash, VariantMap& eventData)
{
    const int key = eventData[KeyDown::P_KEY].GetInt();
    // Escape is not used up by the cancel; the focused element still receives the key below.
    if (key == KEY_ESCAPE && IsDragging())
        CancelDrags();
    if (UIElement* focus = GetFocusElement())
        focus->OnKey(key, eventData[KeyDown::P_BUTTONS].GetInt(), eventData[KeyDown::P_QUALIFIERS].GetInt());
}

void UI::HandleTextInput(StringHash, VariantMap& eventData)
{
    if (UIElement* focus = GetFocusElement())
        focus->OnTextInput(eventData[TextInput::P_TEXT].GetString());
}

// Touches -------------------------------------------------------------------------------------

void UI::HandleTouchBegin(StringHash, VariantMap& eventData)
{
    const int id = eventData[TouchBegin::P_TOUCHID].GetInt();
    const IntVector2 pos(eventData[TouchBegin::P_X].GetInt(), eventData[TouchBegin::P_Y].GetInt());
    Input* input = GetSubsystem<Input>();
    if (input)
    {
        // The touch state is filled in before the press is handled, so click handlers that look at
        // it find the element under the finger.
        if (TouchState* touch = input->GetTouchByID(id))
            touch->touchedElement_ = GetElementAt(pos, true);
    }
    // A touch acts as a left-button press, so elements need no separate code for it.
    PressAt(pos, MOUSEB_LEFT, MOUSEB_LEFT, input ? input->GetQualifiers() : 0, true, id);
}

void UI::HandleTouchMove(StringHash, VariantMap& eventData)
{
    const int id = eventData[TouchMove::P_TOUCHID].GetInt();
    const IntVector2 pos(eventData[TouchMove::P_X].GetInt(), eventData[TouchMove::P_Y].GetInt());
    Input* input = GetSubsystem<Input>();
    if (input)
    {
        if (TouchState* touch = input->GetTouchByID(id))
            touch->touchedElement_ = GetElementAt(pos, true);
    }
    MoveDrags(pos, MOUSEB_LEFT, input ? input->GetQualifiers() : 0, true, id);
}

void UI::HandleTouchEnd(StringHash, VariantMap& eventData)
{
    const int id = eventData[TouchEnd::P_TOUCHID].GetInt();
    const IntVector2 pos(eventData[TouchEnd::P_X].GetInt(), eventData[TouchEnd::P_Y].GetInt());
    auto it = touchElements_.find(id);
    // No entry means the press was not seen or CancelDrags removed it, so the release is dropped.
    if (it == touchElements_.end())
        return;
    WeakPtr<UIElement> begin = it->second;
    touchElements_.erase(it);
    for (size_t i = 0; i < drags_.size(); ++i)
    {
        DragData& drag = drags_[i];
        if (!drag.touch)
            continue;
        auto t = std::find(drag.touchIDs.begin(), drag.touchIDs.end(), id);
        if (t == drag.touchIDs.end())
            continue;
        // The IDs stay in the order the fingers came down. When the first one lifts, the next
        // moves to the front and becomes the finger that MoveDrags follows.
        drag.touchIDs.erase(t);
        --drag.numButtons;
        if (drag.touchIDs.empty())
        {
            DragData ended = drag;
            // The count has just dropped to 0; it is set back so that the end event reports the
            // finger that lifted, as the mouse path does for its last button.
            ended.numButtons = 1;
            drags_.erase(drags_.begin() + static_cast<long>(i));
            EndDrag(ended, pos);
        }
        break;
    }
    // The button mask is 0, since the finger that stood for the left button is up.
    ReleaseAt(pos, MOUSEB_LEFT, 0, 0, begin.Get());
}

// Per frame -----------------------------------------------------------------------------------

void UI::HandlePostUpdate(StringHash, VariantMap& eventData)
{
    Update(eventData[PostUpdate::P_TIMESTEP].GetFloat());
}

void UI::UpdateHover(const IntVector2& position, int buttons, int qualifiers)
{
    // Runs on mouse motion and again each frame, so the change events must fire only when the
    // element differs, while OnHover is repeated on every call.
    UIElement* element = GetElementAt(position, true);
    UIElement* old = hoverElement_.Get();
    if (old != element)
    {
        if (old)
        {
            old->SetHovering(false);
            VariantMap& eventData = GetEventDataMap();
            eventData[HoverEnd::P_ELEMENT] = static_cast<RefCounted*>(old);
            old->SendEvent(E_HOVEREND, eventData);
        }
        hoverElement_ = element;
        if (element)
        {
            element->SetHovering(true);
            VariantMap& eventData = GetEventDataMap();
            eventData[HoverBegin::P_ELEMENT] = static_cast<RefCounted*>(element);
            eventData[HoverBegin::P_X] = position.x_;
            eventData[HoverBegin::P_Y] = position.y_;
            element->SendEvent(E_HOVERBEGIN, eventData);
        }
    }
    if (UIElement* e = hoverElement_.Get())
        e->OnHover(e->ScreenToElement(position), position, buttons, qualifiers);
}

void UI::UpdateElements(UIElement* element, float timeStep)
{
    // Visibility is not checked, so hidden elements keep being updated; a hidden tooltip needs
    // this to count its delay.
    element->Update(timeStep);
    if (element->HasAttributeAnimations())
        element->UpdateAttributeAnimations(timeStep);
    // Copy: an update may add or remove children.
    const std::vector<SharedPtr<UIElement>> children = element->GetChildren();
    // The copied list holds references, so a child removed by a sibling stays alive until this
    // loop is done and still gets its update.
    for (const SharedPtr<UIElement>& child : children)
        UpdateElements(child, timeStep);
}

void UI::Update(float timeStep)
{
    // This sum of frame times is the clock that PressAt compares for double clicks.
    elapsed_ += timeStep;
    // Elements move under a resting cursor too; without a mouse the cursor may still be shown.
    Input* input = GetSubsystem<Input>();
    // Until a mouse has moved or a UI cursor exists there is no real position, and hovering at a
    // default one would light up whatever lies there.
    if ((mouseSeen_ || cursor_) && IsMouseUsable())
        UpdateHover(GetCursorPosition(), input ? input->GetMouseButtons() : 0, input ? input->GetQualifiers() : 0);
    else if (UIElement* hovered = hoverElement_.Get())
    {
        hovered->SetHovering(false);
        hoverElement_.Reset();
    }
    // Dropped elements leave no stale drag behind.
    drags_.erase(std::remove_if(drags_.begin(), drags_.end(), [](const DragData& d) { return !d.element; }),
                 drags_.end());
    // Comes after the hover update so that elements, tooltips among them, act on the hover state
    // of this frame.
    UpdateElements(root_, timeStep);
}

// Drawing -------------------------------------------------------------------------------------

void UI::CollectBatches(UIElement* element, UIBatchList& batches, const IntRect& scissor,
                        std::vector<UIElement*>& overlays)
{
    // The element is drawn with the scissor of its parent, before its children; its own clip area
    // applies only to them.
    element->GetBatches(batches, scissor);
    IntRect childScissor = scissor;
    if (element->GetClipChildren())
    {
        const IntRect rect = element->GetScreenRect();
        const IntRect& border = element->GetClipBorder();
        childScissor.Clip(IntRect(rect.left_ + border.left_, rect.top_ + border.top_, rect.right_ - border.right_,
                                  rect.bottom_ - border.bottom_));
        // Nothing below can show, so the whole branch is left out, including tooltips that would
        // have been collected from it.
        if (childScissor.Empty())
            return;
    }
    for (UIElement* child : element->GetSortedChildren())
    {
        if (!child->IsVisible())
            continue;
        // Tooltips and the cursor go over everything else.
        if (child == cursor_.Get() || child->IsInstanceOf<ToolTip>())
        {
            overlays.push_back(child);
            continue;
        }
        CollectBatches(child, batches, childScissor, overlays);
    }
}

void UI::GetBatches(UIBatchList& batches)
{
    batches.Clear();
    // Overlays get this full area instead of the clip of their parent, so a tooltip can reach
    // beyond a clipped panel.
    const IntRect full(0, 0, root_->GetWidth(), root_->GetHeight());
    std::vector<UIElement*> overlays;
    CollectBatches(root_, batches, full, overlays);
    // Overlays can nest (a tooltip's own children); the cursor always comes last.
    for (size_t i = 0; i < overlays.size(); ++i)
    {
        if (overlays[i] != cursor_.Get())
            CollectBatches(overlays[i], batches, full, overlays);
    }
    if (Cursor* cursor = cursor_.Get())
    {
        // The flag of the cursor alone is not enough, as one of its parents may be hidden.
        if (cursor->IsVisibleEffective())
        {
            std::vector<UIElement*> ignored;
            CollectBatches(cursor, batches, full, ignored);
        }
    }
}

void UI::Render()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    // Headless runs draw nothing, so they build no glyph or quad batches either.
    if (!graphics || !graphics->IsInFrame() || graphics->IsHeadless())
        return;
    GetBatches(batches_);
    const std::vector<UIVertex>& vertices = batches_.GetVertices();
    if (vertices.empty())
        return;

    const unsigned count = static_cast<unsigned>(vertices.size());
    VertexBuffer* vertexBuffer = vertices_.Reserve(count);
    if (!vertexBuffer)
        return;
    vertexBuffer->SetDataRange(vertices.data(), 0, count, true);

    graphics->ResetRenderTargets();
    // Measured after the reset, so the viewport and scale fit the target that is drawn to.
    const IntVector2 size = graphics->GetRenderTargetDimensions();
    graphics->SetViewport(IntRect(0, 0, size.x_, size.y_));
    graphics->ResetDrawState();
    // With no depth test or write, the order of the batches alone decides what lies on top.
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(false);
    graphics->SetCullMode(CULL_NONE);
    graphics->SetVertexBuffer(vertexBuffer);
    graphics->SetIndexBuffer(nullptr);

    // Indexed by the texture mode of a batch, as are the shader arrays below. A new mode needs an
    // entry here and larger arrays.
    static const char* defines[] = {"", "DIFFMAP", "ALPHAMAP", "SDFMAP"};
    ShaderVariation* vs[4]{};
    ShaderVariation* ps[4]{};
    // Together with the offset set below, this maps pixels to clip space: on a target 800 wide, x
    // = 400 gives 400 * 2 / 800 - 1 = 0, the middle. The negative y scale puts pixel row 0 at +1,
    // the top. Max avoids a division by zero.
    const Vector2 scale(2.0f / static_cast<float>(Max(size.x_, 1)), -2.0f / static_cast<float>(Max(size.y_, 1)));
    for (const UIBatch& batch : batches_.GetBatches())
    {
        if (!batch.vertexCount)
            continue;
        const unsigned mode = batch.textureMode;
        // Shaders are looked up on the first batch of each mode and reused for the rest of this
        // call.
        if (!vs[mode])
        {
            vs[mode] = graphics->GetShader(VS, "UI", defines[mode]);
            ps[mode] = graphics->GetShader(PS, "UI", defines[mode]);
        }
        graphics->SetShaders(vs[mode], ps[mode]);
        graphics->SetShaderParameter(StringHash("UIScale"), scale);
        graphics->SetShaderParameter(StringHash("UIOffset"), Vector2(-1.0f, 1.0f));
        graphics->SetBlendMode(batch.blendMode);
        graphics->SetTexture(TU_DIFFUSE, batch.textureMode != UITEX_NONE ? batch.texture : nullptr);
        // A batch whose scissor covers the whole target needs no test, so the test is switched on
        // just for clipped ones.
        const bool clipped = batch.scissor != IntRect(0, 0, size.x_, size.y_);
        graphics->SetScissorTest(clipped, batch.scissor);
        graphics->Draw(TRIANGLE_LIST, batch.vertexStart, batch.vertexCount);
    }
    graphics->SetTexture(TU_DIFFUSE, nullptr);
    // Undoes the blend, depth and scissor settings so they do not carry over into later drawing.
    graphics->ResetDrawState();
}

// Layouts and dumps ---------------------------------------------------------------------------

SharedPtr<UIElement> UI::LoadLayout(XMLFile* file, XMLFile* styleFile)
{
    if (!file)
    {
        KELO_LOGERROR("UI: no layout file to load");
        return SharedPtr<UIElement>();
    }
    pugi::xml_node root = file->GetRoot("element");
    if (!root)
    {
        KELO_LOGERROR("UI: layout " + file->GetName() + " has no <element> root");
        return SharedPtr<UIElement>();
    }
    // A root without a type attribute becomes a plain UIElement; other types must be registered
    // with the context under the given name.
    const std::string type = root.attribute("type") ? root.attribute("type").as_string() : "UIElement";
    SharedPtr<Object> object = context_->CreateObject(StringHash(type));
    if (!object || !object->IsInstanceOf<UIElement>())
    {
        KELO_LOGERROR("UI: layout " + file->GetName() + " has a root of unknown type " + type);
        return SharedPtr<UIElement>();
    }
    SharedPtr<UIElement> element(static_cast<UIElement*>(object.Get()));
    // Set before loading, so the style is already in place while the element reads its contents.
    if (styleFile)
        element->SetDefaultStyle(styleFile);
    if (!element->LoadXML(root, styleFile))
        return SharedPtr<UIElement>();
    // The new tree is not attached to the root; the caller adds it where it belongs and holds the
    // only reference returned here.
    return element;
}

bool UI::SaveLayout(const std::string& fileName, UIElement* element)
{
    if (!element)
        return false;
    SharedPtr<XMLFile> file(new XMLFile(context_));
    if (!element->SaveLayout(file))
        return false;
    return file->SaveFile(fileName);
}

void UI::DumpElement(pugi::xml_node& parent, UIElement* element) const
{
    pugi::xml_node node = parent.append_child("element");
    node.append_attribute("type") = element->GetTypeName().c_str();
    node.append_attribute("name") = element->GetName().c_str();
    node.append_attribute("screen") = element->GetScreenPosition().ToString().c_str();
    node.append_attribute("size") = element->GetSize().ToString().c_str();
    // This is the effective state, so a visible child of a hidden parent is written as false.
    node.append_attribute("visible") = element->IsVisibleEffective() ? "true" : "false";
    if (auto* text = dynamic_cast<Text*>(element))
        node.append_attribute("text") = text->GetText().c_str();
    else if (auto* lineEdit = dynamic_cast<LineEdit*>(element))
        node.append_attribute("text") = lineEdit->GetText().c_str();
    if (element->HasColor())
        node.append_attribute("color") = element->GetColor().ToString().c_str();
    for (const SharedPtr<UIElement>& child : element->GetChildren())
        DumpElement(node, child);
}

std::string UI::DumpXMLString() const
{
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("ui");
    // Starts at the root, so hidden elements, the cursor and tooltips in the tree are all
    // included.
    DumpElement(ui, root_);
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool UI::DumpXML(const std::string& fileName) const
{
    const std::string text = DumpXMLString();
    // Binary mode keeps line ends as they are on every platform, so the file matches the string
    // byte for byte.
    FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the condition so that it also runs after a short write. Its result
    // counts, because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

// Overlays ------------------------------------------------------------------------------------

Console* UI::CreateConsole()
{
    // An overlay registered earlier is returned as it is and not marked as owned, so the
    // destructor will leave it alone.
    if (Console* existing = GetSubsystem<Console>())
        return existing;
    auto* console = new Console(context_);
    context_->RegisterSubsystem(console);
    ownsConsole_ = true;
    return console;
}

DebugHud* UI::CreateDebugHud()
{
    if (DebugHud* existing = GetSubsystem<DebugHud>())
        return existing;
    auto* hud = new DebugHud(context_);
    context_->RegisterSubsystem(hud);
    // Tells the destructor to remove the overlay, which holds elements of this tree.
    ownsDebugHud_ = true;
    return hud;
}

unsigned UI::AddScreenJoystick(XMLFile* layoutFile, XMLFile* styleFile)
{
    SharedPtr<ScreenJoystick> joystick(new ScreenJoystick(context_));
    // On failure the shared pointer frees the half-built joystick and the caller gets
    // M_MAX_UNSIGNED in place of an ID.
    if (!joystick->Create(layoutFile, styleFile))
        return M_MAX_UNSIGNED;
    screenJoysticks_.push_back(joystick);
    return joystick->GetJoystickID();
}

ScreenJoystick* UI::GetScreenJoystick(unsigned joystickID) const
{
    for (const SharedPtr<ScreenJoystick>& joystick : screenJoysticks_)
    {
        // IDs are compared rather than used as positions, because removals shift the list.
        if (joystick->GetJoystickID() == joystickID)
            return joystick;
    }
    return nullptr;
}

bool UI::RemoveScreenJoystick(unsigned joystickID)
{
    for (auto it = screenJoysticks_.begin(); it != screenJoysticks_.end(); ++it)
    {
        if ((*it)->GetJoystickID() == joystickID)
        {
            // Input is told first, while the joystick object still exists; erasing drops the
            // reference held here.
            if (Input* input = GetSubsystem<Input>())
                input->RemoveJoystick(static_cast<int>(joystickID));
            screenJoysticks_.erase(it);
            // Returning at once also matters for the loop, as the erase has made its iterator
            // invalid.
            return true;
        }
    }
    return false;
}

} // namespace Kelo
