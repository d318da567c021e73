#pragma once

#include "math/BoundingBox.h"
#include "math/Matrix3x4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelo
{

class Deserializer;

/// Reads a binary asset record by record and refuses any value or count that the rest of the stream
/// cannot hold, so a corrupt or hostile file is rejected before anything is allocated for it. After
/// the first refusal every read yields zero and Ok() stays false: a loader reads a record and checks
/// once.
class CheckedReader
{
public:
    explicit CheckedReader(Deserializer& source) : source_(source) {}

    /// Bytes between the position and the end of the stream.
    unsigned Left() const;
    bool Ok() const;

    /// Exactly size bytes, or zeroes and a failure.
    bool Bytes(void* dest, unsigned size);
    unsigned UInt();
    int Int();
    unsigned short UShort();
    short Short();
    uint8_t UByte();
    float Float();
    Vector3 Vec3();
    /// w, x, y, z.
    Quaternion Quat();
    /// Min, then max; read as stored (an undefined box stays undefined).
    BoundingBox Box();
    Matrix3x4 Mat3x4();
    /// A u32 count of records of at least minBytes each that must fit in what is left.
    bool Count(unsigned& count, unsigned minBytes);
    /// A string with a u32 byte-length prefix.
    bool String(std::string& out);
    /// size raw bytes, refused before allocating when the stream is shorter.
    bool Blob(std::vector<uint8_t>& out, uint64_t size);

private:
    /// Whether a value of size bytes can still be read; marks the failure otherwise.
    bool Fits(unsigned size);

    Deserializer& source_;
    bool ok_{true};
};

} // namespace Kelo
