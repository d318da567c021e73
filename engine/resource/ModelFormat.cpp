/*
 * Reads, checks and writes the binary model format marked KMDL. Reading parses the stream into a
 * temporary model through a CheckedReader, then ValidateModelData tests how the parts refer to
 * each other, and only a model that passes reaches the caller. Writing runs the same validation
 * first, so both directions keep one set of rules. The stream holds vertex buffers, index buffers,
 * geometries, the bounding box and bones in that order, and the write calls must match the read
 * calls field by field.
 */
#include "resource/ModelFormat.h"

#include "core/ErrorReport.h"
#include "resource/CheckedReader.h"
#include "resource/CheckedWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace Kelo
{

namespace
{

// Marks a level of detail that has no index buffer. It is accepted only when the level's index
// count is 0.
constexpr unsigned NO_INDEX_BUFFER = 0xffffffffu;

// Smallest number of bytes each record can take on disk, so that a count can be refused before
// anything is allocated for it.
constexpr unsigned ELEMENT_BYTES = 3;
// Vertex count and element count, 4 bytes each. These sums follow the Read functions below and
// must change with them: one that is too large would refuse valid files.
constexpr unsigned VERTEX_BUFFER_MIN_BYTES = 8;
constexpr unsigned INDEX_BUFFER_MIN_BYTES = 8;
// Distance, primitive type and six unsigned fields, 29 bytes in all.
constexpr unsigned LOD_BYTES = 4 + 1 + 6 * 4;
// An empty bone mapping and an empty LOD list still store their counts, followed by the 12-byte
// centre.
constexpr unsigned GEOMETRY_MIN_BYTES = 4 + 4 + 12;
// The terms stand in the order ReadBone reads its fields, starting with the least a name takes;
// they add up to 125.
constexpr unsigned BONE_MIN_BYTES = 4 + 4 + 12 + 16 + 12 + 48 + 1 + 4 + 24;

// The size of the vertex data is not stored but derived from the vertex count and the layout. A
// Vector3 and a UByte4Norm make 16 bytes a vertex, so 100 vertices must be followed by 1600 bytes.
bool ReadVertexBuffer(CheckedReader& in, ModelVertexBuffer& vb, std::string* error)
{
    vb.vertexCount = in.UInt();
    unsigned elementCount;
    if (!in.Count(elementCount, ELEMENT_BYTES))
        return Fail(error, "vertex element count exceeds the file");
    vb.elements.resize(elementCount);
    for (ModelVertexElement& e : vb.elements)
    {
        // The initialisers run left to right, so the type byte is read before the semantic byte,
        // as WriteModelData stores them.
        uint8_t type = in.UByte(), semantic = in.UByte();
        e.index = in.UByte();
        // Range is tested on the raw byte before the cast, so no enum holds an unlisted value.
        // UByte4Norm serves as the highest type here; a type added above it needs this limit moved
        // and a size in GetModelElementSize.
        if (type > uint8_t(ModelElementType::UByte4Norm))
            return Fail(error, "unknown vertex element type " + std::to_string(type));
        if (semantic > uint8_t(ModelElementSemantic::BlendIndices))
            return Fail(error, "unknown vertex element semantic " + std::to_string(semantic));
        e.type = ModelElementType(type);
        e.semantic = ModelElementSemantic(semantic);
    }
    // Widened to 64 bits because the product of two 32-bit values can wrap, and a small wrapped
    // size would slip past the check against the file.
    if (!in.Blob(vb.data, uint64_t(vb.vertexCount) * vb.GetVertexSize()))
        return Fail(error, "vertex data exceeds the file");
    return true;
}

bool ReadIndexBuffer(CheckedReader& in, ModelIndexBuffer& ib, std::string* error)
{
    ib.indexCount = in.UInt();
    ib.indexSize = in.UInt();
    // Tested before the size, so that a file ending here is reported as truncated and not as
    // having a strange index size.
    if (!in.Ok())
        return Fail(error, "truncated index buffer");
    if (ib.indexSize != 2 && ib.indexSize != 4)
        return Fail(error, "index size must be 2 or 4, not " + std::to_string(ib.indexSize));
    if (!in.Blob(ib.data, uint64_t(ib.indexCount) * ib.indexSize))
        return Fail(error, "index data exceeds the file");
    return true;
}

bool ReadGeometry(CheckedReader& in, ModelGeometry& geometry, std::string* error)
{
    unsigned mappingCount;
    if (!in.Count(mappingCount, 4))
        return Fail(error, "bone mapping exceeds the file");
    geometry.boneMapping.resize(mappingCount);
    for (unsigned& b : geometry.boneMapping)
        b = in.UInt();
    unsigned lodCount;
    if (!in.Count(lodCount, LOD_BYTES))
        return Fail(error, "LOD count exceeds the file");
    geometry.lods.resize(lodCount);
    // The fields are read without a check after each; the Ok test at the end of the function
    // answers for the whole run.
    for (ModelGeometryLod& lod : geometry.lods)
    {
        lod.distance = in.Float();
        uint8_t primitive = in.UByte();
        if (primitive > uint8_t(ModelPrimitiveType::TriangleFan))
            return Fail(error, "unknown primitive type " + std::to_string(primitive));
        lod.primitiveType = ModelPrimitiveType(primitive);
        lod.vertexBuffer = in.UInt();
        lod.indexBuffer = in.UInt();
        lod.indexStart = in.UInt();
        lod.indexCount = in.UInt();
        lod.vertexStart = in.UInt();
        lod.vertexCount = in.UInt();
    }
    geometry.center = in.Vec3();
    // Fail is evaluated only when a read went wrong, so a good geometry leaves the error text
    // alone.
    return in.Ok() || Fail(error, "truncated geometry");
}

bool ReadBone(CheckedReader& in, ModelBone& bone, std::string* error)
{
    if (!in.String(bone.name))
        return Fail(error, "bone name exceeds the file");
    bone.parentIndex = in.UInt();
    bone.initialPosition = in.Vec3();
    bone.initialRotation = in.Quat();
    bone.initialScale = in.Vec3();
    bone.offsetMatrix = in.Mat3x4();
    bone.collisionMask = in.UByte();
    bone.radius = in.Float();
    bone.boundingBox = in.Box();
    return in.Ok() || Fail(error, "truncated bone");
}

// Indices count from the start of the vertex buffer, not from vertexStart: with start 100 and
// count 50, values 100 to 149 pass. ValidateModelData must first have checked the buffer number
// and both ranges, which also guarantees that the 32-bit sums here do not wrap.
bool IndicesInVertexRange(const ModelData& model, const ModelGeometryLod& lod)
{
    const ModelIndexBuffer& ib = model.indexBuffers[lod.indexBuffer];
    unsigned lo = lod.vertexStart, hi = lod.vertexStart + lod.vertexCount;
    for (unsigned i = lod.indexStart; i < lod.indexStart + lod.indexCount; ++i)
    {
        unsigned v = ib.GetIndex(i);
        if (v < lo || v >= hi)
            return false;
    }
    return true;
}

} // namespace

// Returns 0 for a value outside the enum, which ValidateModelData uses to recognise an unknown
// type.
unsigned GetModelElementSize(ModelElementType type)
{
    switch (type)
    {
    case ModelElementType::Float:
        return 4;
    case ModelElementType::Vector2:
        return 8;
    case ModelElementType::Vector3:
        return 12;
    case ModelElementType::Vector4:
        return 16;
    case ModelElementType::UByte4:
    case ModelElementType::UByte4Norm:
        return 4;
    }
    return 0;
}

// Elements are packed without padding, so the stride is the plain sum of their sizes.
unsigned ModelVertexBuffer::GetVertexSize() const
{
    unsigned size = 0;
    for (const ModelVertexElement& e : elements)
        size += GetModelElementSize(e.type);
    return size;
}

// Adds up the sizes of the elements in front of the match. Blend indices placed after a Vector3
// and a Vector4 start at byte 28. The result is -1 when the layout has no such element.
int ModelVertexBuffer::GetElementOffset(ModelElementSemantic semantic, uint8_t index) const
{
    unsigned offset = 0;
    for (const ModelVertexElement& e : elements)
    {
        if (e.semantic == semantic && e.index == index)
            return int(offset);
        offset += GetModelElementSize(e.type);
    }
    return -1;
}

// Builds the value from single bytes, lowest first, so it depends on neither the machine's byte
// order nor alignment: 34 12 gives 0x1234. The index is not checked here, and a size other than 2
// is taken as 4, so the buffer must have been validated.
unsigned ModelIndexBuffer::GetIndex(unsigned i) const
{
    const uint8_t* p = data.data() + size_t(i) * indexSize;
    if (indexSize == 2)
        return unsigned(p[0]) | unsigned(p[1]) << 8;
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

// Linear search; with equal names the lowest index wins.
int ModelData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i].name == name)
            return int(i);
    }
    return -1;
}

