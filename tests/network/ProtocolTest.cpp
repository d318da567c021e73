/*
 * Checks the byte-level layer of the network protocol with no sockets involved: a test serializes
 * a value into a buffer, reads it back through NP and compares, then gives the reader damaged
 * bytes and expects a refusal. Covered are packet framing, text, controls, remote events,
 * replicated attributes and the estimate of decoded size. The writers also make much of the bad
 * input, so that a case differs from a valid record in one respect. Tests share no state, but
 * within a test an output object may be reused, which shows what a failed read leaves behind.
 */
#include "core/Context.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "network/Controls.h"
#include "network/NetworkProtocol.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kelo;
namespace NP = Kelo::NetworkProtocol;

namespace
{

// Builds raw packet bytes from unsigned values, so that character literals and numbers such as
// 0xff can stand in one list; the cast keeps the low eight bits.
std::vector<unsigned char> Packet(std::initializer_list<unsigned> bytes)
{
    std::vector<unsigned char> out;
    for (unsigned b : bytes)
        out.push_back(static_cast<unsigned char>(b));
    return out;
}

} // namespace

TEST(NetworkProtocol, FramingRoundTripIsLittleEndianIdThenLength)
{
    const unsigned char payload[] = {'h', 'i', '!'};
    // The header takes six bytes, two for the id and four for the length, so three payload bytes
    // give 9. Id 0x1234 goes low byte first, as 0x34 then 0x12.
    const std::vector<unsigned char> packet = NP::Encode(0x1234, payload, 3);
    ASSERT_EQ(packet.size(), 9u);
    EXPECT_EQ(packet[0], 0x34);
    EXPECT_EQ(packet[1], 0x12);
    EXPECT_EQ(packet[2], 3);
    EXPECT_EQ(packet[3] | packet[4] | packet[5], 0);

    NP::DecodedMessage message;
    ASSERT_EQ(NP::Decode(packet.data(), packet.size(), message), NP::DecodeError::None);
    EXPECT_EQ(message.id_, 0x1234u);
    ASSERT_EQ(message.size_, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.data_), 3), "hi!");

    // An empty payload is a valid message.
    const std::vector<unsigned char> empty = NP::Encode(MSG_USER, nullptr, 0);
    ASSERT_EQ(NP::Decode(empty.data(), empty.size(), message), NP::DecodeError::None);
    EXPECT_EQ(message.size_, 0u);
}

TEST(NetworkProtocol, DecodeRejectsBadFraming)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> packet;
        NP::DecodeError expected;
    };
    // The packets that fail on their length use id 32, while 0, 5 and 31 are refused as unassigned
    // even with a correct length of 0. The length 0xffffffff must come back as TooLarge although
    // it also disagrees with the bytes sent, so the size limit has to be tested before the length
    // comparison.
    const Case cases[] = {
        {"nothing", {}, NP::DecodeError::TooShort},
        {"half a header", Packet({32, 0, 0}), NP::DecodeError::TooShort},
        {"length says more than sent", Packet({32, 0, 5, 0, 0, 0, 'a'}), NP::DecodeError::LengthMismatch},
        {"trailing bytes", Packet({32, 0, 1, 0, 0, 0, 'a', 'b'}), NP::DecodeError::LengthMismatch},
        {"huge length", Packet({32, 0, 0xff, 0xff, 0xff, 0xff}), NP::DecodeError::TooLarge},
        {"unassigned engine id", Packet({5, 0, 0, 0, 0, 0}), NP::DecodeError::UnknownID},
        {"id zero", Packet({0, 0, 0, 0, 0, 0}), NP::DecodeError::UnknownID},
        {"last reserved id", Packet({31, 0, 0, 0, 0, 0}), NP::DecodeError::UnknownID},
    };
    for (const Case& c : cases)
    {
        NP::DecodedMessage message;
        EXPECT_EQ(NP::Decode(c.packet.data(), c.packet.size(), message), c.expected) << c.what;
    }
}

