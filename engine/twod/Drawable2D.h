#pragma once

#include "core/Ptr.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "render/Drawable.h"

#include <vector>

namespace Kelo
{

class Material;
class Renderer2D;

/// World size of one sprite texel: a 100-texel sprite is one world unit across. Every 2D drawable
/// and every 2D camera sizes itself from this one value.
inline constexpr float PIXEL_SIZE = 0.01f;

/// One corner of a 2D quad, in world space: what the 2D renderer writes to its vertex buffer.
struct Vertex2D
{
    Vector3 position_;
    /// RGBA8, red in the lowest byte (Color::ToUInt).
    unsigned color_{0xffffffffu};
    Vector2 uv_;
};

/// Quads of one drawable that share a material, four vertices each (bottom left, top left, top
/// right, bottom right), in draw order.
struct SourceBatch2D
{
    SharedPtr<Material> material_;
    std::vector<Vertex2D> vertices_;
};

/// Base of every component the 2D renderer draws: sorted by layer, then order in layer, then
/// distance. It sits in the octree with its own bounds (so it is culled like any drawable) but
/// gives the views no batches itself; the scene's Renderer2D merges the quads of all 2D drawables
/// in view into a few draws.
class Drawable2D : public Drawable
{
    KELO_OBJECT(Drawable2D, Drawable);

public:
    explicit Drawable2D(Context* context);
    ~Drawable2D() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;

    void SetLayer(int layer);
    void SetOrderInLayer(int orderInLayer);
    int GetLayer() const { return layer_; }
    int GetOrderInLayer() const { return orderInLayer_; }

    /// The quads in world space, rebuilt first when something changed.
    const std::vector<SourceBatch2D>& GetSourceBatches2D();

protected:
    /// Rebuild sourceBatches2D_ (world space) and, when the shape changed, boundingBox_.
    virtual void UpdateSourceBatches() = 0;
    /// Something that changes the quads changed (sprite, colour, flips, the node's transform).
    void MarkSourceBatchesDirty() { sourceBatchesDirty_ = true; }

    std::vector<SourceBatch2D> sourceBatches2D_;
    int layer_{0};
    int orderInLayer_{0};

private:
    bool sourceBatchesDirty_{true};
};

} // namespace Kelo
