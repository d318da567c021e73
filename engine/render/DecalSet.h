#pragma once

#include "core/Ptr.h"
#include "math/Matrix3x4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector4.h"
#include "render/Drawable.h"

#include <deque>
#include <string>
#include <vector>

namespace Kelo
{

class Geometry;
class IndexBuffer;
class Material;
class StaticModel;
class VertexBuffer;

/// One vertex of a decal: in the set's node space, or in the bind pose of the skin for skinned
/// sets, whose blend indices count into the set's own bone list.
struct DecalVertex
{
    Vector3 position_;
    Vector3 normal_;
    Vector2 texCoord_;
    Vector4 tangent_;
    float blendWeights_[4]{};
    unsigned char blendIndices_[4]{};
};

/// One projected decal: its clipped triangles and how long it has left.
struct Decal
{
    float timer_{0.0f};
    /// Seconds the decal stays; 0 keeps it until the caps push it out.
    float timeToLive_{0.0f};
    BoundingBox boundingBox_;
    std::vector<DecalVertex> vertices_;
    std::vector<unsigned short> indices_;
};

/// Decals projected onto a static or skinned model: each decal is the part of the model's
/// triangles inside an oriented box (the projection volume), textured by where they fall in it.
/// Skinned decals keep the bone weights of the surface under them and move with the skin. The set
/// keeps at most GetMaxVertices vertices and GetMaxIndices indices; a new decal pushes the oldest
/// ones out. Decals are drawn, not hit: ray queries pass through them, so painting again lands on
/// the surface, not on an earlier decal.
class DecalSet : public Drawable
{
    KELO_OBJECT(DecalSet, Drawable);

public:
    /// Bones one skinned draw takes (the shaders' MAXBONES).
    static constexpr unsigned MAX_DECAL_BONES = 64;
    /// Most vertices a set can hold: its indices are 16-bit.
    static constexpr unsigned MAX_DECAL_VERTICES = 65536;

    explicit DecalSet(Context* context);
    ~DecalSet() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void UpdateBatches(const FrameInfo& frame) override;
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;

    void SetMaterial(Material* material);
    /// Caps (clamped to 16-bit indexing); lowering them drops the oldest decals at once.
    void SetMaxVertices(unsigned num);
    void SetMaxIndices(unsigned num);

    /// Projects a decal onto the target's triangles (all geometries, or only subGeometry) around
    /// worldPosition, looking along worldRotation's +Z with its +X and +Y as the decal's right and
    /// up. The box is size wide, size / aspectRatio high and depth deep, centred on the position.
    /// Texture coordinates run from topLeftUV to bottomRightUV. Triangles facing away by more than
    /// normalCutoff (a cosine against the projection direction) are left out. False when nothing
    /// was hit, the target cannot be read (no CPU copies) or the decal alone exceeds the caps.
    bool AddDecal(Drawable* target, const Vector3& worldPosition, const Quaternion& worldRotation, float size,
                  float aspectRatio, float depth, const Vector2& topLeftUV, const Vector2& bottomRightUV,
                  float timeToLive = 0.0f, float normalCutoff = 0.1f, unsigned subGeometry = M_MAX_UNSIGNED);
    void RemoveDecals(unsigned num);
    void RemoveAllDecals();

    Material* GetMaterial() const;
    unsigned GetNumDecals() const { return (unsigned)decals_.size(); }
    const Decal* GetDecal(unsigned index) const { return index < decals_.size() ? &decals_[index] : nullptr; }
    unsigned GetNumVertices() const { return numVertices_; }
    unsigned GetNumIndices() const { return numIndices_; }
    unsigned GetMaxVertices() const { return maxVertices_; }
    unsigned GetMaxIndices() const { return maxIndices_; }
    bool IsSkinned() const { return skinned_; }
    /// Bone names of a skinned set, in blend index order.
    std::vector<std::string> GetBoneNames() const;
    /// World skin matrices of the set's bones, as the next draw uses them.
    const std::vector<Matrix3x4>& GetSkinMatrices();
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

    // Attribute accessors.
    ResourceRef GetMaterialAttr() const;
    void SetMaterialAttr(const ResourceRef& value);
    int GetMaxVerticesAttr() const { return (int)maxVertices_; }
    void SetMaxVerticesAttr(int value) { SetMaxVertices((unsigned)Max(value, 0)); }
    int GetMaxIndicesAttr() const { return (int)maxIndices_; }
    void SetMaxIndicesAttr(int value) { SetMaxIndices((unsigned)Max(value, 0)); }
    /// The decals (and for skinned sets the bone names and offsets) as bytes. A damaged buffer is
    /// refused whole, with a log line, and leaves the set empty.
    VariantBuffer GetDecalsAttr() const;
    void SetDecalsAttr(const VariantBuffer& value);

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    struct DecalBone
    {
        std::string name_;
        WeakPtr<Node> node_;
        Matrix3x4 offsetMatrix_;
        /// Bind-pose bounds of the vertices this bone moves.
        BoundingBox boundingBox_;
    };

    /// Index of the target model's bone in the set's list, adding it (and listening to its node);
    /// M_MAX_UNSIGNED when the list is full or the bone has no node.
    unsigned GetDecalBone(StaticModel* target, unsigned modelBone);
    /// Drops the oldest decals until `vertices` and `indices` more fit.
    void MakeRoom(unsigned vertices, unsigned indices);
    void UpdateBounds();
    void UpdateSkinMatrices();
    void WriteBuffers();
    void RemoveBoneListeners();
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);

    std::deque<Decal> decals_;
    std::vector<DecalBone> bones_;
    std::vector<Matrix3x4> skinMatrices_;
    SharedPtr<Geometry> geometry_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    SharedPtr<IndexBuffer> indexBuffer_;
    unsigned numVertices_{0};
    unsigned numIndices_{0};
    unsigned maxVertices_{512};
    unsigned maxIndices_{1024};
    bool skinned_{false};
    bool buffersDirty_{false};
    bool skinMatricesDirty_{true};
};

} // namespace Kelo
