/*
 * Pins down the rotation conventions of Quaternion and checks that its many ways of being built
 * agree. Rotations are made from Euler angles, angle and axis, matrices, pairs of directions or a
 * look direction, then applied to vectors or converted back and compared. A shared set of sample
 * rotations drives the conversion tests. Since q and -q describe the same rotation, checks where
 * the sign may differ use EqualsRotation instead of comparing components.
 */
#include "MathTestUtils.h"

#include "math/Matrix3.h"
#include "math/Quaternion.h"

#include <vector>

using namespace Kelo;

namespace
{

// A spread of rotations, including half-turns (w == 0) that exercise every matrix-conversion branch.
std::vector<Quaternion> SampleRotations()
{
    // Half-turns have w = 0, so a conversion cannot divide by w. Those about X, Y and Z put the
    // whole weight in one component, (1, 1, 0) splits it evenly between two, and 179 degrees
    // leaves w at about 0.009, small but not zero.
    std::vector<Quaternion> ret = {Quaternion::IDENTITY,
                                   Quaternion(180.0f, Vector3::RIGHT),
                                   Quaternion(180.0f, Vector3::UP),
                                   Quaternion(180.0f, Vector3::FORWARD),
                                   Quaternion(180.0f, Vector3(1, 1, 0)),
                                   Quaternion(179.0f, Vector3(0, 1, 1))};
    for (int i = 0; i < 60; ++i)
    {
        float f = static_cast<float>(i);
        // Waves of different frequency spread the samples while keeping them identical on every
        // run. Their length is not 1, so they are normalized before use.
        Quaternion q(std::sin(f * 1.3f) * 0.5f + 0.1f, std::cos(f * 0.7f), std::sin(f * 2.1f),
                     std::cos(f * 1.9f) * 0.8f);
        ret.push_back(q.Normalized());
    }
    return ret;
}

} // namespace

TEST(Quaternion, RotationConventions)
{
    struct Case
    {
        Quaternion q;
        Vector3 in, out;
    };
    // Three angles are pitch, yaw and roll in degrees. The axis of the angle-axis form need not be
    // unit length: UP * 7 with 45 degrees still turns by 45. In the last row pitch takes UP to
    // FORWARD, then yaw takes that to RIGHT.
    const Case cases[] = {
        {Quaternion(0.0f, 90.0f, 0.0f), Vector3::FORWARD, Vector3::RIGHT}, // yaw turns right
        {Quaternion(90.0f, 0.0f, 0.0f), Vector3::FORWARD, Vector3::DOWN},  // pitch looks down
        {Quaternion(0.0f, 0.0f, 90.0f), Vector3::RIGHT, Vector3::UP},      // roll about forward
        {Quaternion(0.0f, -90.0f, 0.0f), Vector3::FORWARD, Vector3::LEFT},
        {Quaternion(90.0f, Vector3::UP), Vector3::FORWARD, Vector3::RIGHT}, // angle-axis agrees with yaw
        {Quaternion(90.0f, Vector3::RIGHT), Vector3::UP, Vector3::FORWARD},
        {Quaternion(45.0f, Vector3::UP * 7.0f), Vector3::FORWARD, Vector3(1, 0, 1).Normalized()},
        // Yaw is applied last: pitch down first, then the whole thing turns right.
        {Quaternion(90.0f, 90.0f, 0.0f), Vector3::UP, Vector3::RIGHT},
    };
    for (const Case& c : cases)
        EXPECT_NEAR_EQ(c.q * c.in, c.out, 1e-5f);
}

TEST(Quaternion, EulerOrderIsYawPitchRoll)
{
    const Vector3 angles[] = {{30, 45, 60}, {-10, 170, 5}, {80, -120, -45}, {0, 0, 0}};
    for (const Vector3& a : angles)
    {
        // The rightmost factor acts first, so this is roll, then pitch, then yaw.
        Quaternion composed =
            Quaternion(a.y_, Vector3::UP) * Quaternion(a.x_, Vector3::RIGHT) * Quaternion(a.z_, Vector3::FORWARD);
        EXPECT_NEAR_EQ(Quaternion(a.x_, a.y_, a.z_), composed, 1e-5f);
        EXPECT_NEAR_EQ(Quaternion(a), composed, 1e-5f);
    }
}

TEST(Quaternion, EulerRoundTrip)
{
    // In-range angles come back exactly; pitch in [-90, 90], yaw and roll in (-180, 180].
    const Vector3 angles[] = {{0, 0, 0},       {30, 0, 0},      {0, 30, 0},       {0, 0, 30},   {10, 20, 30},
                              {-45, 135, -60}, {89, -179, 179}, {-89.5f, 90, 90}, {60, 180, 0}, {5, -90, -170}};
    for (const Vector3& a : angles)
    {
        Vector3 back = Quaternion(a).EulerAngles();
        Quaternion q(a);
        // Compares the rotations, which holds even where the angles may come back as -180 instead
        // of 180.
        EXPECT_TRUE(Quaternion(back).EqualsRotation(q, 1e-4f)) << a.ToString() << " -> " << back.ToString();
        // 180 and -180 are the same angle; compare the rest directly.
        if (Abs(a.y_) < 179.5f && Abs(a.z_) < 179.5f)
        {
            EXPECT_NEAR_EQ(back, a, 2e-3f);
        }
        // The single-angle getters must match the full extraction: x is pitch, y is yaw, z is
        // roll.
        EXPECT_FLOAT_EQ(q.PitchAngle(), back.x_);
        EXPECT_FLOAT_EQ(q.YawAngle(), back.y_);
        EXPECT_FLOAT_EQ(q.RollAngle(), back.z_);
    }
}

