#pragma once

#include "core/Object.h"
#include "graphics/GPUBuffer.h"
#include "graphics/GraphicsDefs.h"

#include <vector>

namespace Kelo
{

/// Vertex (or per-instance) data with an element layout. Keeps a CPU copy by default so that ray
/// casts and physics can read the geometry.
class VertexBuffer : public Object, public GPUBuffer
{
    KELO_OBJECT(VertexBuffer, Object);

public:
    explicit VertexBuffer(Context* context);
    ~VertexBuffer() override;

    /// Allocates count vertices of the layout; offsets are computed. Contents are zeroed.
    bool SetSize(unsigned vertexCount, const std::vector<VertexElement>& elements, bool dynamic = false);

    unsigned GetVertexCount() const { return count_; }
    unsigned GetVertexSize() const { return stride_; }
    const std::vector<VertexElement>& GetElements() const { return elements_; }
    /// First element with the semantic and index, or null.
    const VertexElement* GetElement(VertexElementSemantic semantic, unsigned char index = 0) const;
    bool HasElement(VertexElementSemantic semantic, unsigned char index = 0) const
    {
        return GetElement(semantic, index) != nullptr;
    }
    /// Whether every element is per-instance (an instance stream).
    bool IsInstanceData() const;

    /// Computes element offsets in place and returns the vertex size.
    static unsigned UpdateOffsets(std::vector<VertexElement>& elements);

private:
    std::vector<VertexElement> elements_;
};

} // namespace Kelo
