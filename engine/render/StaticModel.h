#pragma once

#include "core/Ptr.h"
#include "render/Drawable.h"

#include <vector>

namespace Kelo
{

class Material;
class Model;

/// Per-geometry state of a static model.
struct StaticModelGeometryData
{
    Vector3 center_;
    unsigned lodLevel_{0};
};

/// A model drawn with one material for all geometries or one per geometry. The level of detail of
/// each geometry follows the view distance (scaled by the node's size and the LOD biases).
class StaticModel : public Drawable
{
    KELO_OBJECT(StaticModel, Drawable);

public:
    explicit StaticModel(Context* context);
    ~StaticModel() override;

    static void RegisterObject(Context* context);

    void UpdateBatches(const FrameInfo& frame) override;
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;
    Geometry* GetLodGeometry(unsigned batchIndex, unsigned level) override;
    /// One level coarser than the view's choice for the geometry, the coarsest staying: a shadow
    /// shows the outline only, and casters are drawn again in every cascade.
    Geometry* GetShadowGeometry(unsigned batchIndex) override;
    unsigned GetNumOccluderTriangles() override;
    bool DrawOcclusion(OcclusionBuffer* buffer) override;

    /// Also resizes the batch list; materials of geometries that remain are kept.
    virtual void SetModel(Model* model);
    /// The same material on every geometry.
    void SetMaterial(Material* material);
    bool SetMaterial(unsigned index, Material* material);
    /// Geometry level used for occlusion (M_MAX_UNSIGNED = the lowest detail).
    void SetOcclusionLodLevel(unsigned level);

    Model* GetModel() const { return model_; }
    unsigned GetNumGeometries() const { return (unsigned)geometries_.size(); }
    Material* GetMaterial() const { return GetMaterial(0); }
    Material* GetMaterial(unsigned index) const;
    unsigned GetOcclusionLodLevel() const { return occlusionLodLevel_; }
    /// Current level of detail of a geometry.
    unsigned GetLodLevel(unsigned index) const;
    /// Whether a world point lies inside the model's bounding box (its own space).
    bool IsInside(const Vector3& point) const;

    // Attribute accessors.
    ResourceRef GetModelAttr() const;
    void SetModelAttr(const ResourceRef& value);
    ResourceRefList GetMaterialsAttr() const;
    void SetMaterialsAttr(const ResourceRefList& value);
    int GetViewMaskAttr() const { return (int)viewMask_; }
    void SetViewMaskAttr(int value) { viewMask_ = (unsigned)value; }
    int GetLightMaskAttr() const { return (int)lightMask_; }
    void SetLightMaskAttr(int value) { lightMask_ = (unsigned)value; }
    int GetShadowMaskAttr() const { return (int)shadowMask_; }
    void SetShadowMaskAttr(int value) { shadowMask_ = (unsigned)value; }
    int GetZoneMaskAttr() const { return (int)zoneMask_; }
    void SetZoneMaskAttr(int value) { SetZoneMask((unsigned)value); }
    int GetMaxLightsAttr() const { return (int)maxLights_; }
    void SetMaxLightsAttr(int value) { maxLights_ = (unsigned)Max(value, 0); }
    int GetOcclusionLodLevelAttr() const { return (int)occlusionLodLevel_; }
    void SetOcclusionLodLevelAttr(int value) { occlusionLodLevel_ = (unsigned)value; }

protected:
    /// Choose each geometry's level from lodDistance_.
    void CalculateLodLevels();
    void ResetLodLevels();
    /// Registers the attributes shared with subclasses.
    static void RegisterStaticModelAttributes();

    SharedPtr<Model> model_;
    std::vector<StaticModelGeometryData> geometryData_;
    std::vector<std::vector<SharedPtr<Geometry>>> geometries_;
    unsigned occlusionLodLevel_{M_MAX_UNSIGNED};
    /// Material names waiting for a model (a load may set materials first).
    ResourceRefList pendingMaterials_;
};

} // namespace Kelo
