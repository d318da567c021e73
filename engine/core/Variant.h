#pragma once

#include "core/Ptr.h"
#include "core/RefCounted.h"
#include "core/StringHash.h"
#include "core/StringUtils.h"
#include "math/Color.h"
#include "math/IntRect.h"
#include "math/IntVector2.h"
#include "math/Matrix3.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Rect.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Kelo
{

/// Value types a Variant holds. The numbering is stored in binary files: append, never reorder.
enum VariantType : unsigned char
{
    VAR_NONE = 0,
    VAR_BOOL,
    VAR_INT,
    VAR_UINT,
    VAR_INT64,
    VAR_FLOAT,
    VAR_DOUBLE,
    VAR_VECTOR2,
    VAR_VECTOR3,
    VAR_VECTOR4,
    VAR_INTVECTOR2,
    VAR_INTRECT,
    VAR_QUATERNION,
    VAR_COLOR,
    VAR_RECT,
    VAR_MATRIX3,
    VAR_MATRIX3X4,
    VAR_MATRIX4,
    VAR_STRING,
    VAR_STRINGHASH,
    VAR_BUFFER,
    VAR_RESOURCEREF,
    VAR_RESOURCEREFLIST,
    VAR_VOIDPTR,
    VAR_PTR,
    VAR_VARIANTVECTOR,
    VAR_VARIANTMAP,
    VAR_STRINGVECTOR,
    MAX_VAR_TYPES
};

class Variant;

using VariantBuffer = std::vector<unsigned char>;
using VariantVector = std::vector<Variant>;
using VariantMap = std::unordered_map<StringHash, Variant>;

/// A typed reference to a resource by name ("Model;Models/Box.mdl" in text form).
struct ResourceRef
{
    ResourceRef() = default;
    explicit ResourceRef(StringHash type) : type_(type) {}
    ResourceRef(StringHash type, const std::string& name) : type_(type), name_(name) {}

    bool operator==(const ResourceRef& rhs) const { return type_ == rhs.type_ && name_ == rhs.name_; }
    bool operator!=(const ResourceRef& rhs) const { return !(*this == rhs); }

    StringHash type_;
    std::string name_;
};

/// Resources of one type by name ("Material;a.xml;b.xml" in text form).
struct ResourceRefList
{
    ResourceRefList() = default;
    explicit ResourceRefList(StringHash type) : type_(type) {}
    ResourceRefList(StringHash type, const StringVector& names) : type_(type), names_(names) {}

    bool operator==(const ResourceRefList& rhs) const { return type_ == rhs.type_ && names_ == rhs.names_; }
    bool operator!=(const ResourceRefList& rhs) const { return !(*this == rhs); }

    StringHash type_;
    StringVector names_;
};

/// Owning pointer with value semantics, so that large alternatives keep Variant small.
template <class T> class VariantBox
{
public:
    explicit VariantBox(const T& value) : ptr_(new T(value)) {}
    explicit VariantBox(T&& value) : ptr_(new T(std::move(value))) {}
    VariantBox(const VariantBox& rhs) : ptr_(new T(*rhs.ptr_)) {}
    VariantBox(VariantBox&& rhs) noexcept : ptr_(rhs.ptr_) { rhs.ptr_ = nullptr; }
    VariantBox& operator=(const VariantBox& rhs)
    {
        if (this != &rhs)
        {
            T* copy = new T(*rhs.ptr_);
            delete ptr_;
            ptr_ = copy;
        }
        return *this;
    }
    VariantBox& operator=(VariantBox&& rhs) noexcept
    {
        std::swap(ptr_, rhs.ptr_);
        return *this;
    }
    ~VariantBox() { delete ptr_; }

    T& Get() const { return *ptr_; }
    bool operator==(const VariantBox& rhs) const { return *ptr_ == *rhs.ptr_; }

private:
    T* ptr_;
};

/// A value of one of the VariantType types: event parameters, node variables, attribute values.
/// Values up to 16 bytes are stored inline; strings, matrices and containers live in the heap.
/// RefCounted pointers are held weakly and read null once the object is gone.
class Variant
{
public:
    Variant() noexcept = default;
    Variant(const Variant& rhs);
    Variant(Variant&& rhs) noexcept;
    ~Variant();
    Variant& operator=(const Variant& rhs);
    Variant& operator=(Variant&& rhs) noexcept;

    Variant(bool value) : value_(std::in_place_index<VAR_BOOL>, value) {}
    Variant(int value) : value_(std::in_place_index<VAR_INT>, value) {}
    Variant(unsigned value) : value_(std::in_place_index<VAR_UINT>, value) {}
    Variant(long value) : value_(std::in_place_index<VAR_INT64>, static_cast<long long>(value)) {}
    Variant(long long value) : value_(std::in_place_index<VAR_INT64>, value) {}
    Variant(unsigned long value) : value_(std::in_place_index<VAR_INT64>, static_cast<long long>(value)) {}
    Variant(unsigned long long value) : value_(std::in_place_index<VAR_INT64>, static_cast<long long>(value)) {}
    Variant(float value) : value_(std::in_place_index<VAR_FLOAT>, value) {}
    Variant(double value) : value_(std::in_place_index<VAR_DOUBLE>, value) {}
    Variant(const Vector2& value) : value_(std::in_place_index<VAR_VECTOR2>, value) {}
    Variant(const Vector3& value) : value_(std::in_place_index<VAR_VECTOR3>, value) {}
    Variant(const Vector4& value) : value_(std::in_place_index<VAR_VECTOR4>, value) {}
    Variant(const IntVector2& value) : value_(std::in_place_index<VAR_INTVECTOR2>, value) {}
    Variant(const IntRect& value) : value_(std::in_place_index<VAR_INTRECT>, value) {}
    Variant(const Quaternion& value) : value_(std::in_place_index<VAR_QUATERNION>, value) {}
    Variant(const Color& value) : value_(std::in_place_index<VAR_COLOR>, value) {}
    Variant(const Rect& value) : value_(std::in_place_index<VAR_RECT>, value) {}
    Variant(const Matrix3& value);
    Variant(const Matrix3x4& value);
    Variant(const Matrix4& value);
    Variant(const std::string& value);
    Variant(std::string&& value);
    Variant(const char* value);
    Variant(StringHash value) : value_(std::in_place_index<VAR_STRINGHASH>, value) {}
    Variant(const VariantBuffer& value);
    Variant(const ResourceRef& value);
    Variant(const ResourceRefList& value);
    Variant(void* value) : value_(std::in_place_index<VAR_VOIDPTR>, value) {}
    /// A null object pointer (VAR_PTR).
    Variant(std::nullptr_t) : value_(std::in_place_index<VAR_PTR>) {}
    Variant(RefCounted* value) : value_(std::in_place_index<VAR_PTR>, value) {}
    template <class T> Variant(const SharedPtr<T>& value) : Variant(static_cast<RefCounted*>(value.Get())) {}
    template <class T> Variant(const WeakPtr<T>& value) : Variant(static_cast<RefCounted*>(value.Get())) {}
    Variant(const VariantVector& value);
    Variant(const VariantMap& value);
    Variant(const StringVector& value);
    /// Value of the given type parsed from its text form (see FromString).
    Variant(VariantType type, const std::string& text) { FromString(type, text); }

    /// Same type and same value. Pointers compare by address.
    bool operator==(const Variant& rhs) const;
    bool operator!=(const Variant& rhs) const { return !(*this == rhs); }
    /// *this == Variant(value), without building that Variant (no copy of a string or list).
    template <class T> bool Holds(const T& value) const;

    VariantType GetType() const { return static_cast<VariantType>(value_.index()); }
    const std::string& GetTypeName() const { return GetTypeName(GetType()); }
    bool IsEmpty() const { return GetType() == VAR_NONE; }
    void Clear() { value_.emplace<VAR_NONE>(); }

    /// Numeric getters convert between bool, the integer types, float, double (and StringHash
    /// values); other types give 0.
    bool GetBool() const;
    int GetInt() const;
    unsigned GetUInt() const;
    long long GetInt64() const;
    float GetFloat() const;
    double GetDouble() const;
    /// From a StringHash, an integer, or a string (hashed).
    StringHash GetStringHash() const;

    /// The stored value, or a default (zero vectors, identity rotation and matrices, white colour)
    /// when the Variant holds another type.
    const Vector2& GetVector2() const;
    const Vector3& GetVector3() const;
    const Vector4& GetVector4() const;
    const IntVector2& GetIntVector2() const;
    const IntRect& GetIntRect() const;
    const Quaternion& GetQuaternion() const;
    const Color& GetColor() const;
    const Rect& GetRect() const;
    const Matrix3& GetMatrix3() const;
    const Matrix3x4& GetMatrix3x4() const;
    const Matrix4& GetMatrix4() const;
    const std::string& GetString() const;
    const VariantBuffer& GetBuffer() const;
    const ResourceRef& GetResourceRef() const;
    const ResourceRefList& GetResourceRefList() const;
    void* GetVoidPtr() const;
    /// The RefCounted object, or null when another type is stored or the object is gone.
    RefCounted* GetPtr() const;
    template <class T> T* GetPtr() const { return dynamic_cast<T*>(GetPtr()); }
    const VariantVector& GetVariantVector() const;
    const VariantMap& GetVariantMap() const;
    const StringVector& GetStringVector() const;

    /// Mutable access to stored containers; null when another type is stored.
    VariantBuffer* GetBufferPtr();
    VariantVector* GetVariantVectorPtr();
    VariantMap* GetVariantMapPtr();
    StringVector* GetStringVectorPtr();

    template <class T> T Get() const;

    /// Text form: "true"/"false"; decimal integers; shortest round-trip floats; vectors "x y z";
    /// quaternions "w x y z"; colours "r g b a"; rects "left top right bottom"; matrices row by row;
    /// StringHash as its registered text, or "#" and eight hex digits when unknown; buffers as hex
    /// bytes separated by spaces; ResourceRef "Type;name"; ResourceRefList "Type;name1;name2";
    /// string vectors joined with ";". Pointers, variant vectors and maps have no text form (empty).
    std::string ToString() const;
    /// Sets this Variant to a value of the type parsed from text. Returns false (leaving the
    /// type's default value) when the text does not hold a complete value of that type.
    bool FromString(VariantType type, const std::string& text);
    /// FromString with the type given by name ("Vector3").
    bool FromString(const std::string& typeName, const std::string& text);

    /// Type names as used in scene files: "None", "Bool", "Int", "UInt", "Int64", "Float", ...
    static const std::string& GetTypeName(VariantType type);
    /// VAR_NONE for an unknown name.
    static VariantType GetTypeFromName(const std::string& typeName);

    static const Variant EMPTY;
    static const VariantBuffer emptyBuffer;
    static const ResourceRef emptyResourceRef;
    static const ResourceRefList emptyResourceRefList;
    static const VariantMap emptyVariantMap;
    static const VariantVector emptyVariantVector;
    static const StringVector emptyStringVector;

private:
    // Alternative order matches VariantType.
    using Storage =
        std::variant<std::monostate, bool, int, unsigned, long long, float, double, Vector2, Vector3, Vector4,
                     IntVector2, IntRect, Quaternion, Color, Rect, VariantBox<Matrix3>, VariantBox<Matrix3x4>,
                     VariantBox<Matrix4>, VariantBox<std::string>, StringHash, VariantBox<VariantBuffer>,
                     VariantBox<ResourceRef>, VariantBox<ResourceRefList>, void*, WeakPtr<RefCounted>,
                     VariantBox<VariantVector>, VariantBox<VariantMap>, VariantBox<StringVector>>;

    template <VariantType I> const auto* GetIf() const { return std::get_if<I>(&value_); }

    Storage value_;
};

namespace Detail
{
template <class T, class Storage> struct IsAlternativeOf;
template <class T, class... A>
struct IsAlternativeOf<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)>
{
};
} // namespace Detail

