#pragma once

#include "math/BoundingBox.h"
#include "math/Matrix3x4.h"
#include "math/Plane.h"
#include "math/Rect.h"
#include "math/Sphere.h"

namespace Kelo
{

enum FrustumPlane
{
    PLANE_NEAR = 0,
    PLANE_LEFT,
    PLANE_RIGHT,
    PLANE_UP,
    PLANE_DOWN,
    PLANE_FAR,
};

inline constexpr unsigned NUM_FRUSTUM_PLANES = 6;
inline constexpr unsigned NUM_FRUSTUM_VERTICES = 8;

/// View frustum: six planes with normals pointing inward, and eight corners. Vertices 0-3 are the
/// near corners (+x+y, +x-y, -x-y, -x+y), 4-7 the far corners in the same order (view space, before
/// the transform).
class Frustum
{
public:
    /// Every point lies outside an undefined frustum.
    Frustum() noexcept;

    /// Perspective: fov is the full vertical angle in degrees; zoom narrows it.
    void Define(float fov, float aspectRatio, float zoom, float nearZ, float farZ,
                const Matrix3x4& transform = Matrix3x4::IDENTITY);
    /// From the eight corners of the near and far rectangles in view space.
    void Define(const Vector3& nearCorner, const Vector3& farCorner, const Matrix3x4& transform = Matrix3x4::IDENTITY);
    /// The box's volume.
    void Define(const BoundingBox& box, const Matrix3x4& transform = Matrix3x4::IDENTITY);
    /// Orthographic: orthoSize is the full view height.
    void DefineOrtho(float orthoSize, float aspectRatio, float zoom, float nearZ, float farZ,
                     const Matrix3x4& transform = Matrix3x4::IDENTITY);
    /// From a (view-)projection matrix into OpenGL clip space: the frustum is in the space the matrix
    /// maps from (world space for view * projection).
    void DefineFromProjection(const Matrix4& projection);

    void Transform(const Matrix3x4& transform);
    Frustum Transformed(const Matrix3x4& transform) const;

    Intersection IsInside(const Vector3& point) const
    {
        for (const Plane& plane : planes_)
            if (plane.Distance(point) < 0.0f)
                return OUTSIDE;
        return INSIDE;
    }
    Intersection IsInside(const Sphere& sphere) const
    {
        bool allInside = true;
        for (const Plane& plane : planes_)
        {
            float dist = plane.Distance(sphere.center_);
            if (dist < -sphere.radius_)
                return OUTSIDE;
            if (dist < sphere.radius_)
                allInside = false;
        }
        return allInside ? INSIDE : INTERSECTS;
    }
    Intersection IsInsideFast(const Sphere& sphere) const
    {
        for (const Plane& plane : planes_)
            if (plane.Distance(sphere.center_) < -sphere.radius_)
                return OUTSIDE;
        return INSIDE;
    }
    /// Conservative: a box near a frustum corner may be reported INTERSECTS while outside.
    Intersection IsInside(const BoundingBox& box) const
    {
        if (!box.Defined())
            return OUTSIDE;
        Vector3 center = box.Center();
        Vector3 edge = center - box.min_;
        bool allInside = true;
        for (const Plane& plane : planes_)
        {
            float dist = plane.Distance(center);
            float absDist = plane.normal_.AbsDotProduct(edge);
            if (dist < -absDist)
                return OUTSIDE;
            if (dist < absDist)
                allInside = false;
        }
        return allInside ? INSIDE : INTERSECTS;
    }
    /// OUTSIDE or INSIDE only (partly inside counts as inside); for culling.
    Intersection IsInsideFast(const BoundingBox& box) const
    {
        if (!box.Defined())
            return OUTSIDE;
        Vector3 center = box.Center();
        Vector3 edge = center - box.min_;
        for (const Plane& plane : planes_)
            if (plane.Distance(center) < -plane.normal_.AbsDotProduct(edge))
                return OUTSIDE;
        return INSIDE;
    }
    /// Distance of the point from the frustum's volume (0 inside).
    float Distance(const Vector3& point) const
    {
        float distance = 0.0f;
        for (const Plane& plane : planes_)
            distance = Max(-plane.Distance(point), distance);
        return distance;
    }

    /// Screen rectangle in normalized device coordinates covered by this frustum under projection.
    Rect Projected(const Matrix4& projection) const;
    /// Rebuilds planes_ from vertices_ (after editing the vertices directly).
    void UpdatePlanes();

    Plane planes_[NUM_FRUSTUM_PLANES];
    Vector3 vertices_[NUM_FRUSTUM_VERTICES];
};

} // namespace Kelo
