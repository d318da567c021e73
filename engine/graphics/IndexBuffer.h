#pragma once

#include "core/Object.h"
#include "graphics/GPUObject.h"

#include <memory>
#include <vector>

namespace Kelo
{

/// 16- or 32-bit indices. Keeps a CPU copy by default, like VertexBuffer.
class IndexBuffer : public Object, public GPUObject
{
    KELO_OBJECT(IndexBuffer, Object);

public:
    explicit IndexBuffer(Context* context);
    ~IndexBuffer() override;

    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void Release() override;

    void SetShadowed(bool enable);
    bool SetSize(unsigned indexCount, bool largeIndices, bool dynamic = false);
    bool SetData(const void* data);
    bool SetDataRange(const void* data, unsigned start, unsigned count, bool discard = false);
    void* Lock(unsigned start, unsigned count, bool discard = false);
    void Unlock();

    bool IsShadowed() const { return shadowed_; }
    bool IsDynamic() const { return dynamic_; }
    bool IsLocked() const { return locked_; }
    unsigned GetIndexCount() const { return indexCount_; }
    /// 2 or 4.
    unsigned GetIndexSize() const { return indexSize_; }
    unsigned char* GetShadowData() const { return shadowData_.get(); }
    unsigned GetDataSize() const { return indexCount_ * indexSize_; }
    /// Smallest and largest index used in a range (needs the CPU copy).
    bool GetUsedVertexRange(unsigned start, unsigned count, unsigned& minVertex, unsigned& vertexCount) const;

private:
    bool Create();

    std::unique_ptr<unsigned char[]> shadowData_;
    std::vector<unsigned char> lockScratch_;
    unsigned indexCount_{0};
    unsigned indexSize_{2};
    unsigned lockStart_{0};
    unsigned lockCount_{0};
    bool lockDiscard_{false};
    bool shadowed_{true};
    bool dynamic_{false};
    bool locked_{false};
};

} // namespace Kelo
