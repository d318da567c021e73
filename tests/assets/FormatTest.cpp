// Model and animation file formats: round trips, validation, and hardening against corrupt input.

#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "resource/AnimationFormat.h"
#include "resource/ModelFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace Kelo;

namespace
{

// Vertex data is a plain byte array, so the float goes in with the machine's own byte order, as
// ReadFloat-style copies expect it.
void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
}

/// A small skinned model: one quad in two LODs (second LOD one triangle), two bones.
ModelData MakeModel()
{
    ModelData m;
    ModelVertexBuffer vb;
    // Makes a vertex of 12 + 8 + 4 = 24 bytes, with the texture coordinate at byte 12 and the
    // blend indices at byte 20. The tests below use these numbers directly, so a change to the
    // layout has to be carried over to them.
    vb.elements = {{ModelElementType::Vector3, ModelElementSemantic::Position, 0},
                   {ModelElementType::Vector2, ModelElementSemantic::TexCoord, 0},
                   {ModelElementType::UByte4, ModelElementSemantic::BlendIndices, 0}};
    vb.vertexCount = 4;
    const float pos[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned i = 0; i < 4; ++i)
    {
        PutFloat(vb.data, pos[i][0]);
        PutFloat(vb.data, pos[i][1]);
        PutFloat(vb.data, 0.0f);
        PutFloat(vb.data, pos[i][0]);
        PutFloat(vb.data, pos[i][1]);
        // Even vertices use slot 0 of the bone mapping and odd ones slot 1, so both entries are
        // referred to.
        uint8_t idx[4] = {uint8_t(i % 2), 0, 0, 0};
        vb.data.insert(vb.data.end(), idx, idx + 4);
    }
    m.vertexBuffers.push_back(vb);
    ModelIndexBuffer ib;
    ib.indexSize = 2;
    // The first six indices are the two triangles of the full quad, the last three the single
    // triangle of the second LOD. Each is stored as two bytes, low byte first.
    for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 1u, 2u})
    {
        ib.data.push_back(uint8_t(i));
        ib.data.push_back(0);
    }
    ib.indexCount = 9;
    m.indexBuffers.push_back(ib);
    ModelGeometry g;
    // The first LOD draws indices 0 to 5 over all four vertices. The second starts at index 6,
    // takes three and needs only vertices 0 to 2. It ends exactly at the buffer's nine indices, so
    // a larger count runs past the end.
    g.lods.push_back({0.0f, ModelPrimitiveType::TriangleList, 0, 0, 0, 6, 0, 4});
    g.lods.push_back({20.0f, ModelPrimitiveType::TriangleList, 0, 0, 6, 3, 0, 3});
    g.center = Vector3(0.5f, 0.5f, 0.0f);
    g.boneMapping = {0, 1};
    m.geometries.push_back(g);
    m.boundingBox = BoundingBox(Vector3(0, 0, 0), Vector3(1, 1, 0));
    ModelBone root;
    root.name = "Root";
    root.parentIndex = 0;
    ModelBone child;
    child.name = "Child";
    child.parentIndex = 0;
    child.initialPosition = Vector3(0, 1, 0);
    child.initialRotation = Quaternion(30.0f, Vector3::UP);
    // The inverse of the child's own bind transform, built from the same position and rotation as
    // the two fields above.
    child.offsetMatrix = Matrix3x4(Vector3(0, 1, 0), child.initialRotation, 1.0f).Inverse();
    child.collisionMask = BONE_COLLISION_SPHERE | BONE_COLLISION_BOX;
    child.radius = 0.5f;
    child.boundingBox = BoundingBox(Vector3(-0.1f, 0, -0.1f), Vector3(0.1f, 0.5f, 0.1f));
    m.bones = {root, child};
    return m;
}

