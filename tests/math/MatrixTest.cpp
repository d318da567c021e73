/*
 * Checks that the 3x3, 3x4 and 4x4 matrices store, compose, split, invert and project as the math
 * code expects. Most cases build a Matrix3x4 from translation, rotation and scale, apply it to
 * known points, then widen it with ToMatrix4 so that both types must agree. Products act on column
 * vectors, so the rightmost factor is applied first. Results that pass through rounding are
 * compared with a tolerance, fallback values exactly, and the vectorised product bit for bit.
 */
#include "MathTestUtils.h"

#include "math/Matrix3.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"

#include <bit>
#include <cstdint>

using namespace Kelo;

TEST(Matrix, RowMajorStorageWithTranslationInLastColumn)
{
    // With four floats per row, the translation sits at row * 4 + 3, which gives indices 3, 7 and
    // 11.
    Matrix3x4 m(Vector3(5, 6, 7), Quaternion::IDENTITY, 1.0f);
    EXPECT_EQ(m.Data()[3], 5.0f);
    EXPECT_EQ(m.Data()[7], 6.0f);
    EXPECT_EQ(m.Data()[11], 7.0f);
    // Rotation and scale leave the zero vector where it is, so what remains is the translation
    // alone.
    EXPECT_EQ(m * Vector3::ZERO, Vector3(5, 6, 7));
    Matrix4 m4 = m.ToMatrix4();
    EXPECT_EQ(m4.Data()[3], 5.0f);
    EXPECT_EQ(m4.m33_, 1.0f);
    EXPECT_EQ(m4 * Vector3(1, 1, 1), Vector3(6, 7, 8));
    Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(a * Vector3(1, 0, 0), Vector3(1, 4, 7)); // column vectors: m * v picks a column
    EXPECT_EQ(a.Transpose().m01_, 4.0f);
}

TEST(Matrix3x4, ComposesScaleThenRotationThenTranslation)
{
    Matrix3x4 m(Vector3(10, 0, 0), Quaternion(0, 90, 0), Vector3(2, 3, 4));
    // (0, 0, 1) scaled to (0, 0, 4), yawed right to (4, 0, 0), moved to (14, 0, 0).
    EXPECT_NEAR_EQ(m * Vector3::FORWARD, Vector3(14, 0, 0), 1e-5f);
    Matrix3x4 parent(Vector3(0, 1, 0), Quaternion::IDENTITY, 2.0f);
    // The product must apply m first and parent second. Here m gives (14, 0, 0), and parent
    // doubles it and lifts it by 1 to (28, 1, 0).
    EXPECT_NEAR_EQ((parent * m) * Vector3::FORWARD, parent * (m * Vector3::FORWARD), 1e-5f);
    EXPECT_NEAR_EQ((parent.ToMatrix4() * m) * Vector3::FORWARD, parent * (m * Vector3::FORWARD), 1e-5f);
}

