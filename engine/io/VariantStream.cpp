/*
 * Records typed writes as a list of Variants and plays them back through the matching typed reads,
 * with no byte encoding in between. The recorder appends one value per typed call and joins
 * consecutive raw writes into one buffer value. The replayer walks the list with position_
 * counting values, not bytes, while byteOffset_ marks how far raw reads have gone into the current
 * buffer. Typed reads must come in the order and with the types of the writes; a mismatch sets
 * failed_ and skips to the end, so later typed reads yield defaults.
 */
#include "io/VariantStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Kelo
{

// Closes any open raw buffer, so raw bytes written after a typed value start a new one and the
// order of the calls is kept.
bool VariantRecorder::Add(Variant value)
{
    values_.push_back(std::move(value));
    rawOpen_ = false;
    return true;
}

unsigned VariantRecorder::Write(const void* data, unsigned size)
{
    // An empty write must not open a buffer, or it would leave an extra value in the list.
    if (!size)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!rawOpen_)
    {
        values_.emplace_back(VariantBuffer(bytes, bytes + size));
        rawOpen_ = true;
        return size;
    }
    // Extend the open buffer: a record written in pieces stays one value.
    VariantBuffer* buffer = values_.back().GetBufferPtr();
    // rawOpen_ says that the last value came from a raw Write. A value from WriteBuffer goes
    // through Add, which clears the flag, so raw bytes are not appended to it.
    buffer->insert(buffer->end(), bytes, bytes + size);
    return size;
}

