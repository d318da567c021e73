/*
 * Intersects a ray with planes, boxes, frustums, spheres, triangles and triangle meshes, and
 * relates its line to that of another ray. A miss comes back as M_INFINITY, which never compares
 * less than another distance, so the frustum and mesh searches keep a running minimum without a
 * separate hit flag. Both mesh overloads check their buffers, wrap the index lookup in a lambda
 * and hand over to HitMesh, which runs the single-triangle test on the corners it reads. Distances
 * count in lengths of direction_, so code that writes that field directly has to keep it at unit
 * length.
 */
#include "math/Ray.h"

#include "math/BoundingBox.h"
#include "math/Frustum.h"
#include "math/Plane.h"
#include "math/Sphere.h"

#include <cstring>

namespace Kelo
{

namespace
{

Vector3 ReadVector3(const unsigned char* p)
{
    // memcpy: vertex buffers give no alignment guarantee for their attributes.
    float v[3];
    std::memcpy(v, p, sizeof v);
    return Vector3(v);
}

Vector2 ReadVector2(const unsigned char* p)
{
    float v[2];
    std::memcpy(v, p, sizeof v);
    return Vector2(v);
}

// Nearest triangle hit over a mesh; IndexAt maps a corner number to a vertex index.
template <class IndexAt>
float HitMesh(const Ray& ray, const unsigned char* vertices, unsigned vertexStride, unsigned first, unsigned count,
              IndexAt indexAt, Vector3* outNormal, Vector2* outUV, unsigned uvOffset)
{
    float nearest = M_INFINITY;
    unsigned nearestTri = 0;
    Vector3 nearestBary;
    Vector3 nearestNormal;
    // Whole triangles only: a count of 7 gives 7 / 3 * 3 = 6, and the seventh corner is ignored.
    unsigned end = first + count / 3 * 3;
    for (unsigned i = first; i < end; i += 3)
    {
        unsigned a = indexAt(i), b = indexAt(i + 1), c = indexAt(i + 2);
        Vector3 normal, bary;
        float t = ray.HitDistance(ReadVector3(vertices + static_cast<size_t>(a) * vertexStride),
                                  ReadVector3(vertices + static_cast<size_t>(b) * vertexStride),
                                  ReadVector3(vertices + static_cast<size_t>(c) * vertexStride), &normal, &bary);
        // The strict comparison drops misses and, when two triangles are hit at the same distance,
        // keeps the earlier one.
        if (t < nearest)
        {
            nearest = t;
            nearestTri = i;
            nearestBary = bary;
            nearestNormal = normal;
        }
    }
    // Outputs are written only after a hit; on a miss the caller's outNormal and outUV keep their
    // old values.
    if (nearest < M_INFINITY)
    {
        if (outNormal)
            *outNormal = nearestNormal;
        if (outUV)
        {
            // The float pair must fit inside one vertex: with a stride of 32, offset 24 passes (24
            // + 8 = 32), while 28 fails and gives zero instead of reading into the next vertex.
            if (uvOffset + 2 * sizeof(float) <= vertexStride)
            {
                const unsigned char* base = vertices + uvOffset;
                // Only the winning triangle's UVs are fetched. The corner order must match a, b, c
                // above, because the weights belong to v0, v1 and v2 in that order.
                Vector2 uv0 = ReadVector2(base + static_cast<size_t>(indexAt(nearestTri)) * vertexStride);
                Vector2 uv1 = ReadVector2(base + static_cast<size_t>(indexAt(nearestTri + 1)) * vertexStride);
                Vector2 uv2 = ReadVector2(base + static_cast<size_t>(indexAt(nearestTri + 2)) * vertexStride);
                *outUV = uv0 * nearestBary.x_ + uv1 * nearestBary.y_ + uv2 * nearestBary.z_;
            }
            else
                *outUV = Vector2::ZERO;
        }
    }
    return nearest;
}

} // namespace

Vector3 Ray::ClosestPoint(const Ray& ray) const
{
    // Closest points of two lines: solve for the parameters where the connecting segment is
    // perpendicular to both directions.
    Vector3 w = origin_ - ray.origin_;
    float a = direction_.Dot(direction_);
    float b = direction_.Dot(ray.direction_);
    float c = ray.direction_.Dot(ray.direction_);
    float d = direction_.Dot(w);
    float e = ray.direction_.Dot(w);
    float denom = a * c - b * b;
    // For unit directions this is the squared sine of the angle between the lines, so near zero
    // they are parallel and the division below has no usable result.
    if (Abs(denom) < M_EPSILON)
        return origin_;
    // Example: this ray from (0, 0, 0) along +x, the other from (3, 5, 0) along +y. Then b = 0, c
    // = 1, d = -3 and denom = 1, so t = 3 and the result is (3, 0, 0).
    float t = (b * e - c * d) / denom;
    return origin_ + direction_ * t;
}

float Ray::HitDistance(const Plane& plane) const
{
    float d = plane.normal_.Dot(direction_);
    if (Abs(d) < M_EPSILON)
        return M_INFINITY;
    // The signed distance divided by the closing speed: an origin 5 above the plane with d = -0.5
    // gives t = 10. A negative t means the plane lies behind the origin.
    float t = -plane.Distance(origin_) / d;
    return t >= 0.0f ? t : M_INFINITY;
}

float Ray::HitDistance(const BoundingBox& box) const
{
    if (!box.Defined())
        return M_INFINITY;
    if (box.IsInside(origin_) == INSIDE)
        return 0.0f;
    // Slab test: intersect the parameter intervals in which the ray is between each pair of faces.
    float tMin = 0.0f;
    // Starting from [0, infinity) is what rejects a box behind the origin: its exit parameter is
    // negative and falls below tMin.
    float tMax = M_INFINITY;
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        float o = origin_[axis];
        float dir = direction_[axis];
        float lo = box.min_[axis];
        float hi = box.max_[axis];
        // A ray parallel to this pair of faces can't be divided by dir: an origin exactly on a
        // face would give 0 times infinity, which is NaN. It either stays between the faces or
        // misses the box.
        if (dir == 0.0f)
        {
            if (o < lo || o > hi)
                return M_INFINITY;
            continue;
        }
        float inv = 1.0f / dir;
        float t1 = (lo - o) * inv;
        float t2 = (hi - o) * inv;
        if (t1 > t2)
            std::swap(t1, t2);
        // Example: from (0, 0, 0) along (0.6, 0.8, 0) to the box (3, 0, -1) .. (6, 8, 1). The x
        // faces give 5 .. 10 and the y faces 0 .. 10, so the hit is at 5, at the point (3, 4, 0).
        tMin = Max(tMin, t1);
        tMax = Min(tMax, t2);
        if (tMin > tMax)
            return M_INFINITY;
    }
    return tMin;
}

