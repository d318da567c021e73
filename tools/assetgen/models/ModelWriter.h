#pragma once

#include "models/Mesh.h"
#include "resource/ModelFormat.h"

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// One level of detail of a geometry and the distance from which it shows.
struct LodMesh
{
    float distance{};
    Mesh mesh;
};

/// Model assembled from meshes: one vertex and one index buffer per geometry holding all its LODs.
/// Vertices carry position, normal, texcoord and tangent, plus blend weights and indices when skinned.
class ModelWriter
{
public:
    explicit ModelWriter(bool skinned = false) : skinned_(skinned) {}

    /// Add a geometry with its LODs (nearest first).
    void AddGeometry(const std::vector<LodMesh>& lods);
    void AddGeometry(const Mesh& mesh) { AddGeometry(std::vector<LodMesh>{{0.0f, mesh}}); }
    /// Bones in final order (parents before children); blend indices refer to these directly.
    void SetBones(const std::vector<ModelBone>& bones) { data_.bones = bones; }

    ModelData& GetData() { return data_; }
    /// Validate, serialise and write under dataDir + path (one line printed per file).
    bool Write(const std::string& dataDir, const std::string& path);

private:
    bool skinned_;
    ModelData data_;
};

} // namespace Kelo::AssetGen
