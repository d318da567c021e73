/*
 * Keeps one batch per geometry of a model and chooses which level of detail each batch draws.
 * SetModel fills three parallel arrays, batches_, geometries_ and geometryData_, which the other
 * methods index alike, so their lengths must agree. For a view, UpdateBatches measures distances
 * and, when the LOD distance changes, has CalculateLodLevels swap the batches' geometry pointers;
 * GetShadowGeometry builds on that choice. Occlusion uses a level of its own and triangle ray
 * queries use level 0, so neither follows the view. Material names that arrive before there are
 * batches wait in pendingMaterials_ until SetModel applies them.
 */
#include "render/StaticModel.h"

#include "core/Context.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/OcclusionBuffer.h"
#include "render/OctreeQuery.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"

namespace Kelo
{

StaticModel::StaticModel(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
{
}

StaticModel::~StaticModel() = default;

// Kept apart from RegisterObject so that a subclass can register these attributes without also
// registering the StaticModel factory.
void StaticModel::RegisterStaticModelAttributes()
{
    using ClassName = StaticModel;
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Model", VAR_RESOURCEREF, GetModelAttr, SetModelAttr, ResourceRef(Model::GetTypeStatic()),
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Material", VAR_RESOURCEREFLIST, GetMaterialsAttr, SetMaterialsAttr,
                            ResourceRefList(Material::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Is Occluder", VAR_BOOL, IsOccluder, SetOccluder, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Can Be Occluded", VAR_BOOL, IsOccludee, SetOccludee, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Cast Shadows", VAR_BOOL, GetCastShadows, SetCastShadows, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Distance", VAR_FLOAT, GetDrawDistance, SetDrawDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Distance", VAR_FLOAT, GetShadowDistance, SetShadowDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("LOD Bias", VAR_FLOAT, GetLodBias, SetLodBias, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Lights", VAR_INT, GetMaxLightsAttr, SetMaxLightsAttr, 0, AM_DEFAULT);
    // Masks are unsigned but the attribute type is int, so defaults and accessors cast both ways.
    KELO_ACCESSOR_ATTRIBUTE("View Mask", VAR_INT, GetViewMaskAttr, SetViewMaskAttr, (int)DEFAULT_VIEWMASK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Light Mask", VAR_INT, GetLightMaskAttr, SetLightMaskAttr, (int)DEFAULT_LIGHTMASK,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Mask", VAR_INT, GetShadowMaskAttr, SetShadowMaskAttr, (int)DEFAULT_SHADOWMASK,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Zone Mask", VAR_INT, GetZoneMaskAttr, SetZoneMaskAttr, (int)DEFAULT_ZONEMASK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Occlusion LOD Level", VAR_INT, GetOcclusionLodLevelAttr, SetOcclusionLodLevelAttr,
                            (int)M_MAX_UNSIGNED, AM_DEFAULT);
}

void StaticModel::RegisterObject(Context* context)
{
    context->RegisterFactory<StaticModel>("Geometry");
    RegisterStaticModelAttributes();
}

// Setting the model already held does nothing, so the materials and current levels stay as they
// are.
void StaticModel::SetModel(Model* model)
{
    if (model == model_)
        return;
    model_ = model;
    // Clearing the batches also drops their materials. Names set through the attribute after this
    // wait for the next model.
    if (!model)
    {
        batches_.clear();
        geometries_.clear();
        geometryData_.clear();
        boundingBox_ = BoundingBox();
        OnBoundingBoxChanged();
        return;
    }
    const unsigned numGeometries = model->GetNumGeometries();
    // Materials of the geometries that remain are kept.
    batches_.resize(numGeometries);
    geometries_ = model->GetGeometries();
    geometryData_.resize(numGeometries);
    // The batches store this address, not a copy of the matrix, so it must stay valid for as long
    // as they are used.
    const Matrix3x4* world = &GetWorldTransform();
    for (unsigned i = 0; i < numGeometries; ++i)
    {
        batches_[i].worldTransform_ = world;
        // A geometry without any levels gets a null pointer but keeps its slot, so indices still
        // line up.
        batches_[i].geometry_ = geometries_[i].empty() ? nullptr : geometries_[i][0].Get();
        geometryData_[i].center_ = model->GetGeometryCenter(i);
        geometryData_[i].lodLevel_ = 0;
    }
    boundingBox_ = model->GetBoundingBox();
    ResetLodLevels();
    if (!pendingMaterials_.names_.empty())
    {
        // The member is emptied before the call because SetMaterialsAttr stores the list again if
        // the new model has no geometries. Clearing it afterwards would lose those names. The
        // local copy keeps them readable meanwhile.
        const ResourceRefList pending = pendingMaterials_;
        pendingMaterials_ = ResourceRefList();
        SetMaterialsAttr(pending);
    }
    // Comes last, when the box and the batches both describe the new model.
    OnBoundingBoxChanged();
}

// Reaches only the batches that exist now: without a model it has no effect, and geometries added
// by a later model do not get this material.
void StaticModel::SetMaterial(Material* material)
{
    for (SourceBatch& batch : batches_)
        batch.material_ = material;
}

// Returns false and changes nothing for an index past the last geometry. A null material is
// accepted and clears the slot.
bool StaticModel::SetMaterial(unsigned index, Material* material)
{
    if (index >= batches_.size())
        return false;
    batches_[index].material_ = material;
    return true;
}

Material* StaticModel::GetMaterial(unsigned index) const
{
    return index < batches_.size() ? batches_[index].material_.Get() : nullptr;
}

void StaticModel::SetOcclusionLodLevel(unsigned level)
{
    occlusionLodLevel_ = level;
}

unsigned StaticModel::GetLodLevel(unsigned index) const
{
    return index < geometryData_.size() ? geometryData_[index].lodLevel_ : 0;
}

// Results are stored in the object itself, so after several views the distances and levels are
// those of the latest call.
void StaticModel::UpdateBatches(const FrameInfo& frame)
{
    const BoundingBox& worldBox = GetWorldBoundingBox();
    const Matrix3x4& world = GetWorldTransform();
    Camera* camera = frame.camera_;
    distance_ = camera ? camera->GetDistance(worldBox.Center()) : 0.0f;
    // A single geometry reuses the distance to the world box's centre. With several, each is
    // measured from its own centre moved to world space, so that the parts of a large model can be
    // ordered separately.
    if (batches_.size() == 1)
        batches_[0].distance_ = distance_;
    else
    {
        for (unsigned i = 0; i < batches_.size(); ++i)
            batches_[i].distance_ = camera ? camera->GetDistance(world * geometryData_[i].center_) : 0.0f;
    }
    for (SourceBatch& batch : batches_)
        batch.worldTransform_ = &world;

    // Taken from the distance of the whole model, not from each batch's, so all geometries are
    // judged by the same value against their own thresholds.
    const float newLodDistance =
        camera ? camera->GetLodDistance(distance_, GetWorldScaleFactor(), lodBias_) : distance_;
    // The exact comparison skips the level search while neither the view nor the model has changed
    // the value.
    if (newLodDistance != lodDistance_)
    {
        lodDistance_ = newLodDistance;
        CalculateLodLevels();
    }
}

// Expects each geometry's thresholds in ascending order, as the search stops at the first one not
// reached. With levels at 0, 20 and 50 and a distance of 30, level 1 passes, level 2 fails, and
// level 1 is drawn. Level 0 needs no test, and a null level ends the search.
void StaticModel::CalculateLodLevels()
{
    for (unsigned i = 0; i < batches_.size(); ++i)
    {
        const auto& lods = geometries_[i];
        if (lods.empty())
            continue;
        unsigned level = 0;
        for (unsigned j = 1; j < lods.size(); ++j)
        {
            if (lods[j] && lodDistance_ >= lods[j]->GetLodDistance())
                level = j;
            else
                break;
        }
        geometryData_[i].lodLevel_ = level;
        batches_[i].geometry_ = lods[level];
    }
}

// Returns to full detail for the time until a view is known. SetModel needs this because the old
// levels may not exist in the new model.
void StaticModel::ResetLodLevels()
{
    for (unsigned i = 0; i < batches_.size(); ++i)
    {
        geometryData_[i].lodLevel_ = 0;
        batches_[i].geometry_ = geometries_[i].empty() ? nullptr : geometries_[i][0].Get();
    }
    // Forces recalculation at the next view.
    lodDistance_ = M_INFINITY;
}

// Levels past the end are clamped to the coarsest: with 3 levels, M_MAX_UNSIGNED gives level 2.
// The result is null for a bad index or a geometry without levels, so callers test it.
Geometry* StaticModel::GetLodGeometry(unsigned batchIndex, unsigned level)
{
    if (batchIndex >= geometries_.size() || geometries_[batchIndex].empty())
        return nullptr;
    const auto& lods = geometries_[batchIndex];
    if (level >= lods.size())
        level = (unsigned)lods.size() - 1;
    return lods[level];
}

Geometry* StaticModel::GetShadowGeometry(unsigned batchIndex)
{
    if (batchIndex >= batches_.size())
        return nullptr;
    // With 3 levels, a view at level 1 gets level 2 here. A view at level 2 asks for 3, which
    // GetLodGeometry clamps back to 2.
    Geometry* coarser = GetLodGeometry(batchIndex, GetLodLevel(batchIndex) + 1);
    // A level without geometry falls back to what the view draws.
    return coarser && !coarser->IsEmpty() ? coarser : batches_[batchIndex].geometry_;
}

// Tests only the geometry and the material's occlusion flag. DrawOcclusion also requires a
// triangle list with CPU copies, so it may submit fewer triangles than this total.
unsigned StaticModel::GetNumOccluderTriangles()
{
    unsigned triangles = 0;
    for (unsigned i = 0; i < batches_.size(); ++i)
    {
        Geometry* geometry = GetLodGeometry(i, occlusionLodLevel_);
        if (geometry && batches_[i].material_ && batches_[i].material_->GetOcclusion())
            triangles += geometry->GetPrimitiveCount();
    }
    return triangles;
}

// Returns false as soon as the buffer reports that it takes no more, leaving the remaining batches
// out. Batches that cannot be used are skipped and do not count as failure. The model must be on a
// node, as its transform is read without a null test.
bool StaticModel::DrawOcclusion(OcclusionBuffer* buffer)
{
    for (unsigned i = 0; i < batches_.size(); ++i)
    {
        Geometry* geometry = GetLodGeometry(i, occlusionLodLevel_);
        const Material* material = batches_[i].material_;
        if (!geometry || !material || !material->GetOcclusion() || geometry->GetPrimitiveType() != TRIANGLE_LIST)
            continue;
        // Only geometry with CPU copies can be read back here.
        const VertexBuffer* vertices = geometry->GetVertexBuffer(0);
        // Positions are looked for in the first vertex buffer only.
        const VertexElement* position = vertices ? vertices->GetElement(SEM_POSITION) : nullptr;
        if (!position || !vertices->GetShadowData())
            continue;
        const IndexBuffer* indices = geometry->GetIndexBuffer();
        const Matrix3x4& world = node_->GetWorldTransform();
        bool more;
        if (indices && geometry->GetIndexCount())
        {
            // Skipped rather than passed on as unindexed, since the vertices taken in storage
            // order would form different triangles.
            if (!indices->GetShadowData())
                continue;
            more = buffer->AddTriangles(world, vertices->GetShadowData(), vertices->GetVertexSize(), position->offset_,
                                        vertices->GetVertexCount(), indices->GetShadowData(), indices->GetIndexSize(),
                                        geometry->GetIndexStart(), geometry->GetIndexCount(), material->GetCullMode());
        }
        else
            more =
                buffer->AddTriangles(world, vertices->GetShadowData(), vertices->GetVertexSize(), position->offset_,
                                     geometry->GetVertexStart(), geometry->GetVertexCount(), material->GetCullMode());
        if (!more)
            return false;
    }
    return true;
}

// Narrows down in steps: world box, local box, then triangles. Adds at most one result, the
// nearest hit over all geometries.
void StaticModel::ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results)
{
    if (query.level_ < RAY_TRIANGLE)
    {
        Drawable::ProcessRayQuery(query, results);
        return;
    }
    const BoundingBox& worldBox = GetWorldBoundingBox();
    if (!node_ || query.ray_.HitDistance(worldBox) >= query.maxDistance_)
        return;
    // Moving the ray into model space once avoids transforming every vertex to world space.
    const Matrix3x4& world = node_->GetWorldTransform();
    const Matrix3x4 inverse = world.Inverse();
    const Ray localRay = query.ray_.Transformed(inverse);
    // The model's own box fits tighter than the world box when the node is rotated, so this
    // rejects rays that passed the first test.
    if (localRay.HitDistance(boundingBox_) >= M_INFINITY)
        return;

    float nearest = M_INFINITY;
    Vector3 nearestNormal;
    Vector2 nearestUV;
    unsigned hitBatch = M_MAX_UNSIGNED;
    for (unsigned i = 0; i < batches_.size(); ++i)
    {
        // The full-detail mesh: hits do not depend on how far the last view was.
        Geometry* geometry = GetLodGeometry(i, 0);
        if (!geometry)
            continue;
        Vector3 normal;
        Vector2 uv;
        // Texture coordinates are requested only for RAY_TRIANGLE_UV. Distances here are in model
        // space, which is enough to compare batches because they share one ray and transform.
        const float distance =
            geometry->GetHitDistance(localRay, &normal, query.level_ == RAY_TRIANGLE_UV ? &uv : nullptr);
        if (distance < nearest)
        {
            nearest = distance;
            nearestNormal = normal;
            nearestUV = uv;
            hitBatch = i;
        }
    }
    if (hitBatch == M_MAX_UNSIGNED)
        return;

    // Back to world space: distances differ when the node is scaled.
    const Vector3 worldHit = world * localRay.PointAt(nearest);
    // On a node scaled by 2, a hit 5 units away in model space is 10 units away in the world. The
    // query's limit is in world units, so it is checked again with this value.
    const float distance = (worldHit - query.ray_.origin_).Length();
    if (distance >= query.maxDistance_)
        return;
    // Normals go through the inverse transpose, which keeps them perpendicular to the surface
    // under uneven scale; the plain world matrix would tilt them.
    Vector3 worldNormal = (inverse.ToMatrix3().Transpose() * nearestNormal).Normalized();
    // A positive dot product means the normal points along the ray, as when a face is hit from
    // behind. It is flipped so that the result faces the ray's origin.
    if (worldNormal.Dot(query.ray_.direction_) > 0.0f)
        worldNormal = -worldNormal;

    RayQueryResult result;
    result.position_ = worldHit;
    result.normal_ = worldNormal;
    result.textureUV_ = nearestUV;
    result.distance_ = distance;
    result.drawable_ = this;
    result.node_ = node_;
    // Tells the caller which geometry was hit, and can be passed to GetMaterial as an index.
    result.subObject_ = hitBatch;
    results.push_back(result);
}

bool StaticModel::IsInside(const Vector3& point) const
{
    if (!node_)
        return false;
    // The point is brought into model space so that the box is tested with the node's rotation and
    // scale, not as the looser world box.
    return boundingBox_.IsInside(node_->GetWorldTransform().Inverse() * point) != OUTSIDE;
}

ResourceRef StaticModel::GetModelAttr() const
{
    return ResourceRef(Model::GetTypeStatic(), model_ ? model_->GetName() : std::string());
}

// An empty name clears the model, and with it the batches and their materials. The same happens
// when there is no resource cache.
void StaticModel::SetModelAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetModel(value.name_.empty() || !cache ? nullptr : cache->GetResource<Model>(value.name_));
}

// Writes one name per batch, empty where there is no material, so that positions in the list keep
// matching geometry indices.
ResourceRefList StaticModel::GetMaterialsAttr() const
{
    ResourceRefList ret(Material::GetTypeStatic());
    for (const SourceBatch& batch : batches_)
        ret.names_.push_back(batch.material_ ? batch.material_->GetName() : std::string());
    return ret;
}

void StaticModel::SetMaterialsAttr(const ResourceRefList& value)
{
    if (batches_.empty() && !value.names_.empty())
    {
        // Attributes may arrive before the model; apply once it is set.
        pendingMaterials_ = value;
        return;
    }
    auto* cache = GetSubsystem<ResourceCache>();
    // Stops at the shorter of the two lists: of 3 names on 2 geometries the third is ignored,
    // while 1 name leaves the second geometry's material alone. An empty name clears its slot.
    for (unsigned i = 0; i < value.names_.size() && i < batches_.size(); ++i)
    {
        const std::string& name = value.names_[i];
        SetMaterial(i, name.empty() || !cache ? nullptr : cache->GetResource<Material>(name));
    }
}

} // namespace Kelo
