/*
 * Writes values into memory streams, rewinds and reads them back, checking the values as well as
 * the end and failure state of the stream. AllStorableVariants supplies the samples for the round
 * trips through bytes and through recorded variants. WriteRecord and CheckRecord use just the
 * Serializer and Deserializer interfaces, so the same pair runs on a VectorBuffer and on a
 * VariantRecorder with its VariantReplayer. Reads must follow the order of the writes, since typed
 * reads name no field. The remaining tests feed short, corrupt or mismatched data and expect
 * failure to be flagged.
 */
#include "io/MemoryBuffer.h"
#include "io/VariantStream.h"
#include "io/VectorBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace Kelo;

namespace
{

/// One value of every type a Variant can store in a stream.
VariantVector AllStorableVariants()
{
    // The elements all differ, so a reader that swapped rows and columns would be caught by the
    // comparison.
    float m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float m34[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    float m4[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    VariantMap inner;
    inner[StringHash("Speed")] = 2.5f;
    inner[StringHash("Label")] = std::string("nested");
    // Several values sit where a careless format would lose data: 4000000000 does not fit a signed
    // 32-bit integer, -9000000000 does not fit 32 bits at all, and -1.0e-300 would become zero as
    // a float. The explicit length 12 keeps the zero byte inside the string, which a plain C
    // string would end at. Empty strings and nested vectors and maps cover the recursive cases.
    return {
        Variant(),
        Variant(true),
        Variant(-123456),
        Variant(4000000000u),
        Variant(-9000000000LL),
        Variant(3.25f),
        Variant(-1.0e-300),
        Variant(Vector2(1.5f, -2.5f)),
        Variant(Vector3(1.0f, 2.0f, 3.0f)),
        Variant(Vector4(4.0f, 3.0f, 2.0f, 1.0f)),
        Variant(IntVector2(-7, 9)),
        Variant(IntRect(1, 2, 30, 40)),
        Variant(Quaternion(0.5f, 0.5f, -0.5f, 0.5f)),
        Variant(Color(0.1f, 0.2f, 0.3f, 0.4f)),
        Variant(Rect(-1.0f, -2.0f, 3.0f, 4.0f)),
        Variant(Matrix3(m3)),
        Variant(Matrix3x4(m34)),
        Variant(Matrix4(m4)),
        Variant(std::string("h\xc3\xa9llo w\0rld", 12)),
        Variant(StringHash("Mushroom")),
        Variant(VariantBuffer{0, 1, 2, 255}),
        Variant(ResourceRef(StringHash("Model"), "Models/Box.mdl")),
        Variant(ResourceRefList(StringHash("Material"), StringVector{"a.xml", "", "c.xml"})),
        Variant(VariantVector{Variant(1), Variant(std::string("two")), Variant(VariantVector{Variant(3.0f)})}),
        Variant(inner),
        Variant(StringVector{"x", "yy", ""}),
    };
}

} // namespace

TEST(Serializer, TypedHelpersRoundTripLittleEndian)
{
    VectorBuffer buf;
    buf.WriteInt(-2);
    buf.WriteUInt(0x01020304u);
    buf.WriteShort(-3);
    buf.WriteUShort(0xBEEF);
    buf.WriteByte(-4);
    buf.WriteUByte(200);
    buf.WriteBool(true);
    buf.WriteFloat(1.5f);
    buf.WriteDouble(2.25);
    buf.WriteInt64(-5000000000LL);
    // The variable-length form holds seven bits per byte: 127 is the largest value that fits in
    // one byte and 128 the first that needs two. The last value has all 32 bits set.
    buf.WriteVLE(0);
    buf.WriteVLE(127);
    buf.WriteVLE(128);
    buf.WriteVLE(0xFFFFFFFFu);
    buf.WriteString("Hello");
    buf.WriteCString("zero");
    buf.WriteFileID("KMD");
    buf.WriteStringHash(StringHash("Node"));
    buf.WriteVector3(Vector3(1, 2, 3));
    buf.WriteQuaternion(Quaternion(1, 0, 0, 0));
    buf.WriteColor(Color(1, 0.5f, 0.25f, 0.125f));
    buf.WriteBoundingBox(BoundingBox(Vector3(-1, -2, -3), Vector3(4, 5, 6)));
    buf.WriteBuffer({9, 8, 7});
    buf.WriteLine("line");

    // Spot-check the byte layout: u32 little-endian after the leading int.
    ASSERT_GE(buf.GetSize(), 8u);
    // The first integer fills bytes 0 to 3, so 0x01020304 lies at 4 to 7 as 04 03 02 01, lowest
    // byte first.
    EXPECT_EQ(buf.GetData()[4], 0x04);
    EXPECT_EQ(buf.GetData()[7], 0x01);

    buf.Seek(0);
    EXPECT_EQ(buf.ReadInt(), -2);
    EXPECT_EQ(buf.ReadUInt(), 0x01020304u);
    EXPECT_EQ(buf.ReadShort(), -3);
    EXPECT_EQ(buf.ReadUShort(), 0xBEEF);
    EXPECT_EQ(buf.ReadByte(), -4);
    EXPECT_EQ(buf.ReadUByte(), 200);
    EXPECT_TRUE(buf.ReadBool());
    EXPECT_EQ(buf.ReadFloat(), 1.5f);
    EXPECT_EQ(buf.ReadDouble(), 2.25);
    EXPECT_EQ(buf.ReadInt64(), -5000000000LL);
    EXPECT_EQ(buf.ReadVLE(), 0u);
    EXPECT_EQ(buf.ReadVLE(), 127u);
    EXPECT_EQ(buf.ReadVLE(), 128u);
    EXPECT_EQ(buf.ReadVLE(), 0xFFFFFFFFu);
    EXPECT_EQ(buf.ReadString(), "Hello");
    EXPECT_EQ(buf.ReadCString(), "zero");
    // A file ID is four characters long, so the three letters written come back padded with a
    // space.
    EXPECT_EQ(buf.ReadFileID(), "KMD ");
    EXPECT_EQ(buf.ReadStringHash(), StringHash("Node"));
    EXPECT_EQ(buf.ReadVector3(), Vector3(1, 2, 3));
    EXPECT_EQ(buf.ReadQuaternion(), Quaternion(1, 0, 0, 0));
    EXPECT_EQ(buf.ReadColor(), Color(1, 0.5f, 0.25f, 0.125f));
    EXPECT_EQ(buf.ReadBoundingBox(), BoundingBox(Vector3(-1, -2, -3), Vector3(4, 5, 6)));
    EXPECT_EQ(buf.ReadBuffer(), (std::vector<unsigned char>{9, 8, 7}));
    EXPECT_EQ(buf.ReadLine(), "line");
    // Reaching the end exactly, without failure, shows that the reads together consumed as many
    // bytes as the writes produced.
    EXPECT_TRUE(buf.IsEof());
    EXPECT_FALSE(buf.HasFailed());
}

TEST(Serializer, EveryVariantTypeRoundTrips)
{
    VariantVector values = AllStorableVariants();
    VectorBuffer buf;
    for (const Variant& v : values)
        ASSERT_TRUE(buf.WriteVariant(v)) << v.GetTypeName();

    // Reading and writing share one position, which stands at the end after the loop. Without this
    // rewind the first read would fail.
    buf.Seek(0);
    for (const Variant& expected : values)
    {
        // No type is passed in: it comes from the stream, which is why the type is compared as
        // well as the value.
        Variant got = buf.ReadVariant();
        EXPECT_EQ(got.GetType(), expected.GetType()) << expected.GetTypeName();
        EXPECT_TRUE(got == expected) << expected.GetTypeName();
    }
    EXPECT_TRUE(buf.IsEof());
    EXPECT_FALSE(buf.HasFailed());
}

TEST(Serializer, VariantMapRoundTripsAndPointersBecomeEmpty)
{
    VariantMap map;
    VariantVector values = AllStorableVariants();
    // Keys 1000, 1001 and so on are built straight from numbers, so each sample has its own entry
    // and the check below can compute the same key again.
    for (size_t i = 0; i < values.size(); ++i)
        map[StringHash(unsigned(1000 + i))] = values[i];
    int anything = 0;
    map[StringHash("Pointer")] = Variant(static_cast<void*>(&anything));

    VectorBuffer buf;
    ASSERT_TRUE(buf.WriteVariantMap(map));
    buf.Seek(0);
    VariantMap read = buf.ReadVariantMap();
    EXPECT_FALSE(buf.HasFailed());
    // The pointer entry counts too: its key is kept and just its value is emptied. The size must
    // be compared before the lookups, because operator[] on the map adds an entry for a missing
    // key.
    ASSERT_EQ(read.size(), map.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(read[StringHash(unsigned(1000 + i))] == values[i]) << values[i].GetTypeName();
    // An address is meaningless in another process: it is stored as an empty value.
    EXPECT_TRUE(read[StringHash("Pointer")].IsEmpty());
}

TEST(Serializer, ReadsPastEndGiveZerosAndSetFailure)
{
    const unsigned char bytes[] = {1, 2};
    // Two bytes are fewer than the four an integer needs, so the read returns 0 and not a value
    // made from the part that is there.
    MemoryBuffer buf(bytes, sizeof bytes);
    EXPECT_EQ(buf.ReadInt(), 0);
    EXPECT_TRUE(buf.HasFailed());
    EXPECT_EQ(buf.ReadFloat(), 0.0f);
    EXPECT_EQ(buf.ReadVector3(), Vector3(0, 0, 0));
    EXPECT_EQ(buf.ReadString(), "");
    EXPECT_TRUE(buf.ReadVariant().IsEmpty());

    MemoryBuffer empty(bytes, 0);
    // An empty buffer has not failed by itself. The flag is set by the first read that asks for
    // more than there is.
    EXPECT_FALSE(empty.HasFailed());
    EXPECT_EQ(empty.ReadUByte(), 0);
    EXPECT_TRUE(empty.HasFailed());
}

TEST(Serializer, CorruptLengthsAndNestingFailWithoutHugeAllocations)
{
    // The flag asString selects a bare ReadString; otherwise the first byte is a variant type tag
    // and the rest is its payload.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool asString{};
    };
    // Lengths and counts are little-endian, so FF FF FF 7F claims 2147483647 characters where a
    // single one follows, and 00 00 00 40 claims 1073741824 bytes where none do. A reader must
    // compare such a claim with the data left before it reserves memory. The truncated vector
    // holds four of its twelve bytes.
    std::vector<Case> cases = {
        {"string length beyond data", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, true},
        {"buffer variant beyond data", {VAR_BUFFER, 0x00, 0x00, 0x00, 0x40}},
        {"map count beyond data", {VAR_VARIANTMAP, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown variant type", {0xEE}},
        {"truncated vector3", {VAR_VECTOR3, 0, 0, 0x80, 0x3F}},
    };
    // A map nested far deeper than any real file: each level is one entry holding another map.
    Case deep{"deep nesting", {}, false};
    deep.bytes.push_back(VAR_VARIANTMAP);
    for (int i = 0; i < 10000; ++i)
    {
        // Nine bytes per level: an entry count of 1, the key 7, and the type tag of the value,
        // which is again a map. The innermost tag has no count after it. A reader uses a stack
        // frame per level if it recurses, so depth matters here as much as size.
        const unsigned char level[] = {1, 0, 0, 0, 7, 0, 0, 0, VAR_VARIANTMAP};
        deep.bytes.insert(deep.bytes.end(), level, level + sizeof level);
    }
    cases.push_back(deep);

    for (const Case& c : cases)
    {
        MemoryBuffer buf(c.bytes);
        if (c.asString)
            EXPECT_EQ(buf.ReadString(), "") << c.what;
        else
            buf.ReadVariant();
        // The variant's value is not compared, because a corrupt input may leave a partly read
        // one. What counts is that the failure is reported.
        EXPECT_TRUE(buf.HasFailed()) << c.what;
    }
}

TEST(MemoryBuffer, ReadOnlyRefusesWritesAndWritableNeverGrows)
{
    const unsigned char constBytes[4] = {};
    // Passing a pointer to const bytes is what makes this buffer read-only; the mutable array
    // below gives a writable one.
    MemoryBuffer readOnly(constBytes, 4);
    EXPECT_FALSE(readOnly.WriteInt(5));

    unsigned char bytes[3] = {};
    MemoryBuffer writable(bytes, 3);
    EXPECT_TRUE(writable.WriteUByte(7));
    // An integer needs four bytes, so the whole write is refused and the size stays at the three
    // bytes supplied.
    EXPECT_FALSE(writable.WriteInt(1)); // only 2 bytes left
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(writable.GetSize(), 3u);
}

TEST(VectorBuffer, SeekInsideAndOverwriteKeepsSize)
{
    VectorBuffer buf;
    buf.WriteUInt(1);
    buf.WriteUInt(2);
    buf.Seek(0);
    // Writing at position 0 replaces the first four bytes and leaves the second integer alone. The
    // size would grow only if a write went past the end.
    buf.WriteUInt(9);
    EXPECT_EQ(buf.GetSize(), 8u);
    buf.Seek(0);
    EXPECT_EQ(buf.ReadUInt(), 9u);
    EXPECT_EQ(buf.ReadUInt(), 2u);
    // A target beyond the end is clamped: asking for 100 in an 8-byte buffer returns the position
    // 8.
    EXPECT_EQ(buf.Seek(100), 8u);
}

namespace
{

/// A behaviour-like record using every typed write, through the base interface.
void WriteRecord(Serializer& out)
{
    // The order here is mirrored by CheckRecord and by the table of expected types in the recorder
    // test. A write added or moved here has to be changed in both of them.
    out.WriteInt(-2);
    out.WriteUInt(4000000000u);
    out.WriteShort(-3);
    out.WriteUShort(0xBEEF);
    out.WriteByte(-4);
    out.WriteUByte(200);
    out.WriteBool(true);
    out.WriteFloat(1.5f);
    out.WriteDouble(2.25);
    out.WriteInt64(-5000000000LL);
    // The top bit is set, so the value is beyond the signed 64-bit range. The recorder stores it
    // as VAR_INT64, and its bits must still come back as the same unsigned number.
    out.WriteUInt64(0xFFFFFFFFFFFFFFF0ull);
    out.WriteVLE(300);
    out.WriteVector2(Vector2(1, 2));
    out.WriteVector3(Vector3(10, 20, 30));
    out.WriteVector4(Vector4(1, 2, 3, 4));
    out.WriteIntVector2(IntVector2(-1, 1));
    out.WriteIntRect(IntRect(1, 2, 3, 4));
    out.WriteRect(Rect(-1, -2, 3, 4));
    out.WriteQuaternion(Quaternion(0.5f, 0.5f, -0.5f, 0.5f));
    out.WriteColor(Color(1, 0.5f, 0.25f, 0.125f));
    out.WriteBoundingBox(BoundingBox(Vector3(-1, -2, -3), Vector3(4, 5, 6)));
    out.WriteMatrix3(Matrix3::IDENTITY);
    out.WriteString("Hello");
    out.WriteCString("zero");
    out.WriteFileID("KMD");
    out.WriteStringHash(StringHash("Node"));
    out.WriteBuffer({9, 8, 7});
    out.WriteResourceRef(ResourceRef(StringHash("Model"), "Box.mdl"));
    out.WriteVariant(Variant(Vector3(1, 1, 1)));
    out.WriteStringVector({"a", "b"});
    out.WriteLine("line");
}

// Reads what WriteRecord wrote, in the same order and with the matching typed calls. The stream
// must already stand at its start: a byte buffer needs a Seek(0) first, while a new replayer
// begins there. The last two checks require that nothing is left over.
void CheckRecord(Deserializer& in)
{
    EXPECT_EQ(in.ReadInt(), -2);
    EXPECT_EQ(in.ReadUInt(), 4000000000u);
    EXPECT_EQ(in.ReadShort(), -3);
    EXPECT_EQ(in.ReadUShort(), 0xBEEF);
    EXPECT_EQ(in.ReadByte(), -4);
    EXPECT_EQ(in.ReadUByte(), 200);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    EXPECT_EQ(in.ReadDouble(), 2.25);
    EXPECT_EQ(in.ReadInt64(), -5000000000LL);
    EXPECT_EQ(in.ReadUInt64(), 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(in.ReadVLE(), 300u);
    EXPECT_EQ(in.ReadVector2(), Vector2(1, 2));
    EXPECT_EQ(in.ReadVector3(), Vector3(10, 20, 30));
    EXPECT_EQ(in.ReadVector4(), Vector4(1, 2, 3, 4));
    EXPECT_EQ(in.ReadIntVector2(), IntVector2(-1, 1));
    EXPECT_EQ(in.ReadIntRect(), IntRect(1, 2, 3, 4));
    EXPECT_EQ(in.ReadRect(), Rect(-1, -2, 3, 4));
    EXPECT_EQ(in.ReadQuaternion(), Quaternion(0.5f, 0.5f, -0.5f, 0.5f));
    EXPECT_EQ(in.ReadColor(), Color(1, 0.5f, 0.25f, 0.125f));
    EXPECT_EQ(in.ReadBoundingBox(), BoundingBox(Vector3(-1, -2, -3), Vector3(4, 5, 6)));
    EXPECT_EQ(in.ReadMatrix3(), Matrix3::IDENTITY);
    EXPECT_EQ(in.ReadString(), "Hello");
    EXPECT_EQ(in.ReadCString(), "zero");
    EXPECT_EQ(in.ReadFileID(), "KMD ");
    EXPECT_EQ(in.ReadStringHash(), StringHash("Node"));
    EXPECT_EQ(in.ReadBuffer(), (std::vector<unsigned char>{9, 8, 7}));
    EXPECT_EQ(in.ReadResourceRef(), ResourceRef(StringHash("Model"), "Box.mdl"));
    EXPECT_TRUE(in.ReadVariant() == Variant(Vector3(1, 1, 1)));
    EXPECT_EQ(in.ReadStringVector(), (StringVector{"a", "b"}));
    EXPECT_EQ(in.ReadLine(), "line");
    EXPECT_TRUE(in.IsEof());
    EXPECT_FALSE(in.HasFailed());
}

} // namespace

TEST(VariantStream, EachTypedWriteBecomesOneTypedValueAndReplaysInOrder)
{
    VariantRecorder recorder;
    WriteRecord(recorder);
    // The 31 writes give 32 values, because a bounding box is recorded as two vectors, its minimum
    // and maximum. Narrow integers widen to VAR_INT or VAR_UINT, and lines, C strings and file IDs
    // all become VAR_STRING.
    const VariantType expected[] = {
        VAR_INT, VAR_UINT, VAR_INT, VAR_UINT, VAR_INT, VAR_UINT, VAR_BOOL, VAR_FLOAT, VAR_DOUBLE,
        VAR_INT64, VAR_INT64, VAR_UINT, VAR_VECTOR2, VAR_VECTOR3, VAR_VECTOR4, VAR_INTVECTOR2,
        VAR_INTRECT, VAR_RECT, VAR_QUATERNION, VAR_COLOR, VAR_VECTOR3, VAR_VECTOR3, VAR_MATRIX3,
        VAR_STRING, VAR_STRING, VAR_STRING, VAR_STRINGHASH, VAR_BUFFER, VAR_RESOURCEREF, VAR_VECTOR3,
        VAR_STRINGVECTOR, VAR_STRING};
    const VariantVector& values = recorder.GetValues();
    // This stops the test on a mismatch, since the loop below would otherwise index past the end
    // of the expected table.
    ASSERT_EQ(values.size(), std::size(expected));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i].GetType(), expected[i]) << "value " << i;
    EXPECT_TRUE(values[13] == Variant(Vector3(10, 20, 30)));

    VariantReplayer replayer(values);
    CheckRecord(replayer);
}

TEST(VariantStream, ByteStreamsKeepTheirLayout)
{
    // The typed writes are virtual now; byte streams must still produce and read the same bytes.
    VectorBuffer buf;
    buf.WriteVector3(Vector3(10, 20, 30));
    buf.WriteShort(-3);
    buf.WriteVLE(300);
    // The float 10 is 0x41200000, stored as 00 00 20 41. The short -3 is 0xFFFD, stored as fd ff.
    // For 300 the low seven bits, 0x2c, get the continuation bit and become ac, and the remaining
    // 300 >> 7 = 2 follows.
    const std::vector<unsigned char> bytes = {0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xa0, 0x41, 0x00, 0x00,
                                              0xf0, 0x41, 0xfd, 0xff, 0xac, 0x02};
    EXPECT_EQ(buf.GetBuffer(), bytes);

    VectorBuffer record;
    WriteRecord(record);
    // The writes left the position at the end, so the buffer is rewound before the record is
    // checked.
    record.Seek(0);
    CheckRecord(record);
}

TEST(VariantStream, MismatchedOrMissingValuesFailCleanly)
{
    struct Case
    {
        const char* label;
        VariantVector values;
        // Performs one typed read that does not fit the recorded values and returns true if it
        // gave the zero or empty result.
        std::function<bool(Deserializer&)> readIsZero;
    };
    // Types must match exactly: even the int 5 is refused as an unsigned. Where the type fits, the
    // range is checked, so 70000 exceeds the 32767 of a short and 300 the 255 of an unsigned byte.
    // A bounding box needs two vectors, and one alone gives the default box.
    const Case cases[] = {
        {"vector read as float", {Variant(Vector3(1, 2, 3))}, [](Deserializer& d) { return d.ReadFloat() == 0.0f; }},
        {"float read as int", {Variant(2.5f)}, [](Deserializer& d) { return d.ReadInt() == 0; }},
        {"int read as uint", {Variant(5)}, [](Deserializer& d) { return d.ReadUInt() == 0u; }},
        {"string read as buffer", {Variant("abc")}, [](Deserializer& d) { return d.ReadBuffer().empty(); }},
        {"past the end", {}, [](Deserializer& d) { return d.ReadVector3() == Vector3::ZERO; }},
        {"too big for a short", {Variant(70000)}, [](Deserializer& d) { return d.ReadShort() == 0; }},
        {"too big for a byte", {Variant(300u)}, [](Deserializer& d) { return d.ReadUByte() == 0; }},
        {"half a bounding box", {Variant(Vector3(1, 2, 3))},
         [](Deserializer& d) { return d.ReadBoundingBox() == BoundingBox(); }},
        {"variant of another type", {Variant(1)},
         [](Deserializer& d) { return d.ReadVariant(VAR_STRING).IsEmpty(); }},
    };
    for (const Case& c : cases)
    {
        VariantVector values = c.values;
        // A good value after the bad one must not be picked up: the rest of the record is lost.
        values.push_back(Variant(7));
        VariantReplayer replayer(values);
        EXPECT_TRUE(c.readIsZero(replayer)) << c.label;
        EXPECT_TRUE(replayer.HasFailed()) << c.label;
        // The 7 would be a valid integer on its own. Getting 0 shows that a failed replayer stays
        // failed and counts as being at its end.
        EXPECT_EQ(replayer.ReadInt(), 0) << c.label;
        EXPECT_TRUE(replayer.IsEof()) << c.label;
    }
}

TEST(VariantStream, RawBytesMergeIntoOneBufferAndReadAcrossPieces)
{
    VariantRecorder recorder;
    // Raw writes that follow each other extend the same buffer value, and the typed integer closes
    // it. The third raw write therefore starts a new buffer, which makes three values in all.
    recorder.Write("ab", 2);
    recorder.Write("cd", 2);
    recorder.WriteInt(1);
    recorder.Write("ef", 2);
    const VariantVector& values = recorder.GetValues();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].GetBuffer(), (VariantBuffer{'a', 'b', 'c', 'd'}));

    VariantReplayer replayer(values);
    // One byte more than is read and filled with zeros, so the text is still terminated for the
    // string comparison.
    char text[4] = {};
    EXPECT_EQ(replayer.Read(text, 3), 3u);
    EXPECT_STREQ(text, "abc");
    // The buffer is half read: a typed read cannot take it, nor skip to the int.
    VariantReplayer half(values);
    // This takes just the 'a' and leaves three bytes of the buffer unread.
    half.Read(text, 1);
    EXPECT_EQ(half.ReadInt(), 0);
    EXPECT_TRUE(half.HasFailed());

    // A raw read stops at a typed value instead of eating it.
    EXPECT_EQ(replayer.Read(text, 3), 1u);
    // The raw read before this got only the 'd' left from \"abcd\", one byte of the three
    // requested. Such a short read is not a failure, as the final check confirms, and the integer
    // is still there to be taken.
    EXPECT_EQ(replayer.ReadInt(), 1);
    EXPECT_EQ(replayer.ReadAll(), (std::vector<unsigned char>{'e', 'f'}));
    EXPECT_FALSE(replayer.HasFailed());
}

TEST(VariantStream, EveryVariantTypeReplaysAndPointersBecomeEmpty)
{
    VariantVector values = AllStorableVariants();
    VariantRecorder recorder;
    for (const Variant& v : values)
        recorder.WriteVariant(v);
    int anything = 0;
    // The pointer is recorded as an empty value and not dropped, so it still takes up one place in
    // the sequence.
    recorder.WriteVariant(Variant(static_cast<void*>(&anything)));

    VariantReplayer replayer(recorder.GetValues());
    for (const Variant& expected : values)
        EXPECT_TRUE(replayer.ReadVariant(expected.GetType()) == expected) << expected.GetTypeName();
    // Asking for a pointer accepts the empty value in its place without setting the failure flag.
    EXPECT_TRUE(replayer.ReadVariant(VAR_VOIDPTR).IsEmpty());
    EXPECT_TRUE(replayer.IsEof());
    EXPECT_FALSE(replayer.HasFailed());
}
