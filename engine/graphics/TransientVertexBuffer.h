#pragma once

#include "core/Ptr.h"
#include "graphics/GraphicsDefs.h"

#include <vector>

namespace Kelo
{

class Context;
class VertexBuffer;

/// Vertices written anew every frame (UI quads, debug geometry, instance transforms): the buffer
/// is made on first use without a CPU copy, as dynamic storage grown to a power of two, so that a
/// count creeping upwards seldom reallocates.
class TransientVertexBuffer
{
public:
    /// minVertices is the smallest size ever allocated.
    TransientVertexBuffer(Context* context, std::vector<VertexElement> elements, unsigned minVertices = 1);
    ~TransientVertexBuffer();
    TransientVertexBuffer(const TransientVertexBuffer&) = delete;
    TransientVertexBuffer& operator=(const TransientVertexBuffer&) = delete;

    /// The buffer with room for count vertices, or null when it cannot be sized.
    VertexBuffer* Reserve(unsigned count);
    /// The buffer as last sized, or null before the first Reserve.
    VertexBuffer* GetBuffer() const { return buffer_.Get(); }

private:
    Context* context_;
    std::vector<VertexElement> elements_;
    unsigned minVertices_;
    SharedPtr<VertexBuffer> buffer_;
};

} // namespace Kelo
