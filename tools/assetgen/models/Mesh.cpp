/*
 * Edits indexed triangle meshes in place: joins, moves, scales and cleans them, and derives
 * normals, tangents and single-bone weights. Winding repair, degenerate removal and normal
 * averaging all rest on FaceCross, whose direction tells a face's side and whose length is twice
 * its area. The order of calls matters: OrientToNormals trusts the vertex normals, ComputeNormals
 * trusts the winding, and ComputeTangents needs final normals and uvs.
 */
#include "models/Mesh.h"

#include "math/Matrix3.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

Vector3 FaceCross(const Mesh& mesh, unsigned t)
{
    const Vector3& a = mesh.vertices[mesh.indices[t * 3]].position;
    const Vector3& b = mesh.vertices[mesh.indices[t * 3 + 1]].position;
    const Vector3& c = mesh.vertices[mesh.indices[t * 3 + 2]].position;
    return (b - a).Cross(c - a);
}

} // namespace

void Merge(Mesh& dest, const Mesh& part)
{
    // Must be read before the insert below. With 4 vertices already in dest, the part's index 2
    // becomes 6.
    unsigned base = unsigned(dest.vertices.size());
    dest.vertices.insert(dest.vertices.end(), part.vertices.begin(), part.vertices.end());
    for (unsigned i : part.indices)
        dest.indices.push_back(base + i);
}

void Transform(Mesh& mesh, const Matrix3x4& transform)
{
    Matrix3 rot = transform.ToMatrix3();
    // Normals need the inverse transpose to stay perpendicular to a surface that is scaled
    // unevenly; tangents lie in the surface and take the plain matrix. The 3x3 part must therefore
    // be invertible.
    Matrix3 normalMatrix = rot.Inverse().Transpose();
    for (MeshVertex& v : mesh.vertices)
    {
        v.position = transform * v.position;
        v.normal = (normalMatrix * v.normal).Normalized();
        Vector3 t = (rot * Vector3(v.tangent.x_, v.tangent.y_, v.tangent.z_)).Normalized();
        v.tangent = Vector4(t, v.tangent.w_);
    }
}

void Scale(Mesh& mesh, const Vector3& scale)
{
    for (MeshVertex& v : mesh.vertices)
    {
        v.position = v.position * scale;
        // Dividing is the inverse transpose of a pure scale: for scale (2, 1, 1) the normal
        // (0.707, 0.707, 0) becomes (0.447, 0.894, 0). No component of the scale may be zero.
        v.normal = (v.normal / scale).Normalized();
        Vector3 t = (Vector3(v.tangent.x_, v.tangent.y_, v.tangent.z_) * scale).Normalized();
        v.tangent = Vector4(t, v.tangent.w_);
    }
}

void RemapUVs(Mesh& mesh, float u0, float v0, float u1, float v1)
{
    // Nothing is clamped, so a uv outside the unit square lands outside the rectangle. With u0 =
    // 0.5 and u1 = 1, u = 0.5 becomes 0.75.
    for (MeshVertex& v : mesh.vertices)
        v.uv = Vector2(u0 + (u1 - u0) * v.uv.x_, v0 + (v1 - v0) * v.uv.y_);
}

void OrientToNormals(Mesh& mesh)
{
    for (unsigned t = 0; t < mesh.TriangleCount(); ++t)
    {
        Vector3 n = mesh.vertices[mesh.indices[t * 3]].normal + mesh.vertices[mesh.indices[t * 3 + 1]].normal +
                    mesh.vertices[mesh.indices[t * 3 + 2]].normal;
        // Only the sign counts, so the summed normal needs no normalising. Swapping two corners
        // reverses the cross product; a dot of exactly zero leaves the triangle as it is.
        if (FaceCross(mesh, t).Dot(n) < 0.0f)
            std::swap(mesh.indices[t * 3 + 1], mesh.indices[t * 3 + 2]);
    }
}