// Infinities fail as well. Validation also uses this range for bone scales, geometry centres and
// box corners, not just for positions.
bool IsSaneModelPosition(const Vector3& p)
{
    // Written so that NaN fails every comparison.
    auto sane = [](float v) { return v >= -MAX_MODEL_COORDINATE && v <= MAX_MODEL_COORDINATE; };
    return sane(p.x_) && sane(p.y_) && sane(p.z_);
}

namespace
{

bool IsFinite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

/// Every position element of every vertex: finite and within range.
bool PositionsAreSane(const ModelVertexBuffer& vb)
{
    // Reading below trusts that the data holds vertexCount * stride bytes, so the size check in
    // ValidateModelData has to run before this function.
    const unsigned stride = vb.GetVertexSize();
    unsigned offset = 0;
    for (const ModelVertexElement& e : vb.elements)
    {
        const unsigned size = GetModelElementSize(e.type);
        const bool floats = e.type == ModelElementType::Vector2 || e.type == ModelElementType::Vector3 ||
                            e.type == ModelElementType::Vector4;
        if (e.semantic == ModelElementSemantic::Position && floats)
        {
            for (unsigned v = 0; v < vb.vertexCount; ++v)
            {
                Vector3 p;
                // Vertex data is a byte array with no promised float alignment, hence the copy. It
                // takes 8 bytes for a Vector2 and stops at 12 for a Vector4, whose fourth value
                // has no place in a Vector3.
                std::memcpy(&p.x_, vb.data.data() + size_t(v) * stride + offset, std::min(size, 12u));
                // A Vector2 does not fill z, so it gets a value that passes the range test.
                if (e.type == ModelElementType::Vector2)
                    p.z_ = 0.0f;
                if (!IsSaneModelPosition(p))
                    return false;
            }
        }
        offset += size;
    }
    return true;
}

bool BoxIsSane(const BoundingBox& box)
{
    // An undefined box (min above max, often infinite) is how an empty model says so; NaN never is.
    const float values[6] = {box.min_.x_, box.min_.y_, box.min_.z_, box.max_.x_, box.max_.y_, box.max_.z_};
    for (float v : values)
        if (std::isnan(v))
            return false;
    return !box.Defined() || (IsSaneModelPosition(box.min_) && IsSaneModelPosition(box.max_));
}

} // namespace

