#include "graphics/IndexBuffer.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"

#include <cstring>

namespace Kelo
{

IndexBuffer::IndexBuffer(Context* context) : Object(context), GPUObject(context->GetSubsystem<Graphics>())
{
}

IndexBuffer::~IndexBuffer()
{
    if (Graphics* graphics = graphics_)
        graphics->OnIndexBufferDestroyed(this);
    Release();
}

void IndexBuffer::OnDeviceLost()
{
    object_ = 0;
}

void IndexBuffer::OnDeviceReset()
{
    if (object_ || !indexCount_)
        return;
    Create();
    if (!shadowData_)
        dataLost_ = true;
}

void IndexBuffer::Release()
{
    if (object_)
    {
        if (GraphicsBackend* backend = GetBackend())
            backend->DestroyBuffer(BUFFER_INDEX, object_);
        object_ = 0;
    }
}

void IndexBuffer::SetShadowed(bool enable)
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

bool IndexBuffer::SetSize(unsigned indexCount, bool largeIndices, bool dynamic)
{
    if (locked_)
    {
        KELO_LOGERROR("IndexBuffer: cannot resize while locked");
        return false;
    }
    const unsigned indexSize = largeIndices ? 4 : 2;
    if ((unsigned long long)indexCount * indexSize > 0x7fffffffull)
    {
        KELO_LOGERROR("IndexBuffer: size too large");
        return false;
    }
    Release();
    indexCount_ = indexCount;
    indexSize_ = indexSize;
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

bool IndexBuffer::Create()
{
    if (!GetDataSize())
        return true;
    GraphicsBackend* backend = GetBackend();
    if (!backend)
        return true;
    object_ = backend->CreateBuffer(BUFFER_INDEX, GetDataSize(), dynamic_, shadowData_.get());
    if (!object_)
    {
        KELO_LOGERROR("IndexBuffer: could not create the GPU buffer");
        return false;
    }
    return true;
}

bool IndexBuffer::SetData(const void* data)
{
    return SetDataRange(data, 0, indexCount_, true);
}

bool IndexBuffer::SetDataRange(const void* data, unsigned start, unsigned count, bool discard)
{
    if (!data)
    {
        KELO_LOGERROR("IndexBuffer: null index data");
        return false;
    }
    if (start > indexCount_ || count > indexCount_ - start)
    {
        KELO_LOGERROR("IndexBuffer: data range out of bounds");
        return false;
    }
    if (!count)
        return true;
    const unsigned offset = start * indexSize_;
    const unsigned size = count * indexSize_;
    if (shadowData_ && (const unsigned char*)data != shadowData_.get() + offset)
        std::memcpy(shadowData_.get() + offset, data, size);
    if (object_)
        if (GraphicsBackend* backend = GetBackend())
            backend->UpdateBuffer(BUFFER_INDEX, object_, offset, size, data, discard && count == indexCount_);
    return true;
}

void* IndexBuffer::Lock(unsigned start, unsigned count, bool discard)
{
    if (locked_)
    {
        KELO_LOGERROR("IndexBuffer: already locked");
        return nullptr;
    }
    if (start > indexCount_ || count > indexCount_ - start || !count)
    {
        KELO_LOGERROR("IndexBuffer: lock range out of bounds");
        return nullptr;
    }
    lockStart_ = start;
    lockCount_ = count;
    lockDiscard_ = discard;
    locked_ = true;
    if (shadowData_)
        return shadowData_.get() + start * indexSize_;
    lockScratch_.assign((size_t)count * indexSize_, 0);
    return lockScratch_.data();
}

void IndexBuffer::Unlock()
{
    if (!locked_)
        return;
    locked_ = false;
    const void* src =
        shadowData_ ? (const void*)(shadowData_.get() + lockStart_ * indexSize_) : (const void*)lockScratch_.data();
    SetDataRange(src, lockStart_, lockCount_, lockDiscard_);
    lockScratch_.clear();
    lockScratch_.shrink_to_fit();
}

bool IndexBuffer::GetUsedVertexRange(unsigned start, unsigned count, unsigned& minVertex, unsigned& vertexCount) const
{
    if (!shadowData_ || start > indexCount_ || count > indexCount_ - start || !count)
        return false;
    unsigned lo = 0xffffffffu, hi = 0;
    for (unsigned i = start; i < start + count; ++i)
    {
        unsigned v;
        if (indexSize_ == 4)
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
    vertexCount = hi - lo + 1;
    return true;
}

} // namespace Kelo
