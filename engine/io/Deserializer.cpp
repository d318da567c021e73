/*
 * Builds the typed reads on top of Read and Seek, which a concrete stream supplies. Fixed-size
 * values go through ReadExact, and length prefixes through ReadLength, which checks them against
 * the bytes left before anything is allocated. Both set failed_ on trouble, and it stays set until
 * ClearFailed, so container loops stop on it and a caller can check once after a whole record.
 * Composite values are read member by member in stream order, and nested variants recurse through
 * ReadVariant.
 */
#include "io/Deserializer.h"

#include <cstring>

namespace Kelo
{

namespace
{

/// Nested containers deeper than this are treated as corrupt (a crafted file could otherwise
/// exhaust the stack).
constexpr int MAX_NESTING = 64;
// Depth of the variant containers being read on this thread, counted across all its streams; loads
// on other threads do not add to it.
thread_local int nesting = 0;

// Counts one container level for as long as it lives. The destructor also runs on early returns,
// so a failed read leaves the count balanced. The count goes up before TooDeep is asked: level 64
// is still read, level 65 is refused.
struct NestingGuard
{
    NestingGuard() { ++nesting; }
    ~NestingGuard() { --nesting; }
    bool TooDeep() const { return nesting > MAX_NESTING; }
};

} // namespace

const std::string& Deserializer::GetName() const
{
    // The function returns a reference, so the empty string has to outlive the call.
    static const std::string empty;
    return empty;
}

unsigned Deserializer::SeekRelative(int delta)
{
    // Widened so that the sum cannot wrap: position 10 with delta -20 gives -10, which becomes 0,
    // not a huge unsigned value.
    long long target = static_cast<long long>(position_) + delta;
    if (target < 0)
        target = 0;
    if (target > size_)
        target = size_;
    return Seek(static_cast<unsigned>(target));
}

// dest must have room for all of size, because a short read clears the whole of it. The position
// is not put back after a failure.
bool Deserializer::ReadExact(void* dest, unsigned size)
{
    unsigned got = Read(dest, size);
    if (got == size)
        return true;
    // Half a value is garbage: the whole value reads as zero.
    std::memset(dest, 0, size);
    failed_ = true;
    return false;
}

// elementSize is the fewest bytes one element can take, so the check gives an upper bound for the
// count. With 10 bytes left and elementSize 4, a count of 2 passes and 3 is refused (12 > 10). An
// elementSize of 0 turns the check off. On failure length is 0.
bool Deserializer::ReadLength(unsigned& length, unsigned elementSize)
{
    unsigned value = 0;
    if (!ReadExact(&value, sizeof value))
    {
        length = 0;
        return false;
    }
    // A position beyond the end would make the unsigned subtraction wrap, so it counts as nothing
    // left.
    unsigned remaining = size_ > position_ ? size_ - position_ : 0;
    // A count that the rest of the stream cannot hold is corrupt: refuse it before allocating.
    if (elementSize && static_cast<unsigned long long>(value) * elementSize > remaining)
    {
        failed_ = true;
        // Moving to the end makes the following reads come up short too, so the rest of a corrupt
        // record is not taken for values.
        Seek(size_);
        length = 0;
        return false;
    }
    length = value;
    return true;
}

// Forms the whole body of a read, return included; the user adds the last semicolon. The bytes are
// copied into the value without swapping.
#define KELO_READ_POD(Type)                                                                                            \
    Type value{};                                                                                                      \
    ReadExact(&value, sizeof(Type));                                                                                   \
    return value

int64_t Deserializer::ReadInt64()
{
    KELO_READ_POD(int64_t);
}
uint64_t Deserializer::ReadUInt64()
{
    KELO_READ_POD(uint64_t);
}
int Deserializer::ReadInt()
{
    KELO_READ_POD(int);
}
unsigned Deserializer::ReadUInt()
{
    KELO_READ_POD(unsigned);
}
short Deserializer::ReadShort()
{
    KELO_READ_POD(short);
}
unsigned short Deserializer::ReadUShort()
{
    KELO_READ_POD(unsigned short);
}
signed char Deserializer::ReadByte()
{
    KELO_READ_POD(signed char);
}
unsigned char Deserializer::ReadUByte()
{
    KELO_READ_POD(unsigned char);
}
float Deserializer::ReadFloat()
{
    KELO_READ_POD(float);
}
double Deserializer::ReadDouble()
{
    KELO_READ_POD(double);
}

#undef KELO_READ_POD

bool Deserializer::ReadBool()
{
    return ReadUByte() != 0;
}

// The lowest seven bits come first: bytes 0xAC 0x02 give 0x2C + (2 << 7) = 44 + 256 = 300.
unsigned Deserializer::ReadVLE()
{
    unsigned result = 0;
    // The shift runs through 0, 7, 14, 21 and 28, which limits the loop to five bytes. Of the
    // fifth byte only the low four bits still fit into the result.
    for (unsigned shift = 0; shift < 35; shift += 7)
    {
        unsigned char b = 0;
        if (!ReadExact(&b, 1))
            return 0;
        result |= static_cast<unsigned>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return result;
    }
    return result;
}

Vector2 Deserializer::ReadVector2()
{
    float v[2];
    // Components are read in one call, so a stream ending inside the vector gives all zeros and
    // not a mix of real and missing values. The other math types below do the same.
    ReadExact(v, sizeof v);
    return Vector2(v[0], v[1]);
}

Vector3 Deserializer::ReadVector3()
{
    float v[3];
    ReadExact(v, sizeof v);
    return Vector3(v[0], v[1], v[2]);
}

Vector4 Deserializer::ReadVector4()
{
    float v[4];
    ReadExact(v, sizeof v);
    return Vector4(v[0], v[1], v[2], v[3]);
}

IntVector2 Deserializer::ReadIntVector2()
{
    int v[2];
    ReadExact(v, sizeof v);
    return IntVector2(v[0], v[1]);
}

IntRect Deserializer::ReadIntRect()
{
    int v[4];
    ReadExact(v, sizeof v);
    return IntRect(v[0], v[1], v[2], v[3]);
}

Rect Deserializer::ReadRect()
{
    float v[4];
    ReadExact(v, sizeof v);
    return Rect(v[0], v[1], v[2], v[3]);
}

Quaternion Deserializer::ReadQuaternion()
{
    float v[4];
    ReadExact(v, sizeof v);
    return Quaternion(v[0], v[1], v[2], v[3]);
}

Color Deserializer::ReadColor()
{
    float v[4];
    ReadExact(v, sizeof v);
    return Color(v[0], v[1], v[2], v[3]);
}

BoundingBox Deserializer::ReadBoundingBox()
{
    float v[6];
    ReadExact(v, sizeof v);
    // The first three floats make the first corner, the last three the second.
    return BoundingBox(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]));
}

