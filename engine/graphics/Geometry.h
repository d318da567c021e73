#pragma once

#include "core/Object.h"
#include "core/Ptr.h"
#include "graphics/GraphicsDefs.h"
#include "math/Ray.h"
#include "math/Vector2.h"

#include <vector>

namespace Kelo
{

class Graphics;
class IndexBuffer;
class VertexBuffer;

/// A draw range over vertex buffers and an optional index buffer: one level of detail of one
/// part of a model. Ray queries read the buffers' CPU copies.
class Geometry : public Object
{
    KELO_OBJECT(Geometry, Object);

public:
    explicit Geometry(Context* context);
    ~Geometry() override;

    bool SetNumVertexBuffers(unsigned num);
    bool SetVertexBuffer(unsigned index, VertexBuffer* buffer);
    void SetIndexBuffer(IndexBuffer* buffer);
    /// Indexed range; the vertex range is taken from the indices when the index buffer has a CPU copy.
    bool SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, bool getUsedVertexRange = true);
    bool SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned vertexStart,
                      unsigned vertexCount, bool checkIllegal = true);
    void SetLodDistance(float distance);

    /// Binds the buffers and draws.
    void Draw(Graphics* graphics);
    /// Binds the buffers plus an instance stream and draws instanceCount instances from instanceOffset.
    void DrawInstanced(Graphics* graphics, VertexBuffer* instanceBuffer, unsigned instanceOffset,
                       unsigned instanceCount);

    const std::vector<SharedPtr<VertexBuffer>>& GetVertexBuffers() const { return vertexBuffers_; }
    unsigned GetNumVertexBuffers() const { return (unsigned)vertexBuffers_.size(); }
    VertexBuffer* GetVertexBuffer(unsigned index) const;
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
    PrimitiveType GetPrimitiveType() const { return primitiveType_; }
    unsigned GetIndexStart() const { return indexStart_; }
    unsigned GetIndexCount() const { return indexCount_; }
    unsigned GetVertexStart() const { return vertexStart_; }
    unsigned GetVertexCount() const { return vertexCount_; }
    float GetLodDistance() const { return lodDistance_; }
    /// Triangles (or other primitives) one draw produces.
    unsigned GetPrimitiveCount() const;
    bool IsEmpty() const { return indexCount_ == 0 && vertexCount_ == 0; }

    /// Nearest triangle hit of a ray in the geometry's own space; M_INFINITY when missed or when the
    /// geometry is not a triangle list with CPU copies. outNormal faces the ray origin.
    float GetHitDistance(const Ray& ray, Vector3* outNormal = nullptr, Vector2* outTexCoord = nullptr) const;
    /// Whether the ray hits any triangle closer than the given distance.
    bool IsInside(const Ray& ray) const;

private:
    std::vector<SharedPtr<VertexBuffer>> vertexBuffers_;
    SharedPtr<IndexBuffer> indexBuffer_;
    std::vector<VertexBuffer*> bindScratch_;
    PrimitiveType primitiveType_{TRIANGLE_LIST};
    unsigned indexStart_{0};
    unsigned indexCount_{0};
    unsigned vertexStart_{0};
    unsigned vertexCount_{0};
    float lodDistance_{0.0f};
};

} // namespace Kelo