template <class T> bool Variant::Holds(const T& value) const
{
    // A type the storage holds as it is, or boxed, is compared in place; pointers (compared by
    // address whatever holds them) and any other type go through the Variant they would become.
    if constexpr (std::is_same_v<T, WeakPtr<RefCounted>>)
        return *this == Variant(value);
    else if constexpr (Detail::IsAlternativeOf<T, Storage>::value)
    {
        const T* held = std::get_if<T>(&value_);
        return held && *held == value;
    }
    else if constexpr (Detail::IsAlternativeOf<VariantBox<T>, Storage>::value)
    {
        const VariantBox<T>* held = std::get_if<VariantBox<T>>(&value_);
        return held && held->Get() == value;
    }
    else
        return *this == Variant(value);
}

template <> inline bool Variant::Get<bool>() const
{
    return GetBool();
}
template <> inline int Variant::Get<int>() const
{
    return GetInt();
}
template <> inline unsigned Variant::Get<unsigned>() const
{
    return GetUInt();
}
template <> inline long long Variant::Get<long long>() const
{
    return GetInt64();
}
template <> inline long Variant::Get<long>() const
{
    return static_cast<long>(GetInt64());
}
template <> inline float Variant::Get<float>() const
{
    return GetFloat();
}
template <> inline double Variant::Get<double>() const
{
    return GetDouble();
}
template <> inline StringHash Variant::Get<StringHash>() const
{
    return GetStringHash();
}
template <> inline Vector2 Variant::Get<Vector2>() const
{
    return GetVector2();
}
template <> inline Vector3 Variant::Get<Vector3>() const
{
    return GetVector3();
}
template <> inline Vector4 Variant::Get<Vector4>() const
{
    return GetVector4();
}
template <> inline IntVector2 Variant::Get<IntVector2>() const
{
    return GetIntVector2();
}
template <> inline IntRect Variant::Get<IntRect>() const
{
    return GetIntRect();
}
template <> inline Quaternion Variant::Get<Quaternion>() const
{
    return GetQuaternion();
}
template <> inline Color Variant::Get<Color>() const
{
    return GetColor();
}
template <> inline Rect Variant::Get<Rect>() const
{
    return GetRect();
}
template <> inline Matrix3 Variant::Get<Matrix3>() const
{
    return GetMatrix3();
}
template <> inline Matrix3x4 Variant::Get<Matrix3x4>() const
{
    return GetMatrix3x4();
}
template <> inline Matrix4 Variant::Get<Matrix4>() const
{
    return GetMatrix4();
}
template <> inline std::string Variant::Get<std::string>() const
{
    return GetString();
}
template <> inline VariantBuffer Variant::Get<VariantBuffer>() const
{
    return GetBuffer();
}
template <> inline ResourceRef Variant::Get<ResourceRef>() const
{
    return GetResourceRef();
}
template <> inline ResourceRefList Variant::Get<ResourceRefList>() const
{
    return GetResourceRefList();
}
template <> inline void* Variant::Get<void*>() const
{
    return GetVoidPtr();
}
template <> inline RefCounted* Variant::Get<RefCounted*>() const
{
    return GetPtr();
}
template <> inline VariantVector Variant::Get<VariantVector>() const
{
    return GetVariantVector();
}
template <> inline VariantMap Variant::Get<VariantMap>() const
{
    return GetVariantMap();
}
template <> inline StringVector Variant::Get<StringVector>() const
{
    return GetStringVector();
}

} // namespace Kelo
