/*
 * Holds a 3x3 float matrix with the arithmetic needed to rotate and scale 3D vectors. Vectors are
 * columns, so in a * b * v the matrix b acts first, and each matrix column is the image of one
 * axis; Scale and Scaled work on columns for that reason. Comparisons, element access and the text
 * form go through Data(), which views the nine members as one array, so their declaration order
 * must match the row-major layout.
 */
#pragma once

#include "math/Vector3.h"

#include <string>

namespace Kelo
{

/// 3x3 matrix: rotation and scale. Row-major storage, multiplies column vectors (m * v).
class Matrix3
{
public:
    /// Identity.
    constexpr Matrix3() noexcept = default;
    constexpr Matrix3(float v00, float v01, float v02, float v10, float v11, float v12, float v20, float v21,
                      float v22) noexcept
        : m00_(v00), m01_(v01), m02_(v02), m10_(v10), m11_(v11), m12_(v12), m20_(v20), m21_(v21), m22_(v22)
    {
    }
    /// From 9 row-major floats.
    explicit Matrix3(const float* data) noexcept
        : Matrix3(data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7], data[8])
    {
    }

    // Exact comparison: a NaN element makes a matrix unequal even to itself. Matrix3x4::Inverse
    // uses this operator to recognize the ZERO that Inverse returns for a singular block.
    bool operator==(const Matrix3& rhs) const
    {
        for (unsigned i = 0; i < 9; ++i)
            if (Data()[i] != rhs.Data()[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix3& rhs) const { return !(*this == rhs); }

    constexpr Vector3 operator*(const Vector3& v) const
    {
        return {m00_ * v.x_ + m01_ * v.y_ + m02_ * v.z_, m10_ * v.x_ + m11_ * v.y_ + m12_ * v.z_,
                m20_ * v.x_ + m21_ * v.y_ + m22_ * v.z_};
    }
    constexpr Matrix3 operator+(const Matrix3& r) const
    {
        return {m00_ + r.m00_, m01_ + r.m01_, m02_ + r.m02_, m10_ + r.m10_, m11_ + r.m11_,
                m12_ + r.m12_, m20_ + r.m20_, m21_ + r.m21_, m22_ + r.m22_};
    }
    constexpr Matrix3 operator-(const Matrix3& r) const
    {
        return {m00_ - r.m00_, m01_ - r.m01_, m02_ - r.m02_, m10_ - r.m10_, m11_ - r.m11_,
                m12_ - r.m12_, m20_ - r.m20_, m21_ - r.m21_, m22_ - r.m22_};
    }
    constexpr Matrix3 operator*(float s) const
    {
        return {m00_ * s, m01_ * s, m02_ * s, m10_ * s, m11_ * s, m12_ * s, m20_ * s, m21_ * s, m22_ * s};
    }
    constexpr Matrix3 operator*(const Matrix3& r) const
    {
        return {m00_ * r.m00_ + m01_ * r.m10_ + m02_ * r.m20_, m00_ * r.m01_ + m01_ * r.m11_ + m02_ * r.m21_,
                m00_ * r.m02_ + m01_ * r.m12_ + m02_ * r.m22_, m10_ * r.m00_ + m11_ * r.m10_ + m12_ * r.m20_,
                m10_ * r.m01_ + m11_ * r.m11_ + m12_ * r.m21_, m10_ * r.m02_ + m11_ * r.m12_ + m12_ * r.m22_,
                m20_ * r.m00_ + m21_ * r.m10_ + m22_ * r.m20_, m20_ * r.m01_ + m21_ * r.m11_ + m22_ * r.m21_,
                m20_ * r.m02_ + m21_ * r.m12_ + m22_ * r.m22_};
    }

    /// Sets the diagonal (a pure scale matrix when the rest is zero).
    void SetScale(const Vector3& scale)
    {
        // Off-diagonal elements stay, so on a rotated matrix this overwrites part of the rotation
        // instead of rescaling it; Scaled does the rescaling.
        m00_ = scale.x_;
        m11_ = scale.y_;
        m22_ = scale.z_;
    }
    void SetScale(float scale) { SetScale({scale, scale, scale}); }
    /// Column lengths.
    Vector3 Scale() const
    {
        // Lengths carry no sign, so a mirrored axis reads as positive: diag(-2, 3, 4) gives (2, 3,
        // 4). The sign of Determinant reveals the mirroring.
        return {std::sqrt(m00_ * m00_ + m10_ * m10_ + m20_ * m20_), std::sqrt(m01_ * m01_ + m11_ * m11_ + m21_ * m21_),
                std::sqrt(m02_ * m02_ + m12_ * m12_ + m22_ * m22_)};
    }
    /// This matrix with its columns multiplied by scale (this * diag(scale)).
    constexpr Matrix3 Scaled(const Vector3& s) const
    {
        return {m00_ * s.x_, m01_ * s.y_, m02_ * s.z_, m10_ * s.x_, m11_ * s.y_,
                m12_ * s.z_, m20_ * s.x_, m21_ * s.y_, m22_ * s.z_};
    }

    constexpr Matrix3 Transpose() const { return {m00_, m10_, m20_, m01_, m11_, m21_, m02_, m12_, m22_}; }
    // Expands along the first row: diag(2, 3, 4) gives 2 * (3 * 4) = 24. A negative value means
    // the matrix mirrors, and zero means it flattens space and has no inverse.
    constexpr float Determinant() const
    {
        return m00_ * (m11_ * m22_ - m12_ * m21_) - m01_ * (m10_ * m22_ - m12_ * m20_) +
               m02_ * (m10_ * m21_ - m11_ * m20_);
    }
    /// Inverse; a singular matrix gives ZERO.
    Matrix3 Inverse() const;

    // Row and column must be 0 to 2, as nothing checks them; (1, 2) reads index 5, which is m12_.
    float Element(unsigned row, unsigned column) const { return Data()[row * 3 + column]; }
    Vector3 Row(unsigned i) const { return Vector3(Data() + i * 3); }
    Vector3 Column(unsigned j) const { return {Element(0, j), Element(1, j), Element(2, j)}; }

    // The tolerance is absolute and applies per element, so matrices with large values may need a
    // bigger eps. A NaN element fails the test. The Kelo:: prefix below is required because this
    // member hides the free function.
    bool Equals(const Matrix3& rhs, float eps = M_EPSILON) const
    {
        for (unsigned i = 0; i < 9; ++i)
            if (!Kelo::Equals(Data()[i], rhs.Data()[i], eps))
                return false;
        return true;
    }
    bool IsNaN() const
    {
        for (unsigned i = 0; i < 9; ++i)
            if (std::isnan(Data()[i]))
                return true;
        return false;
    }

    /// Row-major floats.
    const float* Data() const { return &m00_; }
    float* Data() { return &m00_; }
    /// Nine row-major floats separated by spaces.
    std::string ToString() const;

    // Must stay nine consecutive floats in row order, because Data() indexes from m00_. The
    // defaults form the identity, which IDENTITY{} relies on.
    float m00_{1.0f}, m01_{0.0f}, m02_{0.0f};
    float m10_{0.0f}, m11_{1.0f}, m12_{0.0f};
    float m20_{0.0f}, m21_{0.0f}, m22_{1.0f};

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;
};

inline constexpr Matrix3 operator*(float lhs, const Matrix3& rhs)
{
    return rhs * lhs;
}

// ZERO has to spell out its elements, since a default-constructed matrix is the identity.
inline constexpr Matrix3 Matrix3::ZERO{0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr Matrix3 Matrix3::IDENTITY{};

} // namespace Kelo
