#pragma once

#include "core/Ptr.h"
#include "math/BoundingBox.h"
#include "resource/ModelFormat.h"
#include "resource/Resource.h"

#include <vector>

namespace Kelo
{

class Geometry;
class IndexBuffer;
class VertexBuffer;

/// A model on the GPU: vertex and index buffers, geometries with their levels of detail, the
/// bounding box and (for skinned models) the bones and per-geometry bone mappings. Loads the
/// ".mdl" format through ReadModelData; can also be assembled in code.
class Model : public Resource
{
    KELO_OBJECT(Model, Resource);

public:
    explicit Model(Context* context);
    ~Model() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    /// Builds everything from parsed model data (validated first).
    bool SetData(const ModelData& data);
    /// A deep copy: new vertex and index buffers holding copies of the data (CPU copies included),
    /// geometries that point at the copies, and the same bounds, centres, bones and bone mappings.
    /// Null (with a log line) when a buffer has no CPU copy to take the data from.
    SharedPtr<Model> Clone(const std::string& cloneName = std::string()) const;

    void SetBoundingBox(const BoundingBox& box) { boundingBox_ = box; }
    bool SetVertexBuffers(const std::vector<SharedPtr<VertexBuffer>>& buffers);
    bool SetIndexBuffers(const std::vector<SharedPtr<IndexBuffer>>& buffers);
    void SetNumGeometries(unsigned num);
    bool SetNumGeometryLodLevels(unsigned index, unsigned num);
    bool SetGeometry(unsigned index, unsigned lodLevel, Geometry* geometry);
    bool SetGeometryCenter(unsigned index, const Vector3& center);

    const BoundingBox& GetBoundingBox() const { return boundingBox_; }
    const std::vector<SharedPtr<VertexBuffer>>& GetVertexBuffers() const { return vertexBuffers_; }
    const std::vector<SharedPtr<IndexBuffer>>& GetIndexBuffers() const { return indexBuffers_; }
    unsigned GetNumGeometries() const { return (unsigned)geometries_.size(); }
    unsigned GetNumGeometryLodLevels(unsigned index) const;
    const std::vector<std::vector<SharedPtr<Geometry>>>& GetGeometries() const { return geometries_; }
    Geometry* GetGeometry(unsigned index, unsigned lodLevel) const;
    const Vector3& GetGeometryCenter(unsigned index) const;
    const std::vector<Vector3>& GetGeometryCenters() const { return geometryCenters_; }
    /// Global bone index per blend index value, per geometry (empty for static models).
    const std::vector<std::vector<unsigned>>& GetGeometryBoneMappings() const { return geometryBoneMappings_; }
    /// The skeleton's bones in bind pose (empty for static models).
    const std::vector<ModelBone>& GetBones() const { return bones_; }
    /// Triangles at the first level of detail.
    unsigned GetNumTriangles() const;

private:
    ModelData loadData_;
    BoundingBox boundingBox_;
    std::vector<SharedPtr<VertexBuffer>> vertexBuffers_;
    std::vector<SharedPtr<IndexBuffer>> indexBuffers_;
    std::vector<std::vector<SharedPtr<Geometry>>> geometries_;
    std::vector<Vector3> geometryCenters_;
    std::vector<std::vector<unsigned>> geometryBoneMappings_;
    std::vector<ModelBone> bones_;
};

} // namespace Kelo
