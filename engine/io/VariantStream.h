#pragma once

#include "io/Deserializer.h"
#include "io/Serializer.h"

namespace Kelo
{

/// Serializer that keeps each typed write as one Variant of that type instead of bytes, so the
/// values can be stored readably (a behaviour's saved state in a scene file). Integer widths
/// without a Variant type of their own are kept as Int (signed) or UInt (unsigned); a bounding box
/// as two Vector3; C strings, file ids and lines as String. Raw Write calls in a row become one
/// Buffer value.
class VariantRecorder : public Serializer
{
public:
    unsigned Write(const void* data, unsigned size) override;

    bool WriteInt64(int64_t value) override;
    bool WriteUInt64(uint64_t value) override;
    bool WriteInt(int value) override;
    bool WriteUInt(unsigned value) override;
    bool WriteShort(short value) override;
    bool WriteUShort(unsigned short value) override;
    bool WriteByte(signed char value) override;
    bool WriteUByte(unsigned char value) override;
    bool WriteBool(bool value) override;
    bool WriteFloat(float value) override;
    bool WriteDouble(double value) override;
    bool WriteVLE(unsigned value) override;
    bool WriteVector2(const Vector2& value) override;
    bool WriteVector3(const Vector3& value) override;
    bool WriteVector4(const Vector4& value) override;
    bool WriteIntVector2(const IntVector2& value) override;
    bool WriteIntRect(const IntRect& value) override;
    bool WriteRect(const Rect& value) override;
    bool WriteQuaternion(const Quaternion& value) override;
    bool WriteColor(const Color& value) override;
    bool WriteMatrix3(const Matrix3& value) override;
    bool WriteMatrix3x4(const Matrix3x4& value) override;
    bool WriteMatrix4(const Matrix4& value) override;
    bool WriteString(const std::string& value) override;
    bool WriteCString(const std::string& value) override;
    bool WriteFileID(const std::string& value) override;
    bool WriteStringHash(const StringHash& value) override;
    bool WriteBuffer(const std::vector<unsigned char>& value) override;
    bool WriteResourceRef(const ResourceRef& value) override;
    bool WriteResourceRefList(const ResourceRefList& value) override;
    bool WriteVariant(const Variant& value) override;
    bool WriteVariantData(const Variant& value) override;
    bool WriteVariantVector(const VariantVector& value) override;
    bool WriteStringVector(const StringVector& value) override;
    bool WriteVariantMap(const VariantMap& value) override;
    bool WriteLine(const std::string& value) override;

    const VariantVector& GetValues() const { return values_; }

private:
    bool Add(Variant value);

    VariantVector values_;
    /// Whether the last value is a Buffer still being filled by raw writes.
    bool rawOpen_{};
};

/// Deserializer that hands back a recorded VariantVector value by value, in order. The position
/// and size count values, not bytes. A read whose next value has another type, or a read past the
/// end, sets the failure flag, returns zero and moves to the end, so the rest of a record reads as
/// zero too and one HasFailed check covers it. Raw Read takes bytes from Buffer values.
class VariantReplayer : public Deserializer
{
public:
    explicit VariantReplayer(VariantVector values);

    unsigned Read(void* dest, unsigned size) override;
    unsigned Seek(unsigned position) override;

    int64_t ReadInt64() override;
    uint64_t ReadUInt64() override;
    int ReadInt() override;
    unsigned ReadUInt() override;
    short ReadShort() override;
    unsigned short ReadUShort() override;
    signed char ReadByte() override;
    unsigned char ReadUByte() override;
    bool ReadBool() override;
    float ReadFloat() override;
    double ReadDouble() override;
    unsigned ReadVLE() override;
    Vector2 ReadVector2() override;
    Vector3 ReadVector3() override;
    Vector4 ReadVector4() override;
    IntVector2 ReadIntVector2() override;
    IntRect ReadIntRect() override;
    Rect ReadRect() override;
    Quaternion ReadQuaternion() override;
    Color ReadColor() override;
    BoundingBox ReadBoundingBox() override;
    Matrix3 ReadMatrix3() override;
    Matrix3x4 ReadMatrix3x4() override;
    Matrix4 ReadMatrix4() override;
    std::string ReadString() override;
    std::string ReadCString() override;
    std::string ReadFileID() override;
    StringHash ReadStringHash() override;
    std::vector<unsigned char> ReadBuffer() override;
    ResourceRef ReadResourceRef() override;
    ResourceRefList ReadResourceRefList() override;
    Variant ReadVariant() override;
    Variant ReadVariant(VariantType type) override;
    VariantVector ReadVariantVector() override;
    StringVector ReadStringVector() override;
    VariantMap ReadVariantMap() override;
    std::string ReadLine() override;
    /// The rest of the current and following Buffer values.
    std::vector<unsigned char> ReadAll() override;

    /// Type of the next value; VAR_NONE at the end.
    VariantType GetNextType() const;

private:
    /// The next value when it has the given type (and step past it), else fail and return null.
    const Variant* Next(VariantType type);
    /// Next signed value that must fit in [low, high].
    long long NextInt(long long low, long long high);
    /// Next unsigned value that must be at most high.
    unsigned NextUInt(unsigned high);
    void Fail();

    VariantVector values_;
    /// Bytes already taken by raw reads from the current Buffer value.
    unsigned byteOffset_{};
};

} // namespace Kelo
