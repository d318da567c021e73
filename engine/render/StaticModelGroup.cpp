/*
 * Draws one model at the transforms of many nodes, which it holds by weak pointer. Adding or
 * removing a node, or a dirty notice from one, sets a single flag; the next bounding box update,
 * batch update or ray query then rebuilds the shared list of world matrices. Batches point
 * straight into that list, so it has to be current before they are filled. Node ids set as an
 * attribute wait in a pending list until the scene can resolve them.
 */
#include "render/StaticModelGroup.h"

#include "core/Context.h"
#include "graphics/Geometry.h"
#include "render/Camera.h"
#include "render/OctreeQuery.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Kelo
{

StaticModelGroup::StaticModelGroup(Context* context) : StaticModel(context)
{
}

StaticModelGroup::~StaticModelGroup()
{
    // Listed nodes can outlive the group and would be left with a pointer to a destroyed listener,
    // so each live one is told to drop it.
    for (const auto& weak : instanceNodes_)
    {
        if (Node* node = weak.Get())
            node->RemoveListener(this);
    }
}

void StaticModelGroup::RegisterObject(Context* context)
{
    context->RegisterFactory<StaticModelGroup>("Geometry");
    KELO_COPY_BASE_ATTRIBUTES(StaticModel);
    KELO_ACCESSOR_ATTRIBUTE("Instance Nodes", VAR_VARIANTVECTOR, GetNodeIDsAttr, SetNodeIDsAttr, VariantVector(),
                            AM_DEFAULT | AM_NODEID);
}

void StaticModelGroup::AddInstanceNode(Node* node)
{
    if (!node)
        return;
    // A node is listed once. A second entry would draw the model twice in the same place, and
    // RemoveInstanceNode, which erases one entry, would leave the other behind.
    for (const auto& weak : instanceNodes_)
    {
        if (weak.Get() == node)
            return;
    }
    instanceNodes_.emplace_back(node);
    node->AddListener(this);
    OnMarkedDirty(node);
}

void StaticModelGroup::RemoveInstanceNode(Node* node)
{
    auto it = std::find_if(instanceNodes_.begin(), instanceNodes_.end(),
                           [node](const WeakPtr<Node>& w) { return w.Get() == node; });
    if (it == instanceNodes_.end())
        return;
    node->RemoveListener(this);
    instanceNodes_.erase(it);
    OnMarkedDirty(node_);
}

void StaticModelGroup::RemoveAllInstanceNodes()
{
    // Has to run before the clear below, after which the nodes can no longer be reached from here.
    for (const auto& weak : instanceNodes_)
    {
        if (Node* node = weak.Get())
            node->RemoveListener(this);
    }
    instanceNodes_.clear();
    OnMarkedDirty(node_);
}

Node* StaticModelGroup::GetInstanceNode(unsigned index) const
{
    // Null means either an index past the end or a listed node that has since been destroyed.
    return index < instanceNodes_.size() ? instanceNodes_[index].Get() : nullptr;
}

void StaticModelGroup::OnMarkedDirty(Node* node)
{
    // Only raises the flag. If 100 nodes move before the matrices are next needed, one rebuild
    // covers them all.
    transformsDirty_ = true;
    Drawable::OnMarkedDirty(node);
}

void StaticModelGroup::OnSceneSet(Scene* scene)
{
    StaticModel::OnSceneSet(scene);
    // Ids that arrived before there was a scene get their first chance to resolve here.
    if (scene)
        ApplyAttributes();
}

void StaticModelGroup::UpdateTransforms()
{
    if (!transformsDirty_)
        return;
    // Clearing keeps the vector's capacity, so a rebuild for the same number of nodes does not
    // allocate.
    worldTransforms_.clear();
    // Hundreds of scattered nodes, each moved: fetch a few ahead.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < instanceNodes_.size(); ++i)
    {
        if (i + ahead < instanceNodes_.size())
        {
            Prefetch(instanceNodes_[i + ahead].RefCountPtr());
            if (Node* next = instanceNodes_[i + ahead].RawPtr())
                next->PrefetchTransform();
        }
        // Destroyed and disabled nodes add no matrix, so they are not drawn, bounded or hit by
        // rays.
        Node* node = instanceNodes_[i].Get();
        if (node && node->IsEnabled())
            worldTransforms_.push_back(node->GetWorldTransform());
    }
    transformsDirty_ = false;
}

void StaticModelGroup::OnWorldBoundingBoxUpdate()
{
    UpdateTransforms();
    // Merging starts from a fresh box. With no model box or no live instance, that untouched box
    // becomes the result.
    BoundingBox box;
    if (boundingBox_.Defined())
    {
        for (const Matrix3x4& transform : worldTransforms_)
            box.Merge(boundingBox_.Transformed(transform));
    }
    worldBoundingBox_ = box;
}

void StaticModelGroup::UpdateBatches(const FrameInfo& frame)
{
    // Must come before data() is taken below: a rebuild can reallocate the vector and leave the
    // batches with dangling pointers.
    UpdateTransforms();
    const BoundingBox& worldBox = GetWorldBoundingBox();
    distance_ = frame.camera_ ? frame.camera_->GetDistance(worldBox.Center()) : 0.0f;
    for (SourceBatch& batch : batches_)
    {
        batch.distance_ = distance_;
        // All batches share the one matrix array. An empty vector may return null from data(), so
        // the identity matrix stands in while the count stays 0.
        batch.worldTransform_ = worldTransforms_.empty() ? &Matrix3x4::IDENTITY : worldTransforms_.data();
        batch.numWorldTransforms_ = (unsigned)worldTransforms_.size();
    }
    // The group as a whole picks one level (its instances are spread out; use the nearest box edge).
    const float newLodDistance = frame.camera_ ? frame.camera_->GetLodDistance(distance_, 1.0f, lodBias_) : 0.0f;
    // Levels are recalculated only when the LOD distance changes; without a camera that distance
    // is 0.
    if (newLodDistance != lodDistance_)
    {
        lodDistance_ = newLodDistance;
        CalculateLodLevels();
    }
}

void StaticModelGroup::ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results)
{
    UpdateTransforms();
    for (unsigned i = 0; i < worldTransforms_.size(); ++i)
    {
        const Matrix3x4& world = worldTransforms_[i];
        const Matrix3x4 inverse = world.Inverse();
        // The ray is moved into each instance's local space, so the one model box and geometry
        // serve every instance untransformed. The box test rejects most misses cheaply.
        const Ray localRay = query.ray_.Transformed(inverse);
        const float boxDistance = localRay.HitDistance(boundingBox_);
        if (boxDistance >= M_INFINITY)
            continue;
        float nearest = M_INFINITY;
        Vector3 normal = -localRay.direction_;
        // Below triangle level the box distance is the answer, and the normal stays the reversed
        // ray direction.
        if (query.level_ < RAY_TRIANGLE)
            nearest = boxDistance;
        else
        {
            for (unsigned j = 0; j < batches_.size(); ++j)
            {
                // Rays test level 0 whatever level is being drawn, so hits do not change with the
                // camera's distance.
                Geometry* geometry = GetLodGeometry(j, 0);
                Vector3 n;
                const float d = geometry ? geometry->GetHitDistance(localRay, &n) : M_INFINITY;
                if (d < nearest)
                {
                    nearest = d;
                    normal = n;
                }
            }
        }
        if (nearest >= M_INFINITY)
            continue;
        // Under a scaled node a local distance can differ from the world one, so the hit is
        // carried back and measured in world space before it is compared with maxDistance_.
        const Vector3 worldHit = world * localRay.PointAt(nearest);
        const float distance = (worldHit - query.ray_.origin_).Length();
        if (distance >= query.maxDistance_)
            continue;
        // The inverse transpose keeps the normal perpendicular to the surface under uneven scale.
        // It is then flipped, if needed, to face against the ray.
        Vector3 worldNormal = (inverse.ToMatrix3().Transpose() * normal).Normalized();
        if (worldNormal.Dot(query.ray_.direction_) > 0.0f)
            worldNormal = -worldNormal;
        RayQueryResult result;
        result.position_ = worldHit;
        result.normal_ = worldNormal;
        result.distance_ = distance;
        result.drawable_ = this;
        result.node_ = instanceNodes_[i].Get() ? instanceNodes_[i].Get() : node_;
        result.subObject_ = i;
        results.push_back(result);
    }
}

