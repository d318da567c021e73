/*
 * Checks the arithmetic, named axes, text form and hashing of the float and integer vectors. The
 * cross products fix the left-handed frame on which the rotation and matrix conventions rest. The
 * zero-length cases make sure that no NaN comes out of a division by zero.
 */
#include "MathTestUtils.h"

#include "math/IntVector2.h"
#include "math/IntVector3.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <unordered_set>

using namespace Kelo;

TEST(Vector3, LeftHandedAxes)
{
    // RIGHT x UP == FORWARD is what makes the frame left-handed with +Z forward.
    EXPECT_EQ(Vector3::RIGHT.Cross(Vector3::UP), Vector3::FORWARD);
    EXPECT_EQ(Vector3::UP.Cross(Vector3::FORWARD), Vector3::RIGHT);
    EXPECT_EQ(Vector3::FORWARD.Cross(Vector3::RIGHT), Vector3::UP);
    EXPECT_EQ(-Vector3::FORWARD, Vector3::BACK);
    EXPECT_EQ(-Vector3::RIGHT, Vector3::LEFT);
    EXPECT_EQ(-Vector3::UP, Vector3::DOWN);
}

TEST(Vector3, LengthsAnglesAndProjections)
{
    Vector3 v(3.0f, 4.0f, 12.0f);
    EXPECT_FLOAT_EQ(v.Length(), 13.0f);
    EXPECT_FLOAT_EQ(v.LengthSquared(), 169.0f);
    EXPECT_NEAR(v.Normalized().Length(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v.Dot(Vector3(1, 1, 1)), 19.0f);
    // The axis is normalized first, so (0, 0, 5) gives 12 and not 60.
    EXPECT_FLOAT_EQ(v.ProjectOntoAxis(Vector3(0, 0, 5)), 12.0f);
    EXPECT_FLOAT_EQ(v.DistanceToPoint(Vector3(3, 4, 0)), 12.0f);
    EXPECT_NEAR(Vector3::RIGHT.Angle(Vector3(1, 1, 0)), 45.0f, 1e-4f);
    EXPECT_NEAR(Vector3::RIGHT.Angle(Vector3::LEFT), 180.0f, 1e-3f);
    EXPECT_EQ(Vector3(-1, 2, -3).Abs(), Vector3(1, 2, 3));
    EXPECT_EQ(Vector3::ZERO.Lerp(Vector3(2, 4, 6), 0.5f), Vector3(1, 2, 3));
    // The normal's length of 3 must not matter: the point just loses its height above the plane.
    EXPECT_NEAR_EQ(Vector3(1, 5, 1).ProjectOntoPlane(Vector3::ZERO, Vector3::UP * 3.0f), Vector3(1, 0, 1), 1e-6f);
    // The last argument clamps to the segment. The projection falls at x = 5, past the end, so the
    // end point is returned.
    EXPECT_NEAR_EQ(Vector3(5, 1, 0).ProjectOntoLine(Vector3::ZERO, Vector3(2, 0, 0), true), Vector3(2, 0, 0), 1e-6f);
}

TEST(Vector3, ZeroVectorNormalizesToZeroNotNaN)
{
    Vector3 v = Vector3::ZERO;
    v.Normalize();
    EXPECT_EQ(v, Vector3::ZERO);
    EXPECT_FALSE(Vector2::ZERO.Normalized().IsNaN());
    // A zero vector has no direction, so the angle is defined as 0.
    EXPECT_EQ(Vector3::ZERO.Angle(Vector3::UP), 0.0f);
}

TEST(Vector, ToStringForms)
{
    EXPECT_EQ(Vector2(1.0f, -0.5f).ToString(), "1 -0.5");
    EXPECT_EQ(Vector3(1.0f, 2.5f, -3.0f).ToString(), "1 2.5 -3");
    EXPECT_EQ(Vector4(0, 1, 2, 3).ToString(), "0 1 2 3");
    EXPECT_EQ(IntVector2(-4, 7).ToString(), "-4 7");
    EXPECT_EQ(IntVector3(1, 2, 3).ToString(), "1 2 3");
}

TEST(Vector2, BasicOperations)
{
    Vector2 a(1, 2), b(3, -1);
    EXPECT_EQ(a + b, Vector2(4, 1));
    EXPECT_EQ(a * b, Vector2(3, -2));
    EXPECT_EQ(2.0f * a, Vector2(2, 4));
    // The 2D cross product is a single number: 1 * -1 - 2 * 3 = -7.
    EXPECT_FLOAT_EQ(a.Cross(b), -7.0f);
    EXPECT_FLOAT_EQ(Vector2::RIGHT.Cross(Vector2::UP), 1.0f);
    EXPECT_NEAR(Vector2::RIGHT.Angle(Vector2::UP), 90.0f, 1e-4f);
    EXPECT_EQ(Vector2(IntVector2(3, 4)), Vector2(3, 4));
    // Rounds to the nearest integer, where a plain cast would cut off to (1, -1).
    EXPECT_EQ(VectorRoundToInt(Vector2(1.6f, -1.6f)), IntVector2(2, -2));
}

TEST(IntVector, HashesDistinguishNeighbours)
{
    std::unordered_set<IntVector2> cells;
    for (int x = -10; x < 10; ++x)
        for (int y = -10; y < 10; ++y)
            cells.insert(IntVector2(x, y));
    // The grid is 20 by 20 cells. The set resolves equal hashes by comparing values, so it is the
    // next two checks that look at the hash itself.
    EXPECT_EQ(cells.size(), 400u);
    // The hash must depend on the order of the components; a plain sum or xor would make these two
    // equal.
    EXPECT_NE(IntVector2(1, 2).ToHash(), IntVector2(2, 1).ToHash());
    EXPECT_NE(IntVector3(1, 2, 3).ToHash(), IntVector3(3, 2, 1).ToHash());
}