TEST(NetworkProtocol, Utf8Validation)
{
    struct Case
    {
        std::string text;
        bool valid;
    };
    // Overlong means a code point spelled with more bytes than it needs: C0 AF decodes to 0x2F,
    // which fits one byte. ED A0 80 would be U+D800, half of a surrogate pair, and F4 90 80 80
    // would be U+110000, one past the last code point.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true}, // 2, 3 and 4 byte forms
        {"\xf4\x8f\xbf\xbf", true},                          // U+10FFFF
        {"\xc0\xaf", false},                                 // overlong '/'
        {"\xe0\x80\xaf", false},                             // overlong, 3 bytes
        {"\xed\xa0\x80", false},                             // surrogate
        {"\xf4\x90\x80\x80", false},                         // above U+10FFFF
        {"\xe2\x82", false},                                 // cut short at the end
        {"\x80", false},                                     // lone continuation byte
        {"ab\xc3", false},                                   // lead byte at the very end
        {"\xff", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NP::IsValidUTF8(c.text), c.valid) << "case of " << c.text.size() << " bytes";
}

TEST(NetworkProtocol, ReadStringChecksLengthAndEncoding)
{
    VectorBuffer good;
    good.WriteString("h\xc3\xa9llo");
    MemoryBuffer goodIn(good.GetData(), good.GetSize());
    std::string text;
    EXPECT_TRUE(NP::ReadString(goodIn, text));
    EXPECT_EQ(text, "h\xc3\xa9llo");

    // The variable text still holds the good string here, so the empty check proves that a refused
    // read clears its output instead of leaving the old value.
    VectorBuffer bad;
    bad.WriteString("\xc0\xaf");
    MemoryBuffer badIn(bad.GetData(), bad.GetSize());
    EXPECT_FALSE(NP::ReadString(badIn, text));
    EXPECT_TRUE(text.empty());

    const unsigned char lying[] = {200, 0, 0, 0, 'a', 'b'}; // claims 200 bytes, has 2
    // The first four bytes are the length, low byte first. The reader has to compare 200 with the
    // 2 bytes left before it takes the text, or it would run past the array.
    MemoryBuffer lyingIn(lying, sizeof lying);
    EXPECT_FALSE(NP::ReadString(lyingIn, text));
}

TEST(NetworkProtocol, ControlsRoundTripAndRejects)
{
    Controls controls;
    controls.Set(1 | 8);
    controls.yaw_ = 123.5f;
    controls.pitch_ = -12.0f;
    controls.extraData_[StringHash("Jump")] = true;
    VectorBuffer buffer;
    NP::WriteControls(buffer, 7, controls, Vector3(1, 2, 3), Quaternion(0, 90, 0));

    MemoryBuffer in(buffer.GetData(), buffer.GetSize());
    NP::ControlsUpdate update;
    ASSERT_TRUE(NP::ReadControls(in, update));
    EXPECT_EQ(update.timeStamp_, 7);
    EXPECT_EQ(update.buttons_, 9u);
    EXPECT_FLOAT_EQ(update.yaw_, 123.5f);
    EXPECT_FLOAT_EQ(update.pitch_, -12.0f);
    EXPECT_TRUE(update.extraData_[StringHash("Jump")].GetBool());
    EXPECT_EQ(update.position_, Vector3(1, 2, 3));

    // One byte short, one byte extra.
    MemoryBuffer shortIn(buffer.GetData(), buffer.GetSize() - 1);
    EXPECT_FALSE(NP::ReadControls(shortIn, update));
    // Seeking to the end makes the extra byte an append, so the valid record stays whole and the
    // surplus byte is the sole reason to refuse it.
    VectorBuffer longer(buffer.GetData(), buffer.GetSize());
    longer.Seek(longer.GetSize());
    longer.WriteUByte(0);
    MemoryBuffer longIn(longer.GetData(), longer.GetSize());
    EXPECT_FALSE(NP::ReadControls(longIn, update));

    // Non-finite values would poison the simulation that reads them.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float value : bad)
    {
        // One field is bad at a time: here the yaw with a finite position, below the position with
        // the untouched controls. A check missing for either field would therefore show.
        Controls poisoned = controls;
        poisoned.yaw_ = value;
        VectorBuffer b1;
        NP::WriteControls(b1, 1, poisoned, Vector3::ZERO, Quaternion::IDENTITY);
        MemoryBuffer i1(b1.GetData(), b1.GetSize());
        EXPECT_FALSE(NP::ReadControls(i1, update));

        VectorBuffer b2;
        NP::WriteControls(b2, 1, controls, Vector3(value, 0, 0), Quaternion::IDENTITY);
        MemoryBuffer i2(b2.GetData(), b2.GetSize());
        EXPECT_FALSE(NP::ReadControls(i2, update));
    }
}