// Stops at the first problem and reports where it was found. Buffers and bones come before
// geometries because the geometry checks index into them and rely on their sizes being right.
bool ValidateModelData(const ModelData& model, std::string* error)
{
    if (!BoxIsSane(model.boundingBox))
        return Fail(error, "bounding box is not finite or out of range");
    for (size_t i = 0; i < model.vertexBuffers.size(); ++i)
    {
        const ModelVertexBuffer& vb = model.vertexBuffers[i];
        std::string where = "vertex buffer " + std::to_string(i) + ": ";
        if (vb.elements.empty())
            return Fail(error, where + "no vertex elements");
        // An element is identified by semantic and index together, so the same semantic may appear
        // again under another index. A repeated pair would be unreachable, as GetElementOffset
        // returns the first match.
        std::set<std::pair<uint8_t, uint8_t>> seen;
        for (const ModelVertexElement& e : vb.elements)
        {
            if (GetModelElementSize(e.type) == 0)
                return Fail(error, where + "unknown element type");
            if (uint8_t(e.semantic) > uint8_t(ModelElementSemantic::BlendIndices))
                return Fail(error, where + "unknown element semantic");
            if (!seen.insert({uint8_t(e.semantic), e.index}).second)
                return Fail(error, where + "element listed twice");
        }
        // The sizes must be equal, not just large enough, because the writer stores the data
        // without its length and the reader computes that length from the count and layout. No
        // vertices with no data is a valid buffer.
        if (uint64_t(vb.vertexCount) * vb.GetVertexSize() != vb.data.size())
            return Fail(error, where + "data size does not match vertex count and layout");
        if (!PositionsAreSane(vb))
            return Fail(error, where + "a vertex position is not finite or lies beyond " +
                                   std::to_string(int(MAX_MODEL_COORDINATE)) + " units");
    }
    for (size_t i = 0; i < model.indexBuffers.size(); ++i)
    {
        const ModelIndexBuffer& ib = model.indexBuffers[i];
        std::string where = "index buffer " + std::to_string(i) + ": ";
        if (ib.indexSize != 2 && ib.indexSize != 4)
            return Fail(error, where + "index size must be 2 or 4");
        if (uint64_t(ib.indexCount) * ib.indexSize != ib.data.size())
            return Fail(error, where + "data size does not match index count");
    }
    // A root bone names itself as parent, so bone 0 must have parent index 0, while bone 3 may
    // name any of 0 to 3.
    for (size_t b = 0; b < model.bones.size(); ++b)
    {
        const ModelBone& bone = model.bones[b];
        std::string where = "bone " + std::to_string(b) + ": ";
        if (bone.name.empty())
            return Fail(error, where + "empty name");
        // Parents first keeps the hierarchy acyclic and lets consumers build it in one pass.
        if (bone.parentIndex != b && bone.parentIndex >= b)
            return Fail(error, where + "parent must be itself or an earlier bone");
        // Either bit, both or none may be set.
        if (bone.collisionMask & ~(BONE_COLLISION_SPHERE | BONE_COLLISION_BOX))
            return Fail(error, where + "unknown collision bits");
        // Gathered into an array because IsFinite walks consecutive floats. The components only
        // have to be finite; unit length is not tested.
        const float rotation[4] = {bone.initialRotation.w_, bone.initialRotation.x_, bone.initialRotation.y_,
                                   bone.initialRotation.z_};
        // The radius test is written as a negated comparison so that NaN, which compares false, is
        // refused too.
        if (!IsSaneModelPosition(bone.initialPosition) || !IsSaneModelPosition(bone.initialScale) ||
            !IsFinite(rotation, 4) || !IsFinite(bone.offsetMatrix.Data(), 12) ||
            !(std::fabs(bone.radius) <= MAX_MODEL_COORDINATE) || !BoxIsSane(bone.boundingBox))
            return Fail(error, where + "transform or bounds not finite or out of range");
    }
    for (size_t g = 0; g < model.geometries.size(); ++g)
    {
        const ModelGeometry& geometry = model.geometries[g];
        std::string where = "geometry " + std::to_string(g) + ": ";
        if (geometry.lods.empty())
            return Fail(error, where + "no levels of detail");
        if (!IsSaneModelPosition(geometry.center))
            return Fail(error, where + "center not finite or out of range");
        for (unsigned bone : geometry.boneMapping)
        {
            if (bone >= model.bones.size())
                return Fail(error, where + "bone mapping names bone " + std::to_string(bone) + " of " +
                                       std::to_string(model.bones.size()));
        }
        for (size_t l = 0; l < geometry.lods.size(); ++l)
        {
            const ModelGeometryLod& lod = geometry.lods[l];
            std::string lw = where + "LOD " + std::to_string(l) + ": ";
            // Equal distances are allowed: 0, 10, 10, 20 passes. The negated form also refuses a
            // NaN in either of the two values.
            if (l > 0 && !(lod.distance >= geometry.lods[l - 1].distance))
                return Fail(error, lw + "distances must not decrease");
            if (lod.vertexBuffer >= model.vertexBuffers.size())
                return Fail(error, lw + "vertex buffer out of range");
            const ModelVertexBuffer& vb = model.vertexBuffers[lod.vertexBuffer];
            // The sum is taken in 64 bits. In 32 bits a start of 0xFFFFFFFF with a count of 2
            // would wrap to 1 and pass.
            if (uint64_t(lod.vertexStart) + lod.vertexCount > vb.vertexCount)
                return Fail(error, lw + "vertex range exceeds the buffer");
            if (lod.indexCount > 0)
            {
                if (lod.indexBuffer >= model.indexBuffers.size())
                    return Fail(error, lw + "index buffer out of range");
                if (uint64_t(lod.indexStart) + lod.indexCount > model.indexBuffers[lod.indexBuffer].indexCount)
                    return Fail(error, lw + "index range exceeds the buffer");
                // Has to follow the two checks above, since it reads the index buffer without
                // testing bounds itself.
                if (!IndicesInVertexRange(model, lod))
                    return Fail(error, lw + "an index lies outside the vertex range");
            }
            else if (lod.indexBuffer != NO_INDEX_BUFFER && lod.indexBuffer >= model.indexBuffers.size())
                return Fail(error, lw + "index buffer out of range");

            // Skinning looks bone matrices up by blend index: every one must land on a bone.
            int blendOffset = vb.GetElementOffset(ModelElementSemantic::BlendIndices);
            // With a bone mapping, a blend index selects a mapping entry, not a bone. For the
            // mapping 7, 2, 9 the limit is 3, and blend index 2 stands for bone 9. Without a
            // mapping it names the bone directly.
            unsigned limit =
                geometry.boneMapping.empty() ? unsigned(model.bones.size()) : unsigned(geometry.boneMapping.size());
            // A model without bones has nothing to look up, so its blend indices are left
            // unchecked.
            if (blendOffset >= 0 && !model.bones.empty())
            {
                // The offset search gives only a position, so the element is found again here for
                // its type.
                const ModelVertexElement* element = nullptr;
                for (const ModelVertexElement& e : vb.elements)
                {
                    if (e.semantic == ModelElementSemantic::BlendIndices && e.index == 0)
                        element = &e;
                }
                // The byte size doubles as the number of indices, which holds only for UByte4 with
                // one byte per index; other types are turned away before count is used.
                unsigned count = GetModelElementSize(element->type);
                if (element->type != ModelElementType::UByte4)
                    return Fail(error, lw + "blend indices must be ubyte4");
                unsigned stride = vb.GetVertexSize();
                for (unsigned v = lod.vertexStart; v < lod.vertexStart + lod.vertexCount; ++v)
                {
                    const uint8_t* p = vb.data.data() + size_t(v) * stride + blendOffset;
                    for (unsigned c = 0; c < count; ++c)
                    {
                        // All four bytes are checked whatever the blend weights, so an unused slot
                        // must also hold a valid index, such as 0.
                        if (p[c] >= limit)
                            return Fail(error, lw + "blend index " + std::to_string(p[c]) + " has no bone");
                    }
                }
            }
        }
    }
    return true;
}

