/*
 * Tests frustum culling of points, boxes and spheres, and ray hits on a frustum. One table of
 * boxes, given in view space with the expected result, is moved into the world by WorldBox and run
 * through ExpectCulling. The frustum is built in three ways, from camera parameters, from a
 * view-projection matrix and by transforming a local one, and each must give the same answers.
 * Later tests cover mirroring, zoom, orthographic volumes and a frustum that was never defined.
 */
#include "MathTestUtils.h"

#include "math/Frustum.h"
#include "math/Ray.h"

using namespace Kelo;

namespace
{

// Camera at (10, 0, 5) looking along +X (yawed right): view-space boxes below are moved into the world.
const Matrix3x4 CAMERA(Vector3(10, 0, 5), Quaternion(0, 90, 0), 1.0f);
const float FOV = 90.0f, NEAR = 1.0f, FAR = 100.0f;

// The centre is in view space, with z as the distance ahead of the camera. The halfSize value
// serves as half the box's edge and as the radius of the sphere tested with it.
struct BoxCase
{
    const char* name;
    Vector3 viewCenter;
    float halfSize;
    Intersection expected;
};

// With a 90 degree field of view and aspect 1 the side planes are |x| = z and |y| = z.
const BoxCase BOX_CASES[] = {
    {"ahead", {0, 0, 10}, 1, INSIDE},
    {"far left but within", {-30, 0, 50}, 2, INSIDE},
    {"behind", {0, 0, -10}, 1, OUTSIDE},
    {"beyond far", {0, 0, 200}, 1, OUTSIDE},
    {"right of view", {20, 0, 10}, 1, OUTSIDE},
    {"below view", {0, -40, 20}, 5, OUTSIDE},
    {"across far plane", {0, 0, 100}, 1, INTERSECTS},
    {"across near plane", {0, 0, 1}, 0.5f, INTERSECTS},
    {"across right plane", {10, 0, 10}, 1, INTERSECTS},
    {"encloses frustum", {0, 0, 50}, 500, INTERSECTS},
};

// Transformed returns an axis-aligned box. The camera turns by exactly 90 degrees, which just
// swaps axes, so the box does not grow and the view-space expectation still holds. A camera at
// another angle would enlarge the boxes and could change results near the planes.
BoundingBox WorldBox(const BoxCase& c)
{
    Vector3 h(c.halfSize, c.halfSize, c.halfSize);
    return BoundingBox(c.viewCenter - h, c.viewCenter + h).Transformed(CAMERA);
}

void ExpectCulling(const Frustum& frustum, const char* how)
{
    for (const BoxCase& c : BOX_CASES)
    {
        BoundingBox box = WorldBox(c);
        EXPECT_EQ(frustum.IsInside(box), c.expected) << how << ": " << c.name;
        // The fast test has two answers only, so a box that crosses a plane is expected as INSIDE.
        EXPECT_EQ(frustum.IsInsideFast(box), c.expected == OUTSIDE ? OUTSIDE : INSIDE) << how << ": " << c.name;
        // Nothing is asserted for the sphere when the box intersects, because the box may cross a
        // plane with a corner that the sphere does not reach.
        Sphere s(box.Center(), c.halfSize); // inscribed sphere: never more inside than the box
        if (c.expected == OUTSIDE)
        {
            EXPECT_EQ(frustum.IsInside(s), OUTSIDE) << how << ": " << c.name;
        }
        if (c.expected == INSIDE)
        {
            EXPECT_EQ(frustum.IsInside(s), INSIDE) << how << ": " << c.name;
        }
    }
}

} // namespace

TEST(Frustum, CullsBoxesFromCameraTransform)
{
    Frustum f;
    f.Define(FOV, 1.0f, 1.0f, NEAR, FAR, CAMERA);
    ExpectCulling(f, "Define");
    EXPECT_EQ(f.IsInside(BoundingBox()), OUTSIDE); // an empty box is nowhere
    EXPECT_EQ(f.IsInsideFast(BoundingBox()), OUTSIDE);
    // Corners: vertex 0 is the near (+x, +y) corner.
    EXPECT_NEAR_EQ(f.vertices_[0], CAMERA * Vector3(1, 1, 1), 1e-5f);
    // At distance 100 the half width equals the distance, hence -100 for x and y. The tolerance is
    // wider than for the near corner because rounding grows with the coordinates.
    EXPECT_NEAR_EQ(f.vertices_[6], CAMERA * Vector3(-100, -100, 100), 1e-3f);
    EXPECT_EQ(f.IsInside(CAMERA * Vector3(0, 0, 50)), INSIDE);
    EXPECT_EQ(f.IsInside(CAMERA * Vector3(0, 0, 0.5f)), OUTSIDE);
}

TEST(Frustum, FromViewProjectionMatchesDefine)
{
    // The view matrix takes world to camera space and so is the inverse of the camera transform.
    // It is applied before the projection, so the planes come out in world space.
    Matrix4 view = CAMERA.Inverse().ToMatrix4();
    Matrix4 proj = Matrix4::Perspective(FOV, 1.0f, NEAR, FAR);
    Frustum fromMatrix;
    fromMatrix.DefineFromProjection(proj * view);
    ExpectCulling(fromMatrix, "DefineFromProjection");

    Frustum defined;
    defined.Define(FOV, 1.0f, 1.0f, NEAR, FAR, CAMERA);
    for (unsigned i = 0; i < NUM_FRUSTUM_PLANES; ++i)
        EXPECT_NEAR_EQ(fromMatrix.planes_[i], defined.planes_[i], 1e-4f) << "plane " << i;
    for (unsigned i = 0; i < NUM_FRUSTUM_VERTICES; ++i)
        EXPECT_NEAR_EQ(fromMatrix.vertices_[i], defined.vertices_[i], 1e-2f) << "vertex " << i;
}