TEST(Quaternion, EulerAtGimbalLockFoldsRollIntoYaw)
{
    struct Case
    {
        Vector3 in, out;
    };
    // At pitch 90 or -90, yaw and roll turn about the same line, so just their combination
    // survives. Looking down it is the difference, 30 - 20 = 10; looking up it is the sum, 30 + 20
    // = 50. Roll is returned as 0.
    const Case cases[] = {{{90, 30, 20}, {90, 10, 0}}, {{-90, 30, 20}, {-90, 50, 0}}, {{90, 0, 0}, {90, 0, 0}}};
    for (const Case& c : cases)
    {
        Vector3 back = Quaternion(c.in).EulerAngles();
        EXPECT_NEAR_EQ(back, c.out, 0.05f) << c.in.ToString();
        EXPECT_TRUE(Quaternion(back).EqualsRotation(Quaternion(c.in), 1e-3f));
    }
}

TEST(Quaternion, EulerAnglesRebuildAnyRotation)
{
    for (const Quaternion& q : SampleRotations())
    {
        // The samples were not built from angles, so there are no expected angles to compare. The
        // test is that e stays in the pitch range and rebuilds the same rotation.
        Vector3 e = q.EulerAngles();
        EXPECT_FALSE(e.IsNaN());
        EXPECT_GE(e.x_, -90.0f);
        EXPECT_LE(e.x_, 90.0f);
        EXPECT_TRUE(Quaternion(e).EqualsRotation(q, 1e-4f)) << q.ToString() << " -> " << e.ToString();
    }
}

TEST(Quaternion, MatrixConversionsAgree)
{
    // Three components of different size, so a swapped axis or a wrong sign in the matrix would
    // show.
    const Vector3 probe(0.3f, -1.2f, 2.0f);
    for (const Quaternion& q : SampleRotations())
    {
        Matrix3 m = q.RotationMatrix();
        EXPECT_NEAR_EQ(m * probe, q * probe, 1e-5f);
        // A matrix cannot tell whether it came from q or -q, so either sign is accepted.
        EXPECT_TRUE(Quaternion(m).EqualsRotation(q, 1e-5f)) << q.ToString();
        // The columns of a rotation matrix are the rotated X, Y and Z axes, which is what the
        // three-vector constructor takes.
        EXPECT_TRUE(Quaternion(m.Column(0), m.Column(1), m.Column(2)).EqualsRotation(q, 1e-5f));
    }
}

TEST(Quaternion, CompositionAndInverse)
{
    Quaternion a(10, 20, 30), b(-40, 75, 5);
    const Vector3 v(1, 2, 3);
    // As with matrices, a * b applies b first.
    EXPECT_NEAR_EQ((a * b) * v, a * (b * v), 1e-5f);
    EXPECT_NEAR_EQ(a * a.Inverse(), Quaternion::IDENTITY, 1e-6f);
    EXPECT_NEAR_EQ(a.Inverse() * (a * v), v, 1e-5f);
    // A scaled quaternion inverts to the reciprocal, not just the conjugate.
    Quaternion scaled = a * 2.0f;
    // Doubling gives a squared length of 4. Multiplying by the conjugate alone would yield (4, 0,
    // 0, 0), so Inverse has to divide by the squared length as well.
    EXPECT_NEAR_EQ(scaled * scaled.Inverse(), Quaternion::IDENTITY, 1e-6f);
    // A zero quaternion has no inverse, and identity is the agreed fallback.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).Inverse(), Quaternion::IDENTITY);
    EXPECT_NEAR(Quaternion(70.0f, Vector3(1, 2, 3)).Angle(), 70.0f, 1e-3f);
    EXPECT_NEAR_EQ(Quaternion(70.0f, Vector3(1, 2, 3)).Axis(), Vector3(1, 2, 3).Normalized(), 1e-5f);
}

