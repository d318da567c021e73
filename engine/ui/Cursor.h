#pragma once

#include "ui/BorderImage.h"

namespace Kelo
{

/// The UI's own mouse cursor: an image whose hot spot sits at the element's position. Install it
/// with UI::SetCursor; it follows the mouse and is drawn over everything.
class Cursor : public BorderImage
{
    KELO_OBJECT(Cursor, BorderImage);

public:
    explicit Cursor(Context* context);
    ~Cursor() override;
    static void RegisterObject(Context* context);

    void SetHotSpot(const IntVector2& hotSpot);
    const IntVector2& GetHotSpot() const { return hotSpot_; }

protected:
    IntVector2 GetAlignedOffset() const override { return position_ - hotSpot_; }

private:
    IntVector2 hotSpot_;
};

} // namespace Kelo
