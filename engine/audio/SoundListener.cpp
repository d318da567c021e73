/*
 * Registers a component with no state or behaviour of its own, exposing just the base component's
 * attributes.
 */
#include "audio/SoundListener.h"

#include "core/Context.h"
#include "scene/Serializable.h"

namespace Kelo
{

SoundListener::SoundListener(Context* context) : Component(context)
{
}

void SoundListener::RegisterObject(Context* context)
{
    context->RegisterFactory<SoundListener>("Audio");
    KELO_COPY_BASE_ATTRIBUTES(Component);
}

} // namespace Kelo