TEST(Quaternion, FromRotationTo)
{
    struct Case
    {
        Vector3 from, to;
    };
    // Opposite vectors have a zero cross product, which leaves the axis open, so a perpendicular
    // one must be picked. The almost opposite pair has a cross product of length 0.0001, where
    // normalizing is most sensitive to rounding.
    const Case cases[] = {
        {Vector3::FORWARD, Vector3::FORWARD}, // parallel
        {Vector3(0, 2, 0), Vector3(0, 5, 0)}, // parallel, unnormalized
        {Vector3::FORWARD, Vector3::BACK},    // opposite
        {Vector3::RIGHT, Vector3::LEFT},      // opposite along the first fallback axis
        {Vector3::UP, Vector3::DOWN},
        {Vector3(1, 2, 3), Vector3(-1, -2, -3)},
        {Vector3(1, 0, 0), Vector3(-1, 0.0001f, 0)}, // almost opposite
        {Vector3::FORWARD, Vector3::RIGHT},
        {Vector3(1, 1, 0), Vector3(0, -1, 4)},
    };
    for (const Case& c : cases)
    {
        Quaternion q(c.from, c.to);
        EXPECT_FALSE(q.IsNaN());
        EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-5f);
        // The inputs' lengths must not matter, so normalized directions are compared.
        EXPECT_NEAR_EQ(q * c.from.Normalized(), c.to.Normalized(), 1e-4f)
            << c.from.ToString() << " -> " << c.to.ToString();
    }
    // Shortest arc: the rotation axis is perpendicular to both vectors.
    Quaternion q(Vector3::FORWARD, Vector3::RIGHT);
    EXPECT_NEAR(q.Angle(), 90.0f, 1e-3f);
    EXPECT_NEAR_EQ(q.Axis(), Vector3::UP, 1e-5f);
}

TEST(Quaternion, FromLookRotation)
{
    const Vector3 dirs[] = {Vector3::FORWARD,     Vector3::BACK,         Vector3::RIGHT, Vector3(1, 1, 1),
                            Vector3(-3, 0.5f, 2), Vector3(0, -1, 0.01f), Vector3::UP,    Vector3::DOWN};
    for (const Vector3& dir : dirs)
    {
        Quaternion q;
        // An assert, because after a failure q would not hold the look rotation that the next
        // checks rely on.
        ASSERT_TRUE(q.FromLookRotation(dir)) << dir.ToString();
        EXPECT_NEAR_EQ(q * Vector3::FORWARD, dir.Normalized(), 1e-5f) << dir.ToString();
        // Close to straight up or down the default up vector no longer fixes the roll, so the
        // level check is skipped. For example (0, -1, 0.01) has y of about -0.99995 and is
        // skipped, while (1, 1, 1) has 0.577 and is checked.
        if (Abs(dir.Normalized().y_) < 0.99f)
        {
            // No roll: the right vector stays level and up stays upward.
            EXPECT_NEAR((q * Vector3::RIGHT).y_, 0.0f, 1e-5f) << dir.ToString();
            EXPECT_GT((q * Vector3::UP).y_, 0.0f) << dir.ToString();
        }
    }
    Quaternion keep(10, 20, 30);
    // A zero direction must return false and leave the quaternion as it was.
    EXPECT_FALSE(keep.FromLookRotation(Vector3::ZERO));
    EXPECT_EQ(keep, Quaternion(10, 20, 30));
    // A custom up vector.
    Quaternion q;
    // Looking forward with RIGHT as up equals a roll of -90 degrees.
    ASSERT_TRUE(q.FromLookRotation(Vector3::FORWARD, Vector3::RIGHT));
    EXPECT_NEAR_EQ(q * Vector3::UP, Vector3::RIGHT, 1e-5f);
}

TEST(Quaternion, Interpolation)
{
    Quaternion a = Quaternion::IDENTITY;
    Quaternion b(0.0f, 90.0f, 0.0f);
    EXPECT_NEAR_EQ(a.Slerp(b, 0.0f), a, 1e-6f);
    EXPECT_NEAR_EQ(a.Slerp(b, 1.0f), b, 1e-6f);
    EXPECT_NEAR_EQ(a.Slerp(b, 0.5f), Quaternion(0.0f, 45.0f, 0.0f), 1e-5f);
    // Slerp turns at constant speed, so a quarter of the way to 90 is 22.5 degrees. A normalized
    // linear blend would give about 21.6.
    EXPECT_NEAR_EQ(a.Slerp(b, 0.25f) * Vector3::FORWARD, Quaternion(0.0f, 22.5f, 0.0f) * Vector3::FORWARD, 1e-5f);
    // -b is the same rotation; the shorter arc must still be taken.
    EXPECT_TRUE(a.Slerp(-b, 0.5f).EqualsRotation(Quaternion(0.0f, 45.0f, 0.0f), 1e-5f));
    // Halfway, Nlerp meets Slerp by symmetry, so the same 45 degrees can be expected. Without
    // flipping the sign of -b, the blend would go the long way round to yaw -135.
    EXPECT_TRUE(a.Nlerp(-b, 0.5f).EqualsRotation(Quaternion(0.0f, 45.0f, 0.0f), 1e-5f));
    // Nearly identical inputs take the linear path without dividing by ~0.
    Quaternion c(0.0f, 0.001f, 0.0f);
    EXPECT_FALSE(a.Slerp(c, 0.5f).IsNaN());
}

TEST(Quaternion, ToString)
{
    // w is written first, the same order as in the four-float constructor.
    EXPECT_EQ(Quaternion::IDENTITY.ToString(), "1 0 0 0");
    EXPECT_EQ(Quaternion(0.5f, -0.5f, 0.5f, -0.5f).ToString(), "0.5 -0.5 0.5 -0.5");
}