float Ray::HitDistance(const Frustum& frustum, bool solidInside) const
{
    bool inside = frustum.IsInside(origin_) == INSIDE;
    if (inside && solidInside)
        return 0.0f;
    // Nearest crossing of a face plane at a point that lies on the frustum (within a tolerance).
    float nearest = M_INFINITY;
    for (unsigned i = 0; i < NUM_FRUSTUM_PLANES; ++i)
    {
        const Plane& plane = frustum.planes_[i];
        float t = HitDistance(plane);
        // Besides skipping farther planes, this discards misses, since infinity >= infinity holds.
        // PointAt therefore never receives an infinite distance.
        if (t >= nearest)
            continue;
        Vector3 point = PointAt(t);
        bool onSurface = true;
        // A point counts as outside when it is behind another plane, so the normals must face into
        // the frustum. Plane i is left out because the point was constructed on it.
        for (unsigned j = 0; j < NUM_FRUSTUM_PLANES && onSurface; ++j)
            if (j != i && frustum.planes_[j].Distance(point) < -M_LARGE_EPSILON)
                onSurface = false;
        if (onSurface)
            nearest = t;
    }
    return nearest;
}

float Ray::HitDistance(const Sphere& sphere) const
{
    if (!sphere.Defined())
        return M_INFINITY;
    Vector3 oc = origin_ - sphere.center_;
    float c = oc.LengthSquared() - sphere.radius_ * sphere.radius_;
    if (c <= 0.0f)
        return 0.0f;
    float b = oc.Dot(direction_);
    if (b > 0.0f)
        return M_INFINITY; // Outside and pointing away.
    // Quarter discriminant of t * t + 2 * b * t + c = 0, whose leading coefficient is 1 only for a
    // unit direction.
    float disc = b * b - c;
    if (disc < 0.0f)
        return M_INFINITY;
    // The smaller root is the entry point. Example: 5 from the centre, radius 3, aimed straight at
    // it: c = 16, b = -5, disc = 9, so the result is 5 - 3 = 2.
    return -b - std::sqrt(disc);
}

