#pragma once

#include "core/Prefetch.h"
#include "core/Ptr.h"
#include "math/BoundingBox.h"
#include "math/IntVector2.h"
#include "math/Matrix3x4.h"
#include "render/Material.h"
#include "scene/Component.h"

#include <vector>

namespace Kelo
{

class Camera;
class Geometry;
class Light;
class Material;
class OcclusionBuffer;
class Octant;
class Octree;
class RayOctreeQuery;
class View;
class Zone;
struct RayQueryResult;

/// What kind of drawable an octree query looks for.
enum DrawableFlags : unsigned char
{
    DRAWABLE_UNDEFINED = 0x0,
    DRAWABLE_GEOMETRY = 0x1,
    DRAWABLE_LIGHT = 0x2,
    DRAWABLE_ZONE = 0x4,
    /// Sprites and other 2D drawables: culled like geometry, but drawn only through the 2D renderer.
    DRAWABLE_GEOMETRY2D = 0x8,
    DRAWABLE_ANY = 0xff
};

inline constexpr unsigned DEFAULT_VIEWMASK = 0xffffffffu;
inline constexpr unsigned DEFAULT_LIGHTMASK = 0xffffffffu;
inline constexpr unsigned DEFAULT_SHADOWMASK = 0xffffffffu;
inline constexpr unsigned DEFAULT_ZONEMASK = 0xffffffffu;

/// How the vertices of a batch reach world space. Static geometry may be instanced; skinned
/// geometry carries bone matrices instead of one world transform.
enum GeometryType
{
    GEOM_STATIC = 0,
    GEOM_SKINNED,
    GEOM_INSTANCED,
    GEOM_BILLBOARD,
    GEOM_STATIC_NOINSTANCING,
    MAX_GEOMETRYTYPES
};

/// Per-frame data handed to drawables while a view is prepared.
struct FrameInfo
{
    unsigned frameNumber_{0};
    float timeStep_{0.0f};
    IntVector2 viewSize_;
    Camera* camera_{nullptr};
};

/// One draw a drawable asks for: a geometry with a material and its world transform(s).
struct SourceBatch
{
    /// Distance from the camera, for sorting.
    float distance_{0.0f};
    Geometry* geometry_{nullptr};
    SharedPtr<Material> material_;
    /// One world transform, several instances (model groups), or the bone matrices of a skinned
    /// batch (geometryType_ GEOM_SKINNED), numWorldTransforms_ of them.
    const Matrix3x4* worldTransform_{&Matrix3x4::IDENTITY};
    unsigned numWorldTransforms_{1};
    GeometryType geometryType_{GEOM_STATIC};
};

/// A component the renderer can see: it lives in the scene's octree, has a world bounding box and
/// gives batches to draw. Models, lights and zones derive from it.
class Drawable : public Component
{
    KELO_OBJECT(Drawable, Component);

    friend class Octant;
    friend class Octree;

public:
    Drawable(Context* context, unsigned char drawableFlags);
    ~Drawable() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void OnSetEnabled() override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// Distance and level of detail for this frame's view; the default measures to the box centre.
    virtual void UpdateBatches(const FrameInfo& frame);
    /// Adds hits of the ray to results (bounding box or oriented box level here).
    virtual void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results);
    /// Geometry of a batch at a level of detail (occlusion, shadows); default the batch's own.
    virtual Geometry* GetLodGeometry(unsigned batchIndex, unsigned level);
    /// Geometry a shadow pass draws for a batch; default the one the view draws.
    virtual Geometry* GetShadowGeometry(unsigned batchIndex);
    virtual unsigned GetNumOccluderTriangles() { return 0; }
    /// Rasterises the occluder's triangles into the buffer; false once the buffer's triangle budget
    /// is spent. Drawables that cannot occlude draw nothing.
    virtual bool DrawOcclusion(OcclusionBuffer* /*buffer*/) { return true; }

