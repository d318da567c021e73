/*
 * Checks the boxes, spheres, planes and rectangles used as bounds. A default-constructed volume is
 * undefined, and merging points or other volumes into it makes it grow from nothing. IsInside
 * classifies its argument against the object it is called on as OUTSIDE, INTERSECTS or INSIDE.
 * Transforms are checked by moving sample points with the same matrix and testing them against the
 * transformed volume.
 */
#include "MathTestUtils.h"

#include "math/BoundingBox.h"
#include "math/IntRect.h"
#include "math/Plane.h"
#include "math/Rect.h"
#include "math/Sphere.h"

using namespace Kelo;

TEST(BoundingBox, UndefinedUntilMerged)
{
    BoundingBox box;
    EXPECT_FALSE(box.Defined());
    EXPECT_EQ(box.IsInside(Vector3::ZERO), OUTSIDE);
    box.Merge(BoundingBox()); // merging nothing keeps it undefined
    EXPECT_FALSE(box.Defined());
    box.Merge(Vector3(1, 2, 3));
    // One point is enough to define a box, even though its size is zero.
    EXPECT_TRUE(box.Defined());
    EXPECT_EQ(box.Size(), Vector3::ZERO);
    box.Merge(BoundingBox(Vector3(-1, 0, 0), Vector3(0, 5, 1)));
    // The union takes the smaller minimum and the larger maximum per axis, so x runs from -1 to 1.
    EXPECT_EQ(box.min_, Vector3(-1, 0, 0));
    EXPECT_EQ(box.max_, Vector3(1, 5, 3));
    EXPECT_EQ(box.Center(), Vector3(0, 2.5f, 1.5f));
    EXPECT_EQ(box.HalfSize(), Vector3(1, 2.5f, 1.5f));
    box.Clear();
    EXPECT_FALSE(box.Defined());
    // An undefined box has no corners to transform, so it has to stay undefined.
    EXPECT_FALSE(box.Transformed(Matrix3x4::IDENTITY).Defined());
}