// The two tracks store different channels: Child has position and rotation, Root has only scale on
// a single key. Values outside a track's mask are set to the defaults they read back as, so a
// round trip can be compared with the original.
AnimationData MakeAnimation()
{
    AnimationData a;
    a.name = "Wave";
    a.length = 1.0f;
    AnimationTrackData t;
    t.boneName = "Child";
    t.channelMask = ANIMATION_CHANNEL_POSITION | ANIMATION_CHANNEL_ROTATION;
    // The last key lies exactly on the animation's length, which is still accepted.
    t.keyFrames = {{0.0f, Vector3(0, 1, 0), Quaternion::IDENTITY, Vector3::ONE},
                   {0.5f, Vector3(0, 1.2f, 0), Quaternion(40.0f, Vector3::FORWARD), Vector3::ONE},
                   {1.0f, Vector3(0, 1, 0), Quaternion::IDENTITY, Vector3::ONE}};
    AnimationTrackData s;
    s.boneName = "Root";
    s.channelMask = ANIMATION_CHANNEL_SCALE;
    s.keyFrames = {{0.25f, Vector3::ZERO, Quaternion::IDENTITY, Vector3(2, 2, 2)}};
    a.tracks = {t, s};
    a.triggers = {{0.5f, "Step"}};
    return a;
}

// Works for both formats because their writers take the same arguments. A refused write is
// recorded as a failure but does not stop the test, so the caller still gets whatever bytes are in
// the buffer.
template <class T, class W> std::vector<uint8_t> Serialize(const T& data, W write)
{
    VectorBuffer buffer;
    EXPECT_TRUE(write(buffer, data));
    return buffer.GetBuffer();
}

std::vector<uint8_t> ModelBytes(const ModelData& m)
{
    return Serialize(m, WriteModelData);
}
std::vector<uint8_t> AnimationBytes(const AnimationData& a)
{
    return Serialize(a, WriteAnimationData);
}

bool ParseModel(const std::vector<uint8_t>& bytes, ModelData& out, std::string* error = nullptr)
{
    MemoryBuffer buffer(bytes.data(), unsigned(bytes.size()));
    return ReadModelData(buffer, out, error);
}

bool ParseAnimation(const std::vector<uint8_t>& bytes, AnimationData& out, std::string* error = nullptr)
{
    MemoryBuffer buffer(bytes.data(), unsigned(bytes.size()));
    return ReadAnimationData(buffer, out, error);
}

/// Seeded mutations of a valid file: flipped bits, random bytes, extreme 32-bit values at random places
/// (where counts and sizes live), truncation and inserted garbage.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& original, std::mt19937& rng)
{
    std::vector<uint8_t> bytes = original;
    // The generator yields the same numbers everywhere, but how the distribution maps them is left
    // to the standard library. The same seed can therefore give other mutations on another
    // platform.
    std::uniform_int_distribution<int> kind(0, 4);
    // One to four edits, each applied to the result of the one before. The loop ends early once a
    // truncation has left nothing, since the modulo below needs at least one byte.
    unsigned edits = 1 + rng() % 4;
    for (unsigned e = 0; e < edits && !bytes.empty(); ++e)
    {
        size_t at = rng() % bytes.size();
        switch (kind(rng))
        {
        case 0:
            bytes[at] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            bytes[at] = uint8_t(rng());
            break;
        case 2:
        {
            // Limits of signed and unsigned 32-bit numbers, along with small counts and values
            // that can wrap when multiplied by an element size: 0x80000000 times 2 is 0 in 32
            // bits.
            const uint32_t extremes[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0x10000u, 0u, 1u, 0x3fffffffu};
            uint32_t v = extremes[rng() % 7];
            // Written low byte first and cut off at the end of the data: 0x10000 becomes the bytes
            // 00 00 01 00.
            for (unsigned k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = uint8_t(v >> (8 * k));
            break;
        }
        case 3:
            // The position is always below the size, so this removes at least one byte, and at
            // position 0 it removes everything.
            bytes.resize(at);
            break;
        default:
            bytes.insert(bytes.begin() + at, uint8_t(rng()));
            break;
        }
    }
    return bytes;
}

/// Overwrite the x of one vertex's position (the first element of every vertex).
void SetPositionX(ModelData& m, unsigned vertex, float x)
{
    ModelVertexBuffer& vb = m.vertexBuffers[0];
    std::memcpy(vb.data.data() + size_t(vertex) * vb.GetVertexSize(), &x, sizeof x);
}

} // namespace

