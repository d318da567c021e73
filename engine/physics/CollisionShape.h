#pragma once

#include "core/Variant.h"
#include "math/BoundingBox.h"
#include "math/IntVector2.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "scene/Component.h"

#include <memory>
#include <string>
#include <vector>

class btCollisionShape;

namespace Kelo
{

class RigidBody;
struct ModelData;

enum ShapeType
{
    SHAPE_BOX = 0,
    SHAPE_SPHERE,
    SHAPE_STATICPLANE,
    SHAPE_CYLINDER,
    SHAPE_CAPSULE,
    SHAPE_CONE,
    SHAPE_TRIANGLEMESH,
    SHAPE_CONVEXHULL,
    SHAPE_TERRAIN
};

/// Triangles taken from a model, shared by every shape that uses the same model and level.
struct CollisionGeometryData;

/// Heights of a terrain shape: heights_[z * numVertices_.x_ + x] in world units; the grid is
/// centred on the node like the terrain's mesh, spacing_.x_ and spacing_.z_ apart.
struct HeightfieldData
{
    std::vector<float> heights_;
    IntVector2 numVertices_;
    Vector3 spacing_{Vector3::ONE};
    float minHeight_{};
    float maxHeight_{};
};

/// One part of the shape of the rigid body on the same node: a primitive, a model's triangles or
/// convex hull, or a terrain heightfield, at an offset from the node, scaled by the node's world
/// scale.
class CollisionShape : public Component
{
    KELO_OBJECT(CollisionShape, Component);

    friend class RigidBody;

public:
    explicit CollisionShape(Context* context);
    ~CollisionShape() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnSetEnabled() override;

    /// Box of the given size (before the node's scale).
    void SetBox(const Vector3& size, const Vector3& position = Vector3::ZERO,
                const Quaternion& rotation = Quaternion::IDENTITY);
    void SetSphere(float diameter, const Vector3& position = Vector3::ZERO,
                   const Quaternion& rotation = Quaternion::IDENTITY);
    /// Infinite plane through the offset position, facing the offset rotation's up axis.
    void SetStaticPlane(const Vector3& position = Vector3::ZERO, const Quaternion& rotation = Quaternion::IDENTITY);
    /// Along the local Y axis.
    void SetCylinder(float diameter, float height, const Vector3& position = Vector3::ZERO,
                     const Quaternion& rotation = Quaternion::IDENTITY);
    /// Along the local Y axis; the height includes the two half-sphere caps.
    void SetCapsule(float diameter, float height, const Vector3& position = Vector3::ZERO,
                    const Quaternion& rotation = Quaternion::IDENTITY);
    void SetCone(float diameter, float height, const Vector3& position = Vector3::ZERO,
                 const Quaternion& rotation = Quaternion::IDENTITY);
    /// The triangles of a model's level of detail (read from the model file through the resource
    /// cache). Static bodies only: a moving triangle mesh does not collide reliably.
    void SetTriangleMesh(const std::string& modelName, unsigned lodLevel = 0, const Vector3& scale = Vector3::ONE,
                         const Vector3& position = Vector3::ZERO, const Quaternion& rotation = Quaternion::IDENTITY);
    /// The convex hull of a model's level of detail.
    void SetConvexHull(const std::string& modelName, unsigned lodLevel = 0, const Vector3& scale = Vector3::ONE,
                       const Vector3& position = Vector3::ZERO, const Quaternion& rotation = Quaternion::IDENTITY);
    /// Model resources (anything with GetName()): the shape reads the same file.
    template <class M>
    requires requires(M* m) { m->GetName(); }
    void SetTriangleMesh(M* model, unsigned lodLevel = 0, const Vector3& scale = Vector3::ONE,
                         const Vector3& position = Vector3::ZERO, const Quaternion& rotation = Quaternion::IDENTITY)
    {
        SetTriangleMesh(model ? model->GetName() : std::string(), lodLevel, scale, position, rotation);
    }
    template <class M>
    requires requires(M* m) { m->GetName(); }
    void SetConvexHull(M* model, unsigned lodLevel = 0, const Vector3& scale = Vector3::ONE,
                       const Vector3& position = Vector3::ZERO, const Quaternion& rotation = Quaternion::IDENTITY)
    {
        SetConvexHull(model ? model->GetName() : std::string(), lodLevel, scale, position, rotation);
    }
    /// Triangles from model data in memory (not saved with the scene: the data has no file).
    void SetTriangleMesh(const ModelData& model, unsigned lodLevel = 0, const Vector3& scale = Vector3::ONE,
                         const Vector3& position = Vector3::ZERO, const Quaternion& rotation = Quaternion::IDENTITY);
    /// A terrain heightfield. The heights come from the terrain on the same node (asked for with
    /// E_TERRAINDATAREQUEST, followed through E_TERRAINCREATED) or from SetTerrainData.
    void SetTerrain(unsigned lodLevel = 0);
    /// Heights for a terrain shape, given by the terrain (or directly); makes the shape a terrain.
    void SetTerrainData(const std::vector<float>& heights, const IntVector2& numVertices, const Vector3& spacing);