// int64_t is long on some platforms and long long on others; the cast gives the Variant the same
// type on both.
bool VariantRecorder::WriteInt64(int64_t value) { return Add(Variant(static_cast<long long>(value))); }
// Shares the signed 64-bit type, so the largest uint64_t is held as -1 and ReadUInt64 casts it
// back unchanged.
bool VariantRecorder::WriteUInt64(uint64_t value) { return Add(Variant(static_cast<long long>(value))); }
bool VariantRecorder::WriteInt(int value) { return Add(Variant(value)); }
bool VariantRecorder::WriteUInt(unsigned value) { return Add(Variant(value)); }
// Narrow integers are widened, signed ones to int and unsigned ones to unsigned. Their original
// width is not kept, so the replayer checks the range when it reads them.
bool VariantRecorder::WriteShort(short value) { return Add(Variant(static_cast<int>(value))); }
bool VariantRecorder::WriteUShort(unsigned short value) { return Add(Variant(static_cast<unsigned>(value))); }
bool VariantRecorder::WriteByte(signed char value) { return Add(Variant(static_cast<int>(value))); }
bool VariantRecorder::WriteUByte(unsigned char value) { return Add(Variant(static_cast<unsigned>(value))); }
bool VariantRecorder::WriteBool(bool value) { return Add(Variant(value)); }
bool VariantRecorder::WriteFloat(float value) { return Add(Variant(value)); }
bool VariantRecorder::WriteDouble(double value) { return Add(Variant(value)); }
bool VariantRecorder::WriteVLE(unsigned value) { return Add(Variant(value)); }
bool VariantRecorder::WriteVector2(const Vector2& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteVector3(const Vector3& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteVector4(const Vector4& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteIntVector2(const IntVector2& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteIntRect(const IntRect& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteRect(const Rect& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteQuaternion(const Quaternion& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteColor(const Color& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteMatrix3(const Matrix3& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteMatrix3x4(const Matrix3x4& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteMatrix4(const Matrix4& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteString(const std::string& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteCString(const std::string& value)
{
    // A C string ends at its first zero byte, so keep only what a binary reader would get back.
    return Add(Variant(std::string(value.c_str())));
}
bool VariantRecorder::WriteFileID(const std::string& value)
{
    // Cut or padded to four characters as in the binary format, so both kinds of stream give back
    // the same id.
    std::string id = value.substr(0, 4);
    id.resize(4, ' ');
    return Add(Variant(id));
}
bool VariantRecorder::WriteStringHash(const StringHash& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteBuffer(const std::vector<unsigned char>& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteResourceRef(const ResourceRef& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteResourceRefList(const ResourceRefList& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteVariant(const Variant& value)
{
    // As in binary streams, an address means nothing once read back.
    if (value.GetType() == VAR_VOIDPTR || value.GetType() == VAR_PTR)
        return Add(Variant());
    return Add(value);
}
// A recorded value holds its own type, so unlike the binary form this keeps the type, and an empty
// value still takes a place in the list.
bool VariantRecorder::WriteVariantData(const Variant& value) { return WriteVariant(value); }
bool VariantRecorder::WriteVariantVector(const VariantVector& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteStringVector(const StringVector& value) { return Add(Variant(value)); }
bool VariantRecorder::WriteVariantMap(const VariantMap& value) { return Add(Variant(value)); }
// The line feed is not stored, since the end of the value already ends the line.
bool VariantRecorder::WriteLine(const std::string& value) { return Add(Variant(value)); }

// The base class is initialised first, so the size is taken before the vector is moved from.
VariantReplayer::VariantReplayer(VariantVector values)
    : Deserializer(static_cast<unsigned>(values.size())), values_(std::move(values))
{
}

// Moving to the end makes each later typed read fail as well, instead of picking up values out of
// step. Seek can move the position back, but it does not clear failed_.
void VariantReplayer::Fail()
{
    failed_ = true;
    position_ = size_;
    byteOffset_ = 0;
}

// VAR_NONE can mean the end of the list or a recorded empty value.
VariantType VariantReplayer::GetNextType() const
{
    return position_ < size_ ? values_[position_].GetType() : VAR_NONE;
}

// Common step of the typed reads: hands out the current value and advances, or fails and returns
// null. Types must match exactly, so a value recorded with WriteUInt cannot be read with ReadInt.
// The pointer refers into values_ and is good only while that list is unchanged.
const Variant* VariantReplayer::Next(VariantType type)
{
    // A value half consumed by raw reads cannot be read again as a whole.
    if (position_ >= size_ || values_[position_].GetType() != type || byteOffset_)
    {
        Fail();
        return nullptr;
    }
    return &values_[position_++];
}

// Used for the types narrower than int. If WriteInt recorded 40000, ReadShort finds it above 32767
// and fails with 0 rather than returning a wrapped number.
long long VariantReplayer::NextInt(long long low, long long high)
{
    const Variant* v = Next(VAR_INT);
    if (!v)
        return 0;
    long long value = v->GetInt();
    if (value < low || value > high)
    {
        Fail();
        return 0;
    }
    return value;
}

unsigned VariantReplayer::NextUInt(unsigned high)
{
    const Variant* v = Next(VAR_UINT);
    if (!v)
        return 0;
    unsigned value = v->GetUInt();
    if (value > high)
    {
        Fail();
        return 0;
    }
    return value;
}

// Takes bytes across neighbouring buffer values and stops early, without failing, at another type
// or the end. With buffers of 3 and 5 bytes, a read of 4 takes all of the first and one byte of
// the second, leaving byteOffset_ at 1; a typed read at that point would fail.
unsigned VariantReplayer::Read(void* dest, unsigned size)
{
    auto* out = static_cast<unsigned char*>(dest);
    unsigned done = 0;
    while (done < size && position_ < size_ && values_[position_].GetType() == VAR_BUFFER)
    {
        const VariantBuffer& buffer = values_[position_].GetBuffer();
        unsigned take = std::min<unsigned>(size - done, static_cast<unsigned>(buffer.size()) - byteOffset_);
        if (take)
            std::memcpy(out + done, buffer.data() + byteOffset_, take);
        done += take;
        byteOffset_ += take;
        // Stepping on as soon as a buffer is used up lets a typed read follow directly. It also
        // passes over empty buffers, which would otherwise keep the loop from advancing.
        if (byteOffset_ >= buffer.size())
        {
            ++position_;
            byteOffset_ = 0;
        }
    }
    return done;
}

// The position is an index into the recorded values, so Seek(2) goes to the start of the third
// value, whatever the sizes of those before it.
unsigned VariantReplayer::Seek(unsigned position)
{
    position_ = std::min(position, size_);
    byteOffset_ = 0;
    return position_;
}

int64_t VariantReplayer::ReadInt64()
{
    const Variant* v = Next(VAR_INT64);
    return v ? v->GetInt64() : 0;
}
uint64_t VariantReplayer::ReadUInt64()
{
    const Variant* v = Next(VAR_INT64);
    return v ? static_cast<uint64_t>(v->GetInt64()) : 0;
}
int VariantReplayer::ReadInt()
{
    const Variant* v = Next(VAR_INT);
    return v ? v->GetInt() : 0;
}
unsigned VariantReplayer::ReadUInt() { return NextUInt(std::numeric_limits<unsigned>::max()); }
short VariantReplayer::ReadShort()
{
    return static_cast<short>(NextInt(std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
}
unsigned short VariantReplayer::ReadUShort()
{
    return static_cast<unsigned short>(NextUInt(std::numeric_limits<unsigned short>::max()));
}
signed char VariantReplayer::ReadByte()
{
    return static_cast<signed char>(
        NextInt(std::numeric_limits<signed char>::min(), std::numeric_limits<signed char>::max()));
}
unsigned char VariantReplayer::ReadUByte()
{
    return static_cast<unsigned char>(NextUInt(std::numeric_limits<unsigned char>::max()));
}
bool VariantReplayer::ReadBool()
{
    const Variant* v = Next(VAR_BOOL);
    return v && v->GetBool();
}
float VariantReplayer::ReadFloat()
{
    const Variant* v = Next(VAR_FLOAT);
    return v ? v->GetFloat() : 0.0f;
}
double VariantReplayer::ReadDouble()
{
    const Variant* v = Next(VAR_DOUBLE);
    return v ? v->GetDouble() : 0.0;
}
// The recorder keeps these as plain unsigned values, so nothing has to be unpacked.
unsigned VariantReplayer::ReadVLE() { return ReadUInt(); }

// Getter names both the Read method defined here and the Variant getter it calls. A failed read
// returns a default-constructed Type.
#define KELO_REPLAY(Type, Tag, Getter)                                                                                 \
    Type VariantReplayer::Read##Getter()                                                                               \
    {                                                                                                                  \
        const Variant* v = Next(Tag);                                                                                  \
        return v ? v->Get##Getter() : Type();                                                                          \
    }

// Type and Getter are separate arguments because they differ for String and Buffer.
KELO_REPLAY(Vector2, VAR_VECTOR2, Vector2)
KELO_REPLAY(Vector3, VAR_VECTOR3, Vector3)
KELO_REPLAY(Vector4, VAR_VECTOR4, Vector4)
KELO_REPLAY(IntVector2, VAR_INTVECTOR2, IntVector2)
KELO_REPLAY(IntRect, VAR_INTRECT, IntRect)
KELO_REPLAY(Rect, VAR_RECT, Rect)
KELO_REPLAY(Quaternion, VAR_QUATERNION, Quaternion)
KELO_REPLAY(Color, VAR_COLOR, Color)
KELO_REPLAY(Matrix3, VAR_MATRIX3, Matrix3)
KELO_REPLAY(Matrix3x4, VAR_MATRIX3X4, Matrix3x4)
KELO_REPLAY(Matrix4, VAR_MATRIX4, Matrix4)
KELO_REPLAY(std::string, VAR_STRING, String)
KELO_REPLAY(StringHash, VAR_STRINGHASH, StringHash)
KELO_REPLAY(std::vector<unsigned char>, VAR_BUFFER, Buffer)
KELO_REPLAY(ResourceRef, VAR_RESOURCEREF, ResourceRef)
KELO_REPLAY(ResourceRefList, VAR_RESOURCEREFLIST, ResourceRefList)
KELO_REPLAY(VariantVector, VAR_VARIANTVECTOR, VariantVector)
KELO_REPLAY(StringVector, VAR_STRINGVECTOR, StringVector)
KELO_REPLAY(VariantMap, VAR_VARIANTMAP, VariantMap)

#undef KELO_REPLAY

BoundingBox VariantReplayer::ReadBoundingBox()
{
    // Takes two values, as Serializer::WriteBoundingBox makes two WriteVector3 calls. Separate
    // statements fix the order; as arguments of one call they could be evaluated in either order.
    Vector3 min = ReadVector3();
    Vector3 max = ReadVector3();
    return failed_ ? BoundingBox() : BoundingBox(min, max);
}

// The recorder stores all these forms as plain strings, so one read serves them.
std::string VariantReplayer::ReadCString() { return ReadString(); }
std::string VariantReplayer::ReadFileID() { return ReadString(); }
std::string VariantReplayer::ReadLine() { return ReadString(); }

// Accepts whatever type comes next. An empty result may be a recorded value or a failure, and only
// the latter sets failed_.
Variant VariantReplayer::ReadVariant()
{
    if (position_ >= size_ || byteOffset_)
    {
        Fail();
        return Variant();
    }
    return values_[position_++];
}

Variant VariantReplayer::ReadVariant(VariantType type)
{
    // Pointers were recorded as empty values.
    if (type == VAR_VOIDPTR || type == VAR_PTR)
        type = VAR_NONE;
    const Variant* v = Next(type);
    return v ? *v : Variant();
}

// Joins the raw bytes from the current place up to the first value of another type, which stays
// unread. Only the first buffer can be partly used, so the offset is cleared after it.
std::vector<unsigned char> VariantReplayer::ReadAll()
{
    std::vector<unsigned char> result;
    while (position_ < size_ && values_[position_].GetType() == VAR_BUFFER)
    {
        const VariantBuffer& buffer = values_[position_].GetBuffer();
        result.insert(result.end(), buffer.begin() + byteOffset_, buffer.end());
        ++position_;
        byteOffset_ = 0;
    }
    return result;
}

} // namespace Kelo
