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
class Serializer;

/// Version written by WriteModelData; the reader accepts this version only.
constexpr unsigned MODEL_FORMAT_VERSION = 1;

/// Data type of one vertex element as stored in a model file (values are the on-disk codes).
enum class ModelElementType : uint8_t
{
    Float = 0,
    Vector2 = 1,
    Vector3 = 2,
    Vector4 = 3,
    UByte4 = 4,
    UByte4Norm = 5,
};

/// Meaning of one vertex element as stored in a model file (values are the on-disk codes).
enum class ModelElementSemantic : uint8_t
{
    Position = 0,
    Normal = 1,
    Binormal = 2,
    Tangent = 3,
    TexCoord = 4,
    Color = 5,
    BlendWeights = 6,
    BlendIndices = 7,
};

/// Primitive topology of one level of detail (values are the on-disk codes).
enum class ModelPrimitiveType : uint8_t
{
    TriangleList = 0,
    LineList = 1,
    PointList = 2,
    TriangleStrip = 3,
    LineStrip = 4,
    TriangleFan = 5,
};

/// Bits of ModelBone::collisionMask.
constexpr uint8_t BONE_COLLISION_SPHERE = 1;
constexpr uint8_t BONE_COLLISION_BOX = 2;

/// Byte size of one element of the given type.
unsigned GetModelElementSize(ModelElementType type);

struct ModelVertexElement
{
    ModelElementType type{ModelElementType::Vector3};
    ModelElementSemantic semantic{ModelElementSemantic::Position};
    uint8_t index{};
};

/// Interleaved vertices: each vertex holds the elements in list order, tightly packed.
struct ModelVertexBuffer
{
    unsigned vertexCount{};
    std::vector<ModelVertexElement> elements;
    std::vector<uint8_t> data;

    unsigned GetVertexSize() const;
    /// Byte offset of an element within a vertex, or -1 when the layout lacks it.
    int GetElementOffset(ModelElementSemantic semantic, uint8_t index = 0) const;
};

struct ModelIndexBuffer
{
    unsigned indexCount{};
    /// 2 or 4.
    unsigned indexSize{2};
    std::vector<uint8_t> data;

    /// Index value at position i (no range check).
    unsigned GetIndex(unsigned i) const;
};

/// One level of detail of a geometry: a draw range in one vertex and one index buffer.
struct ModelGeometryLod
{
    /// View distance from which this level is used.
    float distance{};
    ModelPrimitiveType primitiveType{ModelPrimitiveType::TriangleList};
    unsigned vertexBuffer{};
    unsigned indexBuffer{};
    unsigned indexStart{};
    unsigned indexCount{};
    unsigned vertexStart{};
    unsigned vertexCount{};
};

struct ModelGeometry
{
    /// Levels of detail, nearest first, distances non-decreasing.
    std::vector<ModelGeometryLod> lods;
    Vector3 center;
    /// Global bone index for each value the geometry's blend indices may hold; empty for static geometry.
    std::vector<unsigned> boneMapping;
};

struct ModelBone
{
    std::string name;
    /// Index of the parent bone; a root bone names itself. Parents always come before their children.
    unsigned parentIndex{};
    /// Bind pose relative to the parent.
    Vector3 initialPosition;
    Quaternion initialRotation;
    Vector3 initialScale{Vector3::ONE};
    /// Inverse of the bone's model-space bind transform.
    Matrix3x4 offsetMatrix;
    /// BONE_COLLISION_SPHERE and/or BONE_COLLISION_BOX.
    uint8_t collisionMask{};
    /// Radius of the skinned vertices around the bone origin (valid with BONE_COLLISION_SPHERE).
    float radius{};
    /// Bounds of the skinned vertices in the bone's own space (valid with BONE_COLLISION_BOX).
    BoundingBox boundingBox;

    bool IsRoot(unsigned ownIndex) const { return parentIndex == ownIndex; }
};

/// Everything a model file holds. Pure data: the renderer turns it into GPU buffers.
struct ModelData
{
    std::vector<ModelVertexBuffer> vertexBuffers;
    std::vector<ModelIndexBuffer> indexBuffers;
    std::vector<ModelGeometry> geometries;
    BoundingBox boundingBox;
    std::vector<ModelBone> bones;

    /// Index of the first bone named so, or -1.
    int FindBone(const std::string& name) const;
};

/// Largest magnitude a vertex position, a bone offset or a bound may have in a model. Physics,
/// navigation and the renderer all lose precision (or worse: Bullet's hull builder and BVH loop or
/// crash) long before this; a kilometre-scale level is still far inside it.
constexpr float MAX_MODEL_COORDINATE = 1.0e6f;

/// Whether every component is finite and within MAX_MODEL_COORDINATE.
bool IsSaneModelPosition(const Vector3& position);

/// Check the cross references a consumer relies on: element layouts, buffer sizes, LOD ranges and the
/// index values inside them, bone mappings and blend indices, the bone hierarchy; and that positions,
/// bounds and bone transforms are finite and within MAX_MODEL_COORDINATE. False with a message when
/// something is off.
bool ValidateModelData(const ModelData& model, std::string* error = nullptr);

/// Read a model ("KMDL"). Every count is checked against the bytes left before anything is allocated, and
/// the result is validated; on failure `model` is left empty and `error` says why.
bool ReadModelData(Deserializer& source, ModelData& model, std::string* error = nullptr);
/// Write a model. False when the data does not validate or the stream refuses bytes.
bool WriteModelData(Serializer& dest, const ModelData& model);

} // namespace Kelo