    void SetShapeType(ShapeType type);
    ShapeType GetShapeType() const { return shapeType_; }
    void SetSize(const Vector3& size);
    const Vector3& GetSize() const { return size_; }
    void SetPosition(const Vector3& position);
    const Vector3& GetPosition() const { return position_; }
    void SetRotation(const Quaternion& rotation);
    const Quaternion& GetRotation() const { return rotation_; }
    void SetTransform(const Vector3& position, const Quaternion& rotation);
    void SetMargin(float margin);
    float GetMargin() const { return margin_; }
    void SetLodLevel(unsigned lodLevel);
    unsigned GetLodLevel() const { return lodLevel_; }
    const std::string& GetModelName() const { return modelName_; }
    const HeightfieldData* GetHeightfieldData() const { return heightfield_.get(); }

    /// World-space bounds of the shape (empty when there is none).
    BoundingBox GetWorldBoundingBox() const;
    /// The Bullet shape, scaled by the node (null when it could not be built, e.g. missing model).
    btCollisionShape* GetCollisionShape() const { return shape_.get(); }
    RigidBody* GetRigidBody() const;

    ResourceRef GetModelAttr() const;
    void SetModelAttr(const ResourceRef& value);

private:
    void HandleTerrainCreated(StringHash eventType, VariantMap& eventData);
    void RequestTerrainData();
    /// Rebuild the Bullet shape for the node's current world scale and tell the body.
    void UpdateShape();
    /// Sets one of the primitive kinds (no model) and rebuilds.
    void SetPrimitive(ShapeType type, const Vector3& size, const Vector3& position, const Quaternion& rotation);
    /// Returns the previous shape, to be freed once the body no longer uses it.
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& worldScale);
    void NotifyRigidBody();
    /// Child transform within the body (offset scaled by the node).
    void GetChildTransform(Vector3& position, Quaternion& rotation) const;

    std::unique_ptr<btCollisionShape> shape_;
    std::shared_ptr<CollisionGeometryData> geometry_;
    std::unique_ptr<HeightfieldData> heightfield_;
    /// Extra vertical offset of a heightfield child (Bullet centres it on its height range).
    Vector3 shapeCentreOffset_;
    Vector3 builtScale_{Vector3::ONE};
    WeakPtr<RigidBody> rigidBody_;
    Node* terrainNode_{};

    ShapeType shapeType_{SHAPE_BOX};
    Vector3 size_{Vector3::ONE};
    Vector3 position_;
    Quaternion rotation_{Quaternion::IDENTITY};
    std::string modelName_;
    unsigned lodLevel_{};
    float margin_{0.04f};
    /// The geometry came from memory, not a file.
    bool customGeometry_{};
};

} // namespace Kelo
