#include "graphics/VertexBuffer.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"

#include <cstring>

namespace Kelo
{

VertexBuffer::VertexBuffer(Context* context) : Object(context), GPUObject(context->GetSubsystem<Graphics>())
{
}

VertexBuffer::~VertexBuffer()
{
    if (Graphics* graphics = graphics_)
        graphics->OnVertexBufferDestroyed(this);
    Release();
}

void VertexBuffer::OnDeviceLost()
{
    object_ = 0;
}

void VertexBuffer::OnDeviceReset()
{
    if (object_ || !vertexCount_)
        return;
    Create();
    if (!shadowData_)
        dataLost_ = true;
}

void VertexBuffer::Release()
{
    if (object_)
    {
        if (GraphicsBackend* backend = GetBackend())
            backend->DestroyBuffer(BUFFER_VERTEX, object_);
        object_ = 0;
    }
}

void VertexBuffer::SetShadowed(bool enable)
{
    if (enable == shadowed_)
        return;
    shadowed_ = enable;
    if (enable && GetDataSize())
    {
        shadowData_.reset(new unsigned char[GetDataSize()]);
        std::memset(shadowData_.get(), 0, GetDataSize());
    }
    else if (!enable)
        shadowData_.reset();
}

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
    if (locked_)
    {
        KELO_LOGERROR("VertexBuffer: cannot resize while locked");
        return false;
    }
    std::vector<VertexElement> layout = elements;
    unsigned vertexSize = UpdateOffsets(layout);
    if (vertexCount && !vertexSize)
    {
        KELO_LOGERROR("VertexBuffer: empty element layout");
        return false;
    }
    // Guard the byte size against 32-bit overflow before allocating.
    if (vertexSize && (unsigned long long)vertexCount * vertexSize > 0x7fffffffull)
    {
        KELO_LOGERROR("VertexBuffer: size too large");
        return false;
    }

    Release();
    elements_ = std::move(layout);
    vertexCount_ = vertexCount;
    vertexSize_ = vertexSize;
    dynamic_ = dynamic;
    dataLost_ = false;
    shadowData_.reset();
    if (shadowed_ && GetDataSize())
    {
        shadowData_.reset(new unsigned char[GetDataSize()]);
        std::memset(shadowData_.get(), 0, GetDataSize());
    }
    return Create();
}

bool VertexBuffer::Create()
{
    if (!GetDataSize())
        return true;
    GraphicsBackend* backend = GetBackend();
    if (!backend)
        return true;
    object_ = backend->CreateBuffer(BUFFER_VERTEX, GetDataSize(), dynamic_, shadowData_.get());
    if (!object_)
    {
        KELO_LOGERROR("VertexBuffer: could not create the GPU buffer");
        return false;
    }
    return true;
}

bool VertexBuffer::SetData(const void* data)
{
    return SetDataRange(data, 0, vertexCount_, true);
}

bool VertexBuffer::SetDataRange(const void* data, unsigned start, unsigned count, bool discard)
{
    if (!data)
    {
        KELO_LOGERROR("VertexBuffer: null vertex data");
        return false;
    }
    if (!vertexSize_)
    {
        KELO_LOGERROR("VertexBuffer: SetData before SetSize");
        return false;
    }
    if (start > vertexCount_ || count > vertexCount_ - start)
    {
        KELO_LOGERROR("VertexBuffer: data range out of bounds");
        return false;
    }
    if (!count)
        return true;
    const unsigned offset = start * vertexSize_;
    const unsigned size = count * vertexSize_;
    if (shadowData_ && (const unsigned char*)data != shadowData_.get() + offset)
        std::memcpy(shadowData_.get() + offset, data, size);
    if (object_)
        if (GraphicsBackend* backend = GetBackend())
            backend->UpdateBuffer(BUFFER_VERTEX, object_, offset, size, data, discard && count == vertexCount_);
    return true;
}

void* VertexBuffer::Lock(unsigned start, unsigned count, bool discard)
{
    if (locked_)
    {
        KELO_LOGERROR("VertexBuffer: already locked");
        return nullptr;
    }
    if (!vertexSize_ || start > vertexCount_ || count > vertexCount_ - start || !count)
    {
        KELO_LOGERROR("VertexBuffer: lock range out of bounds");
        return nullptr;
    }
    lockStart_ = start;
    lockCount_ = count;
    lockDiscard_ = discard;
    locked_ = true;
    if (shadowData_)
        return shadowData_.get() + start * vertexSize_;
    lockScratch_.assign((size_t)count * vertexSize_, 0);
    return lockScratch_.data();
}

void VertexBuffer::Unlock()
{
    if (!locked_)
        return;
    locked_ = false;
    const void* src =
        shadowData_ ? (const void*)(shadowData_.get() + lockStart_ * vertexSize_) : (const void*)lockScratch_.data();
    SetDataRange(src, lockStart_, lockCount_, lockDiscard_);
    lockScratch_.clear();
    lockScratch_.shrink_to_fit();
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
    if (elements_.empty())
        return false;
    for (const VertexElement& e : elements_)
        if (!e.perInstance_)
            return false;
    return true;
}

} // namespace Kelo
