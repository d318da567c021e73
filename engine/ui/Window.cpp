/*
 * Turns drags into moving or resizing a window. The start of a drag fixes the mode and remembers
 * cursor, position and size; each move computes the result afresh from those values, and a cancel
 * puts them back.
 */
#include "ui/Window.h"

#include "core/Context.h"

namespace Kelo
{

Window::Window(Context* context) : BorderImage(context)
{
}

Window::~Window() = default;

void Window::RegisterObject(Context* context)
{
    context->RegisterFactory<Window>("UI");
    KELO_COPY_BASE_ATTRIBUTES(BorderImage);
    KELO_ACCESSOR_ATTRIBUTE("Is Movable", VAR_BOOL, IsMovable, SetMovable, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Is Resizable", VAR_BOOL, IsResizable, SetResizable, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Resize Border", VAR_INTRECT, GetResizeBorder, SetResizeBorder, IntRect(4, 4, 4, 4),
                            AM_FILE);
}

void Window::OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int, int)
{
    dragMode_ = DRAG_NONE;
    if (resizable_)
    {
        // With a width of 100 and a border of 4, x below 4 takes the left edge and x from 96 the
        // right. Both axes are tested, so a corner sets two flags. In a window narrower than its
        // two bands, left and top win.
        if (position.x_ < resizeBorder_.left_)
            dragMode_ |= DRAG_LEFT;
        else if (position.x_ >= size_.x_ - resizeBorder_.right_)
            dragMode_ |= DRAG_RIGHT;
        if (position.y_ < resizeBorder_.top_)
            dragMode_ |= DRAG_TOP;
        else if (position.y_ >= size_.y_ - resizeBorder_.bottom_)
            dragMode_ |= DRAG_BOTTOM;
    }
    if (dragMode_ == DRAG_NONE && movable_)
        dragMode_ = DRAG_MOVE;
    dragBeginCursor_ = screenPosition;
    dragBeginPosition_ = position_;
    dragBeginSize_ = size_;
}

void Window::OnDragMove(const IntVector2&, const IntVector2& screenPosition, const IntVector2&, int, int)
{
    if (dragMode_ == DRAG_NONE)
        return;
    // Measured from the start of the drag and not from the last move, so clamping at a size limit
    // does not add up to an offset between cursor and edge.
    const IntVector2 delta = screenPosition - dragBeginCursor_;
    if (dragMode_ == DRAG_MOVE)
    {
        SetPosition(dragBeginPosition_ + delta);
        return;
    }
    IntVector2 pos = dragBeginPosition_;
    IntVector2 size = dragBeginSize_;
    if (dragMode_ & DRAG_RIGHT)
        size.x_ += delta.x_;
    if (dragMode_ & DRAG_BOTTOM)
        size.y_ += delta.y_;
    if (dragMode_ & DRAG_LEFT)
    {
        // The right edge stays put: the left one follows only as far as the size limits allow.
        const int width = Clamp(size.x_ - delta.x_, GetEffectiveMinSize().x_, maxSize_.x_);
        // Width 200, minimum 150, cursor 80 to the right: 120 is clamped to 150 and the position
        // moves by 50, so the right edge stays at 200.
        pos.x_ += size.x_ - width;
        size.x_ = width;
    }
    if (dragMode_ & DRAG_TOP)
    {
        const int height = Clamp(size.y_ - delta.y_, GetEffectiveMinSize().y_, maxSize_.y_);
        pos.y_ += size.y_ - height;
        size.y_ = height;
    }
    SetSize(size);
    SetPosition(pos);
}

void Window::OnDragEnd(const IntVector2&, const IntVector2&, int)
{
    dragMode_ = DRAG_NONE;
}

void Window::OnDragCancel(const IntVector2&, const IntVector2&, int)
{
    // A drag that neither moved nor resized the window has nothing to restore.
    if (dragMode_ != DRAG_NONE)
    {
        SetSize(dragBeginSize_);
        SetPosition(dragBeginPosition_);
    }
    dragMode_ = DRAG_NONE;
}

} // namespace Kelo
