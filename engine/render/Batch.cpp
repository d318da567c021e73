/*
 * Orders draw batches and instance groups and issues their draw calls. FindGroup finds or makes
 * the group for a batch's key, and AddTransforms fills a group with instances. A sort then builds
 * lists of pointers into batches_ and batchGroups_, and SetInstancingData and Draw walk those
 * lists, so the queue has to be sorted after the last addition. Instance data must be written
 * before Draw, or the groups fall back to one draw per instance. Clear empties the queue but keeps
 * the instance arrays for reuse.
 */
#include "render/Batch.h"

#include "graphics/Geometry.h"
#include "graphics/Graphics.h"
#include "render/View.h"

#include <algorithm>
#include <type_traits>

namespace Kelo
{

namespace
{
// Remaps pointers to small ids in first-seen order, so that after sorting by distance the state
// groups are ordered by their nearest member.
template <class T> struct IdMap
{
    std::vector<std::pair<const void*, unsigned>> entries;
    unsigned Get(const void* key)
    {
        // Ids count up from 0 as new keys appear: keys A, B, A give 0, 1, 0. The search is linear,
        // so its cost grows with the number of distinct keys.
        for (const auto& [k, id] : entries)
        {
            if (k == key)
                return id;
        }
        const unsigned id = (unsigned)entries.size();
        entries.emplace_back(key, id);
        return id;
    }
};

// The first sort is by distance and only serves to hand out ids; the second groups by state.
// Shaders X, Y, X at distances 1, 2, 3 get ids 0, 1, 0, so the final order is 1, 3, 2.
template <class T> void SortFrontToBack2Pass(std::vector<T*>& batches)
{
    std::stable_sort(batches.begin(), batches.end(),
                     [](const T* a, const T* b)
                     {
                         if (a->renderOrder_ != b->renderOrder_)
                             return a->renderOrder_ < b->renderOrder_;
                         return a->distance_ < b->distance_;
                     });
    IdMap<void> shaders, materials, geometries;
    for (T* batch : batches)
    {
        // Shader pairs hash by the vertex shader's address mixed with the pixel shader's.
        const void* shaderKey = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(batch->vertexShader_) ^
                                                              (reinterpret_cast<uintptr_t>(batch->pixelShader_) << 1));
        // Each id is capped to the width of its field, 16 or 20 bits, so it cannot spill into the
        // next one. Ids past the cap share the last value, which only weakens the grouping.
        const unsigned long long shaderID = Min(shaders.Get(shaderKey), 0xffffu);
        const unsigned long long materialID = Min(materials.Get(batch->material_), 0xfffffu);
        const unsigned long long geometryID = Min(geometries.Get(batch->geometry_), 0xfffffu);
        // From the top: render order from bit 56, shader from 40, material from 20, geometry from
        // 0. Order 1 with ids 2, 3 and 4 gives 0x0100020000300004.
        batch->sortKey_ =
            ((unsigned long long)batch->renderOrder_ << 56) | (shaderID << 40) | (materialID << 20) | geometryID;
    }
    // Being stable, this sort keeps batches with equal keys in the front-to-back order of the
    // first pass.
    std::stable_sort(batches.begin(), batches.end(), [](const T* a, const T* b) { return a->sortKey_ < b->sortKey_; });
}

// State is not grouped here: blending depends on the drawing order, so within a render order the
// farthest comes first whatever it costs in state changes.
template <class T> void SortBackToFrontImpl(std::vector<T*>& batches)
{
    std::stable_sort(batches.begin(), batches.end(),
                     [](const T* a, const T* b)
                     {
                         if (a->renderOrder_ != b->renderOrder_)
                             return a->renderOrder_ < b->renderOrder_;
                         if (a->distance_ != b->distance_)
                             return a->distance_ > b->distance_;
                         // The unlit base of a transparent object before its additive lights.
                         return a->isBase_ && !b->isBase_;
                     });
}
} // namespace

void Batch::CalculateSortKey()
{
    // Low address bits stand in for ids, so equal state gives equal keys, while different state
    // may collide. SortFrontToBack2Pass overwrites this key with its own.
    const unsigned long long shaderID =
        (reinterpret_cast<uintptr_t>(vertexShader_) ^ reinterpret_cast<uintptr_t>(pixelShader_)) & 0x7fff;
    const unsigned long long materialID = reinterpret_cast<uintptr_t>(material_) & 0xfffff;
    const unsigned long long geometryID = reinterpret_cast<uintptr_t>(geometry_) & 0xfffff;
    // Batches that are not base get the top bit of the shader field, so within a render order the
    // base ones sort first.
    sortKey_ = ((unsigned long long)renderOrder_ << 56) | ((shaderID | (isBase_ ? 0 : 0x8000)) << 40) |
               (materialID << 20) | geometryID;
}