Matrix3 Deserializer::ReadMatrix3()
{
    float v[9];
    ReadExact(v, sizeof v);
    return Matrix3(v);
}

Matrix3x4 Deserializer::ReadMatrix3x4()
{
    float v[12];
    ReadExact(v, sizeof v);
    return Matrix3x4(v);
}

Matrix4 Deserializer::ReadMatrix4()
{
    float v[16];
    ReadExact(v, sizeof v);
    return Matrix4(v);
}

std::string Deserializer::ReadString()
{
    unsigned length = 0;
    if (!ReadLength(length, 1))
        return std::string();
    // ReadLength has already limited length to the bytes left, so a corrupt prefix cannot cause a
    // huge allocation.
    std::string result(length, '\0');
    if (length)
        ReadExact(result.data(), length);
    return result;
}

std::string Deserializer::ReadCString()
{
    std::string result;
    char c = 0;
    // Uses Read and not ReadExact, so reaching the end simply finishes the text and does not set
    // failed_. The zero byte is consumed but not returned.
    while (Read(&c, 1) == 1 && c)
        result += c;
    return result;
}

std::string Deserializer::ReadFileID()
{
    // A short read gives an empty string, not four zero characters, and the explicit length below
    // keeps any zero byte inside the identifier.
    char id[4];
    if (!ReadExact(id, 4))
        return std::string();
    return std::string(id, 4);
}

StringHash Deserializer::ReadStringHash()
{
    return StringHash(ReadUInt());
}

std::vector<unsigned char> Deserializer::ReadBuffer()
{
    unsigned length = 0;
    if (!ReadLength(length, 1))
        return {};
    std::vector<unsigned char> result(length);
    if (length)
        ReadExact(result.data(), length);
    return result;
}

ResourceRef Deserializer::ReadResourceRef()
{
    ResourceRef ref;
    // Type and name are read in separate statements because their order in the stream matters.
    ref.type_ = ReadStringHash();
    ref.name_ = ReadString();
    return ref;
}

ResourceRefList Deserializer::ReadResourceRefList()
{
    ResourceRefList list;
    list.type_ = ReadStringHash();
    unsigned count = 0;
    // Even an empty name takes its four-byte length prefix, hence 4: with 20 bytes left, 5 names
    // pass and 6 are refused.
    if (!ReadLength(count, 4))
        return list;
    list.names_.reserve(count);
    // failed_ is sticky, so a failure from an earlier read also leaves the list empty. A name that
    // fails here is still added, and then the loop ends.
    for (unsigned i = 0; i < count && !failed_; ++i)
        list.names_.push_back(ReadString());
    return list;
}

Variant Deserializer::ReadVariant()
{
    unsigned char type = ReadUByte();
    if (failed_)
        return Variant();
    // The size of a value of unknown type is unknown too, so it cannot be skipped and the read has
    // to fail.
    if (type >= MAX_VAR_TYPES)
    {
        failed_ = true;
        return Variant();
    }
    return ReadVariant(static_cast<VariantType>(type));
}

