#include "math/Frustum.h"

namespace Kelo
{

namespace
{

constexpr Vector3 CornerSigns[4] = {{1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {-1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}};

} // namespace

Frustum::Frustum() noexcept
{
    // Zero normals with a hugely negative offset: every distance is far below any radius or box
    // extent, so everything is outside.
    for (Plane& plane : planes_)
    {
        plane.normal_ = Vector3::ZERO;
        plane.d_ = -M_LARGE_VALUE;
    }
}

void Frustum::Define(float fov, float aspectRatio, float zoom, float nearZ, float farZ, const Matrix3x4& transform)
{
    nearZ = Max(nearZ, 0.0f);
    farZ = Max(farZ, nearZ);
    float halfViewSize = Tan(fov * 0.5f) / (zoom > 0.0f ? zoom : 1.0f);
    Vector3 nearCorner(nearZ * halfViewSize * aspectRatio, nearZ * halfViewSize, nearZ);
    Vector3 farCorner(farZ * halfViewSize * aspectRatio, farZ * halfViewSize, farZ);
    Define(nearCorner, farCorner, transform);
}

void Frustum::Define(const Vector3& nearCorner, const Vector3& farCorner, const Matrix3x4& transform)
{
    for (unsigned i = 0; i < 4; ++i)
    {
        vertices_[i] = transform * (nearCorner * CornerSigns[i]);
        vertices_[i + 4] = transform * (farCorner * CornerSigns[i]);
    }
    UpdatePlanes();
}

void Frustum::Define(const BoundingBox& box, const Matrix3x4& transform)
{
    const Vector3& lo = box.min_;
    const Vector3& hi = box.max_;
    // Same corner order as the view frustum, near face at min z.
    vertices_[0] = transform * Vector3(hi.x_, hi.y_, lo.z_);
    vertices_[1] = transform * Vector3(hi.x_, lo.y_, lo.z_);
    vertices_[2] = transform * Vector3(lo.x_, lo.y_, lo.z_);
    vertices_[3] = transform * Vector3(lo.x_, hi.y_, lo.z_);
    vertices_[4] = transform * Vector3(hi.x_, hi.y_, hi.z_);
    vertices_[5] = transform * Vector3(hi.x_, lo.y_, hi.z_);
    vertices_[6] = transform * Vector3(lo.x_, lo.y_, hi.z_);
    vertices_[7] = transform * Vector3(lo.x_, hi.y_, hi.z_);
    UpdatePlanes();
}

void Frustum::DefineOrtho(float orthoSize, float aspectRatio, float zoom, float nearZ, float farZ,
                          const Matrix3x4& transform)
{
    nearZ = Max(nearZ, 0.0f);
    farZ = Max(farZ, nearZ);
    float halfViewSize = orthoSize * 0.5f / (zoom > 0.0f ? zoom : 1.0f);
    Vector3 nearCorner(halfViewSize * aspectRatio, halfViewSize, nearZ);
    Vector3 farCorner(halfViewSize * aspectRatio, halfViewSize, farZ);
    Define(nearCorner, farCorner, transform);
}

void Frustum::DefineFromProjection(const Matrix4& projection)
{
    // Clip-space inequalities -w <= x, y, z <= w, read off the matrix rows.
    Vector4 r0 = projection.Row(0), r1 = projection.Row(1), r2 = projection.Row(2), r3 = projection.Row(3);
    planes_[PLANE_NEAR] = Plane(r3 + r2);
    planes_[PLANE_LEFT] = Plane(r3 + r0);
    planes_[PLANE_RIGHT] = Plane(r3 - r0);
    planes_[PLANE_UP] = Plane(r3 - r1);
    planes_[PLANE_DOWN] = Plane(r3 + r1);
    planes_[PLANE_FAR] = Plane(r3 - r2);

    Matrix4 inverse = projection.Inverse();
    for (unsigned i = 0; i < 4; ++i)
    {
        vertices_[i] = inverse * Vector3(CornerSigns[i].x_, CornerSigns[i].y_, -1.0f);
        vertices_[i + 4] = inverse * Vector3(CornerSigns[i].x_, CornerSigns[i].y_, 1.0f);
    }
}

void Frustum::Transform(const Matrix3x4& transform)
{
    for (Plane& plane : planes_)
        plane = plane.Transformed(transform);
    for (Vector3& vertex : vertices_)
        vertex = transform * vertex;
}

Frustum Frustum::Transformed(const Matrix3x4& transform) const
{
    Frustum ret(*this);
    ret.Transform(transform);
    return ret;
}

Rect Frustum::Projected(const Matrix4& projection) const
{
    Rect rect;
    for (const Vector3& vertex : vertices_)
    {
        Vector4 clip = projection * Vector4(vertex, 1.0f);
        // A corner behind the eye has no meaningful projection; assume the whole screen.
        if (clip.w_ <= M_EPSILON)
            return Rect::FULL;
        rect.Merge(Vector2(clip.x_ / clip.w_, clip.y_ / clip.w_));
    }
    rect.Clip(Rect::FULL);
    return rect;
}

void Frustum::UpdatePlanes()
{
    // Side planes use one near and two far corners so a frustum starting at the eye (all near
    // corners equal) still gets valid planes.
    planes_[PLANE_NEAR].Define(vertices_[2], vertices_[1], vertices_[0]);
    planes_[PLANE_LEFT].Define(vertices_[3], vertices_[7], vertices_[6]);
    planes_[PLANE_RIGHT].Define(vertices_[1], vertices_[5], vertices_[4]);
    planes_[PLANE_UP].Define(vertices_[0], vertices_[4], vertices_[7]);
    planes_[PLANE_DOWN].Define(vertices_[2], vertices_[6], vertices_[5]);
    planes_[PLANE_FAR].Define(vertices_[5], vertices_[6], vertices_[4]);

    if (!planes_[PLANE_NEAR].Defined())
        planes_[PLANE_NEAR] = Plane(-planes_[PLANE_FAR].normal_, vertices_[0]);

    // Point every normal inward whatever the winding produced (a mirroring transform flips it).
    Vector3 center;
    for (const Vector3& vertex : vertices_)
        center += vertex;
    center *= 1.0f / NUM_FRUSTUM_VERTICES;
    for (Plane& plane : planes_)
    {
        if (plane.Distance(center) < 0.0f)
        {
            plane.normal_ = -plane.normal_;
            plane.d_ = -plane.d_;
        }
    }
}

} // namespace Kelo
