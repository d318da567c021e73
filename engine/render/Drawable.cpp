/*
 * Keeps a scene component registered with the octree and supplies the default bounds, distance,
 * ray test and debug box that derived drawables build on. Scene and enable changes insert or
 * remove it, and losing its node removes it. A move only sets dirty flags and queues a refit; the
 * transform and world box are recomputed when next read. octant_ is the membership mark: null
 * means the drawable is in no octree.
 */
#include "render/Drawable.h"

#include "core/Context.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Octree.h"
#include "render/OctreeQuery.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace Kelo
{

Drawable::Drawable(Context* context, unsigned char drawableFlags) : Component(context), drawableFlags_(drawableFlags)
{
}

Drawable::~Drawable()
{
    // The octree was handed a raw pointer to this object, so it has to be taken out before the
    // memory goes.
    RemoveFromOctree();
}

void Drawable::RegisterObject(Context*)
{
    // Abstract: no factory. The shared attributes are registered on each concrete class.
}

void Drawable::OnNodeSet(Node* node)
{
    enabledEffective_ = IsEnabledEffective();
    // Gaining a node only starts the listening; insertion waits for OnSceneSet or OnSetEnabled.
    if (node)
        node->AddListener(this);
    else
        RemoveFromOctree();
    worldBoundingBoxDirty_ = true;
    worldTransformDirty_ = true;
}

void Drawable::OnSceneSet(Scene* scene)
{
    if (scene)
        AddToOctree();
    else
        RemoveFromOctree();
}

void Drawable::OnMarkedDirty(Node*)
{
    worldBoundingBoxDirty_ = true;
    worldTransformDirty_ = true;
    // While updateQueued_ is set, further moves add no second queue entry. Outside an octree there
    // is nothing to refit.
    if (!updateQueued_ && octant_)
        octant_->GetRoot()->QueueUpdate(this);
}

void Drawable::OnSetEnabled()
{
    enabledEffective_ = IsEnabledEffective();
    if (enabledEffective_)
        AddToOctree();
    else
        RemoveFromOctree();
}

void Drawable::AddToOctree()
{
    // A set octant_ means it is already inserted, so repeated calls do nothing. A scene without an
    // octree leaves the drawable out until a later scene or enable change tries again.
    if (octant_ || !node_ || !IsEnabledEffective())
        return;
    Scene* scene = node_->GetScene();
    if (!scene)
        return;
    if (auto* octree = scene->GetComponent<Octree>())
        octree->AddManualDrawable(this);
}

void Drawable::RemoveFromOctree()
{
    if (!octant_)
        return;
    // The octree is reached through the octant, not the scene, so removal works when node_ is
    // already gone.
    Octree* octree = octant_->GetRoot();
    octree->RemoveManualDrawable(this);
}

void Drawable::UpdateWorldTransform()
{
    worldTransform_ = node_ ? node_->GetWorldTransform() : Matrix3x4::IDENTITY;
    // The dot product with thirds averages the axes: a scale of (1, 2, 3) gives 2.
    worldScaleFactor_ = node_ ? worldTransform_.Scale().Dot(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f)) : 1.0f;
    worldTransformDirty_ = false;
}

const BoundingBox& Drawable::GetWorldBoundingBox()
{
    if (worldBoundingBoxDirty_)
    {
        OnWorldBoundingBoxUpdate();
        worldBoundingBoxDirty_ = false;
        // Moved or resized: the zone holding the centre may be another.
        zoneStamp_ = 0;
    }
    return worldBoundingBox_;
}

void Drawable::OnWorldBoundingBoxUpdate()
{
    // Without a node or local bounds the box is reset, so no stale extents remain.
    if (node_ && boundingBox_.Defined())
        worldBoundingBox_ = boundingBox_.Transformed(GetWorldTransform());
    else
        worldBoundingBox_ = BoundingBox();
}

void Drawable::OnBoundingBoxChanged()
{
    // The node has not moved, so the cached world transform stays valid.
    worldBoundingBoxDirty_ = true;
    if (octant_)
        octant_->GetRoot()->QueueUpdate(this);
}

void Drawable::UpdateBatches(const FrameInfo& frame)
{
    const BoundingBox& box = GetWorldBoundingBox();
    distance_ = frame.camera_ ? frame.camera_->GetDistance(box.Center()) : 0.0f;
    for (SourceBatch& batch : batches_)
        batch.distance_ = distance_;
    lodDistance_ =
        frame.camera_ ? frame.camera_->GetLodDistance(distance_, GetWorldScaleFactor(), lodBias_) : distance_;
}

