#pragma once

#include "core/Object.h"
#include "core/Variant.h"
#include "resource/XMLForward.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Kelo
{

class Serializable;

/// How an attribute is used. AM_DEFAULT means saved to file and replicated.
enum AttributeMode : unsigned
{
    AM_FILE = 0x1,
    AM_NET = 0x2,
    AM_DEFAULT = AM_FILE | AM_NET,
    /// Replication sends only the newest value (no ordering guarantees needed).
    AM_LATESTDATA = 0x4,
    /// Hidden from editors.
    AM_NOEDIT = 0x8,
    /// The value is a node id (remapped when instantiating prefabs).
    AM_NODEID = 0x10,
    /// The value is a component id.
    AM_COMPONENTID = 0x20,
};

/// Reads and writes one attribute of an object.
class AttributeAccessor
{
public:
    virtual ~AttributeAccessor() = default;
    virtual void Get(const Serializable* object, Variant& dest) const = 0;
    virtual void Set(Serializable* object, const Variant& src) = 0;
    /// Read the attribute into `held` only when it differs from what `held` holds; true when it
    /// did. A reader that keeps what it read (replication compares every network attribute at
    /// every update) then builds no Variant for a value that stayed the same.
    virtual bool GetIfChanged(const Serializable* object, Variant& held) const
    {
        Variant value;
        Get(object, value);
        if (value == held)
            return false;
        held = std::move(value);
        return true;
    }

protected:
    template <class T> static bool StoreIfChanged(const T& value, Variant& held)
    {
        if constexpr (std::is_enum_v<T>)
            return StoreIfChanged(static_cast<int>(value), held);
        else
        {
            if (held.Holds(value))
                return false;
            held = Variant(value);
            return true;
        }
    }
};

/// One registered attribute of a class.
struct AttributeInfo
{
    std::string name_;
    VariantType type_{};
    Variant defaultValue_;
    unsigned mode_{AM_DEFAULT};
    /// Names of the values of an enum attribute (stored as int, saved as the name).
    std::vector<std::string> enumNames_;
    std::shared_ptr<AttributeAccessor> accessor_;
};

/// Process-wide table of attributes keyed by class type. Classes register once, typically from a
/// static RegisterObject(Context*); registering an existing name again replaces it in place, so
/// several contexts in one process can run the same registration.
class AttributeRegistry
{
public:
    static void RegisterAttribute(StringHash type, const AttributeInfo& info);
    static void RemoveAttribute(StringHash type, const std::string& name);
    /// Copy the base class's attributes into the derived class (base first, so saves list them
    /// in inheritance order).
    static void CopyBaseAttributes(StringHash derived, StringHash base);
    /// Attributes of exactly this type, or null.
    static const std::vector<AttributeInfo>* GetAttributes(StringHash type);
    /// Change the default of an already registered attribute (derived classes with another default).
    static void UpdateAttributeDefault(StringHash type, const std::string& name, const Variant& value);
};

/// An object whose state is a list of registered attributes: the XML format, replication and
/// attribute animation all work from that list only.
class Serializable : public Object
{
    KELO_OBJECT(Serializable, Object);

public:
    explicit Serializable(Context* context);
    ~Serializable() override;

    /// Called after an attribute was set through SetAttribute (not during raw accessor writes).
    virtual void OnAttributeChanged(const AttributeInfo& attr, const Variant& value) { (void)attr, (void)value; }
    /// Called after loading or after a batch of attribute changes, to resolve dependent state.
    virtual void ApplyAttributes() {}
    /// Attributes of this object's class (falling back to the nearest registered base class).
    virtual const std::vector<AttributeInfo>* GetAttributes() const;

    /// Save every AM_FILE attribute as <attribute name=".." value=".."/> children of dest.
    virtual bool SaveXML(pugi::xml_node& dest) const;
    /// Set attributes from <attribute> children of source. Unknown names are logged and skipped.
    virtual bool LoadXML(const pugi::xml_node& source);

    bool SetAttribute(unsigned index, const Variant& value);
    bool SetAttribute(const std::string& name, const Variant& value);
    Variant GetAttribute(unsigned index) const;
    /// Empty variant when there is no such attribute.
    Variant GetAttribute(const std::string& name) const;
    Variant GetAttributeDefault(unsigned index) const;
    Variant GetAttributeDefault(const std::string& name) const;
    unsigned GetNumAttributes() const;
    /// Index of the named attribute or -1.
    int GetAttributeIndex(const std::string& name) const;
    /// Restore every attribute to its registered default.
    void ResetToDefault();

    /// Whether the object was created only on this machine (never replicated).
    bool IsTemporary() const { return temporary_; }
    void SetTemporary(bool enable) { temporary_ = enable; }

protected:
    /// Text form of an attribute value as used by the XML format.
    static std::string AttributeToString(const AttributeInfo& attr, const Variant& value);
    /// Parse the text form; false when it does not parse.
    static bool AttributeFromString(const AttributeInfo& attr, const std::string& text, Variant& dest);

    bool temporary_{};
};

/// Accessor through a data member.
template <class C, class T> class MemberAttributeAccessor : public AttributeAccessor
{
public:
    explicit MemberAttributeAccessor(T C::*member) : member_(member) {}
    void Get(const Serializable* object, Variant& dest) const override
    {
        const T& v = static_cast<const C*>(object)->*member_;
        if constexpr (std::is_enum_v<T>)
            dest = Variant(static_cast<int>(v));
        else
            dest = Variant(v);
    }
    void Set(Serializable* object, const Variant& src) override
    {
        if constexpr (std::is_enum_v<T>)
            static_cast<C*>(object)->*member_ = static_cast<T>(src.GetInt());
        else
            static_cast<C*>(object)->*member_ = src.Get<T>();
    }
    bool GetIfChanged(const Serializable* object, Variant& held) const override
    {
        return StoreIfChanged(static_cast<const C*>(object)->*member_, held);
    }

private:
    T C::*member_;
};

/// Accessor through a getter and a setter (value or const reference).
template <class C, class G, class S> class GetSetAttributeAccessor : public AttributeAccessor
{
public:
    GetSetAttributeAccessor(G getter, S setter) : getter_(getter), setter_(setter) {}
    void Get(const Serializable* object, Variant& dest) const override
    {
        using T = std::decay_t<decltype((static_cast<const C*>(object)->*getter_)())>;
        if constexpr (std::is_enum_v<T>)
            dest = Variant(static_cast<int>((static_cast<const C*>(object)->*getter_)()));
        else
            dest = Variant((static_cast<const C*>(object)->*getter_)());
    }
    void Set(Serializable* object, const Variant& src) override
    {
        using T = std::decay_t<decltype((static_cast<const C*>(object)->*getter_)())>;
        if constexpr (std::is_enum_v<T>)
            (static_cast<C*>(object)->*setter_)(static_cast<T>(src.GetInt()));
        else
            (static_cast<C*>(object)->*setter_)(src.Get<T>());
    }
    bool GetIfChanged(const Serializable* object, Variant& held) const override
    {
        return StoreIfChanged((static_cast<const C*>(object)->*getter_)(), held);
    }

private:
    G getter_;
    S setter_;
};

template <class C, class T>
AttributeInfo MakeMemberAttribute(const char* name, VariantType type, T C::*member, const Variant& def, unsigned mode)
{
    AttributeInfo info;
    info.name_ = name;
    info.type_ = type;
    info.defaultValue_ = def;
    info.mode_ = mode;
    info.accessor_ = std::make_shared<MemberAttributeAccessor<C, T>>(member);
    return info;
}

template <class C, class G, class S>
AttributeInfo MakeGetSetAttribute(const char* name, VariantType type, G getter, S setter, const Variant& def, unsigned mode)
{
    AttributeInfo info;
    info.name_ = name;
    info.type_ = type;
    info.defaultValue_ = def;
    info.mode_ = mode;
    info.accessor_ = std::make_shared<GetSetAttributeAccessor<C, G, S>>(getter, setter);
    return info;
}

/// Getter/setter attribute. The setter's parameter type follows from the getter, so an
/// overloaded setter (SetScale(float) / SetScale(const Vector3&)) resolves without casts; both
/// may be members of a base class.
template <class C, class GC, class R>
AttributeInfo MakeAccessorAttribute(const char* name, VariantType type, R (GC::*getter)() const,
                                    void (C::*setter)(const std::decay_t<R>&), const Variant& def, unsigned mode)
{
    return MakeGetSetAttribute<C>(name, type, getter, setter, def, mode);
}

template <class C, class GC, class R>
AttributeInfo MakeAccessorAttribute(const char* name, VariantType type, R (GC::*getter)() const,
                                    void (C::*setter)(std::decay_t<R>), const Variant& def, unsigned mode)
{
    return MakeGetSetAttribute<C>(name, type, getter, setter, def, mode);
}

} // namespace Kelo