    void SetDrawDistance(float distance);
    void SetShadowDistance(float distance);
    void SetLodBias(float bias);
    void SetViewMask(unsigned mask);
    void SetLightMask(unsigned mask);
    void SetShadowMask(unsigned mask);
    void SetZoneMask(unsigned mask);
    /// Most lights drawn per pixel on this object; 0 is unlimited.
    void SetMaxLights(unsigned num);
    void SetCastShadows(bool enable);
    void SetOccluder(bool enable);
    void SetOccludee(bool enable);

    float GetDrawDistance() const { return drawDistance_; }
    float GetShadowDistance() const { return shadowDistance_; }
    float GetLodBias() const { return lodBias_; }
    unsigned GetViewMask() const { return viewMask_; }
    unsigned GetLightMask() const { return lightMask_; }
    unsigned GetShadowMask() const { return shadowMask_; }
    unsigned GetZoneMask() const { return zoneMask_; }
    unsigned GetMaxLights() const { return maxLights_; }
    bool GetCastShadows() const { return castShadows_; }
    bool IsOccluder() const { return occluder_; }
    bool IsOccludee() const { return occludee_; }

    unsigned char GetDrawableFlags() const { return drawableFlags_; }
    /// IsEnabledEffective() as of the last enable or node change. Queries read this instead of
    /// the node, which a walk over many drawables would otherwise have to fetch for each one.
    bool IsEnabledEffectiveCached() const { return enabledEffective_; }
    /// The node's world transform (identity without a node), copied here once after each move so
    /// that batches and the per-frame walk read the drawable instead of the node.
    const Matrix3x4& GetWorldTransform()
    {
        if (worldTransformDirty_)
            UpdateWorldTransform();
        return worldTransform_;
    }
    /// The mean of the world scale's axes, which level-of-detail distances are divided by.
    float GetWorldScaleFactor()
    {
        if (worldTransformDirty_)
            UpdateWorldTransform();
        return worldScaleFactor_;
    }
    /// Bounds in the node's space.
    const BoundingBox& GetBoundingBox() const { return boundingBox_; }
    /// Bounds in world space (recomputed after the node moved).
    const BoundingBox& GetWorldBoundingBox();
    const std::vector<SourceBatch>& GetBatches() const { return batches_; }
    Octant* GetOctant() const { return octant_; }
    /// Starts fetching what a volume query tests: the world box, kinds, view mask and enabled flag.
    KELO_PREFETCH_INLINE void PrefetchCullData() const
    {
        Prefetch(&worldBoundingBox_);
        Prefetch(&viewMask_);
    }
    /// Starts fetching the fields a per-frame walk reads, for a drawable some steps ahead in the
    /// walk: the drawables of a large scene lie scattered in memory, and waiting for each in turn
    /// is most of the cost of walking them.
    KELO_PREFETCH_INLINE void PrefetchFrameData() const
    {
        // The object's start holds the virtual table pointer that UpdateBatches goes through.
        Prefetch(this);
        const char* begin = reinterpret_cast<const char*>(&worldBoundingBox_);
        const char* end = reinterpret_cast<const char*>(&boundingBox_ + 1);
        for (const char* line = begin; line < end; line += 64)
            Prefetch(line);
        Prefetch(end - 1);
    }
    /// PrefetchFrameData and the node pointer, for walks that go on to the node (the octree's
    /// refit of moved drawables).
    KELO_PREFETCH_INLINE void PrefetchMoveData() const
    {
        Prefetch(&node_);
        PrefetchFrameData();
    }
    /// Starts fetching the batch list and light list that PrefetchFrameData's fields point to; call
    /// it once those fields have arrived, a few steps after PrefetchFrameData.
    KELO_PREFETCH_INLINE void PrefetchBatches() const
    {
        // The first batch may straddle two cache lines.
        if (!batches_.empty())
        {
            Prefetch(batches_.data());
            Prefetch(reinterpret_cast<const char*>(batches_.data() + 1) - 1);
        }
        if (lights_.capacity())
            Prefetch(lights_.data());
    }