float Ray::HitDistance(const Vector3& v0, const Vector3& v1, const Vector3& v2, Vector3* outNormal,
                       Vector3* outBary) const
{
    // Moller-Trumbore, accepting both windings.
    Vector3 e1 = v1 - v0;
    Vector3 e2 = v2 - v0;
    Vector3 p = direction_.Cross(e2);
    float det = e1.Dot(p);
    // Relative threshold: rejects rays in the triangle's plane without rejecting small triangles.
    float scale = std::sqrt(e1.LengthSquared() * e2.LengthSquared());
    if (Abs(det) <= scale * 1e-7f || scale == 0.0f)
        return M_INFINITY;
    float invDet = 1.0f / det;
    Vector3 s = origin_ - v0;
    // u is the weight of v1 and v, further down, that of v2. The remainder 1 - u - v belongs to
    // v0, which is why u + v is tested against 1.
    float u = s.Dot(p) * invDet;
    if (u < 0.0f || u > 1.0f)
        return M_INFINITY;
    Vector3 q = s.Cross(e1);
    float v = direction_.Dot(q) * invDet;
    if (v < 0.0f || u + v > 1.0f)
        return M_INFINITY;
    float t = e2.Dot(q) * invDet;
    if (t < 0.0f)
        return M_INFINITY;
    if (outNormal)
    {
        // The winding decides which way the cross product points, so a normal running along with
        // the ray is flipped to face its origin.
        Vector3 n = e1.Cross(e2).Normalized();
        *outNormal = n.Dot(direction_) > 0.0f ? -n : n;
    }
    if (outBary)
        *outBary = Vector3(1.0f - u - v, u, v);
    return t;
}

float Ray::HitDistance(const void* vertexData, unsigned vertexStride, unsigned vertexStart, unsigned vertexCount,
                       Vector3* outNormal, Vector2* outUV, unsigned uvOffset) const
{
    // A position takes three floats, so a smaller stride, including 0, can't describe a vertex and
    // counts as a miss.
    if (!vertexData || vertexStride < 3 * sizeof(float))
        return M_INFINITY;
    return HitMesh(
        *this, static_cast<const unsigned char*>(vertexData), vertexStride, vertexStart, vertexCount,
        [](unsigned i) { return i; }, outNormal, outUV, uvOffset);
}

float Ray::HitDistance(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
                       unsigned indexStart, unsigned indexCount, Vector3* outNormal, Vector2* outUV,
                       unsigned uvOffset) const
{
    if (!vertexData || !indexData || vertexStride < 3 * sizeof(float))
        return M_INFINITY;
    const unsigned char* vertices = static_cast<const unsigned char*>(vertexData);
    if (indexSize == sizeof(unsigned short))
    {
        const unsigned char* indices = static_cast<const unsigned char*>(indexData);
        return HitMesh(
            *this, vertices, vertexStride, indexStart, indexCount,
            [indices](unsigned i)
            {
                // i already includes indexStart, and copying the bytes lets the index buffer have
                // any alignment.
                unsigned short index;
                std::memcpy(&index, indices + static_cast<size_t>(i) * sizeof index, sizeof index);
                return static_cast<unsigned>(index);
            },
            outNormal, outUV, uvOffset);
    }
    if (indexSize == sizeof(unsigned))
    {
        const unsigned char* indices = static_cast<const unsigned char*>(indexData);
        return HitMesh(
            *this, vertices, vertexStride, indexStart, indexCount,
            [indices](unsigned i)
            {
                unsigned index;
                std::memcpy(&index, indices + static_cast<size_t>(i) * sizeof index, sizeof index);
                return index;
            },
            outNormal, outUV, uvOffset);
    }
    return M_INFINITY;
}

Ray Ray::Transformed(const Matrix3x4& transform) const
{
    // The zero w keeps translation out of the direction. As the constructor normalizes again,
    // distances don't carry over through scaling: after a uniform scale of 2, a hit at 4
    // corresponds to 2 on the original ray.
    return Ray(transform * origin_, transform * Vector4(direction_, 0.0f));
}

} // namespace Kelo
