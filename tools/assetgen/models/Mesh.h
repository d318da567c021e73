#pragma once

#include "math/BoundingBox.h"
#include "math/Matrix3x4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <cstdint>
#include <vector>

namespace Kelo::AssetGen
{

/// One vertex as the builders make it; ModelWriter picks the elements a model stores.
struct MeshVertex
{
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    /// xyz tangent along +u, w the handedness: bitangent = cross(normal, tangent) * w.
    Vector4 tangent{1.0f, 0.0f, 0.0f, 1.0f};
    uint8_t bones[4]{};
    float weights[4]{};
};

/// Indexed triangle list. Front faces: (b - a) x (c - a) points out of the surface, which is clockwise
/// seen from outside in the engine's left-handed frame.
struct Mesh
{
    std::vector<MeshVertex> vertices;
    std::vector<unsigned> indices;

    unsigned AddVertex(const MeshVertex& v)
    {
        vertices.push_back(v);
        return unsigned(vertices.size() - 1);
    }
    void AddTriangle(unsigned a, unsigned b, unsigned c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    unsigned TriangleCount() const { return unsigned(indices.size() / 3); }
};

/// Append `part` to `dest`, offsetting its indices.
void Merge(Mesh& dest, const Mesh& part);
/// Transform positions by `transform` and normals/tangents by its rotation part (renormalised).
void Transform(Mesh& mesh, const Matrix3x4& transform);
/// Scale positions per axis and fix the normals for it (inverse-transpose).
void Scale(Mesh& mesh, const Vector3& scale);
/// Map every uv from the unit square into the rectangle [u0,u1] x [v0,v1].
void RemapUVs(Mesh& mesh, float u0, float v0, float u1, float v1);
/// Flip any triangle whose winding disagrees with its vertices' normals, so builders need not get it right.
void OrientToNormals(Mesh& mesh);
/// Drop triangles of zero area (pole caps of revolved shapes).
void RemoveDegenerate(Mesh& mesh);
/// Smooth vertex normals from the area-weighted faces that use each vertex (separate vertices stay
/// separate, so hard edges built as split vertices survive).
void ComputeNormals(Mesh& mesh);
/// Per-vertex tangents from uv derivatives (Lengyel), orthogonalised against the normal.
void ComputeTangents(Mesh& mesh);
/// Bind every vertex fully to one bone.
void BindToBone(Mesh& mesh, uint8_t bone);
BoundingBox Bounds(const Mesh& mesh);

} // namespace Kelo::AssetGen
