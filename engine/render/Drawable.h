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

/// One draw a drawable asks for: a geometry with a material and its world transform(s). A cache
/// line each, so that the per-frame walks load one line for a drawable's batch, not two.
struct alignas(64) SourceBatch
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
/// 64-byte aligned, so that its per-frame fields fill whole cache lines.
class alignas(64) Drawable : public Component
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
    // Prefetching for walks over many drawables, which lie scattered in memory: waiting for each
    // in turn is most of the cost of such a walk, so a walk asks for a drawable some steps ahead.
    // Each names the lines of the per-frame block (below) that its walk reads.

    /// What a volume query tests: the world box, kinds, view mask and enabled flag.
    KELO_PREFETCH_INLINE void PrefetchCullData() const { PrefetchLines(0, 0); }
    /// What the view's preparation walk reads, and the virtual table pointer at the object's start
    /// that UpdateBatches goes through.
    KELO_PREFETCH_INLINE void PrefetchPrepareData() const
    {
        Prefetch(this);
        PrefetchLines(0, 1);
    }
    /// What the light walk reads: the batch and light lists, level-of-detail distance, base pass
    /// flags, zone, masks and the world transform.
    KELO_PREFETCH_INLINE void PrefetchLightData() const { PrefetchLines(1, 2); }
    /// What the octree's refit of a moved drawable reads and writes, and the node pointer.
    KELO_PREFETCH_INLINE void PrefetchMoveData() const
    {
        Prefetch(this);
        Prefetch(&node_);
        PrefetchLines(0, 3);
    }
    /// The first source batch, and with lights the light list, that the fields fetched above
    /// point to: call it a few steps after them, once they have arrived. A drawable that moved
    /// is given its zone again in the light walk, from its world box and zone mask: those lines
    /// are fetched too.
    KELO_PREFETCH_INLINE void PrefetchBatches(bool lights) const
    {
        if (!batches_.empty())
            Prefetch(batches_.data());
        if (lights && lights_.capacity())
            Prefetch(lights_.data());
        if (lights && !zoneStamp_)
        {
            PrefetchLines(0, 0);
            PrefetchLines(3, 3);
        }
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
    /// Lines first to last of the per-frame block.
    KELO_PREFETCH_INLINE void PrefetchLines(unsigned first, unsigned last) const
    {
        const char* block = reinterpret_cast<const char*>(&worldBoundingBox_);
        for (unsigned line = first; line <= last; ++line)
            Prefetch(block + line * 64);
    }
    void UpdateWorldTransform();
    /// Recompute worldBoundingBox_ from boundingBox_ and the node's transform.
    virtual void OnWorldBoundingBoxUpdate();
    /// Local bounds changed: world bounds and the octree position follow.
    void OnBoundingBoxChanged();
    void AddToOctree();
    void RemoveFromOctree();

    float shadowDistance_{0.0f};
    unsigned shadowMask_{DEFAULT_SHADOWMASK};

    // What the per-frame walks over thousands of drawables read and write, in whole cache lines
    // grouped by walk, so that each walk touches as few lines per drawable as it can: the octree
    // query line 0; the view's preparation walk lines 0 and 1 (and the object's first line, for
    // the virtual call); the light walk lines 1 and 2; OnMarkedDirty lines 1 and 3; the octree's
    // refit of a moved drawable all four. The Prefetch functions above name the same lines.
    // Line 0.
    alignas(64) BoundingBox worldBoundingBox_;
    unsigned char drawableFlags_;
    bool enabledEffective_{false};
    bool occluder_{false};
    bool occludee_{true};
    bool castShadows_{false};
    unsigned viewMask_{DEFAULT_VIEWMASK};
    float lodBias_{1.0f};
    float worldScaleFactor_{1.0f};
    float drawDistance_{0.0f};
    float distance_{0.0f};
    unsigned viewFrameNumber_{0xffffffffu};
    View* view_{nullptr};
    // Line 1.
    std::vector<SourceBatch> batches_;
    std::vector<Light*> lights_;
    float lodDistance_{0.0f};
    unsigned basePassFlags_{0};
    unsigned zoneStamp_{0};
    // With octant_ and updateIndex_ (line 3), all that OnMarkedDirty touches.
    bool worldBoundingBoxDirty_{true};
    bool worldTransformDirty_{true};
    bool updateQueued_{false};
    // Line 2.
    Matrix3x4 worldTransform_;
    Zone* zone_{nullptr};
    unsigned lightMask_{DEFAULT_LIGHTMASK};
    unsigned maxLights_{0};
    // Line 3.
    BoundingBox boundingBox_;
    Octant* octant_{nullptr};
    /// Place in the octant's drawable list (kept by the octant).
    unsigned octantIndex_{0};
    /// Place in the octree's update queue while updateQueued_ (kept by the octree).
    unsigned updateIndex_{0};
    unsigned zoneMask_{DEFAULT_ZONEMASK};
};

} // namespace Kelo
