/*
 * Connects objects to events through their shared context. The receiving object owns its handlers,
 * while the context is given raw pointers to them, so the two are updated together whenever a
 * subscription is added or removed. Sending looks up the groups of handlers for the event and
 * walks first the one tied to this sender, then the general one. Handlers may unsubscribe, send
 * further events or destroy the sender meanwhile, which is why groups are held and handler
 * deletion can be deferred.
 */
#include "core/Object.h"

#include "core/Context.h"
#include "core/EventReceiverGroup.h"

namespace Kelo
{

Object::Object(Context* context) : context_(context)
{
}

Object::~Object()
{
    UnsubscribeFromAllEvents();
    if (context_)
        context_->RemoveEventSender(this);
}

const TypeInfo* Object::GetTypeInfoStatic()
{
    // The null base ends the walks in TypeInfo::IsTypeOf.
    static const TypeInfo typeInfoStatic("Object", nullptr);
    return &typeInfoStatic;
}

Object* Object::GetSubsystem(StringHash type) const
{
    return context_ ? context_->GetSubsystem(type) : nullptr;
}

void Object::SubscribeToEvent(StringHash eventType, HandlerFunction handler)
{
    AddEventHandler(std::make_unique<EventHandlerFunction>(this, nullptr, eventType, std::move(handler)));
}

void Object::SubscribeToEvent(Object* sender, StringHash eventType, HandlerFunction handler)
{
    if (sender)
        AddEventHandler(std::make_unique<EventHandlerFunction>(this, sender, eventType, std::move(handler)));
}

void Object::AddEventHandler(std::unique_ptr<EventHandler> handler)
{
    if (!context_)
        return;
    for (std::size_t i = 0; i < eventHandlers_.size(); ++i)
    {
        // Sender and event type together are the key, with a null sender meaning any sender. As
        // each add first removes its match, at most one exists and the search can stop there.
        if (eventHandlers_[i]->GetSender() == handler->GetSender() &&
            eventHandlers_[i]->GetEventType() == handler->GetEventType())
        {
            RemoveEventHandler(i);
            break;
        }
    }
    context_->AddEventReceiver(handler.get());
    eventHandlers_.push_back(std::move(handler));
}

void Object::RemoveEventHandler(std::size_t index)
{
    // Moved out before the erase, which would otherwise destroy the handler while the context
    // still refers to it. context_ is not null here, because AddEventHandler stores nothing
    // without one.
    std::unique_ptr<EventHandler> handler = std::move(eventHandlers_[index]);
    eventHandlers_.erase(eventHandlers_.begin() + static_cast<std::ptrdiff_t>(index));
    context_->RemoveEventReceiver(handler.get());
    // The handler may be the one running right now (a lambda unsubscribing itself).
    if (context_->IsSendingEvent())
        context_->DeferHandlerDelete(std::move(handler));
}

EventHandler* Object::FindEventHandler(Object* sender, StringHash eventType) const
{
    for (const auto& handler : eventHandlers_)
        if (handler->GetSender() == sender && handler->GetEventType() == eventType)
            return handler.get();
    return nullptr;
}

void Object::UnsubscribeFromEvent(StringHash eventType)
{
    // Runs backwards because an erase shifts later entries: removing index 1 of 3 moves only old
    // index 2, which was already checked.
    for (std::size_t i = eventHandlers_.size(); i-- > 0;)
        if (eventHandlers_[i]->GetEventType() == eventType)
            RemoveEventHandler(i);
}

void Object::UnsubscribeFromEvent(Object* sender, StringHash eventType)
{
    // A null sender matches the unfiltered subscription and leaves the filtered ones alone.
    for (std::size_t i = eventHandlers_.size(); i-- > 0;)
        if (eventHandlers_[i]->GetSender() == sender && eventHandlers_[i]->GetEventType() == eventType)
            RemoveEventHandler(i);
}

void Object::UnsubscribeFromEvents(Object* sender)
{
    if (!sender)
        return;
    // A null sender must not get this far, as it would match the unfiltered subscriptions.
    for (std::size_t i = eventHandlers_.size(); i-- > 0;)
        if (eventHandlers_[i]->GetSender() == sender)
            RemoveEventHandler(i);
}

void Object::UnsubscribeFromAllEvents()
{
    while (!eventHandlers_.empty())
        RemoveEventHandler(eventHandlers_.size() - 1);
}

bool Object::HasSubscribedToEvent(StringHash eventType) const
{
    return FindEventHandler(nullptr, eventType) != nullptr;
}

bool Object::HasSubscribedToEvent(Object* sender, StringHash eventType) const
{
    return sender && FindEventHandler(sender, eventType) != nullptr;
}

void Object::SendEvent(StringHash eventType)
{
    if (context_)
        SendEvent(eventType, context_->GetEventDataMap());
}

namespace
{

void Deliver(EventReceiverGroup* group, StringHash eventType, VariantMap& eventData)
{
    // Held so that the group survives its sender being destroyed by a handler.
    SharedPtr<EventReceiverGroup> hold(group);
    group->BeginSend();
    // Handlers added during the walk land beyond this count. Indices below it stay valid, because
    // the group does not compact until the outermost EndSend.
    const unsigned count = group->Size();
    for (unsigned i = 0; i < count; ++i)
    {
        if (EventHandler* handler = group->At(i))
            handler->Invoke(eventType, eventData);
    }
    group->EndSend();
}

} // namespace

void Object::SendEvent(StringHash eventType, VariantMap& eventData)
{
    // Handlers may destroy this object: from here on only locals are touched.
    Context* context = context_;
    if (!context)
        return;
    EventReceiverGroup* filtered = context->GetEventReceivers(this, eventType);
    EventReceiverGroup* global = context->GetEventReceivers(eventType);
    if (!filtered && !global)
        return;

    // Deliver holds a group only while walking it. The filtered handlers run before the global
    // group's turn, so that group needs a reference from here on.
    SharedPtr<EventReceiverGroup> holdGlobal(global);
    context->BeginSendEvent(this);
    if (filtered)
        Deliver(filtered, eventType, eventData);
    if (global)
        Deliver(global, eventType, eventData);
    context->EndSendEvent();
}

VariantMap& Object::GetEventDataMap() const
{
    static VariantMap noContextMap;
    if (!context_)
    {
        // One map serves all objects without a context, so each call wipes what an earlier caller
        // put there.
        noContextMap.clear();
        return noContextMap;
    }
    return context_->GetEventDataMap();
}

Object* Object::GetEventSender() const
{
    return context_ ? context_->GetEventSender() : nullptr;
}

} // namespace Kelo