// The target is reset at once and filled only at the very end, so after a failure the caller holds
// an empty model, never a partial one.
bool ReadModelData(Deserializer& source, ModelData& model, std::string* error)
{
    model = ModelData();
    CheckedReader in(source);
    char magic[4];
    if (!in.Bytes(magic, 4) || std::memcmp(magic, "KMDL", 4) != 0)
        return Fail(error, "not a model file (no KMDL header)");
    unsigned version = in.UInt();
    // Only the exact current format number is read; both older and newer files are refused.
    if (!in.Ok() || version != MODEL_FORMAT_VERSION)
        return Fail(error, "unsupported model version " + std::to_string(version));

    ModelData result;
    // The lambda gives the nested loops a single way out: any failed step returns false from it,
    // with the error already set where the step failed.
    bool ok = [&]
    {
        unsigned count;
        // Each count is tested against the smallest possible record size before the resize, so a
        // corrupt count cannot trigger a huge allocation.
        if (!in.Count(count, VERTEX_BUFFER_MIN_BYTES))
            return Fail(error, "vertex buffer count exceeds the file");
        result.vertexBuffers.resize(count);
        for (ModelVertexBuffer& vb : result.vertexBuffers)
        {
            if (!ReadVertexBuffer(in, vb, error))
                return false;
        }
        if (!in.Count(count, INDEX_BUFFER_MIN_BYTES))
            return Fail(error, "index buffer count exceeds the file");
        result.indexBuffers.resize(count);
        for (ModelIndexBuffer& ib : result.indexBuffers)
        {
            if (!ReadIndexBuffer(in, ib, error))
                return false;
        }
        if (!in.Count(count, GEOMETRY_MIN_BYTES))
            return Fail(error, "geometry count exceeds the file");
        result.geometries.resize(count);
        for (ModelGeometry& geometry : result.geometries)
        {
            if (!ReadGeometry(in, geometry, error))
                return false;
        }
        result.boundingBox = in.Box();
        // Bones come after the geometries that refer to them, so bone mappings cannot be checked
        // while reading and have to wait for the validation below.
        if (!in.Count(count, BONE_MIN_BYTES))
            return Fail(error, "bone count exceeds the file");
        result.bones.resize(count);
        for (ModelBone& bone : result.bones)
        {
            if (!ReadBone(in, bone, error))
                return false;
        }
        return in.Ok() || Fail(error, "truncated model");
    }();
    if (!ok || !ValidateModelData(result, error))
        return false;
    model = std::move(result);
    return true;
}

