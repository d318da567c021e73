/*
 * Stores an affine transform as twelve floats and builds, composes, applies and converts it.
 * Element-wise work goes through Data(), which walks the named members as one row-major array, so
 * their declaration order matters. Products of two such transforms use a scalar form in constant
 * evaluation and MultiplySse at run time where SSE2 is available; a change to one has to be made
 * in the other. Where a real fourth row is involved, the transform is widened to Matrix4 first.
 */
#pragma once

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector4.h"

#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Kelo
{

/// Affine transform: 3 rows of 4, row-major, multiplies column vectors, translation in the last
/// column. The implied fourth row is (0, 0, 0, 1).
class Matrix3x4
{
public:
    /// Identity.
    constexpr Matrix3x4() noexcept = default;
    constexpr Matrix3x4(float v00, float v01, float v02, float v03, float v10, float v11, float v12, float v13,
                        float v20, float v21, float v22, float v23) noexcept
        : m00_(v00), m01_(v01), m02_(v02), m03_(v03), m10_(v10), m11_(v11), m12_(v12), m13_(v13), m20_(v20), m21_(v21),
          m22_(v22), m23_(v23)
    {
    }
    /// From 12 row-major floats.
    explicit Matrix3x4(const float* data) noexcept
    {
        for (unsigned i = 0; i < 12; ++i)
            Data()[i] = data[i];
    }
    // Leaves the last column to the member defaults, so the translation is zero.
    explicit constexpr Matrix3x4(const Matrix3& m) noexcept
        : m00_(m.m00_), m01_(m.m01_), m02_(m.m02_), m10_(m.m10_), m11_(m.m11_), m12_(m.m12_), m20_(m.m20_),
          m21_(m.m21_), m22_(m.m22_)
    {
    }
    /// Drops the fourth row.
    explicit constexpr Matrix3x4(const Matrix4& m) noexcept
        : m00_(m.m00_), m01_(m.m01_), m02_(m.m02_), m03_(m.m03_), m10_(m.m10_), m11_(m.m11_), m12_(m.m12_),
          m13_(m.m13_), m20_(m.m20_), m21_(m.m21_), m22_(m.m22_), m23_(m.m23_)
    {
    }
    /// Scale, then rotate, then translate.
    Matrix3x4(const Vector3& translation, const Quaternion& rotation, const Vector3& scale) noexcept
    {
        // RotationMatrix() assumes a unit quaternion; any other length distorts the 3x3 block. The
        // scale goes into that block before the translation is set, so the translation itself is
        // not scaled.
        SetRotation(rotation.RotationMatrix().Scaled(scale));
        SetTranslation(translation);
    }
    Matrix3x4(const Vector3& translation, const Quaternion& rotation, float scale) noexcept
        : Matrix3x4(translation, rotation, Vector3(scale, scale, scale))
    {
    }

    // Exact comparison: 0 equals -0, and a matrix holding a NaN is not equal even to itself. Use
    // Equals() for a tolerance.
    bool operator==(const Matrix3x4& rhs) const
    {
        for (unsigned i = 0; i < 12; ++i)
            if (Data()[i] != rhs.Data()[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix3x4& rhs) const { return !(*this == rhs); }

    /// Transforms a point (w = 1).
    constexpr Vector3 operator*(const Vector3& v) const
    {
        return {m00_ * v.x_ + m01_ * v.y_ + m02_ * v.z_ + m03_, m10_ * v.x_ + m11_ * v.y_ + m12_ * v.z_ + m13_,
                m20_ * v.x_ + m21_ * v.y_ + m22_ * v.z_ + m23_};
    }
    /// Transforms a homogeneous vector; w = 0 leaves out the translation.
    constexpr Vector3 operator*(const Vector4& v) const
    {
        return {m00_ * v.x_ + m01_ * v.y_ + m02_ * v.z_ + m03_ * v.w_,
                m10_ * v.x_ + m11_ * v.y_ + m12_ * v.z_ + m13_ * v.w_,
                m20_ * v.x_ + m21_ * v.y_ + m22_ * v.z_ + m23_ * v.w_};
    }
    // Applies r first, then this matrix: (a * b) * v matches a * (b * v) up to rounding.
    constexpr Matrix3x4 operator*(const Matrix3x4& r) const
    {
#if defined(__SSE2__)
        // Intrinsics can't run in a constant expression, so compile-time products take the scalar
        // form below.
        if (!std::is_constant_evaluated())
            return MultiplySse(r);
#endif
        // The implied row of r is (0, 0, 0, 1), so this matrix's translation enters only the last
        // column. With m00_ = 2, m03_ = 10 and r.m03_ = 5, the other terms zero, the new m03_ is 2
        // * 5 + 10 = 20.
        return {m00_ * r.m00_ + m01_ * r.m10_ + m02_ * r.m20_, m00_ * r.m01_ + m01_ * r.m11_ + m02_ * r.m21_,
                m00_ * r.m02_ + m01_ * r.m12_ + m02_ * r.m22_, m00_ * r.m03_ + m01_ * r.m13_ + m02_ * r.m23_ + m03_,
                m10_ * r.m00_ + m11_ * r.m10_ + m12_ * r.m20_, m10_ * r.m01_ + m11_ * r.m11_ + m12_ * r.m21_,
                m10_ * r.m02_ + m11_ * r.m12_ + m12_ * r.m22_, m10_ * r.m03_ + m11_ * r.m13_ + m12_ * r.m23_ + m13_,
                m20_ * r.m00_ + m21_ * r.m10_ + m22_ * r.m20_, m20_ * r.m01_ + m21_ * r.m11_ + m22_ * r.m21_,
                m20_ * r.m02_ + m21_ * r.m12_ + m22_ * r.m22_, m20_ * r.m03_ + m21_ * r.m13_ + m22_ * r.m23_ + m23_};
    }
    // Widened because rhs may have a fourth row other than (0, 0, 0, 1), which a 3x4 result could
    // not hold.
    Matrix4 operator*(const Matrix4& rhs) const { return ToMatrix4() * rhs; }
    // Sums the stored elements; the implied fourth row stays (0, 0, 0, 1). A weighted sum of
    // transforms therefore matches the full 4x4 blend only if the weights add up to 1, such as
    // 0.25 and 0.75.
    Matrix3x4 operator+(const Matrix3x4& rhs) const
    {
        Matrix3x4 ret;
        for (unsigned i = 0; i < 12; ++i)
            ret.Data()[i] = Data()[i] + rhs.Data()[i];
        return ret;
    }
    Matrix3x4 operator-(const Matrix3x4& rhs) const
    {
        Matrix3x4 ret;
        for (unsigned i = 0; i < 12; ++i)
            ret.Data()[i] = Data()[i] - rhs.Data()[i];
        return ret;
    }
    // Scales the translation along with the 3x3 block, but not the implied row.
    Matrix3x4 operator*(float s) const
    {
        Matrix3x4 ret;
        for (unsigned i = 0; i < 12; ++i)
            ret.Data()[i] = Data()[i] * s;
        return ret;
    }
    // The product is complete before the assignment, so m *= m reads unmodified elements.
    Matrix3x4& operator*=(const Matrix3x4& rhs) { return *this = *this * rhs; }

    void SetTranslation(const Vector3& t)
    {
        m03_ = t.x_;
        m13_ = t.y_;
        m23_ = t.z_;
    }
    /// Replaces the 3x3 block.
    void SetRotation(const Matrix3& r)
    {
        m00_ = r.m00_;
        m01_ = r.m01_;
        m02_ = r.m02_;
        m10_ = r.m10_;
        m11_ = r.m11_;
        m12_ = r.m12_;
        m20_ = r.m20_;
        m21_ = r.m21_;
        m22_ = r.m22_;
    }
    // Writes the diagonal and keeps the six off-diagonal elements, so the block becomes a pure
    // scale only if those are already zero.
    void SetScale(const Vector3& s)
    {
        m00_ = s.x_;
        m11_ = s.y_;
        m22_ = s.z_;
    }
    void SetScale(float s) { SetScale({s, s, s}); }

    constexpr Matrix3 ToMatrix3() const { return {m00_, m01_, m02_, m10_, m11_, m12_, m20_, m21_, m22_}; }
    constexpr Matrix4 ToMatrix4() const
    {
        return {m00_, m01_, m02_, m03_, m10_, m11_, m12_, m13_, m20_, m21_, m22_, m23_, 0.0f, 0.0f, 0.0f, 1.0f};
    }
    constexpr Vector3 Translation() const { return {m03_, m13_, m23_}; }
    /// Rotation with the scale removed (see Decompose for mirrored matrices).
    Quaternion Rotation() const;
    /// Column lengths (always positive).
    Vector3 Scale() const { return ToMatrix3().Scale(); }
    /// Splits into translation, rotation and scale so that Matrix3x4(t, r, s) rebuilds this matrix.
    /// A mirroring matrix (negative determinant) gets a negative X scale.
    void Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const;
    /// Inverse of the affine transform; a singular matrix gives ZERO.
    Matrix3x4 Inverse() const;

    // No range check: row must be below 3 and column below 4. Element(1, 3) reads index 7, which
    // is m13_.
    float Element(unsigned row, unsigned column) const { return Data()[row * 4 + column]; }
    Vector4 Row(unsigned i) const { return Vector4(Data() + i * 4); }
    // Columns 0 to 2 are the images of the X, Y and Z axes; column 3 is the translation.
    Vector3 Column(unsigned j) const { return {Element(0, j), Element(1, j), Element(2, j)}; }

    bool Equals(const Matrix3x4& rhs, float eps = M_EPSILON) const
    {
        for (unsigned i = 0; i < 12; ++i)
            if (!Kelo::Equals(Data()[i], rhs.Data()[i], eps))
                return false;
        return true;
    }
    // Infinities are not reported, only NaN.
    bool IsNaN() const
    {
        for (unsigned i = 0; i < 12; ++i)
            if (std::isnan(Data()[i]))
                return true;
        return false;
    }

    /// Row-major floats.
    const float* Data() const { return &m00_; }
    float* Data() { return &m00_; }
    /// Twelve row-major floats separated by spaces.
    std::string ToString() const;

#if defined(__SSE2__)
    /// The product four columns at a time: per element the same products summed in the same order
    /// as the scalar form (adding -0 is exact), so both give the same bits.
    Matrix3x4 MultiplySse(const Matrix3x4& r) const
    {
        // Unaligned loads, since the class asks for no more than float alignment. Each one reads
        // four consecutive members, a whole row of r.
        const __m128 r0 = _mm_loadu_ps(&r.m00_);
        const __m128 r1 = _mm_loadu_ps(&r.m10_);
        const __m128 r2 = _mm_loadu_ps(&r.m20_);
        // A separate result keeps both inputs intact while rows are written, even when r is this
        // same matrix.
        Matrix3x4 out;
        const float* a = Data();
        float* o = out.Data();
        for (unsigned row = 0; row < 3; ++row, a += 4, o += 4)
        {
            // Each output row is a sum of r's rows weighted by this row's elements. For a = (2, 0,
            // 0, 10) and r0 = (1, 0, 0, 5) this gives (2, 0, 0, 10), and the final add makes it
            // (2, 0, 0, 20).
            __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[0]), r0), _mm_mul_ps(_mm_set1_ps(a[1]), r1));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[2]), r2));
            // Padding with +0 instead would turn a -0 sum into +0 and break the bit match with the
            // scalar form.
            _mm_storeu_ps(o, _mm_add_ps(sum, _mm_setr_ps(-0.0f, -0.0f, -0.0f, a[3])));
        }
        return out;
    }
#endif

    // Keep these twelve in row order with nothing between them: Data() and the SSE loads step from
    // one to the next.
    float m00_{1.0f}, m01_{0.0f}, m02_{0.0f}, m03_{0.0f};
    float m10_{0.0f}, m11_{1.0f}, m12_{0.0f}, m13_{0.0f};
    float m20_{0.0f}, m21_{0.0f}, m22_{1.0f}, m23_{0.0f};

    static const Matrix3x4 ZERO;
    static const Matrix3x4 IDENTITY;
};

inline Matrix3x4 operator*(float lhs, const Matrix3x4& rhs)
{
    return rhs * lhs;
}
// Stays 4x4 because lhs may be a projection, whose fourth row must survive.
inline Matrix4 operator*(const Matrix4& lhs, const Matrix3x4& rhs)
{
    return lhs * rhs.ToMatrix4();
}

// With the implied fourth row this maps every finite point to the origin; Inverse() also returns
// it for a singular matrix.
inline constexpr Matrix3x4 Matrix3x4::ZERO{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr Matrix3x4 Matrix3x4::IDENTITY{};

} // namespace Kelo
