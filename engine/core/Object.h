#pragma once

#include "core/EventHandler.h"
#include "core/Ptr.h"
#include "core/RefCounted.h"
#include "core/StringHash.h"
#include "core/Variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kelo
{

class Context;

/// Run-time type information of an Object class: its name, hash and base.
class TypeInfo
{
public:
    TypeInfo(const char* typeName, const TypeInfo* baseTypeInfo)
        : type_(typeName), typeName_(typeName), baseTypeInfo_(baseTypeInfo)
    {
        StringHash::Register(typeName_);
    }

    /// True for this type and every type it derives from.
    bool IsTypeOf(StringHash type) const
    {
        for (const TypeInfo* info = this; info; info = info->baseTypeInfo_)
            if (info->type_ == type)
                return true;
        return false;
    }
    bool IsTypeOf(const TypeInfo* typeInfo) const
    {
        for (const TypeInfo* info = this; info; info = info->baseTypeInfo_)
            if (info == typeInfo)
                return true;
        return false;
    }
    template <class T> bool IsTypeOf() const { return IsTypeOf(T::GetTypeInfoStatic()); }

    StringHash GetType() const { return type_; }
    const std::string& GetTypeName() const { return typeName_; }
    const TypeInfo* GetBaseTypeInfo() const { return baseTypeInfo_; }

private:
    StringHash type_;
    std::string typeName_;
    const TypeInfo* baseTypeInfo_;
};

/// Declares the type information of an Object subclass; place it first in the class body.
/// Leaves the access at public and defines ClassName / BaseClassName for registration macros.
#define KELO_OBJECT(typeName, baseTypeName)                                                                            \
public:                                                                                                                \
    using ClassName = typeName;                                                                                        \
    using BaseClassName = baseTypeName;                                                                                \
    static constexpr ::Kelo::StringHash GetTypeStatic()                                                                \
    {                                                                                                                  \
        return ::Kelo::StringHash(#typeName);                                                                          \
    }                                                                                                                  \
    static const std::string& GetTypeNameStatic()                                                                      \
    {                                                                                                                  \
        return GetTypeInfoStatic()->GetTypeName();                                                                     \
    }                                                                                                                  \
    static const ::Kelo::TypeInfo* GetTypeInfoStatic()                                                                 \
    {                                                                                                                  \
        static const ::Kelo::TypeInfo typeInfoStatic(#typeName, BaseClassName::GetTypeInfoStatic());                   \
        return &typeInfoStatic;                                                                                        \
    }                                                                                                                  \
    ::Kelo::StringHash GetType() const override                                                                        \
    {                                                                                                                  \
        return GetTypeStatic();                                                                                        \
    }                                                                                                                  \
    const std::string& GetTypeName() const override                                                                    \
    {                                                                                                                  \
        return GetTypeNameStatic();                                                                                    \
    }                                                                                                                  \
    const ::Kelo::TypeInfo* GetTypeInfo() const override                                                               \
    {                                                                                                                  \
        return GetTypeInfoStatic();                                                                                    \
    }

/// Declares an event id E_X = StringHash("Name") and opens the namespace Name for its parameters:
/// KELO_EVENT(E_UPDATE, Update) { KELO_PARAM(P_TIMESTEP, TimeStep); }
#define KELO_EVENT(eventID, eventName)                                                                                 \
    inline constexpr ::Kelo::StringHash eventID(#eventName);                                                           \
    inline const ::Kelo::StringHashRegistrar eventID##_registrar_(#eventName);                                         \
    namespace eventName

/// Declares an event parameter id inside a KELO_EVENT block.
#define KELO_PARAM(paramID, paramName)                                                                                 \
    inline constexpr ::Kelo::StringHash paramID(#paramName);                                                           \
    inline const ::Kelo::StringHashRegistrar paramID##_registrar_(#paramName)

/// Base class of engine objects: type information, access to the context and its subsystems, and
/// event sending and receiving.
class Object : public RefCounted
{
public:
    using ClassName = Object;
    using HandlerFunction = std::function<void(StringHash, VariantMap&)>;

    explicit Object(Context* context);
    /// Removes the object's subscriptions and every subscription that filters on it as sender.
    ~Object() override;

    static constexpr StringHash GetTypeStatic() { return StringHash("Object"); }
    static const std::string& GetTypeNameStatic() { return GetTypeInfoStatic()->GetTypeName(); }
    static const TypeInfo* GetTypeInfoStatic();
    virtual StringHash GetType() const { return GetTypeStatic(); }
    virtual const std::string& GetTypeName() const { return GetTypeNameStatic(); }
    virtual const TypeInfo* GetTypeInfo() const { return GetTypeInfoStatic(); }

    bool IsInstanceOf(StringHash type) const { return GetTypeInfo()->IsTypeOf(type); }
    bool IsInstanceOf(const TypeInfo* typeInfo) const { return GetTypeInfo()->IsTypeOf(typeInfo); }
    template <class T> bool IsInstanceOf() const { return IsInstanceOf(T::GetTypeInfoStatic()); }
    /// Checked downcast: null when the object is not a T.
    template <class T> T* Cast() { return IsInstanceOf<T>() ? static_cast<T*>(this) : nullptr; }
    template <class T> const T* Cast() const { return IsInstanceOf<T>() ? static_cast<const T*>(this) : nullptr; }

    Context* GetContext() const { return context_; }
    Object* GetSubsystem(StringHash type) const;
    template <class T> T* GetSubsystem() const { return static_cast<T*>(GetSubsystem(T::GetTypeStatic())); }

    /// Subscribe to an event from any sender. A later subscription to the same event (and sender)
    /// replaces the earlier one.
    template <class T> void SubscribeToEvent(StringHash eventType, void (T::*handler)(StringHash, VariantMap&))
    {
        AddEventHandler(std::make_unique<EventHandlerImpl<T>>(static_cast<T*>(this), nullptr, eventType, handler));
    }
    /// Subscribe to an event from one sender only.
    template <class T>
    void SubscribeToEvent(Object* sender, StringHash eventType, void (T::*handler)(StringHash, VariantMap&))
    {
        if (sender)
            AddEventHandler(std::make_unique<EventHandlerImpl<T>>(static_cast<T*>(this), sender, eventType, handler));
    }
    void SubscribeToEvent(StringHash eventType, HandlerFunction handler);
    void SubscribeToEvent(Object* sender, StringHash eventType, HandlerFunction handler);

    /// Removes every subscription to the event, whatever sender it filters on.
    void UnsubscribeFromEvent(StringHash eventType);
    void UnsubscribeFromEvent(Object* sender, StringHash eventType);
    /// Removes every subscription that filters on the sender.
    void UnsubscribeFromEvents(Object* sender);
    void UnsubscribeFromAllEvents();
    /// True when subscribed to the event from any sender (the unfiltered subscription).
    bool HasSubscribedToEvent(StringHash eventType) const;
    bool HasSubscribedToEvent(Object* sender, StringHash eventType) const;

    /// Delivers the event to the subscribers filtering on this sender, then to the unfiltered ones.
    void SendEvent(StringHash eventType);
    void SendEvent(StringHash eventType, VariantMap& eventData);
    /// A cleared map for building event data; each nesting level of sends has its own.
    VariantMap& GetEventDataMap() const;
    /// Sender of the event being delivered; null outside delivery or when the sender was destroyed.
    Object* GetEventSender() const;

protected:
    Context* context_;

private:
    void AddEventHandler(std::unique_ptr<EventHandler> handler);
    /// Takes the handler out of the context and the list; deletion waits while events are in flight.
    void RemoveEventHandler(std::size_t index);
    EventHandler* FindEventHandler(Object* sender, StringHash eventType) const;

    friend class Context;

    std::vector<std::unique_ptr<EventHandler>> eventHandlers_;
};

/// Creates objects of one type for Context::CreateObject.
class ObjectFactory : public RefCounted
{
public:
    ObjectFactory(Context* context, const TypeInfo* typeInfo) : context_(context), typeInfo_(typeInfo) {}

    virtual SharedPtr<Object> CreateObject() = 0;

    Context* GetContext() const { return context_; }
    const TypeInfo* GetTypeInfo() const { return typeInfo_; }
    StringHash GetType() const { return typeInfo_->GetType(); }
    const std::string& GetTypeName() const { return typeInfo_->GetTypeName(); }

protected:
    Context* context_;
    const TypeInfo* typeInfo_;
};

template <class T> class ObjectFactoryImpl : public ObjectFactory
{
public:
    explicit ObjectFactoryImpl(Context* context) : ObjectFactory(context, T::GetTypeInfoStatic()) {}

    SharedPtr<Object> CreateObject() override { return SharedPtr<Object>(new T(context_)); }
};

} // namespace Kelo
