/*
 * Declares a border image that handles its own dragging. Whether a drag moves or resizes depends
 * on the two switches and the border; the drag state is filled at the start of a drag and read by
 * the moves and a cancel.
 */
#pragma once

#include "ui/BorderImage.h"

namespace Kelo
{

/// A panel that can be moved by dragging it and resized by dragging its edges.
class Window : public BorderImage
{
    KELO_OBJECT(Window, BorderImage);

public:
    explicit Window(Context* context);
    ~Window() override;
    static void RegisterObject(Context* context);

    void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons,
                     int qualifiers) override;
    void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& delta, int buttons,
                    int qualifiers) override;
    void OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int buttons) override;
    void OnDragCancel(const IntVector2& position, const IntVector2& screenPosition, int buttons) override;

    void SetMovable(bool enable) { movable_ = enable; }
    bool IsMovable() const { return movable_; }
    void SetResizable(bool enable) { resizable_ = enable; }
    bool IsResizable() const { return resizable_; }
    /// Width of the edge band that resizes instead of moving.
    void SetResizeBorder(const IntRect& border) { resizeBorder_ = border; }
    const IntRect& GetResizeBorder() const { return resizeBorder_; }

private:
    // The edge values are separate bits so that a corner can combine two, for example left and top
    // as 2 + 8 = 10. DRAG_MOVE is set alone, never together with an edge.
    enum DragMode
    {
        DRAG_NONE = 0,
        DRAG_MOVE = 1,
        DRAG_LEFT = 2,
        DRAG_RIGHT = 4,
        DRAG_TOP = 8,
        DRAG_BOTTOM = 16
    };
    int dragMode_{DRAG_NONE};
    IntVector2 dragBeginCursor_;
    IntVector2 dragBeginPosition_;
    IntVector2 dragBeginSize_;
    // Must match the default registered in RegisterObject: SaveXML leaves out values equal to that
    // default, so a new window has to start with the same ones.
    IntRect resizeBorder_{4, 4, 4, 4};
    bool movable_{false};
    bool resizable_{false};
};

} // namespace Kelo
