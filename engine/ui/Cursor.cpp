#include "ui/Cursor.h"

#include "core/Context.h"

namespace Kelo
{

Cursor::Cursor(Context* context) : BorderImage(context)
{
    // Clicks go to what lies under the cursor, never to the cursor itself.
    enabled_ = false;
    priority_ = M_MAX_ELEMENT_SIZE;
}

Cursor::~Cursor() = default;

void Cursor::RegisterObject(Context* context)
{
    context->RegisterFactory<Cursor>("UI");
    KELO_COPY_BASE_ATTRIBUTES(BorderImage);
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Is Enabled", false);
    KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE("Priority", M_MAX_ELEMENT_SIZE);
    KELO_ACCESSOR_ATTRIBUTE("Hot Spot", VAR_INTVECTOR2, GetHotSpot, SetHotSpot, IntVector2::ZERO, AM_FILE);
}

void Cursor::SetHotSpot(const IntVector2& hotSpot)
{
    hotSpot_ = hotSpot;
    MarkDirty();
}

} // namespace Kelo
