#include "math/Matrix3x4.h"

#include "math/MathString.h"

namespace Kelo
{

namespace
{

// Splits a 3x3 block into a proper rotation and per-axis scale. Mirroring goes into the X scale so
// the rotation part stays a rotation; zero-scale axes are rebuilt from the others.
void DecomposeBlock(const Matrix3& m, Matrix3& rotation, Vector3& scale)
{
    Vector3 cols[3] = {m.Column(0), m.Column(1), m.Column(2)};
    float lens[3] = {cols[0].Length(), cols[1].Length(), cols[2].Length()};
    if (m.Determinant() < 0.0f)
        lens[0] = -lens[0];
    scale = Vector3(lens[0], lens[1], lens[2]);

    bool valid[3];
    unsigned numValid = 0;
    for (unsigned i = 0; i < 3; ++i)
    {
        valid[i] = lens[i] != 0.0f;
        if (valid[i])
        {
            cols[i] /= lens[i];
            ++numValid;
        }
    }
    if (numValid < 2)
    {
        rotation = Matrix3::IDENTITY;
        return;
    }
    if (numValid == 2)
    {
        for (unsigned i = 0; i < 3; ++i)
            if (!valid[i])
                cols[i] = cols[(i + 1) % 3].Cross(cols[(i + 2) % 3]).Normalized();
    }
    rotation = Matrix3(cols[0].x_, cols[1].x_, cols[2].x_, cols[0].y_, cols[1].y_, cols[2].y_, cols[0].z_, cols[1].z_,
                       cols[2].z_);
}

} // namespace

Quaternion Matrix3x4::Rotation() const
{
    Matrix3 rotation;
    Vector3 scale;
    DecomposeBlock(ToMatrix3(), rotation, scale);
    return Quaternion(rotation);
}

void Matrix3x4::Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const
{
    translation = Translation();
    Matrix3 rot;
    DecomposeBlock(ToMatrix3(), rot, scale);
    rotation = Quaternion(rot);
}

Matrix3x4 Matrix3x4::Inverse() const
{
    Matrix3 inv = ToMatrix3().Inverse();
    if (inv == Matrix3::ZERO)
        return ZERO;
    Matrix3x4 ret(inv);
    ret.SetTranslation(-(inv * Translation()));
    return ret;
}

std::string Matrix3x4::ToString() const
{
    return FloatsToString(Data(), 12);
}

// Shared with Matrix4 so both decompose identically.
void DecomposeMatrix3(const Matrix3& m, Matrix3& rotation, Vector3& scale)
{
    DecomposeBlock(m, rotation, scale);
}

} // namespace Kelo
