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
/// sticky failure flag, so loaders can read a whole record and check once.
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

    int64_t ReadInt64();
    uint64_t ReadUInt64();
    int ReadInt();
    unsigned ReadUInt();
    short ReadShort();
    unsigned short ReadUShort();
    signed char ReadByte();
    unsigned char ReadUByte();
    bool ReadBool();
    float ReadFloat();
    double ReadDouble();
    /// Variable-length unsigned (7 bits a byte, high bit continues), at most 5 bytes.
    unsigned ReadVLE();
    Vector2 ReadVector2();
    Vector3 ReadVector3();
    Vector4 ReadVector4();
    IntVector2 ReadIntVector2();
    IntRect ReadIntRect();
    Rect ReadRect();
    Quaternion ReadQuaternion();
    Color ReadColor();
    BoundingBox ReadBoundingBox();
    Matrix3 ReadMatrix3();
    Matrix3x4 ReadMatrix3x4();
    Matrix4 ReadMatrix4();
    /// String with a u32 byte-length prefix.
    std::string ReadString();
    /// Text up to a zero byte or the end.
    std::string ReadCString();
    /// Four characters identifying a file format.
    std::string ReadFileID();
    StringHash ReadStringHash();
    /// Buffer with a u32 length prefix.
    std::vector<unsigned char> ReadBuffer();
    ResourceRef ReadResourceRef();
    ResourceRefList ReadResourceRefList();
    /// Variant written by Serializer::WriteVariant (type byte, then the value).
    Variant ReadVariant();
    /// Variant value of a known type.
    Variant ReadVariant(VariantType type);
    VariantVector ReadVariantVector();
    StringVector ReadStringVector();
    VariantMap ReadVariantMap();
    /// Line of text ending in LF, CR or CR LF (the terminator is not returned).
    std::string ReadLine();
    /// Everything from the current position to the end.
    std::vector<unsigned char> ReadAll();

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
