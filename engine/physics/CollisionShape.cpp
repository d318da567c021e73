/*
 * Turns a component's settings (kind, size, offset, margin, model or terrain heights) into a
 * Bullet collision shape and tells the node's rigid body when it changes. Setters store their
 * values and go through UpdateShape, which has BuildShape make the Bullet object for the node's
 * world scale and then notifies the body; a change of offset alone skips the rebuild. Model
 * triangles come from a cache shared between shapes or from model data handed in directly, while
 * terrain heights are asked for by event and arrive in SetTerrainData. A replaced shape is kept
 * alive until the body has been updated.
 */
#include "physics/CollisionShape.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/File.h"
#include "io/MemoryBuffer.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsUtils.h"
#include "physics/RigidBody.h"
#include "resource/ModelFormat.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace Kelo
{

/// Triangles of one model level, with the tree Bullet searches them by; shared between shapes.
struct CollisionGeometryData
{
    // The tree below keeps a pointer to this mesh, so the mesh is declared first and thus
    // destroyed last.
    btTriangleMesh mesh_{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> bvh_;
    // All triangle corners in a flat list, repeated ones included; convex hulls are built from
    // these.
    std::vector<btVector3> points_;
};

namespace
{

const char* shapeTypeNames[] = {"Box",  "Sphere",       "StaticPlane", "Cylinder", "Capsule",
                                "Cone", "TriangleMesh", "ConvexHull",  "Terrain",  nullptr};

const StringHash MODEL_TYPE("Model");

/// Changing a box's margin re-derives its inner size with rounding; leave the default alone.
void SetShapeMargin(btCollisionShape* shape, float margin)
{
    if (shape->getMargin() != margin)
        shape->setMargin(margin);
}

/// Collect the triangles of one level of detail of every geometry.
bool ExtractTriangles(const ModelData& model, unsigned lodLevel, std::vector<Vector3>& triangles)
{
    triangles.clear();
    for (const ModelGeometry& geometry : model.geometries)
    {
        if (geometry.lods.empty())
            continue;
        // A level past the last one falls back to the last: level 5 of a geometry with 3 levels
        // uses index 2.
        const ModelGeometryLod& lod = geometry.lods[std::min<size_t>(lodLevel, geometry.lods.size() - 1)];
        if (lod.primitiveType != ModelPrimitiveType::TriangleList || lod.vertexBuffer >= model.vertexBuffers.size())
            continue;
        const ModelVertexBuffer& vb = model.vertexBuffers[lod.vertexBuffer];
        const int offset = vb.GetElementOffset(ModelElementSemantic::Position);
        const unsigned stride = vb.GetVertexSize();
        if (offset < 0 || !stride)
            continue;
        // Reads one position and reports failure when the index or its 12 bytes lie outside the
        // buffer. With a stride of 32 and offset 0, vertex 2 takes bytes 64 to 75, so the data
        // must hold at least 76.
        auto vertex = [&](unsigned index, Vector3& out)
        {
            const size_t at = static_cast<size_t>(index) * stride + static_cast<size_t>(offset);
            if (index >= vb.vertexCount || at + 12 > vb.data.size())
                return false;
            // Copied bytewise because the position may sit at an address not aligned for a float.
            std::memcpy(&out.x_, vb.data.data() + at, 4);
            std::memcpy(&out.y_, vb.data.data() + at + 4, 4);
            std::memcpy(&out.z_, vb.data.data() + at + 8, 4);
            return true;
        };
        if (lod.indexCount && lod.indexBuffer < model.indexBuffers.size())
        {
            const ModelIndexBuffer& ib = model.indexBuffers[lod.indexBuffer];
            // The range is cut to the buffer, and the loop drops an incomplete last triangle:
            // start 6 with 7 indices ends at 13, giving triangles at 6 and 9 but none at 12.
            const unsigned end = std::min(lod.indexStart + lod.indexCount, ib.indexCount);
            for (unsigned i = lod.indexStart; i + 2 < end; i += 3)
            {
                Vector3 v[3];
                // A triangle with an unreadable corner is left out while the rest of the geometry
                // is still used.
                if (vertex(ib.GetIndex(i), v[0]) && vertex(ib.GetIndex(i + 1), v[1]) &&
                    vertex(ib.GetIndex(i + 2), v[2]))
                    triangles.insert(triangles.end(), v, v + 3);
            }
        }
        else
        {
            // Without indices to follow, each run of three vertices is a triangle.
            for (unsigned i = lod.vertexStart; i + 2 < lod.vertexStart + lod.vertexCount; i += 3)
            {
                Vector3 v[3];
                if (vertex(i, v[0]) && vertex(i + 1, v[1]) && vertex(i + 2, v[2]))
                    triangles.insert(triangles.end(), v, v + 3);
            }
        }
    }
    return !triangles.empty();
}

std::shared_ptr<CollisionGeometryData> MakeGeometry(const std::vector<Vector3>& triangles, bool buildTree)
{
    auto data = std::make_shared<CollisionGeometryData>();
    // The last argument turns off Bullet's search for equal vertices, which would compare each new
    // corner with those already added.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        data->mesh_.addTriangle(ToBtVector3(triangles[i]), ToBtVector3(triangles[i + 1]), ToBtVector3(triangles[i + 2]),
                                false);
    data->points_.reserve(triangles.size());
    for (const Vector3& v : triangles)
        data->points_.push_back(ToBtVector3(v));
    // Only triangle meshes need the search tree; a hull needs just the points.
    if (buildTree)
        data->bvh_ = std::make_unique<btBvhTriangleMeshShape>(&data->mesh_, true, true);
    return data;
}

/// Geometry shared by file, level and kind; entries expire when no shape uses them.
std::shared_ptr<CollisionGeometryData> GetCachedGeometry(Context* context, const std::string& modelName,
                                                         unsigned lodLevel, bool buildTree)
{
    static std::mutex mutex;
    // Weak pointers let the geometry be freed with its last shape, after which the entry no longer
    // locks and the file is read again.
    static std::map<std::string, std::weak_ptr<CollisionGeometryData>> cache;

    auto* resources = context->GetSubsystem<ResourceCache>();
    if (!resources)
    {
        KELO_LOGERROR("Physics: No resource cache to load collision model " + modelName);
        return nullptr;
    }
    const std::string fileName = resources->GetResourceFileName(modelName);
    // The kind is part of the key because hull geometry has no tree: "a.mdl" at level 1 gives
    // "a.mdl|1|mesh" or "a.mdl|1|hull".
    const std::string key = fileName + "|" + std::to_string(lodLevel) + (buildTree ? "|mesh" : "|hull");
    {
        // The lock covers the lookup and not the slow file reading. Two threads may therefore both
        // load the same model; each gets usable data and the later one stays in the cache.
        std::lock_guard<std::mutex> lock(mutex);
        // Models without a file name would all share one key, so they are not looked up.
        if (!fileName.empty())
            if (auto found = cache[key].lock())
                return found;
    }
    SharedPtr<File> file = resources->GetFile(modelName);
    if (!file)
        return nullptr;
    ModelData model;
    std::string error;
    if (!ReadModelData(*file, model, &error))
    {
        KELO_LOGERROR("Physics: Could not read collision model " + modelName + ": " + error);
        return nullptr;
    }
    std::vector<Vector3> triangles;
    if (!ExtractTriangles(model, lodLevel, triangles))
    {
        KELO_LOGERROR("Physics: Collision model " + modelName + " has no triangles at level of detail " +
                      std::to_string(lodLevel));
        return nullptr;
    }
    auto data = MakeGeometry(triangles, buildTree);
    std::lock_guard<std::mutex> lock(mutex);
    cache[key] = data;
    return data;
}

} // namespace

CollisionShape::CollisionShape(Context* context) : Component(context)
{
}

CollisionShape::~CollisionShape()
{
    // shape_ is already empty when the body updates, and the Bullet object itself lives until the
    // end of this destructor body, after the update.
    auto old = std::move(shape_);
    if (RigidBody* body = rigidBody_)
        body->UpdateShape();
}

void CollisionShape::RegisterObject(Context* context)
{
    context->RegisterFactory<CollisionShape>("Physics");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Shape Type", GetShapeType, SetShapeType, shapeTypeNames, SHAPE_BOX, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Size", VAR_VECTOR3, GetSize, SetSize, Vector3::ONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Offset Position", VAR_VECTOR3, GetPosition, SetPosition, Vector3::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Offset Rotation", VAR_QUATERNION, GetRotation, SetRotation, Quaternion::IDENTITY,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Model", VAR_RESOURCEREF, GetModelAttr, SetModelAttr, (ResourceRef{MODEL_TYPE, ""}),
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("LOD Level", VAR_UINT, GetLodLevel, SetLodLevel, 0u, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Collision Margin", VAR_FLOAT, GetMargin, SetMargin, 0.04f, AM_DEFAULT);
}

void CollisionShape::OnNodeSet(Node* node)
{
    // The subscription belongs to the node being left, so it ends before a new node is taken up.
    if (terrainNode_)
    {
        UnsubscribeFromEvent(terrainNode_, E_TERRAINCREATED);
        terrainNode_ = nullptr;
    }
    if (node)
    {
        // Asked before the build, so that heights delivered during the request are already in
        // place for UpdateShape.
        if (shapeType_ == SHAPE_TERRAIN)
            RequestTerrainData();
        UpdateShape();
    }
    else
    {
        // Uses the remembered body, since GetRigidBody finds one only through the node. The old
        // shape is freed after the body has updated.
        auto old = std::move(shape_);
        if (RigidBody* body = rigidBody_)
            body->UpdateShape();
        rigidBody_ = nullptr;
    }
}

void CollisionShape::OnSceneSet(Scene* scene)
{
    (void)scene;
}

void CollisionShape::OnSetEnabled()
{
    // Enabling or disabling leaves the Bullet shape as it is and only has the body look at its
    // shapes again.
    NotifyRigidBody();
}

// --- shape kinds ---

void CollisionShape::SetPrimitive(ShapeType type, const Vector3& size, const Vector3& position,
                                  const Quaternion& rotation)
{
    shapeType_ = type;
    size_ = size;
    position_ = position;
    rotation_ = rotation;
    modelName_.clear();
    UpdateShape();
}

void CollisionShape::SetBox(const Vector3& size, const Vector3& position, const Quaternion& rotation)
{
    SetPrimitive(SHAPE_BOX, size, position, rotation);
}

void CollisionShape::SetSphere(float diameter, const Vector3& position, const Quaternion& rotation)
{
    // The diameter goes into all three axes, though BuildShape takes the radius from x.
    SetPrimitive(SHAPE_SPHERE, Vector3(diameter, diameter, diameter), position, rotation);
}

void CollisionShape::SetStaticPlane(const Vector3& position, const Quaternion& rotation)
{
    // A plane has no extent, so the current size is passed through unchanged.
    SetPrimitive(SHAPE_STATICPLANE, size_, position, rotation);
}

void CollisionShape::SetCylinder(float diameter, float height, const Vector3& position, const Quaternion& rotation)
{
    SetPrimitive(SHAPE_CYLINDER, Vector3(diameter, height, diameter), position, rotation);
}

void CollisionShape::SetCapsule(float diameter, float height, const Vector3& position, const Quaternion& rotation)
{
    SetPrimitive(SHAPE_CAPSULE, Vector3(diameter, height, diameter), position, rotation);
}

void CollisionShape::SetCone(float diameter, float height, const Vector3& position, const Quaternion& rotation)
{
    SetPrimitive(SHAPE_CONE, Vector3(diameter, height, diameter), position, rotation);
}

void CollisionShape::SetTriangleMesh(const std::string& modelName, unsigned lodLevel, const Vector3& scale,
                                     const Vector3& position, const Quaternion& rotation)
{
    shapeType_ = SHAPE_TRIANGLEMESH;
    modelName_ = modelName;
    lodLevel_ = lodLevel;
    size_ = scale;
    position_ = position;
    rotation_ = rotation;
    // An empty geometry_ without the custom flag makes BuildShape fetch the named model through
    // the cache.
    customGeometry_ = false;
    geometry_.reset();
    UpdateShape();
}

void CollisionShape::SetConvexHull(const std::string& modelName, unsigned lodLevel, const Vector3& scale,
                                   const Vector3& position, const Quaternion& rotation)
{
    shapeType_ = SHAPE_CONVEXHULL;
    modelName_ = modelName;
    lodLevel_ = lodLevel;
    size_ = scale;
    position_ = position;
    rotation_ = rotation;
    customGeometry_ = false;
    geometry_.reset();
    UpdateShape();
}

void CollisionShape::SetTriangleMesh(const ModelData& model, unsigned lodLevel, const Vector3& scale,
                                     const Vector3& position, const Quaternion& rotation)
{
    std::string error;
    std::vector<Vector3> triangles;
    // Both checks come before any member is touched, so bad model data leaves the previous shape
    // and settings in force.
    if (!ValidateModelData(model, &error))
    {
        KELO_LOGERROR("Physics: Invalid model data for a triangle mesh shape: " + error);
        return;
    }
    if (!ExtractTriangles(model, lodLevel, triangles))
    {
        KELO_LOGERROR("Physics: Model data for a triangle mesh shape has no triangles");
        return;
    }
    shapeType_ = SHAPE_TRIANGLEMESH;
    modelName_.clear();
    lodLevel_ = lodLevel;
    size_ = scale;
    position_ = position;
    rotation_ = rotation;
    // Marks geometry_ as having no file behind it, so that BuildShape does not try to load it by
    // name.
    customGeometry_ = true;
    geometry_ = MakeGeometry(triangles, true);
    UpdateShape();
}

void CollisionShape::SetTerrain(unsigned lodLevel)
{
    lodLevel_ = lodLevel;
    modelName_.clear();
    if (shapeType_ != SHAPE_TERRAIN)
    {
        shapeType_ = SHAPE_TERRAIN;
        size_ = Vector3::ONE;
    }
    RequestTerrainData();
    UpdateShape();
}

void CollisionShape::SetTerrainData(const std::vector<float>& heights, const IntVector2& numVertices,
                                    const Vector3& spacing)
{
    // The signs are checked before the conversion, since a negative count would become a huge
    // unsigned number. A 3 x 4 grid expects 12 heights.
    const size_t expected = numVertices.x_ > 0 && numVertices.y_ > 0
                                ? static_cast<size_t>(numVertices.x_) * static_cast<size_t>(numVertices.y_)
                                : 0;
    if (numVertices.x_ < 2 || numVertices.y_ < 2 || heights.size() != expected)
    {
        KELO_LOGERROR("Physics: Terrain shape needs at least 2 x 2 heights matching its vertex count; got " +
                      std::to_string(heights.size()) + " for " + std::to_string(numVertices.x_) + " x " +
                      std::to_string(numVertices.y_));
        return;
    }
    // Written as a negated comparison so that NaN is refused as well as zero and negative spacing.
    if (!(spacing.x_ > 0.0f) || !(spacing.z_ > 0.0f))
    {
        KELO_LOGERROR("Physics: Terrain shape needs positive vertex spacing");
        return;
    }
    auto data = std::make_unique<HeightfieldData>();
    data->heights_ = heights;
    data->numVertices_ = numVertices;
    data->spacing_ = spacing;
    data->minHeight_ = M_INFINITY;
    data->maxHeight_ = -M_INFINITY;
    for (float& h : data->heights_)
    {
        // Replaced before the range is taken, as one bad value would spoil it: heights 1, NaN, 4
        // become 1, 0, 4 with a range of 0 to 4.
        if (!std::isfinite(h))
            h = 0.0f;
        data->minHeight_ = std::min(data->minHeight_, h);
        data->maxHeight_ = std::max(data->maxHeight_, h);
    }
    // The old heights stay until the shape that reads them is gone.
    auto oldData = std::move(heightfield_);
    heightfield_ = std::move(data);
    if (shapeType_ != SHAPE_TERRAIN)
    {
        shapeType_ = SHAPE_TERRAIN;
        size_ = Vector3::ONE;
    }
    modelName_.clear();
    UpdateShape();
}

void CollisionShape::RequestTerrainData()
{
    if (!node_)
        return;
    // Subscribes once per node, however often the data is requested, and does so before the
    // request goes out so that an immediate answer is heard.
    if (terrainNode_ != node_)
    {
        if (terrainNode_)
            UnsubscribeFromEvent(terrainNode_, E_TERRAINCREATED);
        terrainNode_ = node_;
        SubscribeToEvent(node_, E_TERRAINCREATED, &CollisionShape::HandleTerrainCreated);
    }
    VariantMap data;
    data[TerrainDataRequest::P_NODE] = static_cast<RefCounted*>(node_);
    node_->SendEvent(E_TERRAINDATAREQUEST, data);
}

void CollisionShape::HandleTerrainCreated(StringHash eventType, VariantMap& eventData)
{
    (void)eventType;
    // The subscription outlives a change to another shape kind, so terrain events arriving then
    // must not turn the shape back into a terrain.
    if (shapeType_ != SHAPE_TERRAIN)
        return;
    const Variant& heightsVar = eventData[TerrainCreated::P_HEIGHTS];
    if (heightsVar.GetType() != VAR_BUFFER)
        return;
    const VariantBuffer& bytes = heightsVar.GetBuffer();
    // Spare bytes after the last whole float are dropped; SetTerrainData refuses a count that does
    // not match the grid.
    std::vector<float> heights(bytes.size() / 4);
    if (!heights.empty())
        std::memcpy(heights.data(), bytes.data(), heights.size() * 4);
    SetTerrainData(heights, eventData[TerrainCreated::P_NUMVERTICES].GetIntVector2(),
                   eventData[TerrainCreated::P_SPACING].GetVector3());
}

// --- plain setters ---

void CollisionShape::SetShapeType(ShapeType type)
{
    if (type == shapeType_)
        return;
    shapeType_ = type;
    if (type == SHAPE_TERRAIN)
        RequestTerrainData();
    UpdateShape();
}

void CollisionShape::SetSize(const Vector3& size)
{
    if (size == size_)
        return;
    size_ = size;
    UpdateShape();
}

void CollisionShape::SetPosition(const Vector3& position)
{
    if (position == position_)
        return;
    position_ = position;
    // The offset is not built into the Bullet shape but read through GetChildTransform, so the
    // body needs a notice and no rebuild happens.
    NotifyRigidBody();
}

void CollisionShape::SetRotation(const Quaternion& rotation)
{
    if (rotation == rotation_)
        return;
    rotation_ = rotation;
    NotifyRigidBody();
}

void CollisionShape::SetTransform(const Vector3& position, const Quaternion& rotation)
{
    position_ = position;
    rotation_ = rotation;
    // One notice covers both values, where separate calls of SetPosition and SetRotation could
    // update the body twice.
    NotifyRigidBody();
}

void CollisionShape::SetMargin(float margin)
{
    margin = std::max(margin, 0.0f);
    if (margin == margin_)
        return;
    margin_ = margin;
    UpdateShape();
}

void CollisionShape::SetLodLevel(unsigned lodLevel)
{
    if (lodLevel == lodLevel_)
        return;
    lodLevel_ = lodLevel;
    // File geometry is dropped so that the new level gets loaded. Custom geometry cannot be
    // fetched again and stays at the level it was made from.
    if (!customGeometry_)
        geometry_.reset();
    UpdateShape();
}

ResourceRef CollisionShape::GetModelAttr() const
{
    // Geometry handed in as data has no resource name, so the attribute reads as empty.
    return ResourceRef{MODEL_TYPE, customGeometry_ ? "" : modelName_};
}

void CollisionShape::SetModelAttr(const ResourceRef& value)
{
    if (value.name_ == modelName_ && !customGeometry_)
        return;
    modelName_ = value.name_;
    customGeometry_ = false;
    geometry_.reset();
    UpdateShape();
}

RigidBody* CollisionShape::GetRigidBody() const
{
    return node_ ? node_->GetComponent<RigidBody>() : nullptr;
}

// --- building ---

void CollisionShape::UpdateShape()
{
    // Without a node there is no world scale to build for; OnNodeSet builds the shape once there
    // is one.
    if (!node_)
        return;
    // Holding the old shape here keeps it alive until the body has switched to the new one.
    auto old = BuildShape(node_->GetWorldScale());
    NotifyRigidBody();
}

void CollisionShape::NotifyRigidBody()
{
    RigidBody* body = GetRigidBody();
    // Remembered for the destructor and for leaving the node, when the body may no longer be found
    // through it.
    rigidBody_ = body;
    if (body)
        body->UpdateShape();
}

std::unique_ptr<btCollisionShape> CollisionShape::BuildShape(const Vector3& worldScale)
{
    // The old shape goes to the caller, who decides when it dies. If no case below builds
    // anything, shape_ stays empty.
    std::unique_ptr<btCollisionShape> old = std::move(shape_);
    builtScale_ = worldScale;
    shapeCentreOffset_ = Vector3::ZERO;
    // Extents must not be negative, so a mirrored node counts by its absolute scale: scale -2 with
    // size 1.5 gives 3.
    const Vector3 s(std::fabs(worldScale.x_ * size_.x_), std::fabs(worldScale.y_ * size_.y_),
                    std::fabs(worldScale.z_ * size_.z_));
    switch (shapeType_)
    {
    case SHAPE_BOX:
        // Bullet takes half extents. The margin is limited to half the thinnest side, so a box
        // 0.02 thick gets 0.01 instead of a set 0.04.
        shape_ = std::make_unique<btBoxShape>(ToBtVector3(s * 0.5f));
        SetShapeMargin(shape_.get(), std::min(margin_, 0.5f * std::min({s.x_, s.y_, s.z_})));
        break;
    case SHAPE_SPHERE:
        // A sphere cannot be stretched, so only the x scale counts.
        shape_ = std::make_unique<btSphereShape>(0.5f * s.x_);
        break;
    case SHAPE_STATICPLANE:
        // The plane faces up through the shape's origin; the offset rotation and the node tilt it.
        shape_ = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0.0f);
        break;
    case SHAPE_CYLINDER:
        shape_ = std::make_unique<btCylinderShape>(btVector3(0.5f * s.x_, 0.5f * s.y_, 0.5f * s.x_));
        // Limited to a quarter of the smaller dimension: diameter 0.1 and height 1 allow a margin
        // of 0.025 at most.
        SetShapeMargin(shape_.get(), std::min(margin_, 0.25f * std::min(s.x_, s.y_)));
        break;
    case SHAPE_CAPSULE:
    {
        const float radius = 0.5f * s.x_;
        // Bullet's capsule height leaves out the round ends. A total height of 1.8 with diameter
        // 0.6 gives 1.2, and a height below the diameter gives 0, which is a sphere.
        shape_ = std::make_unique<btCapsuleShape>(radius, std::max(s.y_ - 2.0f * radius, 0.0f));
        break;
    }
    case SHAPE_CONE:
        shape_ = std::make_unique<btConeShape>(0.5f * s.x_, s.y_);
        SetShapeMargin(shape_.get(), std::min(margin_, 0.25f * std::min(s.x_, s.y_)));
        break;
    case SHAPE_TRIANGLEMESH:
    case SHAPE_CONVEXHULL:
    {
        const bool mesh = shapeType_ == SHAPE_TRIANGLEMESH;
        // Hull geometry has no tree, so a switch from hull to mesh loads again. The other way
        // round the loaded geometry is reused, since its points are filled for both kinds.
        if (!customGeometry_ && (!geometry_ || (mesh && !geometry_->bvh_)))
            geometry_ = modelName_.empty() ? nullptr : GetCachedGeometry(context_, modelName_, lodLevel_, mesh);
        if (!geometry_)
            break;
        // Keeps the sign, unlike the extents above, so that a mirrored node mirrors the model too.
        const btVector3 scale(worldScale.x_ * size_.x_, worldScale.y_ * size_.y_, worldScale.z_ * size_.z_);
        // The scaled wrapper lets shapes of different sizes share one tree. It holds a plain
        // pointer, so geometry_ must be kept as long as the shape is used.
        if (mesh && geometry_->bvh_)
            shape_ = std::make_unique<btScaledBvhTriangleMeshShape>(geometry_->bvh_.get(), scale);
        else if (!mesh)
        {
            // The hull copies the points, stepping by the size of btVector3. There is a first
            // point to address because geometry without triangles is refused earlier.
            auto hull = std::make_unique<btConvexHullShape>(&geometry_->points_[0].x(),
                                                            static_cast<int>(geometry_->points_.size()),
                                                            static_cast<int>(sizeof(btVector3)));
            // Drops points that do not shape the hull, which makes later collision tests cheaper.
            hull->optimizeConvexHull();
            hull->setLocalScaling(scale);
            SetShapeMargin(hull.get(), margin_);
            shape_ = std::move(hull);
        }
        break;
    }
    case SHAPE_TERRAIN:
    {
        // Until heights have arrived there is no shape; SetTerrainData triggers the build again.
        if (!heightfield_)
            break;
        const HeightfieldData& hf = *heightfield_;
        // Bullet reads the heights in place and does not copy them, so heightfield_ has to outlive
        // this shape. The 1 selects y as the up axis.
        auto terrain = std::make_unique<btHeightfieldTerrainShape>(
            hf.numVertices_.x_, hf.numVertices_.y_, hf.heights_.data(), hf.minHeight_, hf.maxHeight_, 1, false);
        terrain->setLocalScaling(btVector3(hf.spacing_.x_ * std::fabs(worldScale.x_), std::fabs(worldScale.y_),
                                           hf.spacing_.z_ * std::fabs(worldScale.z_)));
        terrain->buildAccelerator();
        // Bullet centres a heightfield on its height range; put it back where the heights say.
        shapeCentreOffset_ = Vector3(0.0f, 0.5f * (hf.minHeight_ + hf.maxHeight_) * std::fabs(worldScale.y_), 0.0f);
        shape_ = std::move(terrain);
        break;
    }
    }
    // Leads from a Bullet shape back to its component.
    if (shape_)
        shape_->setUserPointer(this);
    return old;
}

void CollisionShape::GetChildTransform(Vector3& position, Quaternion& rotation) const
{
    // The offset position follows the node's scale, while the centre offset already includes it
    // and is only rotated. Terrain heights from 2 to 10 at scale 1 give a centre offset of 6
    // upwards.
    position = position_ * builtScale_ + rotation_ * shapeCentreOffset_;
    rotation = rotation_;
}

BoundingBox CollisionShape::GetWorldBoundingBox() const
{
    if (!shape_ || !node_)
        return BoundingBox();
    Vector3 pos;
    Quaternion rot;
    GetChildTransform(pos, rot);
    // Node scale is left out here because both the built shape and the child position already
    // contain it.
    const Vector3 worldPos = node_->GetWorldPosition() + node_->GetWorldRotation() * pos;
    const Quaternion worldRot = node_->GetWorldRotation() * rot;
    btVector3 aabbMin, aabbMax;
    shape_->getAabb(btTransform(ToBtQuaternion(worldRot), ToBtVector3(worldPos)), aabbMin, aabbMax);
    return BoundingBox(ToVector3(aabbMin), ToVector3(aabbMax));
}

} // namespace Kelo
