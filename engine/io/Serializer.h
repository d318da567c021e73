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
/// The typed writes are virtual so that a stream may keep typed values instead of bytes
/// (VariantRecorder); byte streams only implement Write.
class Serializer
{
public:
    virtual ~Serializer() = default;

    /// Write bytes; returns the number actually written.
    virtual unsigned Write(const void* data, unsigned size) = 0;

    virtual bool WriteInt64(int64_t value);
    virtual bool WriteUInt64(uint64_t value);
    virtual bool WriteInt(int value);
    virtual bool WriteUInt(unsigned value);
    virtual bool WriteShort(short value);
    virtual bool WriteUShort(unsigned short value);
    virtual bool WriteByte(signed char value);
    virtual bool WriteUByte(unsigned char value);
    virtual bool WriteBool(bool value);
    virtual bool WriteFloat(float value);
    virtual bool WriteDouble(double value);
    virtual bool WriteVLE(unsigned value);
    virtual bool WriteVector2(const Vector2& value);
    virtual bool WriteVector3(const Vector3& value);
    virtual bool WriteVector4(const Vector4& value);
    virtual bool WriteIntVector2(const IntVector2& value);
    virtual bool WriteIntRect(const IntRect& value);
    virtual bool WriteRect(const Rect& value);
    virtual bool WriteQuaternion(const Quaternion& value);
    virtual bool WriteColor(const Color& value);
    virtual bool WriteBoundingBox(const BoundingBox& value);
    virtual bool WriteMatrix3(const Matrix3& value);
    virtual bool WriteMatrix3x4(const Matrix3x4& value);
    virtual bool WriteMatrix4(const Matrix4& value);
    /// UTF-8 bytes with a u32 length prefix.
    virtual bool WriteString(const std::string& value);
    /// Bytes followed by a zero byte.
    virtual bool WriteCString(const std::string& value);
    /// Exactly four characters: longer ids are cut, shorter ones padded with spaces.
    virtual bool WriteFileID(const std::string& value);
    virtual bool WriteStringHash(const StringHash& value);
    /// Bytes with a u32 length prefix.
    virtual bool WriteBuffer(const std::vector<unsigned char>& value);
    virtual bool WriteResourceRef(const ResourceRef& value);
    virtual bool WriteResourceRefList(const ResourceRefList& value);
    /// Type byte followed by the value. Pointers cannot be stored: they are written as empty.
    virtual bool WriteVariant(const Variant& value);
    /// The value alone, without the type byte.
    virtual bool WriteVariantData(const Variant& value);
    virtual bool WriteVariantVector(const VariantVector& value);
    virtual bool WriteStringVector(const StringVector& value);
    /// Count, then key hash and variant of each entry.
    virtual bool WriteVariantMap(const VariantMap& value);
    /// Text followed by a line feed.
    virtual bool WriteLine(const std::string& value);
};

} // namespace Kelo
