/*
 * Checks the distance a Ray reports to boxes, triangles, meshes, spheres and planes, and its
 * projection and transform helpers. HitDistance returns the length along the unit direction, 0
 * when the origin is inside a box or sphere, and M_INFINITY for a miss. The mesh tests share one
 * set of vertices, read through 16-bit indices, 32-bit indices or as plain triangles. Optional
 * output pointers receive the normal and the barycentric or texture coordinates.
 */
#include "MathTestUtils.h"

#include "math/BoundingBox.h"
#include "math/Plane.h"
#include "math/Ray.h"
#include "math/Sphere.h"

#include <cstdint>
#include <vector>

using namespace Kelo;

TEST(Ray, HitsBox)
{
    BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    struct Case
    {
        Ray ray;
        float expected;
    };
    // In the corner row the ray runs 2 units on each axis, so the distance is the square root of
    // 12. In the last row it reaches z = -1 at x = 1.2, still beside the box, and enters through
    // the x = 1 face after 5 units of z, hence 5 * sqrt(1.04).
    const Case cases[] = {
        {{Vector3(0, 0, -5), Vector3::FORWARD}, 4.0f},
        {{Vector3(5, 0.5f, 0), Vector3::LEFT}, 4.0f},
        {{Vector3(-3, -3, -3), Vector3::ONE}, std::sqrt(12.0f)}, // through the corner
        {{Vector3(0, 0, 0), Vector3::UP}, 0.0f},                 // origin inside
        {{Vector3(0, 0, 5), Vector3::FORWARD}, M_INFINITY},      // box behind
        {{Vector3(0, 2, -5), Vector3::FORWARD}, M_INFINITY},     // parallel, above the slab
        {{Vector3(0, 0, -5), Vector3(1, 0, 1)}, M_INFINITY},     // passes beside
        {{Vector3(2, 0, -5), Vector3(-0.2f, 0, 1)}, 5.0f * std::sqrt(1.04f)},
    };
    for (const Case& c : cases)
    {
        float d = c.ray.HitDistance(box);
        // A miss is exactly M_INFINITY, so it is tested for equality; the tolerance is for hits.
        if (c.expected == M_INFINITY)
            EXPECT_EQ(d, M_INFINITY) << c.ray.origin_.ToString();
        else
            EXPECT_NEAR(d, c.expected, 1e-4f) << c.ray.origin_.ToString();
    }
    // A default box is undefined and must not be hit, whatever the ray.
    EXPECT_EQ(Ray(Vector3::ZERO, Vector3::UP).HitDistance(BoundingBox()), M_INFINITY);
}

TEST(Ray, HitsTriangleFromEitherSide)
{
    const Vector3 v0(0, 0, 0), v1(0, 1, 0), v2(1, 0, 0); // in the z = 0 plane
    struct Case
    {
        Ray ray;
        float expected;
    };
    // The triangle covers x >= 0, y >= 0 and x + y <= 1. The point (0.8, 0.8) sums to 1.6 and
    // misses, while a vertex counts as a hit.
    const Case cases[] = {
        {{Vector3(0.25f, 0.25f, -2), Vector3::FORWARD}, 2.0f},
        {{Vector3(0.25f, 0.25f, 3), Vector3::BACK}, 3.0f},         // back side
        {{Vector3(0.8f, 0.8f, -2), Vector3::FORWARD}, M_INFINITY}, // past the hypotenuse
        {{Vector3(-0.1f, 0.5f, -2), Vector3::FORWARD}, M_INFINITY},
        {{Vector3(0.25f, 0.25f, 2), Vector3::FORWARD}, M_INFINITY}, // triangle behind
        {{Vector3(-1, 0.25f, 0), Vector3::RIGHT}, M_INFINITY},      // in the plane
        {{Vector3(0, 0, -1), Vector3::FORWARD}, 1.0f},              // exactly on a vertex
    };
    for (const Case& c : cases)
    {
        float d = c.ray.HitDistance(v0, v1, v2);
        if (c.expected == M_INFINITY)
            EXPECT_EQ(d, M_INFINITY) << c.ray.origin_.ToString();
        else
            EXPECT_NEAR(d, c.expected, 1e-5f) << c.ray.origin_.ToString();
    }

    Vector3 normal, bary;
    Ray ray(Vector3(0.2f, 0.3f, 5), Vector3::BACK);
    ASSERT_NEAR(ray.HitDistance(v0, v1, v2, &normal, &bary), 5.0f, 1e-5f);
    // The winding (v1 - v0) x (v2 - v0) points to -Z, so the normal has to be flipped for a ray
    // coming from +Z.
    EXPECT_NEAR_EQ(normal, Vector3::FORWARD, 1e-6f); // faces the ray origin
    // The weights are in the order v0, v1, v2. For the point (0.2, 0.3), v1 carries y = 0.3, v2
    // carries x = 0.2 and v0 the remaining 0.5.
    EXPECT_NEAR_EQ(bary, Vector3(0.5f, 0.3f, 0.2f), 1e-5f);
    EXPECT_NEAR_EQ(v0 * bary.x_ + v1 * bary.y_ + v2 * bary.z_, ray.PointAt(5.0f), 1e-5f);

    // Tiny triangles are still hit.
    const float s = 1e-4f;
    // The edges are 1e-4 long, so their cross product is just 1e-8. A fixed cutoff against
    // parallel rays would reject such a triangle.
    EXPECT_NEAR(Ray(Vector3(s * 0.2f, s * 0.2f, -1), Vector3::FORWARD).HitDistance(v0, v1 * s, v2 * s), 1.0f, 1e-5f);
}