/// Attribute registration macros, used inside a class's static RegisterObject(Context*).
/// ClassName is the class being registered (defined by KELO_OBJECT).
#define KELO_ATTRIBUTE(name, type, variable, defaultValue, mode)                                                      \
    ::Kelo::AttributeRegistry::RegisterAttribute(                                                                      \
        ClassName::GetTypeStatic(),                                                                                    \
        ::Kelo::MakeMemberAttribute<ClassName>(name, type, &ClassName::variable, ::Kelo::Variant(defaultValue), mode))

#define KELO_ACCESSOR_ATTRIBUTE(name, type, getFunction, setFunction, defaultValue, mode)                             \
    ::Kelo::AttributeRegistry::RegisterAttribute(                                                                      \
        ClassName::GetTypeStatic(),                                                                                    \
        ::Kelo::MakeAccessorAttribute<ClassName>(name, type, &ClassName::getFunction, &ClassName::setFunction,         \
                                                 ::Kelo::Variant(defaultValue), mode))

/// Enum attribute stored as int; enumNames is a null-terminated array of const char*.
#define KELO_ENUM_ATTRIBUTE(name, variable, enumNames, defaultValue, mode)                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        auto kelo_info_ = ::Kelo::MakeMemberAttribute<ClassName>(name, ::Kelo::VAR_INT, &ClassName::variable,          \
                                                                 ::Kelo::Variant(static_cast<int>(defaultValue)), mode); \
        for (const char* const* kelo_n_ = enumNames; *kelo_n_; ++kelo_n_)                                              \
            kelo_info_.enumNames_.emplace_back(*kelo_n_);                                                              \
        ::Kelo::AttributeRegistry::RegisterAttribute(ClassName::GetTypeStatic(), kelo_info_);                          \
    } while (false)

