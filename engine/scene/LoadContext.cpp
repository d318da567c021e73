/*
 * Stacks nested loads: the constructor saves the current context and the destructor restores it,
 * so contexts must end in reverse order.
 */
#include "scene/LoadContext.h"

namespace Kelo
{

namespace
{
LoadContext* current = nullptr;
}

LoadContext::LoadContext(bool keepIDs, CreateMode mode) : keepIDs_(keepIDs), mode_(mode), previous_(current)
{
    current = this;
}

LoadContext::~LoadContext() { current = previous_; }

LoadContext* LoadContext::Current() { return current; }

void LoadContext::ApplyAll()
{
    // Indexing tolerates loaded_ growing during the calls; objects destroyed meanwhile are
    // skipped.
    for (size_t i = 0; i < loaded_.size(); ++i)
        if (Serializable* object = loaded_[i].Get())
            object->ApplyAttributes();
}

} // namespace Kelo
