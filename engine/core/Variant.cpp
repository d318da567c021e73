/*
 * Stores one value out of a fixed set of types in a std::variant whose alternatives are addressed
 * by the VAR_ constants. Scalar getters convert between number types, and the reference getters
 * return a shared default when another type is held, so asking for the wrong type is not an error.
 * ToString and FromString use the same component order and separators, while pointers, variant
 * vectors and variant maps have no text form. FromString replaces the held value even when it
 * fails; only its result tells whether the text was accepted.
 */
#include "core/Variant.h"

#include "math/MathString.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace Kelo
{

const Variant Variant::EMPTY;
// Getters hand out references to these objects when the stored type differs, so they are static
// and shared instead of being built per call.
const VariantBuffer Variant::emptyBuffer;
const ResourceRef Variant::emptyResourceRef;
const ResourceRefList Variant::emptyResourceRefList;
const VariantMap Variant::emptyVariantMap;
const VariantVector Variant::emptyVariantVector;
const StringVector Variant::emptyStringVector;

namespace
{

const std::string emptyString;

// The position of a name must equal its VariantType value, since the table is indexed by type in
// one direction and searched in the other. A name missing at the end would still compile and leave
// an empty string there.
const std::array<std::string, MAX_VAR_TYPES> typeNames = {
    "None",       "Bool",          "Int",        "UInt",         "Int64",           "Float",
    "Double",     "Vector2",       "Vector3",    "Vector4",      "IntVector2",      "IntRect",
    "Quaternion", "Color",         "Rect",       "Matrix3",      "Matrix3x4",       "Matrix4",
    "String",     "StringHash",    "Buffer",     "ResourceRef",  "ResourceRefList", "VoidPtr",
    "Ptr",        "VariantVector", "VariantMap", "StringVector",
};

// Defaults returned by the getters when another type is stored.
const Vector2 defaultVector2{};
const Vector3 defaultVector3{};
const Vector4 defaultVector4{};
const IntVector2 defaultIntVector2{};
const IntRect defaultIntRect{};
const Quaternion defaultQuaternion{};
const Color defaultColor{};
const Rect defaultRect{};
const Matrix3 defaultMatrix3{};
const Matrix3x4 defaultMatrix3x4{};
const Matrix4 defaultMatrix4{};

std::string TrimmedCopy(const std::string& text)
{
    return Trim(text);
}

// Accepts a number only if it fills the whole trimmed text: " 12 " gives 12, while "12px" fails.
// In the failing case out may already hold 12, so callers must look at the result before using it.
// A minus sign fails for an unsigned T.
template <class T> bool ParseWhole(const std::string& text, T& out)
{
    std::string trimmed = TrimmedCopy(text);
    const char* p = trimmed.data();
    const char* end = p + trimmed.size();
    if (p < end && *p == '+')
        ++p;
    if (p >= end)
        return false;
    auto result = std::from_chars(p, end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// Without a precision, to_chars writes the shortest text that reads back as the same value, such
// as "0.1" for 0.1f. The buffer is ample, as a double needs at most 24 characters in this form.
template <class T> std::string ShortestToString(T value)
{
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// A zero hash becomes empty text, a registered hash its name, and an unknown one a raw form such
// as "#0000002a". TextToHash understands all three.
std::string HashToText(StringHash hash)
{
    if (!hash)
        return {};
    std::string text = StringHash::Reverse(hash);
    if (!text.empty())
        return text;
    text.reserve(9);
    text += '#';
    text += hash.ToString();
    return text;
}

// "#" and eight hex digits is a raw hash value (the form HashToText writes for unknown hashes);
// anything else is text to hash.
StringHash TextToHash(const std::string& text)
{
    if (text.size() == 9 && text[0] == '#')
    {
        unsigned value = 0;
        auto result = std::from_chars(text.data() + 1, text.data() + 9, value, 16);
        // All eight characters must be hex digits. "#colour_x" also has nine characters, but
        // parsing stops at the "o", so it is hashed as ordinary text.
        if (result.ec == std::errc() && result.ptr == text.data() + 9)
            return StringHash(value);
    }
    // Hashing from a std::string also registers the text, so HashToText can later write the name
    // again.
    return text.empty() ? StringHash() : StringHash(text);
}

// Stricter than ToBool in StringUtils: a number other than 1 or 0, such as "2", is refused. On
// failure out keeps the value the caller gave it.
bool ParseBool(const std::string& text, bool& out)
{
    std::string lower = ToLower(TrimmedCopy(text));
    if (lower == "true" || lower == "1" || lower == "yes" || lower == "on")
        out = true;
    else if (lower == "false" || lower == "0" || lower == "no" || lower == "off")
        out = false;
    else
        return false;
    return true;
}

template <class T, class F> std::string NumbersToString(const T* values, unsigned count, F toText)
{
    std::string ret;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i)
            ret += ' ';
        ret += toText(values[i]);
    }
    return ret;
}

} // namespace

Variant::Variant(const Variant& rhs) = default;

Variant::Variant(Variant&& rhs) noexcept : value_(std::move(rhs.value_))
{
    // A moved-from box holds no value; make the source a plain empty Variant instead.
    rhs.value_.emplace<VAR_NONE>();
}

Variant::~Variant() = default;

Variant& Variant::operator=(const Variant& rhs)
{
    if (this != &rhs)
        value_ = rhs.value_;
    return *this;
}

Variant& Variant::operator=(Variant&& rhs) noexcept
{
    // Without this check, moving a Variant onto itself would end with the emplace below wiping its
    // own value.
    if (this != &rhs)
    {
        value_ = std::move(rhs.value_);
        rhs.value_.emplace<VAR_NONE>();
    }
    return *this;
}

// Naming the index fixes which alternative is built, whatever conversions exist between the
// argument and the other alternatives. The constructors below do the same.
Variant::Variant(const Matrix3& value) : value_(std::in_place_index<VAR_MATRIX3>, value)
{
}
Variant::Variant(const Matrix3x4& value) : value_(std::in_place_index<VAR_MATRIX3X4>, value)
{
}
Variant::Variant(const Matrix4& value) : value_(std::in_place_index<VAR_MATRIX4>, value)
{
}
Variant::Variant(const std::string& value) : value_(std::in_place_index<VAR_STRING>, value)
{
}
Variant::Variant(std::string&& value) : value_(std::in_place_index<VAR_STRING>, std::move(value))
{
}
// A null pointer is stored as an empty string, so the type is still VAR_STRING and not VAR_NONE.
Variant::Variant(const char* value) : value_(std::in_place_index<VAR_STRING>, std::string(value ? value : ""))
{
}
Variant::Variant(const VariantBuffer& value) : value_(std::in_place_index<VAR_BUFFER>, value)
{
}
Variant::Variant(const ResourceRef& value) : value_(std::in_place_index<VAR_RESOURCEREF>, value)
{
}
Variant::Variant(const ResourceRefList& value) : value_(std::in_place_index<VAR_RESOURCEREFLIST>, value)
{
}
Variant::Variant(const VariantVector& value) : value_(std::in_place_index<VAR_VARIANTVECTOR>, value)
{
}
Variant::Variant(const VariantMap& value) : value_(std::in_place_index<VAR_VARIANTMAP>, value)
{
}
Variant::Variant(const StringVector& value) : value_(std::in_place_index<VAR_STRINGVECTOR>, value)
{
}

// Compares without conversion: an int 1 equals neither a float 1 nor a bool true, although the
// scalar getters would convert one to the other.
bool Variant::operator==(const Variant& rhs) const
{
    if (GetType() != rhs.GetType())
        return false;
    // Pointers are compared by the address GetPtr returns, so two that both give null are equal.
    if (GetType() == VAR_PTR)
        return GetPtr() == rhs.GetPtr();
    return value_ == rhs.value_;
}

namespace
{

// Numeric value of the scalar alternatives; nullopt-like flag for the rest.
template <class R> R NumericAs(const auto& value)
{
    using T = std::decay_t<decltype(value)>;
    // std::visit instantiates this for each alternative, including vectors and boxed types, so the
    // choice has to be made at compile time. Types that are not scalar reach the last branch and
    // give 0.
    if constexpr (std::is_floating_point_v<T> && std::is_integral_v<R>)
    {
        // Out-of-range (and NaN) float to integer conversion is undefined; saturate instead.
        if (!(value == value))
            return R(0);
        if (value <= static_cast<T>(std::numeric_limits<R>::min()))
            return std::numeric_limits<R>::min();
        // The comparison must include equality. The largest 32-bit int, 2147483647, rounds up to
        // 2147483648 as a float, and that value no longer fits an int, so it has to be caught here
        // and not reach the cast.
        if (value >= static_cast<T>(std::numeric_limits<R>::max()))
            return std::numeric_limits<R>::max();
        return static_cast<R>(value);
    }
    else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, unsigned> ||
                       std::is_same_v<T, long long> || std::is_same_v<T, float> || std::is_same_v<T, double>)
        return static_cast<R>(value);
    else if constexpr (std::is_same_v<T, StringHash>)
        return static_cast<R>(value.Value());
    else
        return R(0);
}

} // namespace

bool Variant::GetBool() const
{
    if (auto* p = GetIf<VAR_BOOL>())
        return *p;
    // Going through double keeps fractions, so 0.5 is true, where an integer conversion would cut
    // it to 0. A stored string is not a scalar and gives false, even if its text is "true".
    return std::visit([](const auto& v) { return NumericAs<double>(v) != 0.0; }, value_);
}

int Variant::GetInt() const
{
    if (auto* p = GetIf<VAR_INT>())
        return *p;
    // Floating-point values saturate, so 3e9 gives 2147483647, but wider or unsigned integers are
    // cast and wrap: an unsigned 4294967295 gives -1.
    return std::visit([](const auto& v) { return NumericAs<int>(v); }, value_);
}

unsigned Variant::GetUInt() const
{
    if (auto* p = GetIf<VAR_UINT>())
        return *p;
    // A float -1 becomes the long long -1 and then 4294967295, the same result as an int -1.
    // Saturating straight to unsigned would give 0 instead.
    return std::visit(
        [](const auto& v) -> unsigned
        {
            using T = std::decay_t<decltype(v)>;
            // Go through a signed type so that negative ints keep their bit pattern.
            if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                return static_cast<unsigned>(NumericAs<long long>(v));
            else
                return NumericAs<unsigned>(v);
        },
        value_);
}

long long Variant::GetInt64() const
{
    if (auto* p = GetIf<VAR_INT64>())
        return *p;
    return std::visit([](const auto& v) { return NumericAs<long long>(v); }, value_);
}

float Variant::GetFloat() const
{
    if (auto* p = GetIf<VAR_FLOAT>())
        return *p;
    return std::visit([](const auto& v) { return NumericAs<float>(v); }, value_);
}

double Variant::GetDouble() const
{
    if (auto* p = GetIf<VAR_DOUBLE>())
        return *p;
    return std::visit([](const auto& v) { return NumericAs<double>(v); }, value_);
}

// Integers are taken as ready-made hash values, with a negative int keeping its bits, while a
// string is hashed and thereby also registered for reverse lookup. Other types, Int64 among them,
// give the zero hash.
StringHash Variant::GetStringHash() const
{
    switch (GetType())
    {
    case VAR_STRINGHASH:
        return *GetIf<VAR_STRINGHASH>();
    case VAR_INT:
        return StringHash(static_cast<unsigned>(*GetIf<VAR_INT>()));
    case VAR_UINT:
        return StringHash(*GetIf<VAR_UINT>());
    case VAR_STRING:
        return StringHash(GetString());
    default:
        return StringHash();
    }
}

// For alternatives held directly in the variant. The returned reference points into this object,
// so it must not be used after the Variant is assigned to or destroyed; with another type stored
// it refers to the shared default.
#define KELO_VARIANT_GETTER(Name, Type, Index, Default)                                                                \
    const Type& Variant::Get##Name() const                                                                             \
    {                                                                                                                  \
        if (auto* p = GetIf<Index>())                                                                                  \
            return *p;                                                                                                 \
        return Default;                                                                                                \
    }

// For alternatives held in a box, where Get() reaches the value inside. The macro is used for
// matrices, strings, buffers, resource references and containers, and must match how the type is
// stored, or the expansion returns the box itself.
#define KELO_VARIANT_BOX_GETTER(Name, Type, Index, Default)                                                            \
    const Type& Variant::Get##Name() const                                                                             \
    {                                                                                                                  \
        if (auto* p = GetIf<Index>())                                                                                  \
            return p->Get();                                                                                           \
        return Default;                                                                                                \
    }

KELO_VARIANT_GETTER(Vector2, Vector2, VAR_VECTOR2, defaultVector2)
KELO_VARIANT_GETTER(Vector3, Vector3, VAR_VECTOR3, defaultVector3)
KELO_VARIANT_GETTER(Vector4, Vector4, VAR_VECTOR4, defaultVector4)
KELO_VARIANT_GETTER(IntVector2, IntVector2, VAR_INTVECTOR2, defaultIntVector2)
KELO_VARIANT_GETTER(IntRect, IntRect, VAR_INTRECT, defaultIntRect)
KELO_VARIANT_GETTER(Quaternion, Quaternion, VAR_QUATERNION, defaultQuaternion)
KELO_VARIANT_GETTER(Color, Color, VAR_COLOR, defaultColor)
KELO_VARIANT_GETTER(Rect, Rect, VAR_RECT, defaultRect)
KELO_VARIANT_BOX_GETTER(Matrix3, Matrix3, VAR_MATRIX3, defaultMatrix3)
KELO_VARIANT_BOX_GETTER(Matrix3x4, Matrix3x4, VAR_MATRIX3X4, defaultMatrix3x4)
KELO_VARIANT_BOX_GETTER(Matrix4, Matrix4, VAR_MATRIX4, defaultMatrix4)
KELO_VARIANT_BOX_GETTER(String, std::string, VAR_STRING, emptyString)
KELO_VARIANT_BOX_GETTER(Buffer, VariantBuffer, VAR_BUFFER, emptyBuffer)
KELO_VARIANT_BOX_GETTER(ResourceRef, ResourceRef, VAR_RESOURCEREF, emptyResourceRef)
KELO_VARIANT_BOX_GETTER(ResourceRefList, ResourceRefList, VAR_RESOURCEREFLIST, emptyResourceRefList)
KELO_VARIANT_BOX_GETTER(VariantVector, VariantVector, VAR_VARIANTVECTOR, emptyVariantVector)
KELO_VARIANT_BOX_GETTER(VariantMap, VariantMap, VAR_VARIANTMAP, emptyVariantMap)
KELO_VARIANT_BOX_GETTER(StringVector, StringVector, VAR_STRINGVECTOR, emptyStringVector)

#undef KELO_VARIANT_GETTER
#undef KELO_VARIANT_BOX_GETTER

void* Variant::GetVoidPtr() const
{
    if (auto* p = GetIf<VAR_VOIDPTR>())
        return *p;
    return nullptr;
}

RefCounted* Variant::GetPtr() const
{
    if (auto* p = GetIf<VAR_PTR>())
        return p->Get();
    return nullptr;
}

// Allows editing the stored buffer in place, without copying it out and back. It gives null when
// another type is held, unlike GetBuffer, which falls back to a shared constant. The pointer must
// be dropped once the Variant gets another value; this also holds for the three functions below.
VariantBuffer* Variant::GetBufferPtr()
{
    auto* p = std::get_if<VAR_BUFFER>(&value_);
    return p ? &p->Get() : nullptr;
}

VariantVector* Variant::GetVariantVectorPtr()
{
    auto* p = std::get_if<VAR_VARIANTVECTOR>(&value_);
    return p ? &p->Get() : nullptr;
}

VariantMap* Variant::GetVariantMapPtr()
{
    auto* p = std::get_if<VAR_VARIANTMAP>(&value_);
    return p ? &p->Get() : nullptr;
}

StringVector* Variant::GetStringVectorPtr()
{
    auto* p = std::get_if<VAR_STRINGVECTOR>(&value_);
    return p ? &p->Get() : nullptr;
}

std::string Variant::ToString() const
{
    switch (GetType())
    {
    case VAR_NONE:
        return {};
    case VAR_BOOL:
        return *GetIf<VAR_BOOL>() ? "true" : "false";
    case VAR_INT:
        return std::to_string(*GetIf<VAR_INT>());
    case VAR_UINT:
        return std::to_string(*GetIf<VAR_UINT>());
    case VAR_INT64:
        return std::to_string(*GetIf<VAR_INT64>());
    case VAR_FLOAT:
        return ShortestToString(*GetIf<VAR_FLOAT>());
    case VAR_DOUBLE:
        return ShortestToString(*GetIf<VAR_DOUBLE>());
    case VAR_VECTOR2:
    {
        const Vector2& v = GetVector2();
        const float f[] = {v.x_, v.y_};
        return FloatsToString(f, 2);
    }
    case VAR_VECTOR3:
    {
        const Vector3& v = GetVector3();
        const float f[] = {v.x_, v.y_, v.z_};
        return FloatsToString(f, 3);
    }
    case VAR_VECTOR4:
    {
        const Vector4& v = GetVector4();
        const float f[] = {v.x_, v.y_, v.z_, v.w_};
        return FloatsToString(f, 4);
    }
    case VAR_INTVECTOR2:
    {
        const IntVector2& v = GetIntVector2();
        const int i[] = {v.x_, v.y_};
        return NumbersToString(i, 2, [](int x) { return std::to_string(x); });
    }
    case VAR_INTRECT:
    {
        const IntRect& r = GetIntRect();
        const int i[] = {r.left_, r.top_, r.right_, r.bottom_};
        return NumbersToString(i, 4, [](int x) { return std::to_string(x); });
    }
    case VAR_QUATERNION:
    {
        const Quaternion& q = GetQuaternion();
        // The scalar part w comes first, which is the order FromString passes to the four-value
        // constructor.
        const float f[] = {q.w_, q.x_, q.y_, q.z_};
        return FloatsToString(f, 4);
    }
    case VAR_COLOR:
    {
        const Color& c = GetColor();
        const float f[] = {c.r_, c.g_, c.b_, c.a_};
        return FloatsToString(f, 4);
    }
    case VAR_RECT:
    {
        const Rect& r = GetRect();
        // The minimum corner goes before the maximum corner, matching the argument order
        // FromString uses for Rect.
        const float f[] = {r.min_.x_, r.min_.y_, r.max_.x_, r.max_.y_};
        return FloatsToString(f, 4);
    }
    case VAR_MATRIX3:
        // The element counts 9, 12 and 16 are the ones FromString demands for the three matrix
        // types, so both sides must change together.
        return FloatsToString(GetMatrix3().Data(), 9);
    case VAR_MATRIX3X4:
        return FloatsToString(GetMatrix3x4().Data(), 12);
    case VAR_MATRIX4:
        return FloatsToString(GetMatrix4().Data(), 16);
    case VAR_STRING:
        return GetString();
    case VAR_STRINGHASH:
        return HashToText(*GetIf<VAR_STRINGHASH>());
    case VAR_BUFFER:
    {
        const VariantBuffer& buffer = GetBuffer();
        std::string ret;
        // Each byte takes two hex digits and at most one space: the bytes 10 and 255 become "0a
        // ff".
        ret.reserve(buffer.size() * 3);
        char hex[4];
        for (std::size_t i = 0; i < buffer.size(); ++i)
        {
            if (i)
                ret += ' ';
            std::snprintf(hex, sizeof hex, "%02x", buffer[i]);
            ret += hex;
        }
        return ret;
    }
    case VAR_RESOURCEREF:
    {
        const ResourceRef& ref = GetResourceRef();
        // The first ";" ends the type, so the text stays readable for FromString even if the name
        // holds further ones.
        return HashToText(ref.type_) + ";" + ref.name_;
    }
    case VAR_RESOURCEREFLIST:
    {
        const ResourceRefList& list = GetResourceRefList();
        // A list without names is written as the type alone, with no ";", and FromString accepts
        // that form.
        std::string ret = HashToText(list.type_);
        for (const std::string& name : list.names_)
            ret += ";" + name;
        return ret;
    }
    case VAR_STRINGVECTOR:
        return Join(GetStringVector(), ";");
    // These have no text form and give an empty string. FromString accepts that text for them but
    // yields a null pointer or an empty container, so the content does not survive the trip.
    case VAR_VOIDPTR:
    case VAR_PTR:
    case VAR_VARIANTVECTOR:
    case VAR_VARIANTMAP:
    default:
        return {};
    }
}

// Except for an unknown type, which clears the Variant, the result has the requested type even on
// failure and then holds that type's default. A caller that needs the old value after an error
// must keep its own copy.
bool Variant::FromString(VariantType type, const std::string& text)
{
    switch (type)
    {
    case VAR_NONE:
        Clear();
        return true;
    case VAR_BOOL:
    {
        bool value = false;
        // ParseBool does not touch value when it fails, so false is stored without a separate
        // choice.
        bool ok = ParseBool(text, value);
        *this = value;
        return ok;
    }
    case VAR_INT:
    {
        int value = 0;
        // A failed parse may have left part of the number in value, so it is used only when ok is
        // set: "12px" stores 0, not 12. The other number cases follow the same pattern.
        bool ok = ParseWhole(text, value);
        *this = ok ? value : 0;
        return ok;
    }
    case VAR_UINT:
    {
        unsigned value = 0;
        bool ok = ParseWhole(text, value);
        *this = ok ? value : 0u;
        return ok;
    }
    case VAR_INT64:
    {
        long long value = 0;
        bool ok = ParseWhole(text, value);
        *this = ok ? value : 0ll;
        return ok;
    }
    case VAR_FLOAT:
    {
        float value = 0.0f;
        bool ok = ParseWhole(text, value);
        *this = ok ? value : 0.0f;
        return ok;
    }
    case VAR_DOUBLE:
    {
        double value = 0.0;
        bool ok = ParseWhole(text, value);
        *this = ok ? value : 0.0;
        return ok;
    }
    case VAR_VECTOR2:
    {
        float f[2] = {};
        // Too few numbers reject the whole text, so a vector is not stored half filled: "1" leaves
        // the default Vector2 and returns false.
        bool ok = ParseFloats(text, f, 2) == 2;
        *this = ok ? Vector2(f[0], f[1]) : Vector2();
        return ok;
    }
    case VAR_VECTOR3:
    {
        float f[3] = {};
        bool ok = ParseFloats(text, f, 3) == 3;
        *this = ok ? Vector3(f[0], f[1], f[2]) : Vector3();
        return ok;
    }
    case VAR_VECTOR4:
    {
        float f[4] = {};
        bool ok = ParseFloats(text, f, 4) == 4;
        *this = ok ? Vector4(f[0], f[1], f[2], f[3]) : Vector4();
        return ok;
    }
    case VAR_INTVECTOR2:
    {
        int i[2] = {};
        bool ok = ParseInts(text, i, 2) == 2;
        *this = ok ? IntVector2(i[0], i[1]) : IntVector2();
        return ok;
    }
    case VAR_INTRECT:
    {
        int i[4] = {};
        bool ok = ParseInts(text, i, 4) == 4;
        *this = ok ? IntRect(i[0], i[1], i[2], i[3]) : IntRect();
        return ok;
    }
    case VAR_QUATERNION:
    {
        // "w x y z"; three values are taken as Euler angles "pitch yaw roll" in degrees.
        float f[4] = {};
        unsigned n = ParseFloats(text, f, 4);
        // The number of values picks the constructor: "1 0 0 0" is read as w x y z, but "0 90 0"
        // as angles.
        if (n == 4)
            *this = Quaternion(f[0], f[1], f[2], f[3]);
        else if (n == 3)
            *this = Quaternion(f[0], f[1], f[2]);
        else
            *this = Quaternion();
        return n >= 3;
    }
    case VAR_COLOR:
    {
        // "r g b a"; alpha may be left out and is then 1.
        float f[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        unsigned n = ParseFloats(text, f, 4);
        bool ok = n >= 3;
        *this = ok ? Color(f[0], f[1], f[2], f[3]) : Color();
        return ok;
    }
    case VAR_RECT:
    {
        float f[4] = {};
        bool ok = ParseFloats(text, f, 4) == 4;
        *this = ok ? Rect(f[0], f[1], f[2], f[3]) : Rect();
        return ok;
    }
    case VAR_MATRIX3:
    {
        float f[9] = {};
        bool ok = ParseFloats(text, f, 9) == 9;
        *this = ok ? Matrix3(f) : Matrix3();
        return ok;
    }
    case VAR_MATRIX3X4:
    {
        float f[12] = {};
        bool ok = ParseFloats(text, f, 12) == 12;
        *this = ok ? Matrix3x4(f) : Matrix3x4();
        return ok;
    }
    case VAR_MATRIX4:
    {
        float f[16] = {};
        bool ok = ParseFloats(text, f, 16) == 16;
        *this = ok ? Matrix4(f) : Matrix4();
        return ok;
    }
    // The text is kept as it is, with its outer spaces, unlike the number and hash cases, which
    // trim.
    case VAR_STRING:
        *this = text;
        return true;
    // No text is refused here: a blank one gives the zero hash, and the rest is either a raw value
    // or a name to hash.
    case VAR_STRINGHASH:
        *this = TextToHash(Trim(text));
        return true;
    case VAR_BUFFER:
    {
        VariantBuffer buffer;
        bool ok = true;
        // Line breaks and tabs become spaces, and Split drops empty parts, so the spacing between
        // bytes is free. Blank text has no tokens and gives an empty buffer with success.
        for (const std::string& token : Split(Replace(Replace(text, '\n', ' '), '\t', ' '), ' '))
        {
            unsigned value = 0;
            auto result = std::from_chars(token.data(), token.data() + token.size(), value, 16);
            // A token must be hex to its last character and fit a byte: "f" gives 15, while "100"
            // is 256 and fails. One bad token also discards the bytes read before it.
            if (result.ec != std::errc() || result.ptr != token.data() + token.size() || value > 255)
            {
                ok = false;
                break;
            }
            buffer.push_back(static_cast<unsigned char>(value));
        }
        *this = ok ? buffer : VariantBuffer();
        return ok;
    }
    case VAR_RESOURCEREF:
    {
        std::size_t sep = text.find(';');
        // The separator is required even when the name is empty: "Texture;" is accepted with an
        // empty name, "Texture" alone is not.
        if (sep == std::string::npos)
        {
            *this = ResourceRef();
            return false;
        }
        *this = ResourceRef(TextToHash(text.substr(0, sep)), text.substr(sep + 1));
        return true;
    }
    case VAR_RESOURCEREFLIST:
    {
        std::size_t sep = text.find(';');
        if (text.empty())
        {
            *this = ResourceRefList();
            return false;
        }
        // Without a ";" sep is npos, so substr takes the whole text as the type and the list stays
        // empty.
        ResourceRefList list(TextToHash(text.substr(0, sep)));
        // Empty names are kept so that positions do not shift: "T;a;;b" gives three names, the
        // second one empty.
        if (sep != std::string::npos)
            list.names_ = Split(text.substr(sep + 1), ';', true);
        *this = list;
        return true;
    }
    // Split with keepEmpty would turn empty text into one empty string, so that case is handled
    // apart to give an empty vector.
    case VAR_STRINGVECTOR:
        *this = text.empty() ? StringVector() : Split(text, ';', true);
        return true;
    // An address cannot be restored from text, so the pointer becomes null and only empty text,
    // which is what ToString writes, counts as success.
    case VAR_VOIDPTR:
        *this = static_cast<void*>(nullptr);
        return text.empty();
    case VAR_PTR:
        *this = static_cast<RefCounted*>(nullptr);
        return text.empty();
    // Nested values are not parsed here; blank text gives an empty container, and anything else
    // gives the same container but returns false.
    case VAR_VARIANTVECTOR:
        *this = VariantVector();
        return Trim(text).empty();
    case VAR_VARIANTMAP:
        *this = VariantMap();
        return Trim(text).empty();
    default:
        Clear();
        return false;
    }
}

bool Variant::FromString(const std::string& typeName, const std::string& text)
{
    VariantType type = GetTypeFromName(typeName);
    // GetTypeFromName returns VAR_NONE both for "None" and for an unknown name, so the name itself
    // is compared to tell them apart. "None" goes on and succeeds, while an unknown name clears
    // the value and fails.
    if (type == VAR_NONE && typeName != typeNames[VAR_NONE])
    {
        Clear();
        return false;
    }
    return FromString(type, text);
}

const std::string& Variant::GetTypeName(VariantType type)
{
    // Values from MAX_VAR_TYPES upwards give an empty name instead of reading past the table.
    return type < MAX_VAR_TYPES ? typeNames[type] : emptyString;
}

VariantType Variant::GetTypeFromName(const std::string& typeName)
{
    // The match is exact, including case: "Int" is found, "int" is not. The position found is
    // itself the type, which relies on the order of typeNames.
    for (unsigned i = 0; i < MAX_VAR_TYPES; ++i)
        if (typeNames[i] == typeName)
            return static_cast<VariantType>(i);
    return VAR_NONE;
}

} // namespace Kelo
