#include "graphics/TransientVertexBuffer.h"

#include "graphics/VertexBuffer.h"
#include "math/MathDefs.h"

namespace Kelo
{

TransientVertexBuffer::TransientVertexBuffer(Context* context, std::vector<VertexElement> elements,
                                             unsigned minVertices)
    : context_(context), elements_(std::move(elements)), minVertices_(minVertices)
{
}

TransientVertexBuffer::~TransientVertexBuffer() = default;

VertexBuffer* TransientVertexBuffer::Reserve(unsigned count)
{
    if (!buffer_)
    {
        buffer_ = new VertexBuffer(context_);
        // Rewritten before every use, so a copy to restore after a device loss is not needed.
        buffer_->SetShadowed(false);
    }
    if (buffer_->GetVertexCount() < count &&
        !buffer_->SetSize(NextPowerOfTwo(Max(count, minVertices_)), elements_, true))
        return nullptr;
    return buffer_;
}

} // namespace Kelo
