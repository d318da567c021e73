#include "math/Matrix3.h"

#include "math/MathString.h"

namespace Kelo
{

Matrix3 Matrix3::Inverse() const
{
    float det = Determinant();
    // Only an exactly singular matrix is refused: tiny scales (det 1e-9) are still invertible.
    if (det == 0.0f || !std::isfinite(det))
        return ZERO;
    float invDet = 1.0f / det;
    return Matrix3(m11_ * m22_ - m12_ * m21_, m02_ * m21_ - m01_ * m22_, m01_ * m12_ - m02_ * m11_,
                   m12_ * m20_ - m10_ * m22_, m00_ * m22_ - m02_ * m20_, m02_ * m10_ - m00_ * m12_,
                   m10_ * m21_ - m11_ * m20_, m01_ * m20_ - m00_ * m21_, m00_ * m11_ - m01_ * m10_) *
           invDet;
}

std::string Matrix3::ToString() const
{
    return FloatsToString(Data(), 9);
}

} // namespace Kelo
