/*
 * Describes vertex storage by a list of elements, packs them into a stride with computed offsets,
 * and leaves allocation, locking and release to the GPUBuffer base.
 */
#include "graphics/VertexBuffer.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"

#include <utility>

namespace Kelo
{

VertexBuffer::VertexBuffer(Context* context)
    : Object(context), GPUBuffer(context->GetSubsystem<Graphics>(), BUFFER_VERTEX, "VertexBuffer", "vertex", 0)
{
}

VertexBuffer::~VertexBuffer()
{
    // Graphics is told while the GPU buffer still exists, before Release frees it.
    if (Graphics* graphics = graphics_)
        graphics->OnVertexBufferDestroyed(this);
    Release();
}

// Elements are packed in list order without padding: a TYPE_VECTOR3, a TYPE_UBYTE4_NORM and a
// TYPE_VECTOR2 get offsets 0, 12 and 16, and the size is 24.
unsigned VertexBuffer::UpdateOffsets(std::vector<VertexElement>& elements)
{
    unsigned offset = 0;
    for (VertexElement& e : elements)
    {
        e.offset_ = offset;
        offset += ELEMENT_TYPESIZES[e.type_];
    }
    return offset;
}

bool VertexBuffer::SetSize(unsigned vertexCount, const std::vector<VertexElement>& elements, bool dynamic)
{
    if (!CheckNotLocked())
        return false;
    std::vector<VertexElement> layout = elements;
    unsigned vertexSize = UpdateOffsets(layout);
    // An empty layout is accepted only together with a count of zero.
    if (vertexCount && !vertexSize)
    {
        KELO_LOGERROR("VertexBuffer: empty element layout");
        return false;
    }
    if (!CheckSize(vertexCount, vertexSize))
        return false;
    // The layout is replaced only after the checks, so a refused call keeps the old one.
    elements_ = std::move(layout);
    return Allocate(vertexCount, vertexSize, dynamic);
}

const VertexElement* VertexBuffer::GetElement(VertexElementSemantic semantic, unsigned char index) const
{
    for (const VertexElement& e : elements_)
        if (e.semantic_ == semantic && e.index_ == index)
            return &e;
    return nullptr;
}

bool VertexBuffer::IsInstanceData() const
{
    // Without this test the loop would find no counterexample and report an empty layout as
    // instance data.
    if (elements_.empty())
        return false;
    for (const VertexElement& e : elements_)
        if (!e.perInstance_)
            return false;
    return true;
}

} // namespace Kelo
