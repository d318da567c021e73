#pragma once

#include "ui/BorderImage.h"

namespace Kelo
{

/// A push button: E_PRESSED when the left button (or a touch) goes down on it, E_RELEASED when it
/// comes up over the button again. Its children (a label) follow it and move by the pressed child
/// offset while it is held.
class Button : public BorderImage
{
    KELO_OBJECT(Button, BorderImage);

public:
    explicit Button(Context* context);
    ~Button() override;
    static void RegisterObject(Context* context);

    void GetBatches(UIBatchList& batches, const IntRect& scissor) override;
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                      int qualifiers) override;
    void OnClickEnd(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                    int qualifiers, UIElement* beginElement) override;
    void OnDragCancel(const IntVector2& position, const IntVector2& screenPosition, int buttons) override;
    bool CanChildrenBeHit() const override { return false; }

    void SetPressedOffset(const IntVector2& offset) { pressedOffset_ = offset; }
    void SetPressedOffset(int x, int y) { pressedOffset_ = IntVector2(x, y); }
    const IntVector2& GetPressedOffset() const { return pressedOffset_; }
    void SetPressedChildOffset(const IntVector2& offset) { pressedChildOffset_ = offset; }
    const IntVector2& GetPressedChildOffset() const { return pressedChildOffset_; }
    /// Shows the pressed look (screen joysticks drive it from touches).
    void SetPressed(bool enable);
    bool IsPressed() const { return pressed_; }

protected:
    IntVector2 pressedOffset_;
    IntVector2 pressedChildOffset_;
    bool pressed_{false};
};

} // namespace Kelo
