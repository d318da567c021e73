/*
 * Registers a marker component whose one attribute of its own, a flag that starts as true, says
 * whether the mark reaches child nodes.
 */
#include "navigation/Navigable.h"

#include "core/Context.h"
#include "scene/Serializable.h"

namespace Kelo
{

Navigable::Navigable(Context* context) : Component(context)
{
}

Navigable::~Navigable() = default;

void Navigable::RegisterObject(Context* context)
{
    context->RegisterFactory<Navigable>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ATTRIBUTE("Recursive", VAR_BOOL, recursive_, true, AM_DEFAULT);
}

} // namespace Kelo
