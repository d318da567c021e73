#pragma once

#include "graphics/GPUObject.h"

#include <memory>
#include <vector>

namespace Kelo
{

/// What vertex and index buffers share: a run of fixed-size elements in backend storage, an optional
/// CPU copy (on by default) that survives a device loss, and locking for in-place writes.
class GPUBuffer : public GPUObject
{
public:
    void OnDeviceReset() override;
    void Release() override;

    /// Keep a CPU copy of the data (on by default). Turning it off drops the copy.
    void SetShadowed(bool enable);
    /// Storage meant to be rewritten often (every frame) or rarely. Recreates the GPU storage with
    /// the new usage and uploads the CPU copy into it; refused without a CPU copy, which would lose
    /// the contents.
    bool SetDynamic(bool enable);
    /// Whole buffer, count * element size bytes.
    bool SetData(const void* data);
    /// count elements starting at start. discard lets the backend orphan the old storage.
    bool SetDataRange(const void* data, unsigned start, unsigned count, bool discard = false);
    /// Writable view of count elements from start (into the CPU copy or a scratch area); Unlock uploads.
    /// Without a CPU copy, a discarding lock's contents are undefined (write all of them), another
    /// lock's are zero.
    void* Lock(unsigned start, unsigned count, bool discard = false);
    void Unlock();

    bool IsShadowed() const { return shadowed_; }
    bool IsDynamic() const { return dynamic_; }
    bool IsLocked() const { return locked_; }
    unsigned char* GetShadowData() const { return shadowData_.get(); }
    unsigned GetDataSize() const { return count_ * stride_; }

protected:
    /// typeName and elementName ("VertexBuffer", "vertex") label the log lines.
    GPUBuffer(Graphics* graphics, BufferKind type, const char* typeName, const char* elementName, unsigned stride);

    /// Logs and refuses when a resize would pull the storage from under a lock.
    bool CheckNotLocked() const;
    /// Logs and refuses a byte size past what the backends take.
    bool CheckSize(unsigned count, unsigned stride) const;
    /// Replaces the storage with count zeroed elements of stride bytes.
    bool Allocate(unsigned count, unsigned stride, bool dynamic);

    std::unique_ptr<unsigned char[]> shadowData_;
    unsigned count_{0};
    unsigned stride_{0};

private:
    bool Create();
    void ResetShadowData();

    std::vector<unsigned char> lockScratch_;
    const BufferKind type_;
    const char* const typeName_;
    const char* const elementName_;
    unsigned lockStart_{0};
    unsigned lockCount_{0};
    bool lockDiscard_{false};
    bool shadowed_{true};
    bool dynamic_{false};
    bool locked_{false};
};

} // namespace Kelo