TEST(Matrix3x4, DecomposeRoundTrip)
{
    struct Case
    {
        Vector3 t;
        Quaternion r;
        Vector3 s;
    };
    const Case cases[] = {
        {{0, 0, 0}, Quaternion::IDENTITY, {1, 1, 1}},
        {{1, -2, 3}, Quaternion(30, 60, 90), {1, 1, 1}},
        {{-5, 0, 2}, Quaternion(10, -20, 170), {2, 0.5f, 3}},
        {{0, 100, 0}, Quaternion(180, Vector3::UP), {0.01f, 0.01f, 0.01f}},
        {{3, 3, 3}, Quaternion(45, 45, 0), {-2, 1, 1}}, // mirrored
        {{3, 3, 3}, Quaternion(0, 45, 0), {1, 1, -1}},  // mirrored on another axis
    };
    for (const Case& c : cases)
    {
        Matrix3x4 m(c.t, c.r, c.s);
        Vector3 t, s;
        Quaternion r;
        m.Decompose(t, r, s);
        EXPECT_NEAR_EQ(t, c.t, 1e-5f);
        // The rebuilt matrix is compared, not the factors, because a mirrored matrix has several
        // valid splits: the minus sign can move to another axis if the rotation changes with it.
        EXPECT_NEAR_EQ(Matrix3x4(t, r, s), m, 1e-5f) << c.s.ToString();
        EXPECT_NEAR(r.LengthSquared(), 1.0f, 1e-5f);
        // With positive scale on the three axes the split is unique, so here the factors
        // themselves can be checked. EqualsRotation is used because q and -q are the same
        // rotation.
        if (c.s.x_ > 0 && c.s.y_ > 0 && c.s.z_ > 0)
        {
            EXPECT_NEAR_EQ(s, c.s, 1e-5f);
            EXPECT_TRUE(r.EqualsRotation(c.r, 1e-5f));
            EXPECT_TRUE(m.Rotation().EqualsRotation(c.r, 1e-5f));
            EXPECT_NEAR_EQ(m.Scale(), c.s, 1e-5f);
        }
        // Matrix4 gives the same answer.
        Vector3 t4, s4;
        Quaternion r4;
        m.ToMatrix4().Decompose(t4, r4, s4);
        EXPECT_NEAR_EQ(Matrix3x4(t4, r4, s4), m, 1e-5f);
    }
}

TEST(Matrix3x4, DecomposeSurvivesZeroScaleAxis)
{
    // A zero Y scale makes the middle column of the 3x3 part zero. Normalizing it would divide by
    // zero, so its axis has to follow from the other two columns.
    Matrix3x4 m(Vector3(1, 2, 3), Quaternion(0, 90, 0), Vector3(2, 0, 2));
    Vector3 t, s;
    Quaternion r;
    m.Decompose(t, r, s);
    EXPECT_FALSE(r.IsNaN());
    EXPECT_TRUE(r.EqualsRotation(Quaternion(0, 90, 0), 1e-5f));
    EXPECT_NEAR_EQ(Matrix3x4(t, r, s), m, 1e-5f);
}

TEST(Matrix, InverseRoundTrip)
{
    const Matrix3x4 transforms[] = {
        Matrix3x4::IDENTITY,
        Matrix3x4(Vector3(1, 2, 3), Quaternion(30, 40, 50), Vector3(1, 2, 0.5f)),
        Matrix3x4(Vector3(-1, 0, 0.5f), Quaternion(0, 180, 0), 0.001f),
        Matrix3x4(Vector3(0, 0, 0), Quaternion(90, 0, 0), Vector3(-1, 1, 1)),
    };
    const Vector3 p(0.5f, -1.5f, 2.5f);
    for (const Matrix3x4& m : transforms)
    {
        EXPECT_NEAR_EQ(m * m.Inverse(), Matrix3x4::IDENTITY, 1e-4f);
        // The third transform scales by 0.001, so its inverse multiplies rounding errors by 1000.
        // This is why the tolerance is wider here.
        EXPECT_NEAR_EQ(m.Inverse() * (m * p), p, 1e-3f);
        EXPECT_NEAR_EQ(m.ToMatrix4() * m.ToMatrix4().Inverse(), Matrix4::IDENTITY, 1e-4f);
        EXPECT_NEAR_EQ(m.ToMatrix3() * m.ToMatrix3().Inverse(), Matrix3::IDENTITY, 1e-4f);
    }
    // A projection has a non-trivial fourth row.
    Matrix4 proj = Matrix4::Perspective(60.0f, 1.5f, 0.1f, 100.0f) * transforms[1];
    EXPECT_NEAR_EQ(proj * proj.Inverse(), Matrix4::IDENTITY, 1e-4f);
    // Multiplying a Matrix4 by a Vector3 divides by w. The point comes back only if that division
    // happens on the way out and on the way back.
    EXPECT_NEAR_EQ(proj.Inverse() * (proj * p), p, 1e-3f);
    // The determinant of an inverse is the reciprocal of the determinant, so the two multiply to
    // 1.
    EXPECT_NEAR(proj.Determinant() * proj.Inverse().Determinant(), 1.0f, 1e-3f);
}