#define KELO_ENUM_ACCESSOR_ATTRIBUTE(name, getFunction, setFunction, enumNames, defaultValue, mode)                   \
    do                                                                                                                 \
    {                                                                                                                  \
        auto kelo_info_ = ::Kelo::MakeAccessorAttribute<ClassName>(name, ::Kelo::VAR_INT, &ClassName::getFunction,     \
                                                                   &ClassName::setFunction,                            \
                                                                   ::Kelo::Variant(static_cast<int>(defaultValue)), mode); \
        for (const char* const* kelo_n_ = enumNames; *kelo_n_; ++kelo_n_)                                              \
            kelo_info_.enumNames_.emplace_back(*kelo_n_);                                                              \
        ::Kelo::AttributeRegistry::RegisterAttribute(ClassName::GetTypeStatic(), kelo_info_);                          \
    } while (false)

#define KELO_COPY_BASE_ATTRIBUTES(BaseClassName)                                                                       \
    ::Kelo::AttributeRegistry::CopyBaseAttributes(ClassName::GetTypeStatic(), BaseClassName::GetTypeStatic())

#define KELO_REMOVE_ATTRIBUTE(name) ::Kelo::AttributeRegistry::RemoveAttribute(ClassName::GetTypeStatic(), name)

#define KELO_UPDATE_ATTRIBUTE_DEFAULT_VALUE(name, defaultValue)                                                        \
    ::Kelo::AttributeRegistry::UpdateAttributeDefault(ClassName::GetTypeStatic(), name, ::Kelo::Variant(defaultValue))