bool Batch::Prepare(View* view, Camera* camera, bool setModelTransform, bool allowDepthWrite) const
{
    return view->PrepareBatch(*this, camera, setModelTransform, allowDepthWrite);
}

void Batch::Draw(View* view, Camera* camera, bool allowDepthWrite) const
{
    // An empty batch is counted neither as drawn nor as skipped.
    if (!geometry_ || !numWorldTransforms_)
        return;
    Graphics* graphics = view->GetGraphics();
    if (geometryType_ == GEOM_STATIC && numWorldTransforms_ > 1)
    {
        // A model group drawn without instancing: one draw per transform.
        if (!Prepare(view, camera, false, allowDepthWrite))
        {
            view->OnBatchSkipped(numWorldTransforms_);
            return;
        }
        // State is prepared once and only the model matrix changes between draws, which is why
        // Prepare was told not to set it.
        for (unsigned i = 0; i < numWorldTransforms_; ++i)
        {
            graphics->SetShaderParameter(VSP_MODEL, worldTransform_[i]);
            geometry_->Draw(graphics);
        }
        // Three transforms of a geometry with 100 primitives count as 3 and 300.
        view->OnBatchDrawn(numWorldTransforms_, geometry_->GetPrimitiveCount() * numWorldTransforms_);
        return;
    }
    if (!Prepare(view, camera, true, allowDepthWrite))
    {
        view->OnBatchSkipped(1);
        return;
    }
    geometry_->Draw(graphics);
    view->OnBatchDrawn(1, geometry_->GetPrimitiveCount());
}

// The running minimum lets SortFrontToBack place a large group without sorting its instances.
void BatchGroup::AddTransforms(const Batch& batch)
{
    // Every instance of the batch shares its distance.
    if (batch.numWorldTransforms_)
        minInstanceDistance_ = Min(minInstanceDistance_, batch.distance_);
    for (unsigned i = 0; i < batch.numWorldTransforms_; ++i)
        instances_.push_back(InstanceData{batch.worldTransform_[i], batch.distance_});
}

void BatchGroup::SetInstancingData(float* dest, unsigned& freeIndex)
{
    // Other groups take no room in the buffer and keep their startIndex_.
    if (geometryType_ != GEOM_INSTANCED)
        return;
    // The index counts instances, not floats: at 12 floats each, a freeIndex of 5 starts writing
    // at float 60.
    startIndex_ = freeIndex;
    float* out = dest + (size_t)freeIndex * 12;
    for (const InstanceData& instance : instances_)
    {
        const float* m = instance.worldTransform_.Data();
        for (unsigned i = 0; i < 12; ++i)
            out[i] = m[i];
        out += 12;
    }
    freeIndex += (unsigned)instances_.size();
}

void BatchGroup::Draw(View* view, Camera* camera, bool allowDepthWrite) const
{
    if (instances_.empty() || !geometry_)
        return;
    Graphics* graphics = view->GetGraphics();
    VertexBuffer* instanceBuffer = view->GetInstancingBuffer();
    // A startIndex_ of M_MAX_UNSIGNED counts as having no data in the buffer, and the group is
    // then drawn one by one.
    if (geometryType_ == GEOM_INSTANCED && instanceBuffer && startIndex_ != M_MAX_UNSIGNED)
    {
        if (!Prepare(view, camera, false, allowDepthWrite))
        {
            view->OnBatchSkipped((unsigned)instances_.size());
            return;
        }
        geometry_->DrawInstanced(graphics, instanceBuffer, startIndex_, (unsigned)instances_.size());
        view->OnBatchDrawn((unsigned)instances_.size(), geometry_->GetPrimitiveCount() * (unsigned)instances_.size());
        return;
    }
    // Too few to instance (or no instance buffer): one draw each.
    if (!Prepare(view, camera, false, allowDepthWrite))
    {
        view->OnBatchSkipped((unsigned)instances_.size());
        return;
    }
    for (const InstanceData& instance : instances_)
    {
        graphics->SetShaderParameter(VSP_MODEL, instance.worldTransform_);
        geometry_->Draw(graphics);
    }
    view->OnBatchDrawn((unsigned)instances_.size(), geometry_->GetPrimitiveCount() * (unsigned)instances_.size());
}