TEST(Matrix, SingularInverseIsZero)
{
    // The second row is twice the first, so the determinant is 4 - 4 = 0 and no inverse exists.
    // The agreed answer is the zero matrix, which callers can test for exactly.
    EXPECT_EQ(Matrix3(1, 2, 3, 2, 4, 6, 0, 0, 1).Inverse(), Matrix3::ZERO);
    EXPECT_EQ(Matrix3x4(Vector3(1, 2, 3), Quaternion::IDENTITY, Vector3(1, 0, 1)).Inverse(), Matrix3x4::ZERO);
    EXPECT_EQ(Matrix4::ZERO.Inverse(), Matrix4::ZERO);
}

TEST(Matrix4, PerspectiveMapsLeftHandedViewToGLClipSpace)
{
    const float fov = 60.0f, aspect = 2.0f, n = 0.5f, f = 200.0f;
    Matrix4 p = Matrix4::Perspective(fov, aspect, n, f);
    // Tan takes degrees. This is half the visible height at distance 1, about 0.577 for 60
    // degrees, and it grows in proportion to distance.
    float halfH = Tan(fov * 0.5f);
    struct Case
    {
        Vector3 view, ndc;
    };
    // The near plane maps to z = -1 and the far plane to z = 1. The last two rows take their
    // expected z from p itself, so they test just x and y: a point at height halfH * 10 and depth
    // 10 lies on the top edge, y = 1.
    const Case cases[] = {
        {{0, 0, n}, {0, 0, -1}},
        {{0, 0, f}, {0, 0, 1}},
        {{0, halfH * 10, 10}, {0, 1, (p * Vector3(0, 0, 10)).z_}},
        {{-halfH * aspect * 7, 0, 7}, {-1, 0, (p * Vector3(0, 0, 7)).z_}},
    };
    for (const Case& c : cases)
        EXPECT_NEAR_EQ(p * c.view, c.ndc, 1e-4f) << c.view.ToString();
    // Depth grows with distance, and clip w is view z.
    EXPECT_LT((p * Vector3(0, 0, 1)).z_, (p * Vector3(0, 0, 2)).z_);
    // The Vector4 product keeps w undivided, which makes the view depth of 3 visible.
    EXPECT_FLOAT_EQ((p * Vector4(1, 2, 3, 1)).w_, 3.0f);
    // Zoom 2 halves the visible height.
    Matrix4 zoomed = Matrix4::Perspective(fov, aspect, n, f, 2.0f);
    // At depth 10 the top edge is normally at halfH * 10. With zoom 2 it is already reached at
    // halfH * 5.
    EXPECT_NEAR((zoomed * Vector3(0, halfH * 5, 10)).y_, 1.0f, 1e-5f);
    // Nonsense settings give a usable matrix rather than infinities.
    EXPECT_FALSE(Matrix4::Perspective(60.0f, 1.0f, 5.0f, 5.0f).IsNaN());
    // A zero field of view has no usable projection, so the result must be exactly the identity.
    EXPECT_EQ(Matrix4::Perspective(0.0f, 1.0f, 1.0f, 5.0f), Matrix4::IDENTITY);
}

