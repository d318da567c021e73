/*
 * Draws one square of terrain as a single batch whose geometry changes with the level of detail.
 * Initialize takes in the vertices, bounds and errors, and SetLod then turns a level and stitch
 * mask into a draw range over the index buffer shared by the whole terrain. GetGeometry makes
 * these ranges on demand and keeps them until the next Initialize. Occlusion and ray queries go
 * through GetLodGeometry, so their results do not depend on the level picked for the camera.
 */
#include "render/TerrainPatch.h"

#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/OcclusionBuffer.h"
#include "render/OctreeQuery.h"
#include "render/Terrain.h"
#include "scene/Node.h"

namespace Kelo
{

TerrainPatch::TerrainPatch(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
{
    // The other methods use batches_[0] without checking, so the one batch has to exist from
    // construction on.
    batches_.resize(1);
}

TerrainPatch::~TerrainPatch() = default;

void TerrainPatch::RegisterObject(Context* context)
{
    // Made by the terrain only, never saved: no factory, no attributes of its own.
    (void)context;
}

void TerrainPatch::Initialize(Terrain* owner, const IntVector2& coordinates, VertexBuffer* vertices,
                              const BoundingBox& box, std::vector<float> lodErrors)
{
    owner_ = owner;
    coordinates_ = coordinates;
    vertexBuffer_ = vertices;
    lodErrors_ = std::move(lodErrors);
    // Cached geometries still refer to the former vertex buffer, so they must go before
    // GetGeometry builds a new one below.
    geometries_.clear();
    lodLevel_ = 0;
    stitchMask_ = 0;
    // Null while the owner has no index buffer or no levels; the view skips a batch without
    // geometry.
    batches_[0].geometry_ = GetGeometry(0, 0);
    // The batch keeps a pointer to the matrix, not a copy, so UpdateBatches sets it again in case
    // the node has changed.
    batches_[0].worldTransform_ = node_ ? &node_->GetWorldTransform() : &Matrix3x4::IDENTITY;
    boundingBox_ = box;
    OnBoundingBoxChanged();
}

void TerrainPatch::SetMaterial(Material* material)
{
    batches_[0].material_ = material;
}

Geometry* TerrainPatch::GetGeometry(unsigned level, unsigned stitchMask)
{
    Terrain* owner = owner_.Get();
    if (!owner || !vertexBuffer_ || !owner->GetIndexBuffer())
        return nullptr;
    const TerrainLodIndices& lods = owner->GetLodIndices();
    if (!lods.numLevels_)
        return nullptr;
    // Levels past the end become the coarsest one, which is how the default occlusion level of
    // M_MAX_UNSIGNED works. The check above keeps the subtraction from wrapping around at zero
    // levels.
    level = Min(level, lods.numLevels_ - 1);
    stitchMask &= NUM_STITCH_MASKS - 1;
    // Slots run level by level: level 2 with mask 3 is slot 2 * NUM_STITCH_MASKS + 3. Masking with
    // NUM_STITCH_MASKS - 1 needs that constant to be a power of two.
    const unsigned slot = level * NUM_STITCH_MASKS + stitchMask;
    // Resize before taking the reference below, since growing the vector would leave it dangling.
    if (geometries_.size() < lods.ranges_.size())
        geometries_.resize(lods.ranges_.size());
    SharedPtr<Geometry>& geometry = geometries_[slot];
    if (!geometry)
    {
        // Only the combinations a camera has asked for are made.
        const TerrainLodIndices::Range& range = lods.GetRange(level, stitchMask);
        geometry = new Geometry(context_);
        geometry->SetVertexBuffer(0, vertexBuffer_);
        geometry->SetIndexBuffer(owner->GetIndexBuffer());
        geometry->SetDrawRange(TRIANGLE_LIST, range.start_, range.count_, 0, vertexBuffer_->GetVertexCount(), false);
    }
    return geometry;
}

void TerrainPatch::SetLod(unsigned level, unsigned stitchMask)
{
    lodLevel_ = level;
    stitchMask_ = stitchMask;
    // With no geometry to be had, the batch keeps the one it already has.
    if (Geometry* geometry = GetGeometry(level, stitchMask))
        batches_[0].geometry_ = geometry;
}

void TerrainPatch::UpdateBatches(const FrameInfo& frame)
{
    const BoundingBox& worldBox = GetWorldBoundingBox();
    Camera* camera = frame.camera_;
    distance_ = camera ? camera->GetDistance(worldBox.Center()) : 0.0f;
    lodDistance_ = camera ? camera->GetLodDistance(distance_, 1.0f, lodBias_) : distance_;
    batches_[0].distance_ = distance_;
    batches_[0].worldTransform_ = node_ ? &node_->GetWorldTransform() : &Matrix3x4::IDENTITY;
    // The terrain picks every patch's level together, so that neighbours agree on their edges.
    if (Terrain* owner = owner_.Get())
        owner->UpdatePatchLods(frame);
}

Geometry* TerrainPatch::GetLodGeometry(unsigned batchIndex, unsigned level)
{
    // There is only batch 0. Mask 0 below asks for the unstitched form of the level.
    if (batchIndex)
        return nullptr;
    Terrain* owner = owner_.Get();
    const unsigned levels = owner ? owner->GetLodIndices().numLevels_ : 0;
    if (!levels)
        return nullptr;
    return GetGeometry(Min(level, levels - 1), 0);
}

unsigned TerrainPatch::GetNumOccluderTriangles()
{
    Geometry* geometry = GetLodGeometry(0, occlusionLodLevel_);
    const Material* material = batches_[0].material_;
    // A count of zero keeps the patch out of the view's list of occluders.
    return geometry && material && material->GetOcclusion() ? geometry->GetPrimitiveCount() : 0;
}

bool TerrainPatch::DrawOcclusion(OcclusionBuffer* buffer)
{
    Geometry* geometry = GetLodGeometry(0, occlusionLodLevel_);
    const Material* material = batches_[0].material_;
    // True means "carry on": the view stops drawing occluders at the first false, so a patch with
    // nothing to add must not return it.
    if (!geometry || !material || !material->GetOcclusion() || !node_)
        return true;
    const VertexBuffer* vertices = geometry->GetVertexBuffer(0);
    const IndexBuffer* indices = geometry->GetIndexBuffer();
    const VertexElement* position = vertices ? vertices->GetElement(SEM_POSITION) : nullptr;
    if (!position || !vertices->GetShadowData() || !indices || !indices->GetShadowData())
        return true;
    // A coarse level without stitching: gaps between patches only let more through.
    return buffer->AddTriangles(node_->GetWorldTransform(), vertices->GetShadowData(), vertices->GetVertexSize(),
                                position->offset_, vertices->GetVertexCount(), indices->GetShadowData(),
                                indices->GetIndexSize(), geometry->GetIndexStart(), geometry->GetIndexCount(),
                                material->GetCullMode());
}

void TerrainPatch::ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results)
{
    if (query.level_ < RAY_TRIANGLE || !node_)
    {
        // Only hits added by the base class in this call are renamed; earlier ones in the list
        // belong to other drawables.
        const size_t before = results.size();
        Drawable::ProcessRayQuery(query, results);
        // A hit names the terrain's node, not the patch's internal one.
        Terrain* owner = owner_.Get();
        for (size_t i = before; i < results.size(); ++i)
            results[i].node_ = owner ? owner->GetNode() : node_;
        return;
    }
    const BoundingBox& worldBox = GetWorldBoundingBox();
    if (query.ray_.HitDistance(worldBox) >= query.maxDistance_)
        return;
    // Tests full detail, whatever level is on screen, so a hit does not shift as the camera moves.
    Geometry* geometry = GetLodGeometry(0, 0);
    if (!geometry)
        return;
    const Matrix3x4& world = node_->GetWorldTransform();
    const Matrix3x4 inverse = world.Inverse();
    const Ray localRay = query.ray_.Transformed(inverse);
    Vector3 normal;
    Vector2 uv;
    const float localDistance =
        geometry->GetHitDistance(localRay, &normal, query.level_ == RAY_TRIANGLE_UV ? &uv : nullptr);
    if (localDistance >= M_INFINITY)
        return;
    // Lengths in node space are not world lengths: under a scale of 2, points 5 apart locally are
    // 10 apart in the world. The distance is therefore measured again between world points.
    const Vector3 worldHit = world * localRay.PointAt(localDistance);
    const float distance = (worldHit - query.ray_.origin_).Length();
    if (distance >= query.maxDistance_)
        return;
    // Normals need the inverse transpose to stay perpendicular under uneven scale. With scale (2,
    // 1, 1), normal (1, 1, 0) becomes (0.5, 1, 0) before normalizing, still at right angles to the
    // stretched surface direction (2, -1, 0).
    Vector3 worldNormal = (inverse.ToMatrix3().Transpose() * normal).Normalized();
    // Turns the normal against the ray, so a hit from below also reports a normal facing the ray's
    // origin.
    if (worldNormal.Dot(query.ray_.direction_) > 0.0f)
        worldNormal = -worldNormal;
    RayQueryResult result;
    result.position_ = worldHit;
    result.normal_ = worldNormal;
    result.textureUV_ = uv;
    result.distance_ = distance;
    result.drawable_ = this;
    Terrain* owner = owner_.Get();
    result.node_ = owner ? owner->GetNode() : node_;
    result.subObject_ = 0;
    results.push_back(result);
}

} // namespace Kelo