// An invalid model is refused before the first byte goes out.
bool WriteModelData(Serializer& dest, const ModelData& model)
{
    if (!ValidateModelData(model))
        return false;
    CheckedWriter out(dest);
    out.Bytes("KMDL", 4);
    out.UInt(MODEL_FORMAT_VERSION);
    out.UInt(unsigned(model.vertexBuffers.size()));
    for (const ModelVertexBuffer& vb : model.vertexBuffers)
    {
        out.UInt(vb.vertexCount);
        out.UInt(unsigned(vb.elements.size()));
        for (const ModelVertexElement& e : vb.elements)
        {
            out.UByte(uint8_t(e.type));
            out.UByte(uint8_t(e.semantic));
            out.UByte(e.index);
        }
        // No length is written in front of the data; validation has just confirmed that it equals
        // vertex count times vertex size.
        out.Bytes(vb.data.data(), unsigned(vb.data.size()));
    }
    out.UInt(unsigned(model.indexBuffers.size()));
    for (const ModelIndexBuffer& ib : model.indexBuffers)
    {
        out.UInt(ib.indexCount);
        out.UInt(ib.indexSize);
        out.Bytes(ib.data.data(), unsigned(ib.data.size()));
    }
    out.UInt(unsigned(model.geometries.size()));
    for (const ModelGeometry& geometry : model.geometries)
    {
        out.UInt(unsigned(geometry.boneMapping.size()));
        // Entries go out singly as 32-bit values, the way ReadGeometry takes them in.
        for (unsigned b : geometry.boneMapping)
            out.UInt(b);
        out.UInt(unsigned(geometry.lods.size()));
        for (const ModelGeometryLod& lod : geometry.lods)
        {
            out.Float(lod.distance);
            out.UByte(uint8_t(lod.primitiveType));
            out.UInt(lod.vertexBuffer);
            out.UInt(lod.indexBuffer);
            out.UInt(lod.indexStart);
            out.UInt(lod.indexCount);
            out.UInt(lod.vertexStart);
            out.UInt(lod.vertexCount);
        }
        out.Vec3(geometry.center);
    }
    // The box sits between geometries and bones, where ReadModelData expects it.
    out.Box(model.boundingBox);
    out.UInt(unsigned(model.bones.size()));
    for (const ModelBone& bone : model.bones)
    {
        out.String(bone.name);
        out.UInt(bone.parentIndex);
        out.Vec3(bone.initialPosition);
        out.Quat(bone.initialRotation);
        out.Vec3(bone.initialScale);
        out.Mat3x4(bone.offsetMatrix);
        out.UByte(bone.collisionMask);
        out.Float(bone.radius);
        out.Box(bone.boundingBox);
    }
    // One check covers all the writes above. If it fails, the destination may already hold part of
    // the model.
    return out.Ok();
}

} // namespace Kelo
