#pragma once

#include "core/StringHash.h"
#include "core/Variant.h"
#include "math/BoundingBox.h"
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

#include <string>
#include <vector>

namespace Kelo
{

/// Abstract little-endian output stream. Every typed write returns whether all its bytes went out.
class Serializer
{
public:
    virtual ~Serializer() = default;

    /// Write bytes; returns the number actually written.
    virtual unsigned Write(const void* data, unsigned size) = 0;

    bool WriteInt64(int64_t value);
    bool WriteUInt64(uint64_t value);
    bool WriteInt(int value);
    bool WriteUInt(unsigned value);
    bool WriteShort(short value);
    bool WriteUShort(unsigned short value);
    bool WriteByte(signed char value);
    bool WriteUByte(unsigned char value);
    bool WriteBool(bool value);
    bool WriteFloat(float value);
    bool WriteDouble(double value);
    bool WriteVLE(unsigned value);
    bool WriteVector2(const Vector2& value);
    bool WriteVector3(const Vector3& value);
    bool WriteVector4(const Vector4& value);
    bool WriteIntVector2(const IntVector2& value);
    bool WriteIntRect(const IntRect& value);
    bool WriteRect(const Rect& value);
    bool WriteQuaternion(const Quaternion& value);
    bool WriteColor(const Color& value);
    bool WriteBoundingBox(const BoundingBox& value);
    bool WriteMatrix3(const Matrix3& value);
    bool WriteMatrix3x4(const Matrix3x4& value);
    bool WriteMatrix4(const Matrix4& value);
    /// UTF-8 bytes with a u32 length prefix.
    bool WriteString(const std::string& value);
    /// Bytes followed by a zero byte.
    bool WriteCString(const std::string& value);
    /// Exactly four characters: longer ids are cut, shorter ones padded with spaces.
    bool WriteFileID(const std::string& value);
    bool WriteStringHash(const StringHash& value);
    /// Bytes with a u32 length prefix.
    bool WriteBuffer(const std::vector<unsigned char>& value);
    bool WriteResourceRef(const ResourceRef& value);
    bool WriteResourceRefList(const ResourceRefList& value);
    /// Type byte followed by the value. Pointers cannot be stored: they are written as empty.
    bool WriteVariant(const Variant& value);
    /// The value alone, without the type byte.
    bool WriteVariantData(const Variant& value);
    bool WriteVariantVector(const VariantVector& value);
    bool WriteStringVector(const StringVector& value);
    /// Count, then key hash and variant of each entry.
    bool WriteVariantMap(const VariantMap& value);
    /// Text followed by a line feed.
    bool WriteLine(const std::string& value);
};

} // namespace Kelo
