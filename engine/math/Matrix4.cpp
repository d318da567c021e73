/*
 * Implements the heavier Matrix4 operations: taking a transform apart, inverting it and building
 * projections. Decomposition is handed to the 3x3 helper or to Matrix3x4, so it looks only at the
 * affine part. Determinant and inverse share one scheme of 2x2 minors, repeated in both functions.
 * Bad input yields a fixed matrix rather than an error: ZERO from the inverse, IDENTITY from the
 * projections.
 */
#include "math/Matrix4.h"

#include "math/MathString.h"
#include "math/Matrix3x4.h"

namespace Kelo
{

void DecomposeMatrix3(const Matrix3& m, Matrix3& rotation, Vector3& scale);

Quaternion Matrix4::Rotation() const
{
    Matrix3 rotation;
    Vector3 scale;
    // The scale has to come out first, because the quaternion conversion expects orthonormal
    // columns; it is then dropped.
    DecomposeMatrix3(ToMatrix3(), rotation, scale);
    return Quaternion(rotation);
}

void Matrix4::Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const
{
    // The conversion discards the fourth row, so any perspective part is ignored.
    Matrix3x4(*this).Decompose(translation, rotation, scale);
}

float Matrix4::Determinant() const
{
    const float* m = Data();
    // Laplace expansion by 2x2 minors of the top two and bottom two rows.
    float s0 = m[0] * m[5] - m[4] * m[1];
    // The s terms take column pairs 01, 02, 03, 12, 13, 23 in that order.
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    // Each c minor covers the two columns its s partner leaves out: s0 uses 0 and 1, c5 uses 2 and
    // 3. For a scale of (2, 3, 4), s0 = 6 and c5 = 4, so the determinant is 24.
    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

Matrix4 Matrix4::Inverse() const
{
    const float* m = Data();
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Also catches overflow and NaN. Only an exact zero counts as singular, so a nearly singular
    // matrix goes on and gets very large elements.
    if (det == 0.0f || !std::isfinite(det))
        return ZERO;
    float inv = 1.0f / det;

    Matrix4 r;
    float* o = r.Data();
    // Transposed cofactors over the determinant. For the scale (2, 3, 4), o[0] = 3 * 4 / 24 = 0.5.
    o[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv;
    o[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv;
    o[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv;
    o[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv;
    o[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv;
    o[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv;
    o[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv;
    o[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv;
    o[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv;
    o[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv;
    o[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv;
    o[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv;
    o[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv;
    o[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv;
    o[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv;
    o[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv;
    return r;
}

Matrix4 Matrix4::Perspective(float fovY, float aspect, float nearClip, float farClip, float zoom)
{
    // Nonsensical camera settings would give infinities; fall back to a harmless matrix.
    if (!(fovY > 0.0f && fovY < 180.0f) || !(aspect > 0.0f) || !(farClip > nearClip) || !(zoom > 0.0f))
        return IDENTITY;
    // At fovY = 90 and zoom = 1, h is 1; an aspect of 2 then halves w to 0.5.
    float h = zoom / Tan(fovY * 0.5f);
    float w = h / aspect;
    float q = 1.0f / (farClip - nearClip);
    // Starts from ZERO, not identity, because m33_ must be 0 for w to equal the view-space z.
    Matrix4 r = ZERO;
    r.m00_ = w;
    r.m11_ = h;
    // With near = 1 and far = 3 these are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3
    // = 1.
    r.m22_ = (farClip + nearClip) * q;
    r.m23_ = -2.0f * farClip * nearClip * q;
    r.m32_ = 1.0f;
    return r;
}

Matrix4 Matrix4::Orthographic(float width, float height, float nearClip, float farClip)
{
    float h = height * 0.5f;
    float w = width * 0.5f;
    return OrthographicOffCenter(-w, w, -h, h, nearClip, farClip);
}

Matrix4 Matrix4::OrthographicOffCenter(float left, float right, float bottom, float top, float nearClip, float farClip)
{
    // Only empty ranges are refused; swapped bounds are accepted and flip that axis.
    if (right == left || top == bottom || farClip == nearClip)
        return IDENTITY;
    Matrix4 r;
    // For left = 0 and right = 800 the scale is 0.0025 and the offset -1, so x = 0 lands on -1 and
    // x = 800 on 1.
    r.m00_ = 2.0f / (right - left);
    r.m03_ = -(right + left) / (right - left);
    r.m11_ = 2.0f / (top - bottom);
    r.m13_ = -(top + bottom) / (top - bottom);
    r.m22_ = 2.0f / (farClip - nearClip);
    r.m23_ = -(farClip + nearClip) / (farClip - nearClip);
    return r;
}

std::string Matrix4::ToString() const
{
    return FloatsToString(Data(), 16);
}

} // namespace Kelo
