#pragma once

#include "core/StringHash.h"
#include "core/Variant.h"

#include <functional>

namespace Kelo
{

class EventReceiverGroup;
class Object;

/// One subscription: the receiver, the optional sender it filters on, and what to call. Owned by
/// the receiver; the context's receiver groups point at it.
class EventHandler
{
public:
    EventHandler(Object* receiver, Object* sender, StringHash eventType)
        : receiver_(receiver), sender_(sender), eventType_(eventType)
    {
    }
    virtual ~EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    virtual void Invoke(StringHash eventType, VariantMap& eventData) = 0;

    Object* GetReceiver() const { return receiver_; }
    /// Null for a subscription that takes the event from any sender.
    Object* GetSender() const { return sender_; }
    StringHash GetEventType() const { return eventType_; }

private:
    friend class Context;
    friend class EventReceiverGroup;

    Object* receiver_;
    Object* sender_;
    StringHash eventType_;
    // Slot in the receiver group, so removal is O(1) and never shifts other entries mid-delivery.
    EventReceiverGroup* group_{nullptr};
    unsigned index_{0};
};

/// Calls a member function of the receiver.
template <class T> class EventHandlerImpl : public EventHandler
{
public:
    using HandlerFunction = void (T::*)(StringHash, VariantMap&);

    EventHandlerImpl(T* receiver, Object* sender, StringHash eventType, HandlerFunction function)
        : EventHandler(receiver, sender, eventType), object_(receiver), function_(function)
    {
    }

    void Invoke(StringHash eventType, VariantMap& eventData) override { (object_->*function_)(eventType, eventData); }

private:
    T* object_;
    HandlerFunction function_;
};

/// Calls a std::function (a lambda, a bound function).
class EventHandlerFunction : public EventHandler
{
public:
    using HandlerFunction = std::function<void(StringHash, VariantMap&)>;

    EventHandlerFunction(Object* receiver, Object* sender, StringHash eventType, HandlerFunction function)
        : EventHandler(receiver, sender, eventType), function_(std::move(function))
    {
    }

    void Invoke(StringHash eventType, VariantMap& eventData) override
    {
        if (function_)
            function_(eventType, eventData);
    }

private:
    HandlerFunction function_;
};

} // namespace Kelo