TEST(Frustum, TransformedMatchesDefineWithTransform)
{
    Frustum local;
    local.Define(FOV, 1.0f, 1.0f, NEAR, FAR);
    ExpectCulling(local.Transformed(CAMERA), "Transformed");
}

TEST(Frustum, MirroringTransformKeepsPlanesInward)
{
    // A scale of -1 on x reverses the winding of the corners. Planes computed from three corners
    // would then face outward and swap inside with outside.
    Matrix3x4 mirrored(Vector3::ZERO, Quaternion::IDENTITY, Vector3(-1, 1, 1));
    Frustum f;
    f.Define(FOV, 2.0f, 1.0f, NEAR, FAR, mirrored);
    EXPECT_EQ(f.IsInside(Vector3(0, 0, 10)), INSIDE);
    EXPECT_EQ(f.IsInside(Vector3(15, 0, 10)), INSIDE); // aspect 2: |x| <= 2z
    EXPECT_EQ(f.IsInside(Vector3(25, 0, 10)), OUTSIDE);
}

TEST(Frustum, ZoomAndOrthographic)
{
    Frustum zoomed;
    // Zoom 2 halves the view's extent: at z = 10 the side limit is 5 and not 10, so x = 4 is in
    // and x = 6 is out.
    zoomed.Define(FOV, 1.0f, 2.0f, NEAR, FAR);
    EXPECT_EQ(zoomed.IsInside(Vector3(4, 0, 10)), INSIDE);
    EXPECT_EQ(zoomed.IsInside(Vector3(6, 0, 10)), OUTSIDE);

    Frustum ortho;
    // Height 10 and aspect 2 make the volume 20 wide, so it spans x from -10 to 10, y from -5 to 5
    // and z from 0 to 50.
    ortho.DefineOrtho(10.0f, 2.0f, 1.0f, 0.0f, 50.0f);
    struct Case
    {
        Vector3 p;
        Intersection expected;
    };
    const Case cases[] = {{{9, 4, 1}, INSIDE},   {{-9, -4, 49}, INSIDE}, {{11, 0, 10}, OUTSIDE},
                          {{0, 6, 10}, OUTSIDE}, {{0, 0, -1}, OUTSIDE},  {{0, 0, 51}, OUTSIDE}};
    for (const Case& c : cases)
        EXPECT_EQ(ortho.IsInside(c.p), c.expected) << c.p.ToString();
    // The box runs from x = 8 to 12 and so crosses the side plane at x = 10.
    EXPECT_EQ(ortho.IsInside(BoundingBox(Vector3(8, 3, 10), Vector3(12, 4, 12))), INTERSECTS);

    // Same volume from the orthographic projection matrix.
    Frustum fromMatrix;
    fromMatrix.DefineFromProjection(Matrix4::Orthographic(20.0f, 10.0f, 0.0f, 50.0f));
    for (const Case& c : cases)
        EXPECT_EQ(fromMatrix.IsInside(c.p), c.expected) << c.p.ToString();
}

TEST(Frustum, UndefinedContainsNothing)
{
    Frustum f;
    EXPECT_EQ(f.IsInside(Vector3::ZERO), OUTSIDE);
    EXPECT_EQ(f.IsInside(BoundingBox(-1000.0f, 1000.0f)), OUTSIDE);
    EXPECT_EQ(f.IsInsideFast(BoundingBox(-1.0f, 1.0f)), OUTSIDE);
    EXPECT_EQ(f.IsInside(Sphere(Vector3::ZERO, 10.0f)), OUTSIDE);
    // Transforming an undefined frustum must leave it undefined and not turn its unset corners
    // into a volume.
    EXPECT_EQ(f.Transformed(Matrix3x4(Vector3(1, 2, 3), Quaternion(0, 30, 0), 2.0f)).IsInside(Vector3::ZERO), OUTSIDE);
}

TEST(Frustum, RayHitDistance)
{
    Frustum f;
    f.Define(FOV, 1.0f, 1.0f, NEAR, FAR);
    // The ray starts at z = -5 and meets the near plane at z = 1, a distance of 6. A start inside
    // counts as a hit at distance 0.
    EXPECT_NEAR(Ray(Vector3(0, 0, -5), Vector3::FORWARD).HitDistance(f), 6.0f, 1e-4f);
    EXPECT_EQ(Ray(Vector3(0, 0, 10), Vector3::FORWARD).HitDistance(f), 0.0f);
    // From inside, looking for the way out through the far plane.
    EXPECT_NEAR(Ray(Vector3(0, 0, 10), Vector3::FORWARD).HitDistance(f, false), 90.0f, 1e-3f);
    // Side plane x = z, entered from the right.
    EXPECT_NEAR(Ray(Vector3(30, 0, 20), Vector3::LEFT).HitDistance(f), 10.0f, 1e-3f);
    EXPECT_EQ(Ray(Vector3(0, 0, -5), Vector3::BACK).HitDistance(f), M_INFINITY);
}
