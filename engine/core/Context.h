#pragma once

#include "core/Object.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelo
{

class EventReceiverGroup;

/// Owns the subsystems and object factories of a process and keeps the event receiver registry
/// that Object's subscriptions and sends work through. Outlives every Object made with it.
class Context : public RefCounted
{
public:
    Context();
    /// Destroys the subsystems in reverse registration order.
    ~Context() override;

    /// Takes ownership; replaces a subsystem of the same type.
    void RegisterSubsystem(Object* subsystem);
    /// Creates, registers and returns a subsystem of type T.
    template <class T> T* RegisterSubsystem()
    {
        T* subsystem = new T(this);
        RegisterSubsystem(subsystem);
        return subsystem;
    }
    void RemoveSubsystem(StringHash type);
    template <class T> void RemoveSubsystem() { RemoveSubsystem(T::GetTypeStatic()); }
    Object* GetSubsystem(StringHash type) const;
    template <class T> T* GetSubsystem() const { return static_cast<T*>(GetSubsystem(T::GetTypeStatic())); }
    const std::unordered_map<StringHash, SharedPtr<Object>>& GetSubsystems() const { return subsystems_; }

    /// Registers (or replaces) a factory, listing its type under the category when one is given.
    void RegisterFactory(ObjectFactory* factory, const char* category = "");
    template <class T> void RegisterFactory(const char* category = "")
    {
        RegisterFactory(new ObjectFactoryImpl<T>(this), category);
    }
    /// New object of a registered type, or null for an unknown type.
    SharedPtr<Object> CreateObject(StringHash type);
    template <class T> SharedPtr<T> CreateObject() { return StaticCast<T>(CreateObject(T::GetTypeStatic())); }
    const std::unordered_map<StringHash, SharedPtr<ObjectFactory>>& GetObjectFactories() const { return factories_; }
    /// Registered type names per category.
    const std::unordered_map<std::string, std::vector<StringHash>>& GetObjectCategories() const
    {
        return objectCategories_;
    }
    /// Name of a registered factory type, or an empty string.
    const std::string& GetTypeName(StringHash type) const;
    const TypeInfo* GetTypeInfo(StringHash type) const;

    /// Process-wide named values (settings shared between modules).
    void SetGlobalVar(StringHash key, const Variant& value) { globalVars_[key] = value; }
    const Variant& GetGlobalVar(StringHash key) const;
    const VariantMap& GetGlobalVars() const { return globalVars_; }

    /// A cleared map for the event data of the next send at the current nesting depth.
    VariantMap& GetEventDataMap();
    Object* GetEventSender() const { return eventSenders_.empty() ? nullptr : eventSenders_.back(); }
    /// True while any event is being delivered.
    bool IsSendingEvent() const { return !eventSenders_.empty(); }

    // Event registry used by Object.
    void AddEventReceiver(EventHandler* handler);
    void RemoveEventReceiver(EventHandler* handler);
    /// Drops every subscription that filters on the sender (the sender is being destroyed).
    void RemoveEventSender(Object* sender);
    EventReceiverGroup* GetEventReceivers(StringHash eventType) const;
    EventReceiverGroup* GetEventReceivers(Object* sender, StringHash eventType) const;
    /// Some object is subscribed to the event, from any sender or from a particular one: lets a
    /// sender skip building event data that nobody would receive.
    bool HasEventReceivers(StringHash eventType) const;
    void BeginSendEvent(Object* sender);
    void EndSendEvent();
    /// Keeps a removed handler alive until the outermost delivery ends, since it may be running.
    void DeferHandlerDelete(std::unique_ptr<EventHandler> handler);

private:
    using GroupMap = std::unordered_map<StringHash, SharedPtr<EventReceiverGroup>>;

    std::unordered_map<StringHash, SharedPtr<Object>> subsystems_;
    std::vector<StringHash> subsystemOrder_;
    std::unordered_map<StringHash, SharedPtr<ObjectFactory>> factories_;
    std::unordered_map<std::string, std::vector<StringHash>> objectCategories_;
    VariantMap globalVars_;

    GroupMap eventReceivers_;
    std::unordered_map<Object*, GroupMap> filteredEventReceivers_;
    /// Live subscriptions per event type, sender-filtered ones included.
    std::unordered_map<StringHash, unsigned> numEventReceivers_;
    std::vector<Object*> eventSenders_;
    std::vector<std::unique_ptr<VariantMap>> eventDataMaps_;
    std::vector<std::unique_ptr<EventHandler>> pendingHandlerDeletes_;
};

} // namespace Kelo
