#pragma once

#include "math/Matrix3.h"
#include "math/Quaternion.h"
#include "math/Vector4.h"

#include <string>

namespace Kelo
{

/// 4x4 matrix: projections and full transforms. Row-major storage, multiplies column vectors,
/// translation in the last column.
class Matrix4
{
public:
    /// Identity.
    constexpr Matrix4() noexcept = default;
    constexpr Matrix4(float v00, float v01, float v02, float v03, float v10, float v11, float v12, float v13, float v20,
                      float v21, float v22, float v23, float v30, float v31, float v32, float v33) noexcept
        : m00_(v00), m01_(v01), m02_(v02), m03_(v03), m10_(v10), m11_(v11), m12_(v12), m13_(v13), m20_(v20), m21_(v21),
          m22_(v22), m23_(v23), m30_(v30), m31_(v31), m32_(v32), m33_(v33)
    {
    }
    /// From 16 row-major floats.
    explicit Matrix4(const float* data) noexcept
    {
        for (unsigned i = 0; i < 16; ++i)
            Data()[i] = data[i];
    }
    explicit constexpr Matrix4(const Matrix3& m) noexcept
        : m00_(m.m00_), m01_(m.m01_), m02_(m.m02_), m10_(m.m10_), m11_(m.m11_), m12_(m.m12_), m20_(m.m20_),
          m21_(m.m21_), m22_(m.m22_)
    {
    }

    bool operator==(const Matrix4& rhs) const
    {
        for (unsigned i = 0; i < 16; ++i)
            if (Data()[i] != rhs.Data()[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix4& rhs) const { return !(*this == rhs); }

    /// Transforms a point, dividing by the resulting w (projects it).
    Vector3 operator*(const Vector3& v) const
    {
        float w = m30_ * v.x_ + m31_ * v.y_ + m32_ * v.z_ + m33_;
        float invW = w != 0.0f ? 1.0f / w : 0.0f;
        return {(m00_ * v.x_ + m01_ * v.y_ + m02_ * v.z_ + m03_) * invW,
                (m10_ * v.x_ + m11_ * v.y_ + m12_ * v.z_ + m13_) * invW,
                (m20_ * v.x_ + m21_ * v.y_ + m22_ * v.z_ + m23_) * invW};
    }
    constexpr Vector4 operator*(const Vector4& v) const
    {
        return {m00_ * v.x_ + m01_ * v.y_ + m02_ * v.z_ + m03_ * v.w_,
                m10_ * v.x_ + m11_ * v.y_ + m12_ * v.z_ + m13_ * v.w_,
                m20_ * v.x_ + m21_ * v.y_ + m22_ * v.z_ + m23_ * v.w_,
                m30_ * v.x_ + m31_ * v.y_ + m32_ * v.z_ + m33_ * v.w_};
    }
    Matrix4 operator+(const Matrix4& rhs) const
    {
        Matrix4 ret;
        for (unsigned i = 0; i < 16; ++i)
            ret.Data()[i] = Data()[i] + rhs.Data()[i];
        return ret;
    }
    Matrix4 operator-(const Matrix4& rhs) const
    {
        Matrix4 ret;
        for (unsigned i = 0; i < 16; ++i)
            ret.Data()[i] = Data()[i] - rhs.Data()[i];
        return ret;
    }
    Matrix4 operator*(float s) const
    {
        Matrix4 ret;
        for (unsigned i = 0; i < 16; ++i)
            ret.Data()[i] = Data()[i] * s;
        return ret;
    }
    Matrix4 operator*(const Matrix4& rhs) const
    {
        Matrix4 ret;
        const float* a = Data();
        const float* b = rhs.Data();
        float* r = ret.Data();
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j)
                r[i * 4 + j] =
                    a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
        return ret;
    }
    Matrix4& operator*=(const Matrix4& rhs) { return *this = *this * rhs; }

    void SetTranslation(const Vector3& t)
    {
        m03_ = t.x_;
        m13_ = t.y_;
        m23_ = t.z_;
    }
    /// Replaces the upper-left 3x3 block.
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
    void SetScale(const Vector3& s)
    {
        m00_ = s.x_;
        m11_ = s.y_;
        m22_ = s.z_;
    }
    void SetScale(float s) { SetScale({s, s, s}); }

    constexpr Matrix3 ToMatrix3() const { return {m00_, m01_, m02_, m10_, m11_, m12_, m20_, m21_, m22_}; }
    constexpr Vector3 Translation() const { return {m03_, m13_, m23_}; }
    /// Rotation of the upper 3x3 block with its scale removed.
    Quaternion Rotation() const;
    Vector3 Scale() const { return ToMatrix3().Scale(); }
    /// Splits an affine matrix into translation, rotation and scale (negative determinant: X scale negative).
    void Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const;

    constexpr Matrix4 Transpose() const
    {
        return {m00_, m10_, m20_, m30_, m01_, m11_, m21_, m31_, m02_, m12_, m22_, m32_, m03_, m13_, m23_, m33_};
    }
    float Determinant() const;
    /// General inverse; a singular matrix gives ZERO.
    Matrix4 Inverse() const;

    float Element(unsigned row, unsigned column) const { return Data()[row * 4 + column]; }
    Vector4 Row(unsigned i) const { return Vector4(Data() + i * 4); }
    Vector4 Column(unsigned j) const { return {Element(0, j), Element(1, j), Element(2, j), Element(3, j)}; }

    bool Equals(const Matrix4& rhs, float eps = M_EPSILON) const
    {
        for (unsigned i = 0; i < 16; ++i)
            if (!Kelo::Equals(Data()[i], rhs.Data()[i], eps))
                return false;
        return true;
    }
    bool IsNaN() const
    {
        for (unsigned i = 0; i < 16; ++i)
            if (std::isnan(Data()[i]))
                return true;
        return false;
    }

    /// Row-major floats (shaders declare their matrices row_major).
    const float* Data() const { return &m00_; }
    float* Data() { return &m00_; }
    /// Sixteen row-major floats separated by spaces.
    std::string ToString() const;

    /// Perspective projection for a left-handed view space looking down +Z into OpenGL clip space:
    /// z = near maps to depth -1, z = far to +1. fovY is the full vertical angle in degrees; zoom
    /// narrows the view (2 = twice the magnification).
    static Matrix4 Perspective(float fovY, float aspect, float nearClip, float farClip, float zoom = 1.0f);
    /// Orthographic projection of a width x height view centred on the view axis, depth as Perspective.
    static Matrix4 Orthographic(float width, float height, float nearClip, float farClip);
    /// Orthographic projection of the box left..right, bottom..top, near..far (UI and 2D overlays).
    static Matrix4 OrthographicOffCenter(float left, float right, float bottom, float top, float nearClip,
                                         float farClip);

    float m00_{1.0f}, m01_{0.0f}, m02_{0.0f}, m03_{0.0f};
    float m10_{0.0f}, m11_{1.0f}, m12_{0.0f}, m13_{0.0f};
    float m20_{0.0f}, m21_{0.0f}, m22_{1.0f}, m23_{0.0f};
    float m30_{0.0f}, m31_{0.0f}, m32_{0.0f}, m33_{1.0f};

    static const Matrix4 ZERO;
    static const Matrix4 IDENTITY;
};

inline Matrix4 operator*(float lhs, const Matrix4& rhs)
{
    return rhs * lhs;
}

inline constexpr Matrix4 Matrix4::ZERO{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr Matrix4 Matrix4::IDENTITY{};

} // namespace Kelo
