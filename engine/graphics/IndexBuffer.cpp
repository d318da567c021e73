/*
 * Sizes an index buffer and scans its CPU copy for the vertices a draw touches. The storage itself
 * lives in GPUBuffer, where count_ is the number of indices and stride_ their byte size.
 */
#include "graphics/IndexBuffer.h"

#include "core/Context.h"
#include "graphics/Graphics.h"

#include <cstring>

namespace Kelo
{

IndexBuffer::IndexBuffer(Context* context)
    : Object(context), GPUBuffer(context->GetSubsystem<Graphics>(), BUFFER_INDEX, "IndexBuffer", "index", 2)
{
}

// Graphics is told first, before Release gives up the buffer.
IndexBuffer::~IndexBuffer()
{
    if (Graphics* graphics = graphics_)
        graphics->OnIndexBufferDestroyed(this);
    Release();
}

bool IndexBuffer::SetSize(unsigned indexCount, bool largeIndices, bool dynamic)
{
    if (!CheckNotLocked())
        return false;
    const unsigned indexSize = largeIndices ? 4 : 2;
    if (!CheckSize(indexCount, indexSize))
        return false;
    return Allocate(indexCount, indexSize, dynamic);
}

bool IndexBuffer::GetUsedVertexRange(unsigned start, unsigned count, unsigned& minVertex, unsigned& vertexCount) const
{
    // Once start <= count_ holds, the subtraction cannot wrap, whereas start + count could. On
    // failure the outputs are left untouched.
    if (!shadowData_ || start > count_ || count > count_ - start || !count)
        return false;
    unsigned lo = 0xffffffffu, hi = 0;
    for (unsigned i = start; i < start + count; ++i)
    {
        unsigned v;
        if (stride_ == 4)
            std::memcpy(&v, shadowData_.get() + i * 4, 4);
        else
        {
            unsigned short s;
            std::memcpy(&s, shadowData_.get() + i * 2, 2);
            v = s;
        }
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    minVertex = lo;
    // The span includes both ends and any unused vertices between: indices 5, 9, 7 give minVertex
    // 5 and vertexCount 5.
    vertexCount = hi - lo + 1;
    return true;
}

} // namespace Kelo
