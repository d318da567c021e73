/*
 * Declares an image element with one checked flag, changed through SetChecked by code, clicks,
 * keys and the attribute alike. The flag is private, so derived classes also have to use
 * SetChecked, which keeps the event in step with the state.
 */
#pragma once

#include "ui/BorderImage.h"

namespace Kelo
{

/// A box that toggles between checked and unchecked when clicked (E_TOGGLED).
class CheckBox : public BorderImage
{
    KELO_OBJECT(CheckBox, BorderImage);

public:
    explicit CheckBox(Context* context);
    ~CheckBox() override;
    static void RegisterObject(Context* context);

    void GetBatches(UIBatchList& batches, const IntRect& scissor) override;
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                      int qualifiers) override;
    void OnKey(int key, int buttons, int qualifiers) override;
    // Keeps a child, such as a label, from taking the click meant for the box.
    bool CanChildrenBeHit() const override { return false; }

    void SetChecked(bool enable);
    bool IsChecked() const { return checked_; }
    void SetCheckedOffset(const IntVector2& offset) { checkedOffset_ = offset; }
    const IntVector2& GetCheckedOffset() const { return checkedOffset_; }

private:
    IntVector2 checkedOffset_;
    bool checked_{false};
};

} // namespace Kelo
