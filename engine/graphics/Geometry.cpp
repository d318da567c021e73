/*
 * Holds vertex streams, an optional index buffer and one draw range, and turns them into draw
 * calls or ray hits. The SetDrawRange overloads store the range that the draw methods later hand
 * to Graphics, and an index count of zero is what selects the non-indexed path. The index buffer
 * has to be set before an indexed range, because the range is checked against it. Ray queries use
 * the same range but read the buffers' CPU copies, with positions taken from stream 0.
 */
#include "graphics/Geometry.h"

#include "core/Log.h"
#include "graphics/Graphics.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"

namespace Kelo
{

Geometry::Geometry(Context* context) : Object(context)
{
}

Geometry::~Geometry() = default;

bool Geometry::SetNumVertexBuffers(unsigned num)
{
    if (num > MAX_VERTEX_STREAMS - 1)
    {
        // One stream stays free for instance data.
        KELO_LOGERROR("Geometry: too many vertex streams");
        return false;
    }
    vertexBuffers_.resize(num);
    return true;
}

bool Geometry::SetVertexBuffer(unsigned index, VertexBuffer* buffer)
{
    if (index >= MAX_VERTEX_STREAMS - 1)
    {
        KELO_LOGERROR("Geometry: stream index out of bounds");
        return false;
    }
    // Grows the list to reach the index, leaving skipped streams null: index 2 on an empty list
    // gives three entries, with 0 and 1 unset.
    if (index >= vertexBuffers_.size())
        vertexBuffers_.resize(index + 1);
    vertexBuffers_[index] = buffer;
    return true;
}

VertexBuffer* Geometry::GetVertexBuffer(unsigned index) const
{
    return index < vertexBuffers_.size() ? vertexBuffers_[index].Get() : nullptr;
}

void Geometry::SetIndexBuffer(IndexBuffer* buffer)
{
    indexBuffer_ = buffer;
}

bool Geometry::SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, bool getUsedVertexRange)
{
    if (!indexBuffer_)
    {
        KELO_LOGERROR("Geometry: no index buffer for an indexed draw range");
        return false;
    }
    // The second comparison catches unsigned wrap-around: start 4294967295 with count 2 sums to 1,
    // which would pass the first test. A refused range leaves the previous one in place.
    if (indexStart + indexCount > indexBuffer_->GetIndexCount() || indexStart + indexCount < indexStart)
    {
        KELO_LOGERROR("Geometry: draw range outside the index buffer");
        return false;
    }
    primitiveType_ = type;
    indexStart_ = indexStart;
    indexCount_ = indexCount;
    // Narrow the vertex range to what the indices touch; an empty range, a cleared flag or a
    // failed scan falls through to the whole of stream 0.
    if (indexCount && getUsedVertexRange &&
        indexBuffer_->GetUsedVertexRange(indexStart, indexCount, vertexStart_, vertexCount_))
        return true;
    vertexStart_ = 0;
    vertexCount_ = vertexBuffers_.empty() || !vertexBuffers_[0] ? 0 : vertexBuffers_[0]->GetVertexCount();
    return true;
}

bool Geometry::SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned vertexStart,
                            unsigned vertexCount, bool checkIllegal)
{
    if (indexBuffer_)
    {
        if (checkIllegal && (indexStart + indexCount > indexBuffer_->GetIndexCount()))
        {
            KELO_LOGERROR("Geometry: draw range outside the index buffer");
            return false;
        }
    }
    else
    {
        // Zero the index range so that Draw and GetHitDistance take the non-indexed path.
        indexStart = 0;
        indexCount = 0;
    }
    primitiveType_ = type;
    indexStart_ = indexStart;
    indexCount_ = indexCount;
    vertexStart_ = vertexStart;
    vertexCount_ = vertexCount;
    return true;
}

void Geometry::SetLodDistance(float distance)
{
    lodDistance_ = Max(distance, 0.0f);
}

