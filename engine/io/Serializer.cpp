/*
 * Turns typed values into bytes and hands them to the virtual Write that a concrete stream
 * supplies. Scalars go out as their memory image, and larger values are built from the smaller
 * writers in a fixed field order that a reader has to repeat. Strings and containers carry a count
 * or a terminator so that their end can be found. The first short write ends a chain of calls and
 * gives false, but bytes already written stay in the stream.
 */
#include "io/Serializer.h"

#include <bit>
#include <cstring>

namespace Kelo
{

// WritePod and WriteFloats copy memory as it stands, so a big-endian build would emit reversed
// bytes; this stops such a build instead.
static_assert(std::endian::native == std::endian::little, "binary formats are little-endian; add byte swaps");

namespace
{

// Meant for plain scalars: a struct passed here would also put its padding bytes into the stream.
template <class T> bool WritePod(Serializer& s, const T& value)
{
    return s.Write(&value, sizeof(T)) == sizeof(T);
}

// Sends the whole array in one Write and so bypasses WriteFloat. A subclass that overrides
// WriteFloat sees the parts of a vector but not the elements of a matrix.
bool WriteFloats(Serializer& s, const float* data, unsigned count)
{
    return s.Write(data, count * sizeof(float)) == count * sizeof(float);
}

} // namespace

bool Serializer::WriteInt64(int64_t value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteUInt64(uint64_t value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteInt(int value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteUInt(unsigned value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteShort(short value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteUShort(unsigned short value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteByte(signed char value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteUByte(unsigned char value)
{
    return WritePod(*this, value);
}
// Goes out as one byte of 0 or 1, so the format does not depend on the size of bool.
bool Serializer::WriteBool(bool value)
{
    return WriteUByte(value ? 1 : 0);
}
bool Serializer::WriteFloat(float value)
{
    return WritePod(*this, value);
}
bool Serializer::WriteDouble(double value)
{
    return WritePod(*this, value);
}

// Stores seven bits per byte, lowest group first, with the top bit set while more bytes follow.
// 300 becomes 0xAC 0x02: the low bits 0x2C plus the 0x80 flag, then the remaining 2. Small numbers
// thus take one byte instead of four.
bool Serializer::WriteVLE(unsigned value)
{
    // 32 bits in groups of seven need at most five bytes.
    unsigned char bytes[5];
    unsigned count = 0;
    // The test comes last so that 0 still produces one byte.
    do
    {
        unsigned char b = value & 0x7F;
        value >>= 7;
        if (value)
            b |= 0x80;
        bytes[count++] = b;
    } while (value);
    return Write(bytes, count) == count;
}

bool Serializer::WriteVector2(const Vector2& value)
{
    return WriteFloat(value.x_) && WriteFloat(value.y_);
}

bool Serializer::WriteVector3(const Vector3& value)
{
    return WriteFloat(value.x_) && WriteFloat(value.y_) && WriteFloat(value.z_);
}

bool Serializer::WriteVector4(const Vector4& value)
{
    return WriteFloat(value.x_) && WriteFloat(value.y_) && WriteFloat(value.z_) && WriteFloat(value.w_);
}

bool Serializer::WriteIntVector2(const IntVector2& value)
{
    return WriteInt(value.x_) && WriteInt(value.y_);
}

bool Serializer::WriteIntRect(const IntRect& value)
{
    return WriteInt(value.left_) && WriteInt(value.top_) && WriteInt(value.right_) && WriteInt(value.bottom_);
}

bool Serializer::WriteRect(const Rect& value)
{
    return WriteVector2(value.min_) && WriteVector2(value.max_);
}

// w goes first here, unlike in WriteVector4 where it is last.
bool Serializer::WriteQuaternion(const Quaternion& value)
{
    return WriteFloat(value.w_) && WriteFloat(value.x_) && WriteFloat(value.y_) && WriteFloat(value.z_);
}

bool Serializer::WriteColor(const Color& value)
{
    return WriteFloat(value.r_) && WriteFloat(value.g_) && WriteFloat(value.b_) && WriteFloat(value.a_);
}

bool Serializer::WriteBoundingBox(const BoundingBox& value)
{
    return WriteVector3(value.min_) && WriteVector3(value.max_);
}

bool Serializer::WriteMatrix3(const Matrix3& value)
{
    return WriteFloats(*this, value.Data(), 9);
}

bool Serializer::WriteMatrix3x4(const Matrix3x4& value)
{
    return WriteFloats(*this, value.Data(), 12);
}

bool Serializer::WriteMatrix4(const Matrix4& value)
{
    return WriteFloats(*this, value.Data(), 16);
}

// The length counts bytes, not characters, and zero bytes inside the text are kept. An empty
// string is just the four-byte length.
bool Serializer::WriteString(const std::string& value)
{
    unsigned length = static_cast<unsigned>(value.size());
    return WriteUInt(length) && Write(value.data(), length) == length;
}

// Has no length prefix, so a zero byte inside the text would look like its end to a reader that
// stops at the first one.
bool Serializer::WriteCString(const std::string& value)
{
    unsigned length = static_cast<unsigned>(value.size());
    return Write(value.data(), length) == length && WriteUByte(0);
}

bool Serializer::WriteFileID(const std::string& value)
{
    char id[4] = {' ', ' ', ' ', ' '};
    // Copies at most four bytes over the spaces, so "AB" goes out as "AB" and two spaces.
    std::memcpy(id, value.data(), value.size() < 4 ? value.size() : 4);
    return Write(id, 4) == 4;
}

bool Serializer::WriteStringHash(const StringHash& value)
{
    return WriteUInt(value.Value());
}

bool Serializer::WriteBuffer(const std::vector<unsigned char>& value)
{
    unsigned length = static_cast<unsigned>(value.size());
    // An empty vector may have a null data pointer, so Write is not called for it.
    return WriteUInt(length) && (!length || Write(value.data(), length) == length);
}

bool Serializer::WriteResourceRef(const ResourceRef& value)
{
    return WriteStringHash(value.type_) && WriteString(value.name_);
}

// The type hash is written once for the whole list, followed by the name count and the names.
bool Serializer::WriteResourceRefList(const ResourceRefList& value)
{
    if (!WriteStringHash(value.type_) || !WriteUInt(static_cast<unsigned>(value.names_.size())))
        return false;
    for (const std::string& name : value.names_)
        if (!WriteString(name))
            return false;
    return true;
}

bool Serializer::WriteVariant(const Variant& value)
{
    VariantType type = value.GetType();
    // An address means nothing once read back: store pointers as empty values.
    if (type == VAR_VOIDPTR || type == VAR_PTR)
        return WriteUByte(VAR_NONE);
    // The type byte is the enumerator's number, so renumbering VariantType would change the
    // meaning of data already stored.
    return WriteUByte(static_cast<unsigned char>(type)) && WriteVariantData(value);
}

// Writes no type, so the reader must know it from elsewhere. Empty and pointer values succeed
// without writing a byte. Containers of variants come back through WriteVariant for each element,
// so nested values do carry their type bytes.
bool Serializer::WriteVariantData(const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_NONE:
    case VAR_VOIDPTR:
    case VAR_PTR:
    case MAX_VAR_TYPES:
        return true;
    case VAR_BOOL:
        return WriteBool(value.GetBool());
    case VAR_INT:
        return WriteInt(value.GetInt());
    case VAR_UINT:
        return WriteUInt(value.GetUInt());
    case VAR_INT64:
        return WriteInt64(value.GetInt64());
    case VAR_FLOAT:
        return WriteFloat(value.GetFloat());
    case VAR_DOUBLE:
        return WriteDouble(value.GetDouble());
    case VAR_VECTOR2:
        return WriteVector2(value.GetVector2());
    case VAR_VECTOR3:
        return WriteVector3(value.GetVector3());
    case VAR_VECTOR4:
        return WriteVector4(value.GetVector4());
    case VAR_INTVECTOR2:
        return WriteIntVector2(value.GetIntVector2());
    case VAR_INTRECT:
        return WriteIntRect(value.GetIntRect());
    case VAR_QUATERNION:
        return WriteQuaternion(value.GetQuaternion());
    case VAR_COLOR:
        return WriteColor(value.GetColor());
    case VAR_RECT:
        return WriteRect(value.GetRect());
    case VAR_MATRIX3:
        return WriteMatrix3(value.GetMatrix3());
    case VAR_MATRIX3X4:
        return WriteMatrix3x4(value.GetMatrix3x4());
    case VAR_MATRIX4:
        return WriteMatrix4(value.GetMatrix4());
    case VAR_STRING:
        return WriteString(value.GetString());
    case VAR_STRINGHASH:
        return WriteStringHash(value.GetStringHash());
    case VAR_BUFFER:
        return WriteBuffer(value.GetBuffer());
    case VAR_RESOURCEREF:
        return WriteResourceRef(value.GetResourceRef());
    case VAR_RESOURCEREFLIST:
        return WriteResourceRefList(value.GetResourceRefList());
    case VAR_VARIANTVECTOR:
        return WriteVariantVector(value.GetVariantVector());
    case VAR_VARIANTMAP:
        return WriteVariantMap(value.GetVariantMap());
    case VAR_STRINGVECTOR:
        return WriteStringVector(value.GetStringVector());
    }
    // Reached only when the type matches no case. Without a default label, compilers can warn
    // about an enumerator that has no case.
    return false;
}

bool Serializer::WriteVariantVector(const VariantVector& value)
{
    if (!WriteUInt(static_cast<unsigned>(value.size())))
        return false;
    for (const Variant& v : value)
        if (!WriteVariant(v))
            return false;
    return true;
}

// The elements are known to be strings, so unlike in WriteVariantVector they carry no type byte.
bool Serializer::WriteStringVector(const StringVector& value)
{
    if (!WriteUInt(static_cast<unsigned>(value.size())))
        return false;
    for (const std::string& s : value)
        if (!WriteString(s))
            return false;
    return true;
}

bool Serializer::WriteVariantMap(const VariantMap& value)
{
    if (!WriteUInt(static_cast<unsigned>(value.size())))
        return false;
    // Entries go out in the map's own iteration order.
    for (const auto& [key, v] : value)
        if (!WriteStringHash(key) || !WriteVariant(v))
            return false;
    return true;
}

bool Serializer::WriteLine(const std::string& value)
{
    unsigned length = static_cast<unsigned>(value.size());
    return Write(value.data(), length) == length && WriteUByte('\n');
}

} // namespace Kelo
