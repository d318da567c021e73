/*
 * Keeps three registries keyed by type or event hash: subsystems, object factories and event
 * receivers. For events, a sender takes a map from GetEventDataMap and brackets delivery with
 * BeginSendEvent and EndSendEvent, which push and pop eventSenders_. The depth of that stack
 * selects the data map and decides when handlers removed during delivery may be destroyed. Lookups
 * do not insert, so asking for an unknown key leaves the registries unchanged.
 */
#include "core/Context.h"

#include "core/EventReceiverGroup.h"

#include <algorithm>

namespace Kelo
{

Context::Context()
{
    eventSenders_.reserve(16);
}

Context::~Context()
{
    // Subsystems go first and in reverse order of registration, so that late ones (which may use
    // early ones such as the log while shutting down) still find them.
    while (!subsystemOrder_.empty())
    {
        // The last entry is read afresh on each pass, and the subsystem has left both containers
        // before it is released. Its destructor may therefore remove other subsystems, and looking
        // up its own type gives null.
        StringHash type = subsystemOrder_.back();
        subsystemOrder_.pop_back();
        auto it = subsystems_.find(type);
        if (it != subsystems_.end())
        {
            SharedPtr<Object> subsystem = std::move(it->second);
            subsystems_.erase(it);
            subsystem.Reset();
        }
    }
    subsystems_.clear();
    factories_.clear();
    pendingHandlerDeletes_.clear();
}

void Context::RegisterSubsystem(Object* subsystem)
{
    if (!subsystem)
        return;
    StringHash type = subsystem->GetType();
    SharedPtr<Object> previous;
    auto it = subsystems_.find(type);
    if (it != subsystems_.end())
    {
        // Registering the same object again must not release and re-add it, so nothing changes.
        if (it->second == subsystem)
            return;
        previous = std::move(it->second);
    }
    subsystems_[type] = SharedPtr<Object>(subsystem);
    // A replacement keeps the original's place in the destruction order.
    if (!previous)
        subsystemOrder_.push_back(type);
    // The replaced one is released only now, with the new one already in place.
}

void Context::RemoveSubsystem(StringHash type)
{
    auto it = subsystems_.find(type);
    if (it == subsystems_.end())
        return;
    // The local pointer keeps the object alive until both containers are updated, so its
    // destructor runs on return and sees a consistent registry. Registering the type again later
    // puts it at the end of the order.
    SharedPtr<Object> subsystem = std::move(it->second);
    subsystems_.erase(it);
    subsystemOrder_.erase(std::remove(subsystemOrder_.begin(), subsystemOrder_.end(), type), subsystemOrder_.end());
}

Object* Context::GetSubsystem(StringHash type) const
{
    auto it = subsystems_.find(type);
    return it != subsystems_.end() ? it->second.Get() : nullptr;
}

void Context::RegisterFactory(ObjectFactory* factory, const char* category)
{
    if (!factory)
        return;
    // Ownership is taken before anything else, so the caller must not delete the factory
    // afterwards.
    SharedPtr<ObjectFactory> owned(factory);
    StringHash type = factory->GetType();
    factories_[type] = owned;
    if (category && *category)
    {
        std::vector<StringHash>& types = objectCategories_[category];
        // Replacing a factory does not list its type twice. Registering it under a second category
        // leaves it in the first as well.
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
}

SharedPtr<Object> Context::CreateObject(StringHash type)
{
    auto it = factories_.find(type);
    return it != factories_.end() ? it->second->CreateObject() : SharedPtr<Object>();
}

const std::string& Context::GetTypeName(StringHash type) const
{
    // The result is a reference, so the unknown case needs a string that outlives the call.
    static const std::string empty;
    auto it = factories_.find(type);
    return it != factories_.end() ? it->second->GetTypeName() : empty;
}

const TypeInfo* Context::GetTypeInfo(StringHash type) const
{
    auto it = factories_.find(type);
    return it != factories_.end() ? it->second->GetTypeInfo() : nullptr;
}

const Variant& Context::GetGlobalVar(StringHash key) const
{
    auto it = globalVars_.find(key);
    return it != globalVars_.end() ? it->second : Variant::EMPTY;
}

VariantMap& Context::GetEventDataMap()
{
    // One map per nesting level: outside any send this is map 0, and a handler that sends an event
    // of its own gets map 1, leaving the data it was called with intact. Two calls at the same
    // level return the same map, cleared, so fill and send one event before preparing the next.
    const std::size_t depth = eventSenders_.size();
    while (eventDataMaps_.size() <= depth)
        eventDataMaps_.push_back(std::make_unique<VariantMap>());
    // The maps are held by pointer so that growing the vector for a deeper send does not move
    // those still in use.
    VariantMap& map = *eventDataMaps_[depth];
    map.clear();
    return map;
}

void Context::AddEventReceiver(EventHandler* handler)
{
    SharedPtr<EventReceiverGroup>* slot;
    if (Object* sender = handler->GetSender())
        slot = &filteredEventReceivers_[sender][handler->GetEventType()];
    else
        slot = &eventReceivers_[handler->GetEventType()];
    if (!*slot)
        *slot = MakeShared<EventReceiverGroup>();
    (*slot)->Add(handler);
    // Counts filtered and unfiltered subscriptions together, which is what HasEventReceivers
    // relies on.
    ++numEventReceivers_[handler->GetEventType()];
}

void Context::RemoveEventReceiver(EventHandler* handler)
{
    EventReceiverGroup* group = handler->group_;
    if (!group)
        return;
    group->Remove(handler);
    // The count drops only once the group has cleared the handler's link. A repeated removal finds
    // no group above and returns, so a subscription is not subtracted twice.
    if (handler->group_)
        return;
    auto it = numEventReceivers_.find(handler->GetEventType());
    if (it != numEventReceivers_.end() && it->second > 0)
        --it->second;
}

void Context::RemoveEventSender(Object* sender)
{
    // Entries are nulled, not erased, because each send in progress still pops one in
    // EndSendEvent. Until then GetEventSender returns null for that level.
    for (Object*& entry : eventSenders_)
        if (entry == sender)
            entry = nullptr;

    auto it = filteredEventReceivers_.find(sender);
    if (it == filteredEventReceivers_.end())
        return;
    // Taken out first: the receivers' removals below must not find the map entry half torn down.
    GroupMap groups = std::move(it->second);
    filteredEventReceivers_.erase(it);
    for (auto& [eventType, group] : groups)
    {
        // Slots can be null, and the size is read again on each pass because unsubscribing may
        // change the group. The local map keeps the groups alive meanwhile, and
        // RemoveEventReceiver reaches them through the handler, not through the erased entry.
        for (unsigned i = 0; i < group->Size(); ++i)
        {
            if (EventHandler* handler = group->At(i))
                handler->GetReceiver()->UnsubscribeFromEvent(sender, eventType);
        }
    }
}

EventReceiverGroup* Context::GetEventReceivers(StringHash eventType) const
{
    auto it = eventReceivers_.find(eventType);
    return it != eventReceivers_.end() ? it->second.Get() : nullptr;
}

bool Context::HasEventReceivers(StringHash eventType) const
{
    auto it = numEventReceivers_.find(eventType);
    // An entry stays behind with a count of 0 after its last subscription goes, so finding it is
    // not enough.
    return it != numEventReceivers_.end() && it->second > 0;
}

EventReceiverGroup* Context::GetEventReceivers(Object* sender, StringHash eventType) const
{
    auto it = filteredEventReceivers_.find(sender);
    if (it == filteredEventReceivers_.end())
        return nullptr;
    auto groupIt = it->second.find(eventType);
    return groupIt != it->second.end() ? groupIt->second.Get() : nullptr;
}

void Context::BeginSendEvent(Object* sender)
{
    // Needs exactly one matching EndSendEvent, or the nesting depth stays wrong for later sends.
    eventSenders_.push_back(sender);
}

void Context::EndSendEvent()
{
    eventSenders_.pop_back();
    // Only the outermost send frees removed handlers, since an inner one may have been started by
    // a handler that is itself in the list.
    if (eventSenders_.empty() && !pendingHandlerDeletes_.empty())
    {
        // Swap out first: destroying a handler's closure can destroy objects that unsubscribe.
        std::vector<std::unique_ptr<EventHandler>> pending;
        pending.swap(pendingHandlerDeletes_);
        pending.clear();
    }
}

void Context::DeferHandlerDelete(std::unique_ptr<EventHandler> handler)
{
    // The list is emptied by EndSendEvent or the destructor, so a handler queued while nothing is
    // being sent waits for the next send to finish.
    pendingHandlerDeletes_.push_back(std::move(handler));
}

} // namespace Kelo