TEST(NetworkProtocol, RemoteEventPayloadValidation)
{
    VariantMap data;
    data[StringHash("Pos")] = Vector3(1, 2, 3);
    data[StringHash("Name")] = std::string("box");
    VectorBuffer good;
    NP::WriteRemoteEvent(good, StringHash("SpawnBox"), data);
    MemoryBuffer goodIn(good.GetData(), good.GetSize());
    StringHash type;
    VariantMap read;
    ASSERT_TRUE(NP::ReadRemoteEvent(goodIn, type, read));
    EXPECT_EQ(type, StringHash("SpawnBox"));
    EXPECT_EQ(read, data);

    // Returns true when the reader refuses what the writer produced for the map.
    auto rejects = [](const VariantMap& map)
    {
        VectorBuffer b;
        NP::WriteRemoteEvent(b, StringHash("E"), map);
        MemoryBuffer in(b.GetData(), b.GetSize());
        StringHash t;
        VariantMap m;
        return !NP::ReadRemoteEvent(in, t, m);
    };
    VariantMap nanVector;
    nanVector[StringHash("Pos")] = Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    EXPECT_TRUE(rejects(nanVector));
    VariantMap badText;
    badText[StringHash("Name")] = std::string("\xed\xa0\x80");
    EXPECT_TRUE(rejects(badText));
    VariantMap badNested;
    // The broken string sits in a list inside the map, so validation has to descend into
    // containers rather than stop at the top-level values.
    VariantVector inner{Variant(std::string("\xff"))};
    badNested[StringHash("List")] = inner;
    EXPECT_TRUE(rejects(badNested));

    // Nesting past the limit is refused even though the stream reader would take it.
    VariantMap deep;
    deep[StringHash("Leaf")] = 1;
    // Each turn wraps the map so far in another one. Starting from one map, MAX_VARIANT_DEPTH + 2
    // turns give MAX_VARIANT_DEPTH + 3 maps inside one another, which is past the limit whether or
    // not the outermost is counted.
    for (int i = 0; i < NP::MAX_VARIANT_DEPTH + 2; ++i)
    {
        VariantMap outer;
        outer[StringHash("Child")] = deep;
        deep = outer;
    }
    EXPECT_TRUE(rejects(deep));

    // Truncated payload.
    MemoryBuffer cut(good.GetData(), good.GetSize() - 2);
    EXPECT_FALSE(NP::ReadRemoteEvent(cut, type, read));
}

