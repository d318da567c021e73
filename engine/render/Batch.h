#pragma once

#include "math/IntRect.h"
#include "math/MathDefs.h"
#include "math/Matrix4.h"
#include "math/Vector4.h"
#include "render/Drawable.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace Kelo
{

class Camera;
class Geometry;
class Light;
class Material;
class Pass;
class ShaderVariation;
class Texture2D;
class VertexBuffer;
class View;
class Zone;
struct LightBatchQueue;

/// One draw of a view: a source batch resolved to a pass, shaders, zone and light.
struct Batch
{
    Batch() = default;
    explicit Batch(const SourceBatch& rhs)
        : distance_(rhs.distance_), geometry_(rhs.geometry_), material_(rhs.material_.Get()),
          worldTransform_(rhs.worldTransform_), numWorldTransforms_(rhs.numWorldTransforms_),
          geometryType_(rhs.geometryType_)
    {
    }

    /// State key: render order, shaders, light, material, geometry.
    void CalculateSortKey();
    /// Sets shaders, state and parameters. False when the batch cannot be drawn (no program).
    bool Prepare(View* view, Camera* camera, bool setModelTransform, bool allowDepthWrite) const;
    void Draw(View* view, Camera* camera, bool allowDepthWrite) const;

    unsigned long long sortKey_{0};
    float distance_{0.0f};
    unsigned char renderOrder_{0};
    /// The first (lit) pass of its drawable: drawn before the additive ones at equal distance.
    bool isBase_{false};
    Geometry* geometry_{nullptr};
    Material* material_{nullptr};
    /// World transform(s), or the skin matrices of a skinned batch.
    const Matrix3x4* worldTransform_{nullptr};
    unsigned numWorldTransforms_{0};
    /// Per-instance data (unused by the forward shaders; kept for custom geometry).
    void* instancingData_{nullptr};
    Zone* zone_{nullptr};
    LightBatchQueue* lightQueue_{nullptr};
    Pass* pass_{nullptr};
    ShaderVariation* vertexShader_{nullptr};
    ShaderVariation* pixelShader_{nullptr};
    GeometryType geometryType_{GEOM_STATIC};
};

/// One instance of a group. The transform is copied while the batch is gathered, when the
/// drawable is at hand, so that filling the instance buffer reads one contiguous array.
struct InstanceData
{
    Matrix3x4 worldTransform_;
    float distance_{0.0f};
};

/// Batches that share geometry, material, pass, zone and light: drawn as one instanced draw once
/// they are numerous enough, otherwise one by one.
struct BatchGroup : public Batch
{
    BatchGroup() = default;
    explicit BatchGroup(const Batch& batch) : Batch(batch) {}

    void AddTransforms(const Batch& batch);
    /// Writes the instances' 3x4 matrices at freeIndex onwards.
    void SetInstancingData(float* dest, unsigned& freeIndex);
    void Draw(View* view, Camera* camera, bool allowDepthWrite) const;

    std::vector<InstanceData> instances_;
    /// The instances' least distance, kept as they are added: a group too large to sort takes it
    /// as its distance without reading its instances again.
    float minInstanceDistance_{M_INFINITY};
    unsigned startIndex_{M_MAX_UNSIGNED};
};

struct BatchGroupKey
{
    BatchGroupKey() = default;
    explicit BatchGroupKey(const Batch& batch)
        : zone_(batch.zone_), lightQueue_(batch.lightQueue_), pass_(batch.pass_), material_(batch.material_),
          geometry_(batch.geometry_), renderOrder_(batch.renderOrder_)
    {
    }
    /// Whether the batch has this state. Compares the batch's fields one by one: building a key
    /// from a batch just written on the stack and comparing it whole stalls on the stores.
    bool Matches(const Batch& batch) const
    {
        return geometry_ == batch.geometry_ && material_ == batch.material_ && pass_ == batch.pass_ &&
               zone_ == batch.zone_ && lightQueue_ == batch.lightQueue_ && renderOrder_ == batch.renderOrder_;
    }
    bool operator==(const BatchGroupKey& rhs) const
    {
        return zone_ == rhs.zone_ && lightQueue_ == rhs.lightQueue_ && pass_ == rhs.pass_ &&
               material_ == rhs.material_ && geometry_ == rhs.geometry_ && renderOrder_ == rhs.renderOrder_;
    }

    Zone* zone_{nullptr};
    LightBatchQueue* lightQueue_{nullptr};
    Pass* pass_{nullptr};
    Material* material_{nullptr};
    Geometry* geometry_{nullptr};
    unsigned char renderOrder_{0};
};

struct BatchGroupKeyHash
{
    size_t operator()(const BatchGroupKey& key) const
    {
        size_t h = std::hash<const void*>()(key.zone_);
        auto mix = [&h](const void* p)
        { h ^= std::hash<const void*>()(p) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        mix(key.lightQueue_);
        mix(key.pass_);
        mix(key.material_);
        mix(key.geometry_);
        return h ^ key.renderOrder_;
    }
};

/// The batches of one pass (or one light), sorted for drawing.
struct BatchQueue
{
    void Clear(unsigned maxSortedInstances);
    /// Opaque order: by state, with state groups ordered by their nearest member.
    void SortFrontToBack();
    void SortBackToFront();
    void SetInstancingData(float* dest, unsigned& freeIndex);
    void Draw(View* view, Camera* camera, bool allowDepthWrite) const;
    /// Instances (or plain batches) the instanced groups hold.
    unsigned GetNumInstances() const;
    bool IsEmpty() const { return batches_.empty() && batchGroups_.empty(); }

    /// The group of the batch's state; a new one (inserted) is made from the batch, without
    /// instances yet, and takes its instance storage from the spares. Inline for the common case,
    /// a batch of the same state as the one before.
    BatchGroup& GetGroup(const Batch& batch, bool& inserted)
    {
        if (lastGroup_ && lastKey_.Matches(batch))
        {
            inserted = false;
            return *lastGroup_;
        }
        return FindGroup(batch, inserted);
    }
    /// GetGroup through the map.
    BatchGroup& FindGroup(const Batch& batch, bool& inserted);

    std::unordered_map<BatchGroupKey, BatchGroup, BatchGroupKeyHash> batchGroups_;
    /// Instance arrays of last frame's groups, kept with their capacity: allocating tens of
    /// thousands of instances anew every frame costs more than filling them.
    std::vector<std::vector<InstanceData>> spareInstances_;
    /// The group the last batch went to: drawables come in runs of the same state.
    BatchGroupKey lastKey_;
    BatchGroup* lastGroup_{nullptr};
    std::vector<Batch> batches_;
    std::vector<Batch*> sortedBatches_;
    std::vector<BatchGroup*> sortedBatchGroups_;
    unsigned maxSortedInstances_{1000};
};

/// A shadow map split of a light (filled by the shadow pass).
struct ShadowBatchQueue
{
    Camera* shadowCamera_{nullptr};
    IntRect shadowViewport_;
    BatchQueue shadowBatches_;
    float nearSplit_{0.0f};
    float farSplit_{0.0f};
    /// Depth bias the split is drawn with (constant in depth-range units, slope-scaled).
    float constantBias_{0.0f};
    float slopeScaledBias_{0.0f};
};

/// What one light draws in a view: the lit base passes, the additive passes and (once shadows
/// are drawn) its shadow map splits.
struct LightBatchQueue
{
    Light* light_{nullptr};
    Texture2D* shadowMap_{nullptr};
    BatchQueue litBaseBatches_;
    BatchQueue litBatches_;
    std::vector<ShadowBatchQueue> shadowSplits_;
    /// World to shadow map texture coordinates (and depth) of each split; unused ones repeat the last.
    Matrix4 shadowMatrices_[4];
    /// Far view depth of each split (directional lights).
    Vector4 shadowSplitDepths_;
    /// x: light left inside full shadow, y: view depth where fading starts, z: 1 / fade length,
    /// w: fade already reached by the light's distance (spot lights).
    Vector4 shadowParams_;
    /// 1 / shadow map width and height.
    Vector4 shadowMapInvSize_;
    /// World size of one shadow map texel per cascade (directional), or per unit of distance from
    /// the light (spot, in x): receivers look up from this far out along their normal.
    Vector4 shadowTexelSizes_;
};

} // namespace Kelo
