#pragma once

#include "core/Object.h"
#include "graphics/GPUBuffer.h"

namespace Kelo
{

/// 16- or 32-bit indices. Keeps a CPU copy by default, like VertexBuffer.
class IndexBuffer : public Object, public GPUBuffer
{
    KELO_OBJECT(IndexBuffer, Object);

public:
    explicit IndexBuffer(Context* context);
    ~IndexBuffer() override;

    bool SetSize(unsigned indexCount, bool largeIndices, bool dynamic = false);

    unsigned GetIndexCount() const { return count_; }
    /// 2 or 4.
    unsigned GetIndexSize() const { return stride_; }
    /// Smallest and largest index used in a range (needs the CPU copy).
    bool GetUsedVertexRange(unsigned start, unsigned count, unsigned& minVertex, unsigned& vertexCount) const;
};

} // namespace Kelo