// The single checks show which part was lost when something breaks; the byte comparison at the end
// also covers stored fields that have no check of their own.
TEST(ModelFormat, RoundTripKeepsEverything)
{
    ModelData m = MakeModel();
    ModelData back;
    std::string error;
    ASSERT_TRUE(ParseModel(ModelBytes(m), back, &error)) << error;
    ASSERT_EQ(back.vertexBuffers.size(), 1u);
    EXPECT_EQ(back.vertexBuffers[0].data, m.vertexBuffers[0].data);
    EXPECT_EQ(back.vertexBuffers[0].GetVertexSize(), 24u);
    EXPECT_EQ(back.vertexBuffers[0].GetElementOffset(ModelElementSemantic::TexCoord), 12);
    EXPECT_EQ(back.indexBuffers[0].data, m.indexBuffers[0].data);
    ASSERT_EQ(back.geometries[0].lods.size(), 2u);
    EXPECT_EQ(back.geometries[0].lods[1].distance, 20.0f);
    EXPECT_EQ(back.geometries[0].lods[1].indexStart, 6u);
    EXPECT_EQ(back.geometries[0].boneMapping, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(back.geometries[0].center, Vector3(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(back.boundingBox.max_, Vector3(1, 1, 0));
    ASSERT_EQ(back.bones.size(), 2u);
    EXPECT_EQ(back.bones[1].name, "Child");
    EXPECT_EQ(back.FindBone("Child"), 1);
    EXPECT_TRUE(back.bones[0].IsRoot(0));
    EXPECT_EQ(back.bones[1].initialRotation, m.bones[1].initialRotation);
    EXPECT_TRUE(back.bones[1].offsetMatrix.Equals(m.bones[1].offsetMatrix));
    EXPECT_EQ(back.bones[1].collisionMask, m.bones[1].collisionMask);
    EXPECT_EQ(back.bones[1].boundingBox.max_, m.bones[1].boundingBox.max_);
    // Writing what was read gives the same bytes: nothing is lost or reordered.
    EXPECT_EQ(ModelBytes(back), ModelBytes(m));
}

// Each case starts from a new valid model and damages it in one place. The validator must refuse
// it with a message, and the writer must refuse it too, so that such a model can't be saved.
TEST(ModelFormat, ValidationCatchesBrokenReferences)
{
    struct Case
    {
        const char* what;
        std::function<void(ModelData&)> breakIt;
    };
    // The numbers are chosen against MakeModel's limits. Byte 2 of the index data is the low byte
    // of the second index, and 7 is beyond four vertices. Six indices from start 6 would end at
    // 12, but there are nine. Byte 20 of the vertex data is the first vertex's first blend index,
    // and the mapping has only slots 0 and 1.
    const Case cases[] = {
        {"parent after child", [](ModelData& m) { m.bones[0].parentIndex = 1; }},
        {"index outside vertex range", [](ModelData& m) { m.indexBuffers[0].data[2] = 7; }},
        {"LOD vertex range past buffer", [](ModelData& m) { m.geometries[0].lods[0].vertexCount = 5; }},
        {"LOD index range past buffer", [](ModelData& m) { m.geometries[0].lods[1].indexCount = 6; }},
        {"LOD distances decrease", [](ModelData& m) { m.geometries[0].lods[1].distance = -1.0f; }},
        {"bone mapping past bones", [](ModelData& m) { m.geometries[0].boneMapping[1] = 2; }},
        {"blend index past mapping", [](ModelData& m) { m.vertexBuffers[0].data[20] = 2; }},
        {"vertex data size mismatch", [](ModelData& m) { m.vertexBuffers[0].data.pop_back(); }},
        {"index size 3", [](ModelData& m) { m.indexBuffers[0].indexSize = 3; }},
        {"no LODs", [](ModelData& m) { m.geometries[0].lods.clear(); }},
        {"duplicate element",
         [](ModelData& m)
         {
             m.vertexBuffers[0].elements.push_back({ModelElementType::Float, ModelElementSemantic::TexCoord, 0});
             // The extra float adds 4 bytes to each of the four vertices, so the data grows by 16.
             // Without this the size check could refuse the model and the duplicate would go
             // untested.
             m.vertexBuffers[0].data.resize(m.vertexBuffers[0].data.size() + 16);
         }},
        {"empty bone name", [](ModelData& m) { m.bones[1].name.clear(); }},
        // Positions Bullet's hull and mesh builders hang or crash on.
        {"NaN vertex position", [](ModelData& m) { SetPositionX(m, 1, std::nanf("")); }},
        {"infinite vertex position", [](ModelData& m) { SetPositionX(m, 2, INFINITY); }},
        {"absurd vertex position", [](ModelData& m) { SetPositionX(m, 0, 1.0e30f); }},
        {"NaN bone position", [](ModelData& m) { m.bones[1].initialPosition.y_ = std::nanf(""); }},
        {"NaN bounding box", [](ModelData& m) { m.boundingBox.min_.x_ = std::nanf(""); }},
        {"absurd geometry center", [](ModelData& m) { m.geometries[0].center.z_ = -1.0e20f; }},
    };
    for (const Case& c : cases)
    {
        ModelData m = MakeModel();
        // If the starting model were already invalid, the cases below would pass without testing
        // their own damage.
        ASSERT_TRUE(ValidateModelData(m));
        c.breakIt(m);
        std::string error;
        EXPECT_FALSE(ValidateModelData(m, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        VectorBuffer sink;
        EXPECT_FALSE(WriteModelData(sink, m)) << c.what;
    }
}

// Covers input that fails before or during parsing, unlike the validation cases, which start from
// a complete model in memory.
TEST(ModelFormat, RejectsForeignTruncatedAndOversizedInput)
{
    std::vector<uint8_t> good = ModelBytes(MakeModel());
    ModelData out;
    std::string error;
    std::vector<uint8_t> wrongMagic = good;
    // Byte 0 belongs to the format's four-letter mark, which the error message must name. Byte 4,
    // changed further down, belongs to the version that follows it.
    wrongMagic[0] = 'X';
    EXPECT_FALSE(ParseModel(wrongMagic, out, &error));
    EXPECT_NE(error.find("KMDL"), std::string::npos);
    std::vector<uint8_t> wrongVersion = good;
    wrongVersion[4] = 99;
    EXPECT_FALSE(ParseModel(wrongVersion, out, &error));
    // Every proper prefix is refused and leaves the output empty.
    for (size_t n = 0; n < good.size(); ++n)
    {
        // Filled again before each attempt, so finding it empty afterwards shows that the reader
        // cleared it. Length 0 is tried as well; the complete file is not.
        out = MakeModel();
        std::vector<uint8_t> prefix(good.begin(), good.begin() + n);
        EXPECT_FALSE(ParseModel(prefix, out)) << n;
        EXPECT_TRUE(out.vertexBuffers.empty() && out.bones.empty()) << n;
    }
    // A count of four billion vertex buffers is refused before anything is allocated for it.
    std::vector<uint8_t> huge(good.begin(), good.begin() + 8);
    // The eight bytes kept from the valid file let the parser get as far as the count. Four bytes
    // of 0xff give the largest 32-bit number, whatever the byte order.
    for (int k = 0; k < 4; ++k)
        huge.push_back(0xff);
    EXPECT_FALSE(ParseModel(huge, out, &error));
    // Looks for the wording of the count check, because merely running out of data would also make
    // the parse fail.
    EXPECT_NE(error.find("exceeds"), std::string::npos);
}

// A refused input is a good outcome and needs no assertion; a crash or hang would show up by
// itself. Only accepted models are examined further.
TEST(ModelFormat, SurvivesSeededMutationFuzz)
{
    const std::vector<uint8_t> good = ModelBytes(MakeModel());
    // The fixed seed makes a failure repeatable. The generator is shared by the runs, so input i
    // depends on the draws made for the ones before it, and a single input can't be rebuilt
    // without replaying them.
    std::mt19937 rng(12345);
    const unsigned runs = 5000;
    unsigned accepted = 0;
    for (unsigned i = 0; i < runs; ++i)
    {
        std::vector<uint8_t> bytes = Mutate(good, rng);
        ModelData out;
        if (ParseModel(bytes, out))
        {
            // Whatever is accepted must be safe to use.
            ++accepted;
            EXPECT_TRUE(ValidateModelData(out));
        }
    }
    // The accepted count shows in the log how many inputs reached the validation check inside the
    // loop.
    std::printf("model fuzz: %u mutated inputs, %u accepted as valid\n", runs, accepted);
}

TEST(AnimationFormat, RoundTripKeepsOnlyStoredChannels)
{
    AnimationData a = MakeAnimation();
    AnimationData back;
    std::string error;
    ASSERT_TRUE(ParseAnimation(AnimationBytes(a), back, &error)) << error;
    EXPECT_EQ(back.name, "Wave");
    EXPECT_EQ(back.length, 1.0f);
    ASSERT_EQ(back.tracks.size(), 2u);
    const AnimationTrackData* child = back.FindTrack("Child");
    // Stops the test on a missing track, since the lines below go through the pointer.
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->keyFrames.size(), 3u);
    EXPECT_EQ(child->keyFrames[1].position, Vector3(0, 1.2f, 0));
    EXPECT_EQ(child->keyFrames[1].rotation, a.tracks[0].keyFrames[1].rotation);
    // Scale is not stored for this track: it reads back as the default.
    EXPECT_EQ(child->keyFrames[1].scale, Vector3::ONE);
    const AnimationTrackData* root = back.FindTrack("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->keyFrames[0].scale, Vector3(2, 2, 2));
    EXPECT_EQ(root->keyFrames[0].position, Vector3::ZERO);
    ASSERT_EQ(back.triggers.size(), 1u);
    EXPECT_EQ(back.triggers[0].data, "Step");
    EXPECT_EQ(back.FindTrack("Missing"), nullptr);
    EXPECT_EQ(AnimationBytes(back), AnimationBytes(a));
}

// Checks the rules on animation data one at a time, with the validator and the writer both having
// to refuse, and then cuts a valid file at each length short of its full size.
TEST(AnimationFormat, ValidationAndTruncation)
{
    struct Case
    {
        const char* what;
        std::function<void(AnimationData&)> breakIt;
    };
    const Case cases[] = {
        {"negative length", [](AnimationData& a) { a.length = -1.0f; }},
        {"keys out of order",
         [](AnimationData& a)
         {
             // Both times lie after the first key and within the length of 1, so only their order
             // is wrong: 0.8 follows 0.9.
             a.tracks[0].keyFrames[1].time = 0.9f;
             a.tracks[0].keyFrames[2].time = 0.8f;
         }},
        {"key past length", [](AnimationData& a) { a.tracks[0].keyFrames[2].time = 1.5f; }},
        {"no channels", [](AnimationData& a) { a.tracks[0].channelMask = 0; }},
        {"unknown channel", [](AnimationData& a) { a.tracks[0].channelMask = 9; }},
        {"empty bone name", [](AnimationData& a) { a.tracks[1].boneName.clear(); }},
        {"trigger past length", [](AnimationData& a) { a.triggers[0].time = 2.0f; }},
    };
    for (const Case& c : cases)
    {
        // A new copy for each case, so the damage from one does not carry over to the next.
        AnimationData a = MakeAnimation();
        c.breakIt(a);
        EXPECT_FALSE(ValidateAnimationData(a)) << c.what;
        VectorBuffer sink;
        EXPECT_FALSE(WriteAnimationData(sink, a)) << c.what;
    }
    std::vector<uint8_t> good = AnimationBytes(MakeAnimation());
    for (size_t n = 0; n < good.size(); ++n)
    {
        // Starts with two tracks, so an empty list after the failed parse must be the reader's
        // doing.
        AnimationData out = MakeAnimation();
        EXPECT_FALSE(ParseAnimation(std::vector<uint8_t>(good.begin(), good.begin() + n), out)) << n;
        EXPECT_TRUE(out.tracks.empty()) << n;
    }
}

// Follows the same scheme as the model fuzz test, with a seed and generator of its own, so neither
// test affects the other's inputs.
TEST(AnimationFormat, SurvivesSeededMutationFuzz)
{
    const std::vector<uint8_t> good = AnimationBytes(MakeAnimation());
    std::mt19937 rng(678);
    const unsigned runs = 5000;
    unsigned accepted = 0;
    for (unsigned i = 0; i < runs; ++i)
    {
        // Created anew for each input, so an accepted result can't contain anything left from an
        // earlier one.
        AnimationData out;
        if (ParseAnimation(Mutate(good, rng), out))
        {
            ++accepted;
            EXPECT_TRUE(ValidateAnimationData(out));
        }
    }
    std::printf("animation fuzz: %u mutated inputs, %u accepted as valid\n", runs, accepted);
}