namespace
{
// Outward normal of the box face nearest to a point on its surface.
Vector3 BoxFaceNormal(const BoundingBox& box, const Vector3& point)
{
    // The order here must match normals below: for a box from 0 to 1 and the point (1, 0.5, 0.5),
    // entry 1 is 0 and picks RIGHT. On an edge the earlier entry wins, because the comparison is
    // strict.
    const float d[6] = {Abs(point.x_ - box.min_.x_), Abs(point.x_ - box.max_.x_), Abs(point.y_ - box.min_.y_),
                        Abs(point.y_ - box.max_.y_), Abs(point.z_ - box.min_.z_), Abs(point.z_ - box.max_.z_)};
    static const Vector3 normals[6] = {Vector3::LEFT, Vector3::RIGHT, Vector3::DOWN,
                                       Vector3::UP,   Vector3::BACK,  Vector3::FORWARD};
    unsigned best = 0;
    for (unsigned i = 1; i < 6; ++i)
    {
        if (d[i] < d[best])
            best = i;
    }
    return normals[best];
}
} // namespace

void Drawable::ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results)
{
    const BoundingBox& box = GetWorldBoundingBox();
    if (!box.Defined())
        return;
    float distance = query.ray_.HitDistance(box);
    if (distance >= query.maxDistance_)
        return;
    Vector3 position = query.ray_.PointAt(distance);
    // From inside the box there is no face to name: the normal faces back along the ray.
    Vector3 normal = distance > 0.0f ? BoxFaceNormal(box, position) : -query.ray_.direction_;
    // The world box of a rotated drawable is larger than its oriented box, so a ray may hit the
    // first and miss the second.
    if (query.level_ != RAY_AABB && node_ && boundingBox_.Defined())
    {
        // Test in the drawable's own space, then bring the hit back to world distance.
        const Matrix3x4& world = node_->GetWorldTransform();
        const Matrix3x4 inverse = world.Inverse();
        const Ray localRay = query.ray_.Transformed(inverse);
        const float localDistance = localRay.HitDistance(boundingBox_);
        if (localDistance >= M_INFINITY)
            return;
        const Vector3 localHit = localRay.PointAt(localDistance);
        position = world * localHit;
        // Local units differ from world units under scale, so the distance is measured again
        // between world points. The limit is checked again too, as the oriented box can lie
        // farther along the ray.
        distance = (position - query.ray_.origin_).Length();
        if (distance >= query.maxDistance_)
            return;
        // Normals go through the inverse transpose, which keeps them perpendicular to the face
        // under uneven scale.
        normal = localDistance > 0.0f
                     ? (inverse.ToMatrix3().Transpose() * BoxFaceNormal(boundingBox_, localHit)).Normalized()
                     : -query.ray_.direction_;
    }
    RayQueryResult result;
    result.position_ = position;
    result.normal_ = normal;
    result.distance_ = distance;
    result.drawable_ = this;
    result.node_ = node_;
    result.subObject_ = M_MAX_UNSIGNED;
    results.push_back(result);
}

Geometry* Drawable::GetLodGeometry(unsigned batchIndex, unsigned)
{
    return batchIndex < batches_.size() ? batches_[batchIndex].geometry_ : nullptr;
}

Geometry* Drawable::GetShadowGeometry(unsigned batchIndex)
{
    return batchIndex < batches_.size() ? batches_[batchIndex].geometry_ : nullptr;
}

void Drawable::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug && IsEnabledEffective())
        debug->AddBoundingBox(GetWorldBoundingBox(), Color::GREEN, depthTest);
}

void Drawable::MarkInView(unsigned frameNumber, View* view)
{
    viewFrameNumber_ = frameNumber;
    view_ = view;
}

void Drawable::SetDrawDistance(float distance)
{
    drawDistance_ = Max(distance, 0.0f);
}

void Drawable::SetShadowDistance(float distance)
{
    shadowDistance_ = Max(distance, 0.0f);
}

void Drawable::SetLodBias(float bias)
{
    // The bias stays above zero, so UpdateBatches passes GetLodDistance a positive value.
    lodBias_ = Max(bias, M_EPSILON);
}

void Drawable::SetViewMask(unsigned mask)
{
    viewMask_ = mask;
}

void Drawable::SetLightMask(unsigned mask)
{
    lightMask_ = mask;
}

void Drawable::SetShadowMask(unsigned mask)
{
    shadowMask_ = mask;
}

void Drawable::SetZoneMask(unsigned mask)
{
    zoneMask_ = mask;
    // The zone was chosen with the old mask; a zero stamp asks for a new one.
    zoneStamp_ = 0;
}

void Drawable::SetMaxLights(unsigned num)
{
    maxLights_ = num;
}

void Drawable::SetCastShadows(bool enable)
{
    castShadows_ = enable;
}

void Drawable::SetOccluder(bool enable)
{
    occluder_ = enable;
}

void Drawable::SetOccludee(bool enable)
{
    occludee_ = enable;
}

} // namespace Kelo