TEST(BoundingBox, Containment)
{
    BoundingBox box(Vector3(0, 0, 0), Vector3(10, 10, 10));
    struct Case
    {
        BoundingBox other;
        Intersection expected;
    };
    // Faces that coincide still count as INSIDE, while a box that encloses this one is INTERSECTS.
    const Case boxes[] = {
        {{Vector3(1, 1, 1), Vector3(2, 2, 2)}, INSIDE},        {{Vector3(0, 0, 0), Vector3(10, 10, 10)}, INSIDE},
        {{Vector3(9, 9, 9), Vector3(11, 11, 11)}, INTERSECTS}, {{Vector3(-5, -5, -5), Vector3(15, 15, 15)}, INTERSECTS},
        {{Vector3(11, 0, 0), Vector3(12, 1, 1)}, OUTSIDE},     {{Vector3(0, 0, -3), Vector3(10, 10, -1)}, OUTSIDE},
    };
    for (const Case& c : boxes)
    {
        EXPECT_EQ(box.IsInside(c.other), c.expected) << c.other.ToString();
        // The fast test does not tell partial overlap from containment and reports both as INSIDE.
        EXPECT_EQ(box.IsInsideFast(c.other), c.expected == OUTSIDE ? OUTSIDE : INSIDE);
    }
    struct SphereCase
    {
        Sphere s;
        Intersection expected;
    };
    // The sphere at (12, 12) is within 2.5 of both faces, but the box edge at (10, 10) is 2.83
    // away, so it is outside. At (11, 11) the gap is 1.41, less than the radius of 2.
    const SphereCase spheres[] = {
        {{Vector3(5, 5, 5), 2}, INSIDE},       {{Vector3(5, 5, 9), 2}, INTERSECTS}, {{Vector3(5, 5, 13), 2}, OUTSIDE},
        {{Vector3(12, 12, 5), 2.5f}, OUTSIDE}, // near the edge but past the corner
        {{Vector3(11, 11, 5), 2}, INTERSECTS},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(box.IsInside(c.s), c.expected) << c.s.ToString();
    EXPECT_EQ(box.IsInside(Vector3(10, 0, 5)), INSIDE);
    EXPECT_EQ(box.IsInside(Vector3(10.01f, 0, 5)), OUTSIDE);
    // The point is 3 past the box in x, 4 in y and level in z, which gives 5.
    EXPECT_FLOAT_EQ(box.DistanceToPoint(Vector3(13, 14, 5)), 5.0f);
}

TEST(BoundingBox, TransformedEnclosesTransformedCorners)
{
    BoundingBox box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    BoundingBox yawed = box.Transformed(Matrix3x4(Vector3(10, 0, 0), Quaternion(0, 90, 0), 1.0f));
    // Yaw 90 sends +Z to +X and +X to -Z.
    EXPECT_NEAR_EQ(yawed.min_, Vector3(10, 0, -1), 1e-5f);
    // The depth of 3 along Z becomes x from 10 to 13, and the width of 1 along X becomes z from -1
    // to 0.
    EXPECT_NEAR_EQ(yawed.max_, Vector3(13, 2, 0), 1e-5f);

    Matrix3x4 t(Vector3(1, 2, 3), Quaternion(20, 30, 40), Vector3(1, 2, 0.5f));
    BoundingBox tb = box.Transformed(t);
    for (unsigned i = 0; i < 8; ++i)
    {
        // The three bits of i choose the low or high end per axis, so 5 gives the corner (1, 0,
        // 3).
        Vector3 corner(i & 1 ? 1.0f : 0.0f, i & 2 ? 2.0f : 0.0f, i & 4 ? 3.0f : 0.0f);
        Vector3 p = t * corner;
        // The box is widened slightly, because rounding can put a corner just outside its own
        // bounds.
        EXPECT_EQ(BoundingBox(tb.min_ - Vector3::ONE * 1e-4f, tb.max_ + Vector3::ONE * 1e-4f).IsInside(p), INSIDE);
    }
}

TEST(Sphere, MergeAndContainment)
{
    Sphere s;
    EXPECT_FALSE(s.Defined());
    s.Merge(Vector3(0, 0, 0));
    s.Merge(Vector3(4, 0, 0));
    EXPECT_NEAR_EQ(s.center_, Vector3(2, 0, 0), 1e-6f);
    EXPECT_FLOAT_EQ(s.radius_, 2.0f);
    s.Merge(Sphere(Vector3(10, 0, 0), 1));
    EXPECT_EQ(s.IsInside(Vector3(0, 0, 0)), INSIDE);
    EXPECT_EQ(s.IsInside(Vector3(11, 0, 0)), INSIDE);
    // The merged sphere spans x from 0 to 11, so its radius is half of that.
    EXPECT_NEAR(s.radius_, 5.5f, 1e-5f);

    Sphere unit(Vector3::ZERO, 1.0f);
    EXPECT_EQ(unit.IsInside(Sphere(Vector3(0.2f, 0, 0), 0.5f)), INSIDE);
    EXPECT_EQ(unit.IsInside(Sphere(Vector3(1, 0, 0), 0.5f)), INTERSECTS);
    EXPECT_EQ(unit.IsInside(Sphere(Vector3(3, 0, 0), 0.5f)), OUTSIDE);
    EXPECT_EQ(unit.IsInside(BoundingBox(-0.5f, 0.5f)), INSIDE);
    // The nearest corner is 0.87 from the centre, inside the sphere, and the farthest is well
    // outside.
    EXPECT_EQ(unit.IsInside(BoundingBox(0.5f, 2.0f)), INTERSECTS);
    EXPECT_EQ(unit.IsInside(BoundingBox(0.8f, 2.0f)), OUTSIDE); // corner (0.8,0.8,0.8) is 1.39 away
    // The sphere has to reach the corners of the box, not just its faces.
    EXPECT_FLOAT_EQ(Sphere(BoundingBox(-1.0f, 1.0f)).radius_, std::sqrt(3.0f));
}

TEST(Plane, DistanceProjectionReflection)
{
    Plane p(Vector3(0, 2, 0), Vector3(0, 3, 0)); // y = 3, facing up
    // The normal given has length 2. Without normalizing it the distance would be 14, not 7.
    EXPECT_FLOAT_EQ(p.Distance(Vector3(5, 10, 5)), 7.0f);
    EXPECT_FLOAT_EQ(p.Distance(Vector3(0, 0, 0)), -3.0f);
    EXPECT_EQ(p.Project(Vector3(1, 10, 2)), Vector3(1, 3, 2));
    // Reflect takes a direction, so the plane's height plays no part.
    EXPECT_EQ(p.Reflect(Vector3(1, -1, 0)), Vector3(1, 1, 0));
    // The matrix mirrors points, so height does count here: y = 5 is 2 above the plane and goes to
    // 2 below it, y = 1.
    EXPECT_NEAR_EQ(p.ReflectionMatrix() * Vector3(1, 5, 2), Vector3(1, 1, 2), 1e-5f);

    Plane tilted(Vector3(1, 1, 0), Vector3(2, 0, 0));
    const Vector3 q(0.3f, 4.0f, -2.0f);
    EXPECT_NEAR_EQ(tilted.ReflectionMatrix() * q, tilted.ReflectPoint(q), 1e-5f);
    EXPECT_NEAR(tilted.Distance(tilted.ReflectPoint(q)), -tilted.Distance(q), 1e-5f);

    // Three points: normal follows (v1 - v0) x (v2 - v0).
    Plane tri(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
    EXPECT_NEAR_EQ(tri.normal_, Vector3::UP, 1e-6f);
    // Three points on one line give a zero cross product, so there is no normal and the plane is
    // undefined.
    EXPECT_FALSE(Plane(Vector3::ZERO, Vector3::ONE, Vector3::ONE * 2.0f).Defined());
}

TEST(Plane, TransformedKeepsPointsOnPlane)
{
    Plane p(Vector3(1, 1, 0), Vector3(1, 0, 0));
    Matrix3x4 t(Vector3(3, -1, 2), Quaternion(10, 50, 0), Vector3(1, 3, 0.5f)); // non-uniform scale
    // Under non-uniform scale a normal does not transform like a point. It needs the inverse
    // transpose, or it would no longer be perpendicular to the moved plane.
    Plane tp = p.Transformed(t);
    const Vector3 onPlane[] = {Vector3(1, 0, 0), Vector3(0, 1, 5), Vector3(2, -1, -3)};
    for (const Vector3& v : onPlane)
    {
        // The plane is x + y = 1. This first makes sure that the sample really lies on it.
        ASSERT_NEAR(p.Distance(v), 0.0f, 1e-5f);
        EXPECT_NEAR(tp.Distance(t * v), 0.0f, 1e-4f) << v.ToString();
    }
    // The positive side stays positive.
    EXPECT_GT(tp.Distance(t * Vector3(5, 5, 0)), 0.0f);
    // The scale changes the normal's length, so it must be normalized again for Distance to stay a
    // true distance.
    EXPECT_NEAR(tp.normal_.Length(), 1.0f, 1e-5f);
}

TEST(Rect, MergeClipAndContainment)
{
    Rect r;
    EXPECT_FALSE(r.Defined());
    r.Merge(Vector2(1, 1));
    r.Merge(Vector2(3, 4));
    EXPECT_EQ(r, Rect(1, 1, 3, 4));
    EXPECT_EQ(r.Size(), Vector2(2, 3));
    EXPECT_EQ(r.IsInside(Vector2(2, 2)), INSIDE);
    EXPECT_EQ(r.IsInside(Vector2(0, 2)), OUTSIDE);
    r.Merge(Rect()); // undefined adds nothing
    EXPECT_EQ(r, Rect(1, 1, 3, 4));
    Rect c = r;
    c.Clip(Rect(2, 0, 10, 2));
    // The overlap is the larger minimum and the smaller maximum: x from 2 to 3, y from 1 to 2.
    EXPECT_EQ(c, Rect(2, 1, 3, 2));
    c.Clip(Rect(5, 5, 6, 6));
    // Rectangles that do not overlap leave nothing, and the result goes back to undefined.
    EXPECT_FALSE(c.Defined());
    EXPECT_EQ(r.IsInside(Rect(2, 2, 5, 3)), INTERSECTS);
}

TEST(IntRect, PixelRectangles)
{
    // The order is left, top, right, bottom, so the width is 110 - 10 = 100.
    IntRect r(10, 20, 110, 70);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_EQ(r.Size(), IntVector2(100, 50));
    EXPECT_EQ(r.IsInside(IntVector2(10, 20)), INSIDE);
    EXPECT_EQ(r.IsInside(IntVector2(110, 20)), OUTSIDE); // right edge is exclusive
    IntRect m = r;
    m.Merge(IntRect(0, 0, 5, 5));
    EXPECT_EQ(m, IntRect(0, 0, 110, 70));
    IntRect e;
    e.Merge(r); // an empty rect takes the other as is, not its origin corner
    EXPECT_EQ(e, r);
    IntRect c = r;
    c.Clip(IntRect(0, 0, 50, 30));
    EXPECT_EQ(c, IntRect(10, 20, 50, 30));
    c.Clip(IntRect(200, 200, 300, 300));
    EXPECT_TRUE(c.Empty());
    // Clipping against a rectangle that lies apart must not leave right below left, which would
    // give a negative width.
    EXPECT_GE(c.Width(), 0);
    EXPECT_EQ(r.ToString(), "10 20 110 70");
}
