#pragma once

#include "core/Object.h"
#include "graphics/GPUObject.h"
#include "graphics/GraphicsDefs.h"

#include <memory>
#include <vector>

namespace Kelo
{

/// Vertex (or per-instance) data with an element layout. Keeps a CPU copy by default so that ray
/// casts and physics can read the geometry.
class VertexBuffer : public Object, public GPUObject
{
    KELO_OBJECT(VertexBuffer, Object);

public:
    explicit VertexBuffer(Context* context);
    ~VertexBuffer() override;

    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void Release() override;

    /// Keep a CPU copy of the data (on by default). Turning it off drops the copy.
    void SetShadowed(bool enable);
    /// Allocates count vertices of the layout; offsets are computed. Contents are zeroed.
    bool SetSize(unsigned vertexCount, const std::vector<VertexElement>& elements, bool dynamic = false);
    /// Whole buffer, vertexCount * vertexSize bytes.
    bool SetData(const void* data);
    /// count vertices starting at start. discard lets the backend orphan the old storage.
    bool SetDataRange(const void* data, unsigned start, unsigned count, bool discard = false);
    /// Writable view of count vertices from start (into the CPU copy or a scratch area); Unlock uploads.
    void* Lock(unsigned start, unsigned count, bool discard = false);
    void Unlock();

    bool IsShadowed() const { return shadowed_; }
    bool IsDynamic() const { return dynamic_; }
    bool IsLocked() const { return locked_; }
    unsigned GetVertexCount() const { return vertexCount_; }
    unsigned GetVertexSize() const { return vertexSize_; }
    const std::vector<VertexElement>& GetElements() const { return elements_; }
    /// First element with the semantic and index, or null.
    const VertexElement* GetElement(VertexElementSemantic semantic, unsigned char index = 0) const;
    bool HasElement(VertexElementSemantic semantic, unsigned char index = 0) const
    {
        return GetElement(semantic, index) != nullptr;
    }
    /// Whether every element is per-instance (an instance stream).
    bool IsInstanceData() const;
    unsigned char* GetShadowData() const { return shadowData_.get(); }
    unsigned GetDataSize() const { return vertexCount_ * vertexSize_; }

    /// Computes element offsets in place and returns the vertex size.
    static unsigned UpdateOffsets(std::vector<VertexElement>& elements);

private:
    bool Create();

    std::unique_ptr<unsigned char[]> shadowData_;
    std::vector<unsigned char> lockScratch_;
    std::vector<VertexElement> elements_;
    unsigned vertexCount_{0};
    unsigned vertexSize_{0};
    unsigned lockStart_{0};
    unsigned lockCount_{0};
    bool lockDiscard_{false};
    bool shadowed_{true};
    bool dynamic_{false};
    bool locked_{false};
};

} // namespace Kelo