void Geometry::Draw(Graphics* graphics)
{
    bindScratch_.clear();
    // Null streams are passed on too, so every buffer keeps its stream number.
    for (const auto& vb : vertexBuffers_)
        bindScratch_.push_back(vb.Get());
    graphics->SetVertexBuffers(bindScratch_);
    if (indexBuffer_ && indexCount_)
    {
        graphics->SetIndexBuffer(indexBuffer_);
        graphics->Draw(primitiveType_, indexStart_, indexCount_, vertexStart_, vertexCount_);
    }
    else if (vertexCount_)
    {
        graphics->SetIndexBuffer(nullptr);
        graphics->Draw(primitiveType_, vertexStart_, vertexCount_);
    }
}

void Geometry::DrawInstanced(Graphics* graphics, VertexBuffer* instanceBuffer, unsigned instanceOffset,
                             unsigned instanceCount)
{
    if (!indexBuffer_ || !indexCount_ || !instanceBuffer || !instanceCount)
        return;
    bindScratch_.clear();
    for (const auto& vb : vertexBuffers_)
        bindScratch_.push_back(vb.Get());
    // The instance stream goes last: Graphics takes a program input from the first stream that has
    // it, so the geometry's own elements win over instance elements of the same semantic and
    // index.
    bindScratch_.push_back(instanceBuffer);
    graphics->SetVertexBuffers(bindScratch_, instanceOffset);
    graphics->SetIndexBuffer(indexBuffer_);
    graphics->DrawInstanced(primitiveType_, indexStart_, indexCount_, vertexStart_, vertexCount_, instanceCount);
}

unsigned Geometry::GetPrimitiveCount() const
{
    // Indices decide the count when present: 36 of them as a triangle list give 12 triangles,
    // while a strip of 6 gives 4.
    const unsigned count = indexCount_ ? indexCount_ : vertexCount_;
    switch (primitiveType_)
    {
    case TRIANGLE_LIST:
        return count / 3;
    case LINE_LIST:
        return count / 2;
    case POINT_LIST:
        return count;
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        return count >= 3 ? count - 2 : 0;
    case LINE_STRIP:
        return count >= 2 ? count - 1 : 0;
    }
    return 0;
}

float Geometry::GetHitDistance(const Ray& ray, Vector3* outNormal, Vector2* outTexCoord) const
{
    if (primitiveType_ != TRIANGLE_LIST || vertexBuffers_.empty() || !vertexBuffers_[0])
        return M_INFINITY;
    const VertexBuffer* vb = vertexBuffers_[0];
    const unsigned char* vertexData = vb->GetShadowData();
    const VertexElement* position = vb->GetElement(SEM_POSITION);
    if (!vertexData || !position || position->type_ != TYPE_VECTOR3)
        return M_INFINITY;
    const unsigned stride = vb->GetVertexSize();
    const unsigned char* base = vertexData + position->offset_;
    unsigned uvOffset = 0;
    Vector2* uvOut = nullptr;
    if (outTexCoord)
    {
        // Without a two-component texture coordinate uvOut stays null and the caller's outTexCoord
        // is left unwritten.
        const VertexElement* uv = vb->GetElement(SEM_TEXCOORD);
        if (uv && uv->type_ == TYPE_VECTOR2)
        {
            // Relative to the position element, which is where the ray query's vertex pointer starts.
            uvOffset = uv->offset_ - position->offset_;
            uvOut = outTexCoord;
        }
    }

    if (indexBuffer_ && indexCount_)
    {
        const unsigned char* indexData = indexBuffer_->GetShadowData();
        if (!indexData)
            return M_INFINITY;
        // Guard the indices: the ray query trusts them.
        if (vertexStart_ + vertexCount_ > vb->GetVertexCount())
            return M_INFINITY;
        return ray.HitDistance(base, stride, indexData, indexBuffer_->GetIndexSize(), indexStart_, indexCount_,
                               outNormal, uvOut, uvOffset);
    }
    if (vertexStart_ + vertexCount_ > vb->GetVertexCount())
        return M_INFINITY;
    return ray.HitDistance(base, stride, vertexStart_, vertexCount_, outNormal, uvOut, uvOffset);
}

bool Geometry::IsInside(const Ray& ray) const
{
    // Any hit at a finite distance counts. Geometry that GetHitDistance cannot read, such as one
    // without CPU copies, gives false.
    return GetHitDistance(ray) < M_INFINITY;
}

} // namespace Kelo