void BatchQueue::Clear(unsigned maxSortedInstances)
{
    batches_.clear();
    sortedBatches_.clear();
    sortedBatchGroups_.clear();
    for (auto& [key, group] : batchGroups_)
    {
        // Clearing a vector keeps its memory, so the spare arrays save FindGroup's new groups from
        // allocating again.
        group.instances_.clear();
        spareInstances_.push_back(std::move(group.instances_));
    }
    batchGroups_.clear();
    // The group it pointed to went with the map's contents.
    lastGroup_ = nullptr;
    maxSortedInstances_ = maxSortedInstances;
}

// Queues live in vectors that grow: lastGroup_ points into the map's nodes, which a move keeps.
static_assert(std::is_nothrow_move_constructible_v<BatchQueue>);

BatchGroup& BatchQueue::FindGroup(const Batch& batch, bool& inserted)
{
    const BatchGroupKey key(batch);
    auto [it, isNew] = batchGroups_.try_emplace(key);
    inserted = isNew;
    BatchGroup& group = it->second;
    lastKey_ = key;
    lastGroup_ = &group;
    if (isNew)
    {
        // This assignment replaces the whole group, so a spare array can only be moved in
        // afterwards.
        group = BatchGroup(batch);
        if (!spareInstances_.empty())
        {
            group.instances_ = std::move(spareInstances_.back());
            spareInstances_.pop_back();
        }
    }
    return group;
}

void BatchQueue::SortFrontToBack()
{
    // These pointers go stale if batches_ grows later, as its elements may move.
    sortedBatches_.resize(batches_.size());
    for (size_t i = 0; i < batches_.size(); ++i)
        sortedBatches_[i] = &batches_[i];
    SortFrontToBack2Pass(sortedBatches_);

    sortedBatchGroups_.clear();
    for (auto& [key, group] : batchGroups_)
    {
        // Sorting the instances of large groups is skipped to save time: with a limit of 100, a
        // group of 100 is sorted and one of 101 only takes its running minimum.
        if (group.instances_.size() <= maxSortedInstances_)
        {
            std::sort(group.instances_.begin(), group.instances_.end(),
                      [](const InstanceData& a, const InstanceData& b) { return a.distance_ < b.distance_; });
            if (!group.instances_.empty())
                group.distance_ = group.instances_.front().distance_;
        }
        else
            group.distance_ = group.minInstanceDistance_;
        sortedBatchGroups_.push_back(&group);
    }
    SortFrontToBack2Pass(sortedBatchGroups_);
}

void BatchQueue::SortBackToFront()
{
    sortedBatches_.resize(batches_.size());
    for (size_t i = 0; i < batches_.size(); ++i)
        sortedBatches_[i] = &batches_[i];
    SortBackToFrontImpl(sortedBatches_);

    sortedBatchGroups_.clear();
    for (auto& [key, group] : batchGroups_)
    {
        // The instance limit does not apply here, since blending needs the order in groups of
        // every size. The group then takes the distance of its farthest instance.
        std::sort(group.instances_.begin(), group.instances_.end(),
                  [](const InstanceData& a, const InstanceData& b) { return a.distance_ > b.distance_; });
        if (!group.instances_.empty())
            group.distance_ = group.instances_.front().distance_;
        sortedBatchGroups_.push_back(&group);
    }
    SortBackToFrontImpl(sortedBatchGroups_);
}

// freeIndex runs on from group to group: instanced groups of 3 and 2 starting at 0 get start
// indices 0 and 3, and it ends at 5.
void BatchQueue::SetInstancingData(float* dest, unsigned& freeIndex)
{
    for (BatchGroup* group : sortedBatchGroups_)
        group->SetInstancingData(dest, freeIndex);
}

void BatchQueue::Draw(View* view, Camera* camera, bool allowDepthWrite) const
{
    // Instanced groups first: they are the bulk of the opaque geometry.
    for (const BatchGroup* group : sortedBatchGroups_)
        group->Draw(view, camera, allowDepthWrite);
    for (const Batch* batch : sortedBatches_)
        batch->Draw(view, camera, allowDepthWrite);
}

// Counts just the groups that SetInstancingData writes, so it tells how much room they need once
// sorted.
unsigned BatchQueue::GetNumInstances() const
{
    unsigned total = 0;
    for (const auto& [key, group] : batchGroups_)
    {
        if (group.geometryType_ == GEOM_INSTANCED)
            total += (unsigned)group.instances_.size();
    }
    return total;
}

} // namespace Kelo
