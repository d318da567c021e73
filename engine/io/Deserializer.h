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

/// Abstract little-endian input stream. A read that runs past the end yields zero values and sets a
/// sticky failure flag, so loaders can read a whole record and check once. The typed reads are
/// virtual so that a stream may hand back typed values instead of bytes (VariantReplayer).
class Deserializer
{
public:
    Deserializer() = default;
    explicit Deserializer(unsigned size) : size_(size) {}
    virtual ~Deserializer() = default;

    /// Read up to size bytes; returns the number actually read.
    virtual unsigned Read(void* dest, unsigned size) = 0;
    /// Set the position from the start; returns the new position (clamped to the size).
    virtual unsigned Seek(unsigned position) = 0;
    /// Name of the stream (file name) for log messages.
    virtual const std::string& GetName() const;

    /// Move the position relative to the current one.
    unsigned SeekRelative(int delta);
    unsigned GetPosition() const { return position_; }
    unsigned Tell() const { return position_; }
    unsigned GetSize() const { return size_; }
    bool IsEof() const { return position_ >= size_; }
    /// Whether any typed read ran past the end.
    bool HasFailed() const { return failed_; }
    void ClearFailed() { failed_ = false; }

    virtual int64_t ReadInt64();
    virtual uint64_t ReadUInt64();
    virtual int ReadInt();
    virtual unsigned ReadUInt();
    virtual short ReadShort();
    virtual unsigned short ReadUShort();
    virtual signed char ReadByte();
    virtual unsigned char ReadUByte();
    virtual bool ReadBool();
    virtual float ReadFloat();
    virtual double ReadDouble();
    /// Variable-length unsigned (7 bits a byte, high bit continues), at most 5 bytes.
    virtual unsigned ReadVLE();
    virtual Vector2 ReadVector2();
    virtual Vector3 ReadVector3();
    virtual Vector4 ReadVector4();
    virtual IntVector2 ReadIntVector2();
    virtual IntRect ReadIntRect();
    virtual Rect ReadRect();
    virtual Quaternion ReadQuaternion();
    virtual Color ReadColor();
    virtual BoundingBox ReadBoundingBox();
    virtual Matrix3 ReadMatrix3();
    virtual Matrix3x4 ReadMatrix3x4();
    virtual Matrix4 ReadMatrix4();
    /// String with a u32 byte-length prefix.
    virtual std::string ReadString();
    /// Text up to a zero byte or the end.
    virtual std::string ReadCString();
    /// Four characters identifying a file format.
    virtual std::string ReadFileID();
    virtual StringHash ReadStringHash();
    /// Buffer with a u32 length prefix.
    virtual std::vector<unsigned char> ReadBuffer();
    virtual ResourceRef ReadResourceRef();
    virtual ResourceRefList ReadResourceRefList();
    /// Variant written by Serializer::WriteVariant (type byte, then the value).
    virtual Variant ReadVariant();
    /// Variant value of a known type.
    virtual Variant ReadVariant(VariantType type);
    virtual VariantVector ReadVariantVector();
    virtual StringVector ReadStringVector();
    virtual VariantMap ReadVariantMap();
    /// Line of text ending in LF, CR or CR LF (the terminator is not returned).
    virtual std::string ReadLine();
    /// Everything from the current position to the end.
    virtual std::vector<unsigned char> ReadAll();

protected:
    /// Read exactly size bytes or zero-fill and mark failure.
    bool ReadExact(void* dest, unsigned size);
    /// Length prefix that cannot exceed what is left in the stream.
    bool ReadLength(unsigned& length, unsigned elementSize);

    unsigned position_{};
    unsigned size_{};
    bool failed_{};
};

} // namespace Kelo