void RemoveDegenerate(Mesh& mesh)
{
    std::vector<unsigned> kept;
    kept.reserve(mesh.indices.size());
    for (unsigned t = 0; t < mesh.TriangleCount(); ++t)
    {
        // The squared length is compared, so the limit is a cross product of 1e-7, or an area of
        // 5e-8. Vertices stay in place even when no triangle uses them any more, which keeps the
        // other indices valid.
        if (FaceCross(mesh, t).LengthSquared() > 1e-14f)
            kept.insert(kept.end(), mesh.indices.begin() + t * 3, mesh.indices.begin() + t * 3 + 3);
    }
    mesh.indices.swap(kept);
}

void ComputeNormals(Mesh& mesh)
{
    std::vector<Vector3> sums(mesh.vertices.size(), Vector3::ZERO);
    for (unsigned t = 0; t < mesh.TriangleCount(); ++t)
    {
        // Area-weighted: the unnormalised cross product.
        Vector3 n = FaceCross(mesh, t);
        for (unsigned k = 0; k < 3; ++k)
            sums[mesh.indices[t * 3 + k]] += n;
    }
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
    {
        // A vertex without faces, or whose faces cancel out, keeps the normal it had.
        if (sums[i].LengthSquared() > 0.0f)
            mesh.vertices[i].normal = sums[i].Normalized();
    }
}

void ComputeTangents(Mesh& mesh)
{
    std::vector<Vector3> tan(mesh.vertices.size(), Vector3::ZERO), bitan(mesh.vertices.size(), Vector3::ZERO);
    for (unsigned t = 0; t < mesh.TriangleCount(); ++t)
    {
        unsigned i0 = mesh.indices[t * 3], i1 = mesh.indices[t * 3 + 1], i2 = mesh.indices[t * 3 + 2];
        const MeshVertex &a = mesh.vertices[i0], &b = mesh.vertices[i1], &c = mesh.vertices[i2];
        Vector3 e1 = b.position - a.position, e2 = c.position - a.position;
        float du1 = b.uv.x_ - a.uv.x_, dv1 = b.uv.y_ - a.uv.y_;
        float du2 = c.uv.x_ - a.uv.x_, dv2 = c.uv.y_ - a.uv.y_;
        float det = du1 * dv2 - du2 * dv1;
        // The determinant is twice the triangle's signed area in uv space. A triangle with
        // collapsed uvs, such as one whose v is constant, has no gradient and would divide by
        // zero.
        if (std::fabs(det) < 1e-12f)
            continue;
        float r = 1.0f / det;
        Vector3 sdir = (e1 * dv2 - e2 * dv1) * r;
        Vector3 tdir = (e2 * du1 - e1 * du2) * r;
        for (unsigned i : {i0, i1, i2})
        {
            tan[i] += sdir;
            bitan[i] += tdir;
        }
    }
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
    {
        MeshVertex& v = mesh.vertices[i];
        Vector3 n = v.normal;
        Vector3 t = tan[i] - n * n.Dot(tan[i]);
        if (t.LengthSquared() < 1e-12f)
        {
            // No usable uv gradient (a pole): any direction perpendicular to the normal will do.
            Vector3 helper = std::fabs(n.x_) < 0.9f ? Vector3::RIGHT : Vector3::UP;
            // The 0.9 limit keeps the helper well away from parallel to the normal, so this
            // difference cannot vanish: a normal along x picks UP instead of RIGHT.
            t = helper - n * n.Dot(helper);
        }
        t.Normalize();
        // Mirrored uvs make the accumulated bitangent oppose cross(n, t) and give -1. With no
        // bitangent at all the result is 1.
        float w = n.Cross(t).Dot(bitan[i]) < 0.0f ? -1.0f : 1.0f;
        v.tangent = Vector4(t, w);
    }
}

void BindToBone(Mesh& mesh, uint8_t bone)
{
    for (MeshVertex& v : mesh.vertices)
    {
        // All four slots are cleared first, so weights from an earlier binding cannot push the sum
        // above 1.
        for (unsigned k = 0; k < 4; ++k)
        {
            v.bones[k] = 0;
            v.weights[k] = 0.0f;
        }
        v.bones[0] = bone;
        v.weights[0] = 1.0f;
    }
}

BoundingBox Bounds(const Mesh& mesh)
{
    BoundingBox box;
    for (const MeshVertex& v : mesh.vertices)
        box.Merge(v.position);
    return box;
}

} // namespace Kelo::AssetGen
