/*
 * Reads typed values from a Deserializer behind a bounds check. The fixed-size reads go through
 * Fits, which compares the size with what is left and latches ok_ to false on the first shortfall.
 * Count applies the same idea to whole arrays, and String builds on Count and Bytes.
 */
#include "resource/CheckedReader.h"

#include "io/Deserializer.h"

#include <cstring>

namespace Kelo
{

unsigned CheckedReader::Left() const
{
    // Tested before subtracting, since an unsigned difference would wrap to a huge size if the
    // position were past the end.
    unsigned pos = source_.GetPosition(), size = source_.GetSize();
    return pos < size ? size - pos : 0;
}

bool CheckedReader::Ok() const
{
    // Combines this reader's own refusals with failures the stream noticed itself.
    return ok_ && !source_.HasFailed();
}

bool CheckedReader::Fits(unsigned size)
{
    if (ok_ && size <= Left())
        return true;
    ok_ = false;
    return false;
}

bool CheckedReader::Bytes(void* dest, unsigned size)
{
    if (!Fits(size))
    {
        // Zeroed so that a caller who checks only later never works on uninitialised memory.
        std::memset(dest, 0, size);
        return false;
    }
    if (source_.Read(dest, size) != size)
        return ok_ = false;
    return true;
}

// The typed reads are io's (little-endian); the checks in front keep a short stream from being read
// at all.
unsigned CheckedReader::UInt()
{
    return Fits(4) ? source_.ReadUInt() : 0;
}

int CheckedReader::Int()
{
    return Fits(4) ? source_.ReadInt() : 0;
}

unsigned short CheckedReader::UShort()
{
    return Fits(2) ? source_.ReadUShort() : 0;
}

short CheckedReader::Short()
{
    return Fits(2) ? source_.ReadShort() : 0;
}

uint8_t CheckedReader::UByte()
{
    return Fits(1) ? source_.ReadUByte() : 0;
}

float CheckedReader::Float()
{
    return Fits(4) ? source_.ReadFloat() : 0.0f;
}

Vector3 CheckedReader::Vec3()
{
    return Fits(12) ? source_.ReadVector3() : Vector3::ZERO;
}

Quaternion CheckedReader::Quat()
{
    if (!Fits(16))
        return Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    return source_.ReadQuaternion();
}

BoundingBox CheckedReader::Box()
{
    if (!Fits(24))
        return BoundingBox(Vector3::ZERO, Vector3::ZERO);
    return source_.ReadBoundingBox();
}

Matrix3x4 CheckedReader::Mat3x4()
{
    return Fits(48) ? source_.ReadMatrix3x4() : Matrix3x4::ZERO;
}

bool CheckedReader::Count(unsigned& count, unsigned minBytes)
{
    count = UInt();
    if (!Ok())
        return false;
    // The product is taken in 64 bits: 0x20000000 records of 8 bytes would wrap to 0 in 32 bits
    // and pass.
    if (uint64_t(count) * minBytes > Left())
        return ok_ = false;
    return true;
}

bool CheckedReader::String(std::string& out)
{
    unsigned length;
    if (!Count(length, 1))
        return false;
    // Reached only when that many bytes remain, so a false length cannot cause a large allocation.
    out.resize(length);
    return length == 0 || Bytes(out.data(), length);
}

bool CheckedReader::Blob(std::vector<uint8_t>& out, uint64_t size)
{
    // Once this passes, size is no larger than an unsigned value, so the narrowing casts below
    // lose nothing.
    if (size > Left())
        return ok_ = false;
    out.resize(size_t(size));
    return size == 0 || Bytes(out.data(), unsigned(size));
}

} // namespace Kelo
