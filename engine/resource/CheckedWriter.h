#pragma once

#include "math/BoundingBox.h"
#include "math/Matrix3x4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>

namespace Kelo
{

class Serializer;

/// Writes a binary asset in the layout CheckedReader reads and remembers whether every byte went out;
/// after the first failed write nothing more is written.
class CheckedWriter
{
public:
    explicit CheckedWriter(Serializer& dest) : dest_(dest) {}

    bool Ok() const { return ok_; }

    void Bytes(const void* data, unsigned size);
    void UInt(unsigned v);
    void Int(int v);
    void UShort(unsigned short v);
    void Short(short v);
    void UByte(uint8_t v);
    void Float(float v);
    void Vec3(const Vector3& v);
    void Quat(const Quaternion& q);
    void Box(const BoundingBox& b);
    void Mat3x4(const Matrix3x4& m);
    /// u32 byte length, then the bytes.
    void String(const std::string& s);

private:
    Serializer& dest_;
    bool ok_{true};
};

} // namespace Kelo