    // Per-view state, written while a view is prepared.
    void MarkInView(unsigned frameNumber, View* view);
    bool IsInView(unsigned frameNumber, View* view) const { return viewFrameNumber_ == frameNumber && view_ == view; }
    /// In any view this frame.
    bool IsInView(unsigned frameNumber) const { return viewFrameNumber_ == frameNumber; }
    float GetDistance() const { return distance_; }
    float GetLodDistance() const { return lodDistance_; }
    /// stamp names the view update that assigned the zone, so that a view assigns it again only
    /// after the drawable or the zones changed (0: assign again).
    void SetZone(Zone* zone, unsigned stamp = 0)
    {
        zone_ = zone;
        zoneStamp_ = stamp;
    }
    Zone* GetZone() const { return zone_; }
    unsigned GetZoneStamp() const { return zoneStamp_; }
    /// The frame and view of the last MarkInView.
    unsigned GetViewFrameNumber() const { return viewFrameNumber_; }
    View* GetViewMarker() const { return view_; }
    void ClearLights()
    {
        lights_.clear();
        basePassFlags_ = 0;
    }
    /// Whether a batch was already drawn lit (litbase) in this view, so its unlit base pass is skipped.
    bool HasBasePass(unsigned batchIndex) const { return batchIndex < 32 && (basePassFlags_ & (1u << batchIndex)); }
    void SetBasePass(unsigned batchIndex)
    {
        if (batchIndex < 32)
            basePassFlags_ |= 1u << batchIndex;
    }
    void AddLight(Light* light) { lights_.push_back(light); }
    const std::vector<Light*>& GetLights() const { return lights_; }

protected:
    void UpdateWorldTransform();
    /// Recompute worldBoundingBox_ from boundingBox_ and the node's transform.
    virtual void OnWorldBoundingBoxUpdate();
    /// Local bounds changed: world bounds and the octree position follow.
    void OnBoundingBoxChanged();
    void AddToOctree();
    void RemoveFromOctree();

    // What the per-frame walks over thousands of drawables read and write (octree query, view
    // preparation, lights and batches, octree refit), kept together so that each walk touches
    // few cache lines per drawable. PrefetchFrameData covers this block.
    BoundingBox worldBoundingBox_;
    unsigned char drawableFlags_;
    bool worldBoundingBoxDirty_{true};
    bool worldTransformDirty_{true};
    bool enabledEffective_{false};
    unsigned viewMask_{DEFAULT_VIEWMASK};
    Matrix3x4 worldTransform_;
    float worldScaleFactor_{1.0f};
    float lodBias_{1.0f};
    float drawDistance_{0.0f};
    float distance_{0.0f};
    float lodDistance_{0.0f};
    unsigned viewFrameNumber_{0xffffffffu};
    View* view_{nullptr};
    std::vector<SourceBatch> batches_;
    std::vector<Light*> lights_;
    unsigned lightMask_{DEFAULT_LIGHTMASK};
    unsigned maxLights_{0};
    unsigned basePassFlags_{0};
    unsigned zoneStamp_{0};
    Zone* zone_{nullptr};
    unsigned zoneMask_{DEFAULT_ZONEMASK};
    bool occluder_{false};
    bool occludee_{true};
    bool updateQueued_{false};
    bool castShadows_{false};
    Octant* octant_{nullptr};
    BoundingBox boundingBox_;
    // End of the per-frame block.

    float shadowDistance_{0.0f};
    unsigned shadowMask_{DEFAULT_SHADOWMASK};
    /// Place in the octant's drawable list (kept by the octant).
    unsigned octantIndex_{0};
    /// Place in the octree's update queue while updateQueued_ (kept by the octree).
    unsigned updateIndex_{0};
};

} // namespace Kelo
