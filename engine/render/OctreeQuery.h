#pragma once

#include "math/BoundingBox.h"
#include "math/Frustum.h"
#include "math/MathDefs.h"
#include "math/Ray.h"
#include "math/Sphere.h"
#include "math/Vector2.h"
#include "render/Drawable.h"

#include <vector>

namespace Kelo
{

class Node;

/// A volume query over the octree: the octree asks it about each octant and then about the
/// drawables inside; the query keeps what passes in result_.
class OctreeQuery
{
public:
    OctreeQuery(std::vector<Drawable*>& result, unsigned char drawableFlags, unsigned viewMask)
        : result_(result), drawableFlags_(drawableFlags), viewMask_(viewMask)
    {
    }
    virtual ~OctreeQuery() = default;
    OctreeQuery(const OctreeQuery&) = delete;
    OctreeQuery& operator=(const OctreeQuery&) = delete;

    /// inside: the parent octant was already found fully inside.
    virtual Intersection TestOctant(const BoundingBox& box, bool inside) = 0;
    virtual void TestDrawables(Drawable** start, Drawable** end, bool inside) = 0;

    std::vector<Drawable*>& result_;
    unsigned char drawableFlags_;
    unsigned viewMask_;

protected:
    bool Accepts(Drawable* drawable) const
    {
        return (drawable->GetDrawableFlags() & drawableFlags_) && (drawable->GetViewMask() & viewMask_) &&
               drawable->IsEnabledEffectiveCached();
    }
};

/// Drawables whose world box contains a point.
class PointOctreeQuery : public OctreeQuery
{
public:
    PointOctreeQuery(std::vector<Drawable*>& result, const Vector3& point, unsigned char drawableFlags = DRAWABLE_ANY,
                     unsigned viewMask = DEFAULT_VIEWMASK)
        : OctreeQuery(result, drawableFlags, viewMask), point_(point)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    Vector3 point_;
};

/// Drawables whose world box touches a sphere.
class SphereOctreeQuery : public OctreeQuery
{
public:
    SphereOctreeQuery(std::vector<Drawable*>& result, const Sphere& sphere, unsigned char drawableFlags = DRAWABLE_ANY,
                      unsigned viewMask = DEFAULT_VIEWMASK)
        : OctreeQuery(result, drawableFlags, viewMask), sphere_(sphere)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    Sphere sphere_;
};

/// Drawables whose world box touches a box.
class BoxOctreeQuery : public OctreeQuery
{
public:
    BoxOctreeQuery(std::vector<Drawable*>& result, const BoundingBox& box, unsigned char drawableFlags = DRAWABLE_ANY,
                   unsigned viewMask = DEFAULT_VIEWMASK)
        : OctreeQuery(result, drawableFlags, viewMask), box_(box)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    BoundingBox box_;
};

/// Drawables whose world box touches a frustum (what a camera sees).
class FrustumOctreeQuery : public OctreeQuery
{
public:
    FrustumOctreeQuery(std::vector<Drawable*>& result, const Frustum& frustum,
                       unsigned char drawableFlags = DRAWABLE_ANY, unsigned viewMask = DEFAULT_VIEWMASK)
        : OctreeQuery(result, drawableFlags, viewMask), frustum_(frustum)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    Frustum frustum_;
};

/// Every drawable of the given kinds.
class AllContentOctreeQuery : public OctreeQuery
{
public:
    AllContentOctreeQuery(std::vector<Drawable*>& result, unsigned char drawableFlags = DRAWABLE_ANY,
                          unsigned viewMask = DEFAULT_VIEWMASK)
        : OctreeQuery(result, drawableFlags, viewMask)
    {
    }
    Intersection TestOctant(const BoundingBox&, bool) override { return INSIDE; }
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;
};

/// How exactly a ray is tested against drawables.
enum RayQueryLevel
{
    /// World bounding boxes.
    RAY_AABB = 0,
    /// Bounding boxes in the drawables' own space.
    RAY_OBB,
    /// Triangles of the geometry.
    RAY_TRIANGLE,
    /// Triangles, with the texture coordinate at the hit.
    RAY_TRIANGLE_UV
};

/// One ray hit.
struct RayQueryResult
{
    /// World-space hit position.
    Vector3 position_;
    /// World-space surface normal at the hit, facing the ray origin (box levels: the box face's).
    Vector3 normal_;
    /// Texture coordinate at the hit (RAY_TRIANGLE_UV only).
    Vector2 textureUV_;
    float distance_{M_INFINITY};
    Drawable* drawable_{nullptr};
    Node* node_{nullptr};
    /// Geometry (batch) index or instance index, by drawable.
    unsigned subObject_{0};
};

/// A ray cast through the octree; results are sorted nearest first.
class RayOctreeQuery
{
public:
    RayOctreeQuery(std::vector<RayQueryResult>& result, const Ray& ray, RayQueryLevel level = RAY_TRIANGLE,
                   float maxDistance = M_INFINITY, unsigned char drawableFlags = DRAWABLE_ANY,
                   unsigned viewMask = DEFAULT_VIEWMASK)
        : result_(result), ray_(ray), drawableFlags_(drawableFlags), viewMask_(viewMask), maxDistance_(maxDistance),
          level_(level)
    {
    }
    RayOctreeQuery(const RayOctreeQuery&) = delete;
    RayOctreeQuery& operator=(const RayOctreeQuery&) = delete;

    std::vector<RayQueryResult>& result_;
    Ray ray_;
    unsigned char drawableFlags_;
    unsigned viewMask_;
    float maxDistance_;
    RayQueryLevel level_;
};

} // namespace Kelo