namespace
{

// Interleaved layout as a vertex buffer would hold it. The position has to come first, because the
// HitDistance calls pass an offset for the uv but none for the position.
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Two parallel quads facing -Z: one at z = 5, a nearer smaller one at z = 2 covering x, y in [0, 1].
std::vector<Vertex> MakeVertices()
{
    return {
        {{-10, -10, 5}, {0, 0, -1}, {0, 0}}, {{-10, 10, 5}, {0, 0, -1}, {0, 1}}, {{10, 10, 5}, {0, 0, -1}, {1, 1}},
        {{10, -10, 5}, {0, 0, -1}, {1, 0}},  {{0, 0, 2}, {0, 0, -1}, {0, 0}},    {{0, 1, 2}, {0, 0, -1}, {0, 1}},
        {{1, 1, 2}, {0, 0, -1}, {1, 1}},     {{1, 0, 2}, {0, 0, -1}, {1, 0}},
    };
}

// The first six indices are the big quad and the last six the small one, so a start and count of
// 0, 6 or 6, 6 selects one of them.
const unsigned QUAD_INDICES[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

} // namespace

TEST(Ray, HitsIndexedMesh)
{
    std::vector<Vertex> vertices = MakeVertices();
    std::vector<uint16_t> indices16(std::begin(QUAD_INDICES), std::end(QUAD_INDICES));
    std::vector<uint32_t> indices32(std::begin(QUAD_INDICES), std::end(QUAD_INDICES));
    const unsigned stride = sizeof(Vertex);
    const unsigned uvOffset = offsetof(Vertex, uv);

    struct Case
    {
        Vector3 origin;
        float expected;
        Vector2 uv;
    };
    // On the small quad uv equals x and y. On the big one it is (x + 10) / 20, so 5 gives 0.75.
    // The big quad comes first in the index list, so stopping at the first hit would return 5
    // instead of 2.
    const Case cases[] = {
        {{0.25f, 0.75f, 0}, 2.0f, {0.25f, 0.75f}}, // nearer quad wins
        {{5.0f, 5.0f, 0}, 5.0f, {0.75f, 0.75f}},   // only the big quad
        {{50.0f, 0.0f, 0}, M_INFINITY, {}},
    };
    for (const void* indexData :
         {static_cast<const void*>(indices16.data()), static_cast<const void*>(indices32.data())})
    {
        // The size in bytes tells HitDistance how to read the untyped index pointer, so it must
        // match the array chosen by the loop.
        unsigned indexSize = indexData == indices16.data() ? 2 : 4;
        for (const Case& c : cases)
        {
            Vector3 normal;
            // Starts outside the valid range, so an output that was not written would fail the
            // comparison.
            Vector2 uv(-1, -1);
            float d = Ray(c.origin, Vector3::FORWARD)
                          .HitDistance(vertices.data(), stride, indexData, indexSize, 0, 12, &normal, &uv, uvOffset);
            if (c.expected == M_INFINITY)
            {
                EXPECT_EQ(d, M_INFINITY);
                continue;
            }
            EXPECT_NEAR(d, c.expected, 1e-5f) << indexSize << " " << c.origin.ToString();
            EXPECT_NEAR_EQ(uv, c.uv, 1e-5f);
            EXPECT_NEAR_EQ(normal, Vector3::BACK, 1e-6f);
        }
        // An index range covering only the big quad.
        EXPECT_NEAR(Ray(Vector3(0.25f, 0.75f, 0), Vector3::FORWARD)
                        .HitDistance(vertices.data(), stride, indexData, indexSize, 0, 6),
                    5.0f, 1e-5f);
        // Only the small quad.
        EXPECT_NEAR(Ray(Vector3(0.25f, 0.75f, 0), Vector3::FORWARD)
                        .HitDistance(vertices.data(), stride, indexData, indexSize, 6, 6),
                    2.0f, 1e-5f);
    }
    // Bad input is a miss, not a crash.
    Ray ray(Vector3(0.5f, 0.5f, 0), Vector3::FORWARD);
    // An index size must be 2 or 4 bytes, so 3 is refused.
    EXPECT_EQ(ray.HitDistance(vertices.data(), stride, indices32.data(), 3, 0, 12), M_INFINITY);
    EXPECT_EQ(ray.HitDistance(nullptr, stride, indices32.data(), 4, 0, 12), M_INFINITY);
    EXPECT_EQ(ray.HitDistance(vertices.data(), stride, nullptr, 4, 0, 12), M_INFINITY);
    // A stride of 8 bytes cannot hold a position of three floats, which needs 12.
    EXPECT_EQ(ray.HitDistance(vertices.data(), 8, indices32.data(), 4, 0, 12), M_INFINITY);
}

TEST(Ray, HitsNonIndexedTriangles)
{
    std::vector<Vertex> vertices = MakeVertices();
    std::vector<Vertex> soup;
    // Expands the indices into three separate vertices per triangle, 12 in total, for the overload
    // without an index buffer.
    for (unsigned i : QUAD_INDICES)
        soup.push_back(vertices[i]);
    Ray ray(Vector3(0.5f, 0.5f, -1), Vector3::FORWARD);
    Vector2 uv;
    // From z = -1 the small quad at z = 2 is 3 away. The first six vertices are the big quad at z
    // = 5, which is 6 away.
    EXPECT_NEAR(ray.HitDistance(soup.data(), sizeof(Vertex), 0, 12, nullptr, &uv, offsetof(Vertex, uv)), 3.0f, 1e-5f);
    EXPECT_NEAR_EQ(uv, Vector2(0.5f, 0.5f), 1e-5f);
    EXPECT_NEAR(ray.HitDistance(soup.data(), sizeof(Vertex), 0, 6), 6.0f, 1e-5f);
}

TEST(Ray, HitsSphereAndPlane)
{
    Sphere s(Vector3(0, 0, 10), 2.0f);
    EXPECT_NEAR(Ray(Vector3::ZERO, Vector3::FORWARD).HitDistance(s), 8.0f, 1e-5f);
    EXPECT_EQ(Ray(Vector3::ZERO, Vector3::BACK).HitDistance(s), M_INFINITY);
    EXPECT_EQ(Ray(Vector3(3, 0, 0), Vector3::FORWARD).HitDistance(s), M_INFINITY);
    // The origin is 1 from the centre and the radius is 2, so the ray starts inside and the
    // distance is 0.
    EXPECT_EQ(Ray(Vector3(0, 0, 9), Vector3::UP).HitDistance(s), 0.0f);

    Plane ground(Vector3::UP, Vector3(0, -1, 0));
    // The plane is y = -1, so the ray drops 5 units. At 45 degrees its path is 5 * sqrt(2) long.
    EXPECT_NEAR(Ray(Vector3(0, 4, 0), Vector3(0, -1, 1)).HitDistance(ground), 5.0f * std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(Ray(Vector3(0, 4, 0), Vector3::FORWARD).HitDistance(ground), M_INFINITY);
    // The plane is behind this ray, and a hit may not lie at a negative distance.
    EXPECT_EQ(Ray(Vector3(0, 4, 0), Vector3::UP).HitDistance(ground), M_INFINITY);
}

TEST(Ray, ClosestPointsAndTransform)
{
    Ray r(Vector3(0, 0, 0), Vector3(2, 0, 0)); // direction normalized on construction
    EXPECT_EQ(r.direction_, Vector3::RIGHT);
    EXPECT_EQ(r.Project(Vector3(3, 4, 0)), Vector3(3, 0, 0));
    EXPECT_EQ(r.Project(Vector3(-3, 4, 0)), Vector3::ZERO); // behind the origin
    EXPECT_FLOAT_EQ(r.Distance(Vector3(3, 4, 0)), 4.0f);
    Ray other(Vector3(5, 1, -3), Vector3::FORWARD);
    // The other ray passes at x = 5, y = 1. The result is the nearest point on r itself, not the
    // one on the other ray.
    EXPECT_NEAR_EQ(r.ClosestPoint(other), Vector3(5, 0, 0), 1e-5f);

    Matrix3x4 t(Vector3(1, 2, 3), Quaternion(0, 90, 0), 2.0f);
    Ray tr = Ray(Vector3::ZERO, Vector3::FORWARD).Transformed(t);
    EXPECT_NEAR_EQ(tr.origin_, Vector3(1, 2, 3), 1e-6f);
    // The scale of 2 must not stretch the direction, since distances are measured along a unit
    // vector.
    EXPECT_NEAR_EQ(tr.direction_, Vector3::RIGHT, 1e-6f);
}