TEST(Matrix4, OrthographicMapsBoxToClipCube)
{
    // Width 20 and height 10 are centred on the axis, giving edges at 10 and 5. Depth 1 to 11 maps
    // to -1 to 1, so depth 6 lands on 0.
    Matrix4 o = Matrix4::Orthographic(20.0f, 10.0f, 1.0f, 11.0f);
    EXPECT_NEAR_EQ(o * Vector3(10, 5, 1), Vector3(1, 1, -1), 1e-5f);
    EXPECT_NEAR_EQ(o * Vector3(-10, -5, 11), Vector3(-1, -1, 1), 1e-5f);
    EXPECT_NEAR_EQ(o * Vector3(0, 0, 6), Vector3(0, 0, 0), 1e-5f);
    // Passing 600 as bottom and 0 as top flips Y, so pixel (0, 0) becomes the top left corner of
    // clip space.
    Matrix4 ui = Matrix4::OrthographicOffCenter(0, 800, 600, 0, -1, 1);
    EXPECT_NEAR_EQ(ui * Vector3(0, 0, 0), Vector3(-1, 1, 0), 1e-5f);
    EXPECT_NEAR_EQ(ui * Vector3(800, 600, 0), Vector3(1, -1, 0), 1e-5f);
}

TEST(Matrix3x4, ProductGivesTheBitsOfTheScalarSums)
{
    // Each element as the plain sums, left to right: the vectorised product must give exactly
    // these bits (signed zeros, tiny and huge values included), or transforms would drift apart
    // depending on the code path that built them.
    auto reference = [](const Matrix3x4& a, const Matrix3x4& b)
    {
        Matrix3x4 out;
        for (unsigned row = 0; row < 3; ++row)
            for (unsigned col = 0; col < 4; ++col)
            {
                float sum = a.Element(row, 0) * b.Element(0, col) + a.Element(row, 1) * b.Element(1, col) +
                            a.Element(row, 2) * b.Element(2, col);
                // The fourth row of b is implied as 0 0 0 1, so a's translation enters in column 3
                // alone. Adding a zero in the other columns would turn a sum of -0 into +0 and
                // change the bits.
                if (col == 3)
                    sum += a.Element(row, 3);
                out.Data()[row * 4 + col] = sum;
            }
        return out;
    };
    // The pairs cover ordinary transforms, signed zeros and extreme magnitudes. In the last pair
    // 3e30 * -9e8 overflows to minus infinity, and 1e-30 * 3e-9 is a subnormal.
    const Matrix3x4 cases[][2] = {
        {Matrix3x4(Vector3(1, 2, 3), Quaternion(30, 40, 50), Vector3(1, 2, 0.5f)),
         Matrix3x4(Vector3(-4, 0.25f, 9), Quaternion(-70, 10, 5), Vector3(3, 1, 1))},
        {Matrix3x4(-0.0f, 0.0f, -0.0f, -0.0f, 0.0f, -0.0f, 0.0f, 0.0f, -0.0f, -0.0f, 0.0f, -0.0f),
         Matrix3x4(0.0f, -0.0f, 1.0f, -0.0f, -1.0f, 0.0f, -0.0f, 0.0f, 0.0f, 1.0f, -0.0f, -0.0f)},
        {Matrix3x4(1e-30f, 3e30f, -2e-38f, 1e20f, 7.0f, -1e-20f, 5e30f, -3.0f, 1e-38f, 2.0f, -4e29f, 0.1f),
         Matrix3x4(3e-9f, -1e10f, 1e-30f, 2e30f, 0.3f, 1e-38f, -9e8f, 1e-3f, 1.0f, -1.0f, 1e30f, -2e-30f)},
    };
    for (const auto& c : cases)
    {
        const Matrix3x4 product = c[0] * c[1];
        const Matrix3x4 expected = reference(c[0], c[1]);
        // The bits are compared because float equality treats 0 and -0 as the same value.
        for (unsigned i = 0; i < 12; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(product.Data()[i]), std::bit_cast<uint32_t>(expected.Data()[i]))
                << "element " << i << ": " << product.Data()[i] << " vs " << expected.Data()[i];
    }
    // Still usable in constant expressions.
    constexpr Matrix3x4 square =
        Matrix3x4(2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1) * Matrix3x4(2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1);
    // Evaluated by the compiler, so the product needs a path that is allowed in constant
    // expressions. The values are 2 * 2 = 4 and 2 * 1 + 1 = 3.
    static_assert(square.m00_ == 4.0f && square.m03_ == 3.0f);
}
