/*
 * Forwards typed values to a Serializer and latches ok_ to false at the first failed write, so
 * callers can emit a whole asset and ask once at the end.
 */
#include "resource/CheckedWriter.h"

#include "io/Serializer.h"

namespace Kelo
{

void CheckedWriter::Bytes(const void* data, unsigned size)
{
    // An empty write is skipped and counts as success, so empty strings need no special case.
    if (ok_ && size && dest_.Write(data, size) != size)
        ok_ = false;
}

// Each typed write is io's; ok_ first so that nothing follows a failure.
void CheckedWriter::UInt(unsigned v)
{
    ok_ = ok_ && dest_.WriteUInt(v);
}

void CheckedWriter::Int(int v)
{
    ok_ = ok_ && dest_.WriteInt(v);
}

void CheckedWriter::UShort(unsigned short v)
{
    ok_ = ok_ && dest_.WriteUShort(v);
}

void CheckedWriter::Short(short v)
{
    ok_ = ok_ && dest_.WriteShort(v);
}

void CheckedWriter::UByte(uint8_t v)
{
    ok_ = ok_ && dest_.WriteUByte(v);
}

void CheckedWriter::Float(float v)
{
    ok_ = ok_ && dest_.WriteFloat(v);
}

void CheckedWriter::Vec3(const Vector3& v)
{
    ok_ = ok_ && dest_.WriteVector3(v);
}

void CheckedWriter::Quat(const Quaternion& q)
{
    ok_ = ok_ && dest_.WriteQuaternion(q);
}

void CheckedWriter::Box(const BoundingBox& b)
{
    ok_ = ok_ && dest_.WriteBoundingBox(b);
}

void CheckedWriter::Mat3x4(const Matrix3x4& m)
{
    ok_ = ok_ && dest_.WriteMatrix3x4(m);
}

void CheckedWriter::String(const std::string& s)
{
    // If the length cannot be written, Bytes sees the cleared flag and writes nothing.
    UInt(unsigned(s.size()));
    Bytes(s.data(), unsigned(s.size()));
}

} // namespace Kelo
