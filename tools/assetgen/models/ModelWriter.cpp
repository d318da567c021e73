/*
 * Packs meshes into a model's buffers and saves the result. AddGeometry interleaves all LODs of
 * one geometry into one vertex and one index buffer and appends both to data_; Write validates
 * data_, serialises it in memory and only then touches the disk. Bones and bone mappings set by
 * the caller go into the same data_, so Write comes last.
 */
#include "models/ModelWriter.h"

#include "common/FileOut.h"
#include "io/VectorBuffer.h"

#include <algorithm>
#include <cstdio>

namespace Kelo::AssetGen
{

namespace
{

void Put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

void PutFloats(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float f : values)
        Put(out, &f, 4);
}

} // namespace

void ModelWriter::AddGeometry(const std::vector<LodMesh>& lods)
{
    ModelVertexBuffer vb;
    // The order here must match the order in which the loop below emits values. A vertex takes 12
    // floats, or 48 bytes; weights and indices add 20 for a skinned one.
    vb.elements = {{ModelElementType::Vector3, ModelElementSemantic::Position, 0},
                   {ModelElementType::Vector3, ModelElementSemantic::Normal, 0},
                   {ModelElementType::Vector2, ModelElementSemantic::TexCoord, 0},
                   {ModelElementType::Vector4, ModelElementSemantic::Tangent, 0}};
    if (skinned_)
    {
        vb.elements.push_back({ModelElementType::Vector4, ModelElementSemantic::BlendWeights, 0});
        vb.elements.push_back({ModelElementType::UByte4, ModelElementSemantic::BlendIndices, 0});
    }
    ModelIndexBuffer ib;
    ModelGeometry geometry;
    std::vector<unsigned> indices;
    BoundingBox lod0Box;
    for (size_t l = 0; l < lods.size(); ++l)
    {
        const Mesh& mesh = lods[l].mesh;
        ModelGeometryLod lod;
        lod.distance = lods[l].distance;
        // The buffers are pushed only after the loop, so the current sizes are the positions they
        // will take.
        lod.vertexBuffer = unsigned(data_.vertexBuffers.size());
        lod.indexBuffer = unsigned(data_.indexBuffers.size());
        lod.vertexStart = vb.vertexCount;
        lod.vertexCount = unsigned(mesh.vertices.size());
        lod.indexStart = unsigned(indices.size());
        lod.indexCount = unsigned(mesh.indices.size());
        for (const MeshVertex& v : mesh.vertices)
        {
            PutFloats(vb.data, {v.position.x_, v.position.y_, v.position.z_, v.normal.x_, v.normal.y_, v.normal.z_,
                                v.uv.x_, v.uv.y_, v.tangent.x_, v.tangent.y_, v.tangent.z_, v.tangent.w_});
            if (skinned_)
            {
                PutFloats(vb.data, {v.weights[0], v.weights[1], v.weights[2], v.weights[3]});
                Put(vb.data, v.bones, 4);
            }
            data_.boundingBox.Merge(v.position);
            // The model's box covers every LOD of every geometry, while the geometry's centre
            // comes from its nearest LOD alone.
            if (l == 0)
                lod0Box.Merge(v.position);
        }
        // Indices are absolute within the shared vertex buffer: after a first LOD of 100 vertices,
        // index 5 of the second is stored as 105.
        for (unsigned i : mesh.indices)
            indices.push_back(lod.vertexStart + i);
        vb.vertexCount += lod.vertexCount;
        geometry.lods.push_back(lod);
    }
    unsigned maxIndex = 0;
    for (unsigned i : indices)
        maxIndex = std::max(maxIndex, i);
    // One size serves all LODs, so the largest index decides: 65535 still fits in 2 bytes, 65536
    // needs 4.
    ib.indexSize = maxIndex < 65536 ? 2 : 4;
    ib.indexCount = unsigned(indices.size());
    for (unsigned i : indices)
    {
        // Low byte first: index 300 in 2 bytes is stored as 44, 1.
        for (unsigned k = 0; k < ib.indexSize; ++k)
            ib.data.push_back(uint8_t(i >> (8 * k)));
    }
    geometry.center = lod0Box.Center();
    data_.vertexBuffers.push_back(std::move(vb));
    data_.indexBuffers.push_back(std::move(ib));
    data_.geometries.push_back(std::move(geometry));
}

bool ModelWriter::Write(const std::string& dataDir, const std::string& path)
{
    std::string error;
    if (!ValidateModelData(data_, &error))
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    VectorBuffer buffer;
    if (!WriteModelData(buffer, data_))
        return false;
    // The two strings are joined as they are, so dataDir has to bring its own trailing separator.
    return WriteFileBytes(dataDir + path, buffer.GetBuffer());
}

} // namespace Kelo::AssetGen