TEST(NetworkProtocol, NetAttributesRoundTripAndRejectForeignRecords)
{
    SharedPtr<Context> context(new Context());
    SceneModule::RegisterTypes(context);
    SharedPtr<Node> source(new Node(context));
    source->SetName("Ball");
    source->SetPosition(Vector3(1, 5, -3));
    source->SetRotation(Quaternion(0, 45, 0));
    source->SetScale(0.5f);
    source->SetVar(StringHash("Secret"), 7); // file-only attribute: never sent

    VectorBuffer all;
    NP::WriteNetAttributes(all, *source);
    SharedPtr<Node> copy(new Node(context));
    MemoryBuffer in(all.GetData(), all.GetSize());
    ASSERT_TRUE(NP::ReadNetAttributes(in, *copy));
    // The reader must stop exactly at the end of the record; leftover bytes would mean that writer
    // and reader disagree on its layout.
    EXPECT_TRUE(in.IsEof());
    EXPECT_EQ(copy->GetName(), "Ball");
    EXPECT_EQ(copy->GetPosition(), Vector3(1, 5, -3));
    EXPECT_EQ(copy->GetRotation(), Quaternion(0, 45, 0));
    EXPECT_EQ(copy->GetScale(), Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(copy->GetVars().empty());

    // The latest-data part (the transform) travels on its own.
    VectorBuffer latest;
    source->SetPosition(Vector3(9, 9, 9));
    // The reader has to be given the same part as the writer; further down, reading this record as
    // Reliable is refused.
    NP::WriteNetAttributes(latest, *source, NP::NetAttributes::LatestData);
    MemoryBuffer latestIn(latest.GetData(), latest.GetSize());
    ASSERT_TRUE(NP::ReadNetAttributes(latestIn, *copy, NP::NetAttributes::LatestData));
    EXPECT_EQ(copy->GetPosition(), Vector3(9, 9, 9));
    EXPECT_LT(latest.GetSize(), all.GetSize());

    // A record for another class, a cut record or the wrong part changes nothing.
    SharedPtr<Scene> scene(new Scene(context));
    VectorBuffer sceneRecord;
    NP::WriteNetAttributes(sceneRecord, *scene);
    SharedPtr<Node> untouched(new Node(context));
    untouched->SetName("Keep");
    MemoryBuffer foreign(sceneRecord.GetData(), sceneRecord.GetSize());
    EXPECT_FALSE(NP::ReadNetAttributes(foreign, *untouched));
    // Before the cut this record holds a valid name, Ball. The name staying Keep below shows that
    // values are applied once the whole record has been accepted, not one by one as they are read.
    MemoryBuffer cut(all.GetData(), all.GetSize() - 3);
    EXPECT_FALSE(NP::ReadNetAttributes(cut, *untouched));
    MemoryBuffer wrongPart(latest.GetData(), latest.GetSize());
    EXPECT_FALSE(NP::ReadNetAttributes(wrongPart, *untouched, NP::NetAttributes::Reliable));
    EXPECT_EQ(untouched->GetName(), "Keep");
    EXPECT_EQ(untouched->GetPosition(), Vector3::ZERO);
}

TEST(NetworkProtocol, DecodedSizeIsBoundedBeforeDecoding)
{
    auto bytes = [](const VariantMap& map)
    {
        VectorBuffer buffer;
        buffer.WriteVariantMap(map);
        return std::vector<unsigned char>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
    };
    VariantMap small;
    small[StringHash("Name")] = std::string("player");
    small[StringHash("Level")] = 3;
    VariantMap manyEntries;
    for (unsigned i = 0; i < 20000; ++i)
        manyEntries[StringHash(i + 1)] = Variant();
    VariantMap nestedVector;
    nestedVector[StringHash("List")] = VariantVector(30000, Variant());
    VariantMap nestedMap;
    nestedMap[StringHash("Inner")] = manyEntries;
    VariantMap bigBuffer;
    // 600 KiB is 614400 bytes, above the 524288 of the 512 KiB limit before any bookkeeping is
    // counted.
    bigBuffer[StringHash("Blob")] = VariantBuffer(600 * 1024, 7);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> data;
        bool fits; // within 512 KiB decoded
    };
    // The entry cases are small on the wire but large once decoded: 524288 over 20000 entries
    // leaves about 26 bytes for each, and over 30000 values about 17, and the estimate has to
    // charge more than that. The bytes 00 ca 9a 3b are a billion, low byte first; with no entries
    // behind it, the count alone must not push the estimate over the limit.
    const Case cases[] = {
        {"a small identity", bytes(small), true},
        {"20000 empty entries (100 KB on the wire)", bytes(manyEntries), false},
        {"a vector of 30000 empty values (30 KB)", bytes(nestedVector), false},
        {"the same entries one map down", bytes(nestedMap), false},
        {"a 600 KiB buffer", bytes(bigBuffer), false},
        {"an empty payload", {}, true},
        // Malformed data is the decoder's to refuse: the estimate stops where the bytes end.
        {"a count of a billion and no entries", {0x00, 0xca, 0x9a, 0x3b}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NetworkProtocol::FitsDecodedLimit(c.data.data(), static_cast<unsigned>(c.data.size()), 512 * 1024),
                  c.fits);
    }
    // The default limit takes the 600 KiB buffer and the 20000 entries.
    EXPECT_TRUE(NetworkProtocol::FitsDecodedLimit(bytes(bigBuffer).data(), 600 * 1024 + 64));
    const std::vector<unsigned char> entries = bytes(manyEntries);
    EXPECT_TRUE(NetworkProtocol::FitsDecodedLimit(entries.data(), static_cast<unsigned>(entries.size())));
}
