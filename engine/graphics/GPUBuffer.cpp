/*
 * Keeps a GPU buffer and an optional CPU copy of its contents in step. Allocate records the layout
 * and Create makes the backend object, filling it from the CPU copy when there is one. Writes
 * arrive through SetData, SetDataRange or a Lock and Unlock pair, and end in SetDataRange, which
 * updates the CPU copy first and then the GPU object. With no backend object, the CPU copy alone
 * takes the data, and a later Create uploads it.
 */
#include "graphics/GPUBuffer.h"

#include "core/Log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Kelo
{

GPUBuffer::GPUBuffer(Graphics* graphics, BufferKind type, const char* typeName, const char* elementName,
                     unsigned stride)
    : GPUObject(graphics), stride_(stride), type_(type), typeName_(typeName), elementName_(elementName)
{
}

void GPUBuffer::OnDeviceReset()
{
    if (object_ || !count_)
        return;
    Create();
    // Without a CPU copy the new object has no contents to restore, so the owner must fill it
    // again.
    if (!shadowData_)
        dataLost_ = true;
}

void GPUBuffer::Release()
{
    if (object_)
    {
        if (GraphicsBackend* backend = GetBackend())
            backend->DestroyBuffer(type_, object_);
        // Cleared even when the backend is gone, so a second Release does nothing and Create can
        // start afresh.
        object_ = 0;
    }
}

void GPUBuffer::ResetShadowData()
{
    shadowData_.reset(new unsigned char[GetDataSize()]);
    std::memset(shadowData_.get(), 0, GetDataSize());
}

void GPUBuffer::SetShadowed(bool enable)
{
    if (enable == shadowed_)
        return;
    shadowed_ = enable;
    if (enable && GetDataSize())
        ResetShadowData();
    else if (!enable)
        shadowData_.reset();
}

bool GPUBuffer::SetDynamic(bool enable)
{
    if (enable == dynamic_)
        return true;
    if (!CheckNotLocked())
        return false;
    // Changing the usage recreates the object, and only the CPU copy can refill it.
    if (GetDataSize() && !shadowData_)
    {
        KELO_LOGERROR(std::string(typeName_) + ": cannot change the usage without a CPU copy of the data");
        return false;
    }
    dynamic_ = enable;
    Release();
    return Create();
}

bool GPUBuffer::CheckNotLocked() const
{
    if (!locked_)
        return true;
    KELO_LOGERROR(std::string(typeName_) + ": cannot resize while locked");
    return false;
}

bool GPUBuffer::CheckSize(unsigned count, unsigned stride) const
{
    // Guard the byte size against 32-bit overflow before allocating.
    if ((unsigned long long)count * stride <= 0x7fffffffull)
        return true;
    KELO_LOGERROR(std::string(typeName_) + ": size too large");
    return false;
}

bool GPUBuffer::Allocate(unsigned count, unsigned stride, bool dynamic)
{
    // Must precede Create, which overwrites object_ and would leak the old handle.
    Release();
    count_ = count;
    stride_ = stride;
    dynamic_ = dynamic;
    dataLost_ = false;
    shadowData_.reset();
    if (shadowed_ && GetDataSize())
        ResetShadowData();
    return Create();
}

bool GPUBuffer::Create()
{
    if (!GetDataSize())
        return true;
    GraphicsBackend* backend = GetBackend();
    // Having no backend counts as success: object_ stays 0 and OnDeviceReset can create it later.
    if (!backend)
        return true;
    object_ = backend->CreateBuffer(type_, GetDataSize(), dynamic_, shadowData_.get());
    if (!object_)
    {
        KELO_LOGERROR(std::string(typeName_) + ": could not create the GPU buffer");
        return false;
    }
    return true;
}

bool GPUBuffer::SetData(const void* data)
{
    return SetDataRange(data, 0, count_, true);
}

bool GPUBuffer::SetDataRange(const void* data, unsigned start, unsigned count, bool discard)
{
    if (!data)
    {
        KELO_LOGERROR(std::string(typeName_) + ": null " + elementName_ + " data");
        return false;
    }
    if (!stride_)
    {
        KELO_LOGERROR(std::string(typeName_) + ": SetData before SetSize");
        return false;
    }
    // Subtracting after the start test cannot wrap, while start + count could. With count_ 10 and
    // start 8, a count of 3 exceeds the 2 left and is rejected.
    if (start > count_ || count > count_ - start)
    {
        KELO_LOGERROR(std::string(typeName_) + ": data range out of bounds");
        return false;
    }
    if (!count)
        return true;
    const unsigned offset = start * stride_;
    const unsigned size = count * stride_;
    // Unlock passes a pointer into the CPU copy itself, where memcpy would overlap source and
    // destination.
    if (shadowData_ && (const unsigned char*)data != shadowData_.get() + offset)
        std::memcpy(shadowData_.get() + offset, data, size);
    // Discard is passed on only when the range covers the whole buffer, since a partial write must
    // keep the other elements.
    if (object_)
        if (GraphicsBackend* backend = GetBackend())
            backend->UpdateBuffer(type_, object_, offset, size, data, discard && count == count_);
    return true;
}

void* GPUBuffer::Lock(unsigned start, unsigned count, bool discard)
{
    if (locked_)
    {
        KELO_LOGERROR(std::string(typeName_) + ": already locked");
        return nullptr;
    }
    if (!stride_ || start > count_ || count > count_ - start || !count)
    {
        KELO_LOGERROR(std::string(typeName_) + ": lock range out of bounds");
        return nullptr;
    }
    lockStart_ = start;
    lockCount_ = count;
    lockDiscard_ = discard;
    locked_ = true;
    if (shadowData_)
        return shadowData_.get() + start * stride_;
    // The scratch area outlives the lock: buffers without a CPU copy are the ones rewritten every
    // frame (instances, debug lines), which would otherwise allocate and clear megabytes each time.
    const size_t bytes = (size_t)count * stride_;
    if (lockScratch_.size() < bytes)
        lockScratch_.resize(bytes);
    // Elements the caller leaves unwritten then upload as zero. With discard, leftovers from
    // earlier locks remain, so the caller must write the full range.
    if (!discard)
        std::fill_n(lockScratch_.begin(), bytes, (unsigned char)0);
    return lockScratch_.data();
}

void GPUBuffer::Unlock()
{
    if (!locked_)
        return;
    locked_ = false;
    // The CPU copy is addressed from the buffer start, the scratch area from the lock start:
    // locking at element 4 with stride 16 reads from byte 64 or byte 0.
    const void* src =
        shadowData_ ? (const void*)(shadowData_.get() + lockStart_ * stride_) : (const void*)lockScratch_.data();
    SetDataRange(src, lockStart_, lockCount_, lockDiscard_);
}

} // namespace Kelo
