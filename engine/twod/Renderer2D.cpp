/*
 * Turns the 2D drawables a camera can see into alpha-pass batches. The views call UpdateBatches,
 * which rebuilds a camera's stored batches when the frame number or view size has changed and
 * otherwise hands out the stored ones. BuildBatches queries the octree, sorts the hits by a packed
 * key, copies their vertices into that camera's buffer and cuts them into runs of one material.
 * The index buffer, techniques and materials are shared by the cameras, while vertex buffers and
 * geometries belong to one camera. Batches merge only where material pointers match, so sprites
 * should take their materials from GetMaterial.
 */
#include "twod/Renderer2D.h"

#include "core/Context.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/Texture2D.h"
#include "graphics/VertexBuffer.h"
#include "math/MathDefs.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Octree.h"
#include "render/OctreeQuery.h"
#include "render/Technique.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstring>

namespace Kelo
{

namespace
{
const std::vector<VertexElement>& GetVertex2DElements()
{
    // The order and types must match the memory layout of Vertex2D, because BuildBatches copies
    // whole vertices into the buffer with memcpy.
    static const std::vector<VertexElement> elements = {
        VertexElement(TYPE_VECTOR3, SEM_POSITION),
        VertexElement(TYPE_UBYTE4_NORM, SEM_COLOR),
        VertexElement(TYPE_VECTOR2, SEM_TEXCOORD),
    };
    return elements;
}

/// Layer and order in layer (clamped to 16 bits each) above the distance, far first.
uint64_t MakeSortKey(int layer, int orderInLayer, float distance)
{
    // Shifting by 32768 makes signed values sort correctly as unsigned ones: -32768 becomes 0, 0
    // becomes 32768 and 32767 becomes 65535. Values beyond that range share the key of the nearest
    // end.
    auto biased = [](int v) { return (uint64_t)(std::clamp(v, -32768, 32767) + 32768); };
    uint32_t bits;
    distance = std::max(distance, 0.0f);
    std::memcpy(&bits, &distance, sizeof bits);
    // Non-negative floats order like their bit patterns; inverting puts the farthest first.
    return (biased(layer) << 48) | (biased(orderInLayer) << 32) | (uint64_t)(~bits);
}

// Doubles from the minimum until the need fits, so a slowly growing scene does not resize its
// buffers each frame: 3000 vertices with a minimum of 1024 give 4096. The minimum must not be
// zero, or the loop would not end.
unsigned NextCapacity(unsigned needed, unsigned minimum)
{
    unsigned capacity = minimum;
    while (capacity < needed)
        capacity *= 2;
    return capacity;
}
} // namespace

Renderer2D::Renderer2D(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
{
    boundingBox_ = BoundingBox(-M_LARGE_VALUE, M_LARGE_VALUE);
    // Sprites are unlit, and a box around everything would hide nothing nor be hidden.
    SetLightMask(0);
    SetOccludee(false);
}

Renderer2D::~Renderer2D() = default;

void Renderer2D::RegisterObject(Context* context)
{
    context->RegisterFactory<Renderer2D>("2D");
}

void Renderer2D::ProcessRayQuery(const RayOctreeQuery&, std::vector<RayQueryResult>&)
{
}

void Renderer2D::OnWorldBoundingBoxUpdate()
{
    // Always in view: what it draws is culled per drawable when the batches are built.
    worldBoundingBox_ = BoundingBox(-M_LARGE_VALUE, M_LARGE_VALUE);
}

void Renderer2D::UpdateBatches(const FrameInfo& frame)
{
    distance_ = 0.0f;
    lodDistance_ = 0.0f;
    batches_.clear();
    Camera* camera = frame.camera_;
    if (!camera)
        return;

    // Forget cameras that have not drawn for a while (their buffers are released with them).
    for (auto it = viewInfos_.begin(); it != viewInfos_.end();)
    {
        // A camera last drawn in frame 40 is kept up to frame 100 and dropped in frame 101. The
        // current camera is spared however old its entry is, since its buffers are about to be
        // reused.
        if (it->first != camera && frame.frameNumber_ - it->second.frameNumber_ > 60)
            it = viewInfos_.erase(it);
        else
            ++it;
    }

    // A new camera gets an entry whose frame number is 0xffffffff, which differs from an ordinary
    // frame number and so forces the first build.
    ViewBatchInfo& info = viewInfos_[camera];
    if (info.frameNumber_ != frame.frameNumber_ || info.viewSize_ != frame.viewSize_)
    {
        // Stored before building, so a build that gives up early is not tried again for the same
        // frame and view size.
        info.frameNumber_ = frame.frameNumber_;
        info.viewSize_ = frame.viewSize_;
        BuildBatches(camera, info);
    }
    batches_ = info.batches_;
}

void Renderer2D::BuildBatches(Camera* camera, ViewBatchInfo& info)
{
    info.batches_.clear();
    drawOrder_.clear();
    lastNumDrawables_ = 0;
    // Without an octant the renderer is in no octree, and there is nothing to query.
    Octree* octree = octant_ ? octant_->GetRoot() : nullptr;
    if (!octree)
        return;

    FrustumOctreeQuery query(queryResult_, camera->GetFrustum(), DRAWABLE_GEOMETRY2D, camera->GetViewMask());
    octree->GetDrawables(query);

    candidates_.clear();
    distances_.clear();
    sortEntries_.clear();
    unsigned numVertices = 0;
    for (Drawable* drawable : queryResult_)
    {
        // The cast is unchecked: it relies on the DRAWABLE_GEOMETRY2D filter of the query letting
        // through nothing but Drawable2D objects.
        auto* drawable2D = static_cast<Drawable2D*>(drawable);
        const std::vector<SourceBatch2D>& sourceBatches = drawable2D->GetSourceBatches2D();
        if (sourceBatches.empty())
            continue;
        // Counts sources without a material too, though the copy loop skips them, so this is an
        // upper bound for the space needed.
        for (const SourceBatch2D& source : sourceBatches)
            numVertices += (unsigned)source.vertices_.size();
        // One distance, taken at the centre of the bounds, stands for the whole drawable, so its
        // source batches stay together in the order.
        const float distance = camera->GetDistance(drawable->GetWorldBoundingBox().Center());
        // Only the first source's material takes part in the sort. The index is taken before the
        // push below, so it names this drawable's slot in both candidates_ and distances_.
        sortEntries_.push_back(SortEntry{MakeSortKey(drawable2D->GetLayer(), drawable2D->GetOrderInLayer(), distance),
                                         reinterpret_cast<uintptr_t>(sourceBatches.front().material_.Get()),
                                         (unsigned)candidates_.size()});
        candidates_.push_back(drawable2D);
        distances_.push_back(distance);
    }
    lastNumDrawables_ = (unsigned)candidates_.size();
    if (!numVertices)
        return;

    // Equal keys fall back to the material, so that sprites of one texture end up side by side,
    // and then to the query order, so the result is the same every frame.
    std::sort(sortEntries_.begin(), sortEntries_.end(),
              [](const SortEntry& a, const SortEntry& b)
              {
                  if (a.key_ != b.key_)
                      return a.key_ < b.key_;
                  if (a.material_ != b.material_)
                      return a.material_ < b.material_;
                  return a.index_ < b.index_;
              });

    if (!info.vertexBuffer_ || info.vertexBuffer_->GetVertexCount() < numVertices)
    {
        if (!info.vertexBuffer_)
        {
            info.vertexBuffer_ = new VertexBuffer(context_);
            // Rewritten every frame: nothing reads it back.
            info.vertexBuffer_->SetShadowed(false);
        }
        if (!info.vertexBuffer_->SetSize(NextCapacity(numVertices, 1024), GetVertex2DElements(), true))
            return;
    }
    // Four vertices make a quad. The index ranges further down also divide by four, so sources
    // must supply whole quads.
    EnsureIndexCapacity(numVertices / 4);
    if (!indexBuffer_)
        return;

    auto* dest = static_cast<Vertex2D*>(info.vertexBuffer_->Lock(0, numVertices, true));
    if (!dest)
        return;

    struct Run
    {
        Material* material_;
        unsigned vertexStart_;
        unsigned vertexCount_;
        float distance_;
    };
    std::vector<Run> runs;
    unsigned written = 0;
    // Starts at the largest value so that the first drawable sets it. Distances 5, 8, 3 in draw
    // order are handed on as 5, 5, 3: the second may be on a higher layer, and its real 8 would
    // make the views draw it first.
    float lastDistance = M_LARGE_VALUE;
    for (const SortEntry& entry : sortEntries_)
    {
        Drawable2D* drawable = candidates_[entry.index_];
        drawOrder_.push_back(drawable);
        // The views sort the alpha pass far to near (stably): distances that never grow keep this order.
        lastDistance = std::min(lastDistance, distances_[entry.index_]);
        for (const SourceBatch2D& source : drawable->GetSourceBatches2D())
        {
            if (source.vertices_.empty() || !source.material_)
                continue;
            // A run goes on across drawables as long as the material stays the same, and keeps the
            // distance of the drawable that opened it.
            if (runs.empty() || runs.back().material_ != source.material_.Get())
                runs.push_back(Run{source.material_.Get(), written, 0, lastDistance});
            std::memcpy(dest + written, source.vertices_.data(), source.vertices_.size() * sizeof(Vertex2D));
            written += (unsigned)source.vertices_.size();
            runs.back().vertexCount_ += (unsigned)source.vertices_.size();
        }
    }
    info.vertexBuffer_->Unlock();

    // Geometries are kept from frame to frame and only added to; those beyond the current number
    // of runs lie idle.
    while (info.geometries_.size() < runs.size())
    {
        SharedPtr<Geometry> geometry(new Geometry(context_));
        info.geometries_.push_back(geometry);
    }
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const Run& run = runs[i];
        Geometry* geometry = info.geometries_[i];
        geometry->SetVertexBuffer(0, info.vertexBuffer_);
        geometry->SetIndexBuffer(indexBuffer_);
        // Index values count from the start of the vertex buffer, so a run needs only its slice of
        // the shared index buffer. A run of 12 vertices starting at vertex 8 covers quads 2 to 4:
        // index start 12, index count 18.
        geometry->SetDrawRange(TRIANGLE_LIST, run.vertexStart_ / 4 * 6, run.vertexCount_ / 4 * 6, run.vertexStart_,
                               run.vertexCount_, false);
        SourceBatch batch;
        batch.distance_ = run.distance_;
        batch.geometry_ = geometry;
        batch.material_ = run.material_;
        // The vertices are drawn as they stand, with no node transform, so drawables must supply
        // them in world space.
        batch.worldTransform_ = &Matrix3x4::IDENTITY;
        batch.numWorldTransforms_ = 1;
        batch.geometryType_ = GEOM_STATIC_NOINSTANCING;
        info.batches_.push_back(batch);
    }
}

void Renderer2D::EnsureIndexCapacity(unsigned numQuads)
{
    if (indexBuffer_ && indexQuadCapacity_ >= numQuads)
        return;
    const unsigned capacity = NextCapacity(numQuads, 256);
    // 16-bit indices reach vertex 65535, so 16384 quads (65536 vertices) still fit; the next
    // capacity, 32768 quads, needs 32 bits.
    const bool largeIndices = capacity * 4 > 65536;
    if (!indexBuffer_)
        indexBuffer_ = new IndexBuffer(context_);
    if (!indexBuffer_->SetSize(capacity * 6, largeIndices))
    {
        // Dropping the buffer tells BuildBatches to stop, and the zero capacity makes the next
        // call try again.
        indexBuffer_.Reset();
        indexQuadCapacity_ = 0;
        return;
    }
    // Quads are written bottom left, top left, top right, bottom right.
    std::vector<unsigned char> data((size_t)capacity * 6 * (largeIndices ? 4 : 2));
    for (unsigned q = 0; q < capacity; ++q)
    {
        const unsigned v = q * 4;
        // Two triangles sharing the diagonal from the first to the third corner; quad 1 gives 4,
        // 5, 6 and 4, 6, 7.
        const unsigned quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        for (unsigned k = 0; k < 6; ++k)
        {
            if (largeIndices)
                reinterpret_cast<uint32_t*>(data.data())[q * 6 + k] = quad[k];
            else
                reinterpret_cast<uint16_t*>(data.data())[q * 6 + k] = (uint16_t)quad[k];
        }
    }
    indexBuffer_->SetData(data.data());
    indexQuadCapacity_ = capacity;
}

Technique* Renderer2D::GetTechnique(BlendMode blendMode)
{
    // The lookup inserts an empty pointer for a new blend mode, and the reference lets the block
    // below fill that slot in place.
    SharedPtr<Technique>& technique = techniques_[blendMode];
    if (!technique)
    {
        technique = new Technique(context_);
        Pass* pass = technique->CreatePass("alpha");
        pass->SetVertexShader("Unlit");
        pass->SetPixelShader("Unlit");
        pass->SetVertexShaderDefines("DIFFMAP VERTEXCOLOR");
        pass->SetPixelShaderDefines("DIFFMAP VERTEXCOLOR");
        pass->SetBlendMode(blendMode);
        pass->SetDepthWrite(false);
        // Flipped sprites turn their quads around.
        pass->SetCullMode(CULL_NONE);
    }
    return technique;
}

Material* Renderer2D::GetMaterial(Texture2D* texture, BlendMode blendMode)
{
    if (!texture)
        return nullptr;
    // One material per texture and blend mode, owned by this map for the renderer's lifetime.
    // Callers get the same pointer each time, which is what lets neighbouring sprites share a run.
    SharedPtr<Material>& material = materials_[{texture, blendMode}];
    if (!material)
    {
        material = new Material(context_);
        material->SetName(texture->GetName() + "#2D");
        material->SetTechnique(0, GetTechnique(blendMode));
        material->SetTexture(TU_DIFFUSE, texture);
        material->SetCullMode(CULL_NONE);
    }
    return material;
}

} // namespace Kelo