Variant Deserializer::ReadVariant(VariantType type)
{
    // There is no default label, so a compiler can warn when a new VariantType has no case here.
    switch (type)
    {
    // These types have no value bytes in the stream: nothing is read and no failure is set.
    case VAR_NONE:
    case VAR_VOIDPTR:
    case VAR_PTR:
    case MAX_VAR_TYPES:
        return Variant();
    case VAR_BOOL:
        return Variant(ReadBool());
    case VAR_INT:
        return Variant(ReadInt());
    case VAR_UINT:
        return Variant(ReadUInt());
    case VAR_INT64:
        // The cast hands Variant a long long whichever built-in type int64_t stands for on the
        // platform.
        return Variant(static_cast<long long>(ReadInt64()));
    case VAR_FLOAT:
        return Variant(ReadFloat());
    case VAR_DOUBLE:
        return Variant(ReadDouble());
    case VAR_VECTOR2:
        return Variant(ReadVector2());
    case VAR_VECTOR3:
        return Variant(ReadVector3());
    case VAR_VECTOR4:
        return Variant(ReadVector4());
    case VAR_INTVECTOR2:
        return Variant(ReadIntVector2());
    case VAR_INTRECT:
        return Variant(ReadIntRect());
    case VAR_QUATERNION:
        return Variant(ReadQuaternion());
    case VAR_COLOR:
        return Variant(ReadColor());
    case VAR_RECT:
        return Variant(ReadRect());
    case VAR_MATRIX3:
        return Variant(ReadMatrix3());
    case VAR_MATRIX3X4:
        return Variant(ReadMatrix3x4());
    case VAR_MATRIX4:
        return Variant(ReadMatrix4());
    case VAR_STRING:
        return Variant(ReadString());
    case VAR_STRINGHASH:
        return Variant(ReadStringHash());
    case VAR_BUFFER:
        return Variant(ReadBuffer());
    case VAR_RESOURCEREF:
        return Variant(ReadResourceRef());
    case VAR_RESOURCEREFLIST:
        return Variant(ReadResourceRefList());
    case VAR_VARIANTVECTOR:
        return Variant(ReadVariantVector());
    case VAR_VARIANTMAP:
        return Variant(ReadVariantMap());
    case VAR_STRINGVECTOR:
        return Variant(ReadStringVector());
    }
    failed_ = true;
    return Variant();
}

VariantVector Deserializer::ReadVariantVector()
{
    VariantVector result;
    // Taken before the count is read, so a container that is too deep fails without consuming
    // anything.
    NestingGuard guard;
    if (guard.TooDeep())
    {
        failed_ = true;
        return result;
    }
    unsigned count = 0;
    // The smallest variant is a lone type byte, so each element needs at least one byte.
    if (!ReadLength(count, 1))
        return result;
    result.reserve(count);
    for (unsigned i = 0; i < count && !failed_; ++i)
        result.push_back(ReadVariant());
    return result;
}

StringVector Deserializer::ReadStringVector()
{
    StringVector result;
    unsigned count = 0;
    if (!ReadLength(count, 4))
        return result;
    result.reserve(count);
    for (unsigned i = 0; i < count && !failed_; ++i)
        result.push_back(ReadString());
    return result;
}

VariantMap Deserializer::ReadVariantMap()
{
    VariantMap result;
    NestingGuard guard;
    if (guard.TooDeep())
    {
        failed_ = true;
        return result;
    }
    unsigned count = 0;
    // An entry takes at least five bytes: four for the key hash and one for the value's type.
    if (!ReadLength(count, 5))
        return result;
    for (unsigned i = 0; i < count && !failed_; ++i)
    {
        // The key needs its own statement: since C++17 the right side of an assignment is
        // evaluated first, so reading both in one line would take the value before the key.
        StringHash key = ReadStringHash();
        result[key] = ReadVariant();
    }
    return result;
}

// Returns an empty string both for an empty line and at the end of the stream; IsEof tells them
// apart.
std::string Deserializer::ReadLine()
{
    std::string result;
    char c = 0;
    while (Read(&c, 1) == 1)
    {
        if (c == '\n')
            break;
        if (c == '\r')
        {
            // CR LF counts as one terminator.
            unsigned pos = position_;
            // Looks one byte ahead. In "a\rb" the 'b' belongs to the next line, so the position
            // goes back to just after the CR; in "a\r\nb" the LF stays consumed.
            char next = 0;
            if (Read(&next, 1) == 1 && next != '\n')
                Seek(pos);
            break;
        }
        result += c;
    }
    return result;
}

std::vector<unsigned char> Deserializer::ReadAll()
{
    std::vector<unsigned char> result(size_ > position_ ? size_ - position_ : 0);
    // The second resize drops the tail when Read delivers less than was asked for, so no zero
    // padding is returned.
    if (!result.empty())
        result.resize(Read(result.data(), static_cast<unsigned>(result.size())));
    return result;
}

} // namespace Kelo