VariantVector StaticModelGroup::GetNodeIDsAttr() const
{
    VariantVector ret;
    for (const auto& weak : instanceNodes_)
    {
        // Destroyed nodes are left out. The cast to int is undone by GetUInt() when the list is
        // set again.
        if (Node* node = weak.Get())
            ret.push_back(Variant((int)node->GetID()));
    }
    return ret;
}

void StaticModelGroup::SetNodeIDsAttr(const VariantVector& value)
{
    pendingNodeIDs_.clear();
    for (const Variant& v : value)
        pendingNodeIDs_.push_back(v.GetUInt());
    ApplyAttributes();
}

void StaticModelGroup::ApplyAttributes()
{
    if (pendingNodeIDs_.empty())
        return;
    // Without a scene the ids stay pending, and OnSceneSet brings them back here.
    Scene* scene = GetScene();
    if (!scene)
        return;
    // Only ids that found no node are kept, so a later call retries just those.
    std::vector<unsigned> unresolved;
    for (unsigned id : pendingNodeIDs_)
    {
        if (Node* node = scene->GetNode(id))
            AddInstanceNode(node);
        else
            unresolved.push_back(id);
    }
    // Nodes later in the file resolve when the load finishes (ApplyAttributes again).
    pendingNodeIDs_ = unresolved;
}

} // namespace Kelo
