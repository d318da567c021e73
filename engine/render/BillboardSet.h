#pragma once

#include "core/Ptr.h"
#include "math/Color.h"
#include "math/Rect.h"
#include "math/Vector2.h"
#include "render/Drawable.h"

#include <vector>

namespace Kelo
{

class Geometry;
class IndexBuffer;
class Material;
class VertexBuffer;

/// How a billboard turns towards the camera. The vertex shader builds each quad's axes, so every
/// view sees its billboards facing its own camera.
enum FaceCameraMode
{
    /// In the node's XY plane, turned only by the node.
    FC_NONE = 0,
    /// Parallel to the view plane.
    FC_ROTATE_XYZ,
    /// Upright, turned about the vertical axis like the camera.
    FC_ROTATE_Y,
    /// Facing the camera's position.
    FC_LOOKAT_XYZ,
    /// Upright, facing the camera's position about the vertical axis.
    FC_LOOKAT_Y,
    /// Stretched along the billboard's direction, turned about it towards the camera.
    FC_DIRECTION,
};

/// One camera-facing quad of a set.
struct Billboard
{
    Vector3 position_;
    /// Full width and height in world units (shares of the view height with a fixed screen size).
    Vector2 size_{Vector2::ONE};
    /// Texture rectangle: min is the top-left corner, max the bottom-right.
    Rect uv_{Rect(0.0f, 0.0f, 1.0f, 1.0f)};
    /// Reaches the pixels where the material's shaders take vertex colours (VERTEXCOLOR).
    Color color_{Color::WHITE};
    /// Degrees in the quad's own plane; kept modulo 360 by the set.
    float rotation_{0.0f};
    /// Axis of FC_DIRECTION, in the same space as the position.
    Vector3 direction_{Vector3::UP};
    bool enabled_{false};
    /// Distance to the camera of the last sort.
    float sortDistance_{0.0f};
    /// Screen-size factor of the last view (fixed screen size only).
    float screenScaleFactor_{1.0f};
};

/// Quads that face the camera, each with its own position, size, rotation, colour and texture
/// rectangle, drawn as one batch. Change billboards in place and call Commit once: it rebuilds the
/// bounds and marks the vertex buffer for rewriting before the next view. With a transparent
/// material and sorting on, the quads are written back to front as seen from the camera.
class BillboardSet : public Drawable
{
    KELO_OBJECT(BillboardSet, Drawable);

public:
    explicit BillboardSet(Context* context);
    ~BillboardSet() override;

    static void RegisterObject(Context* context);

    void OnMarkedDirty(Node* node) override;
    void UpdateBatches(const FrameInfo& frame) override;
    /// Billboards are seen, not hit: ray queries report the box only at bounding box levels.
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;

    void SetMaterial(Material* material);
    /// Grows or shrinks the list; new billboards start disabled.
    void SetNumBillboards(unsigned num);
    /// Positions in the node's space (default) or in world space.
    void SetRelative(bool enable);
    /// Sizes follow the node's world scale (default).
    void SetScaled(bool enable);
    /// Back-to-front order for transparent materials (off by default).
    void SetSorted(bool enable);
    /// Sizes are shares of the view height, whatever the distance (off by default).
    void SetFixedScreenSize(bool enable);
    void SetFaceCameraMode(FaceCameraMode mode);
    /// Call after changing billboards: the bounds follow and the vertex buffer is rewritten.
    void Commit();

    Material* GetMaterial() const;
    unsigned GetNumBillboards() const { return (unsigned)billboards_.size(); }
    std::vector<Billboard>& GetBillboards() { return billboards_; }
    Billboard* GetBillboard(unsigned index);
    bool IsRelative() const { return relative_; }
    bool IsScaled() const { return scaled_; }
    bool IsSorted() const { return sorted_; }
    bool IsFixedScreenSize() const { return fixedScreenSize_; }
    FaceCameraMode GetFaceCameraMode() const { return faceCameraMode_; }
    /// Billboard indices in the order the vertex buffer holds them (enabled ones only).
    const std::vector<unsigned>& GetDrawOrder() const { return drawOrder_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    /// Times the vertex buffer was rewritten (every Commit, sort change or screen-size change).
    unsigned GetNumBufferUpdates() const { return numBufferUpdates_; }

    // Attribute accessors.
    ResourceRef GetMaterialAttr() const;
    void SetMaterialAttr(const ResourceRef& value);
    VariantVector GetBillboardsAttr() const;
    void SetBillboardsAttr(const VariantVector& value);
    int GetFaceCameraModeAttr() const { return (int)faceCameraMode_; }
    void SetFaceCameraModeAttr(int value);

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    /// Local bounds from the enabled billboards and their largest extents.
    void UpdateBoundingBox();
    /// Sorts (when sorting applies) and rewrites the vertex buffer if anything changed.
    void UpdateBufferForView(const FrameInfo& frame);
    void WriteVertexBuffer();
    bool IsTransparent() const;
    /// World size of a share of the view height at a world position.
    float GetScreenScale(const FrameInfo& frame, const Vector3& worldPosition) const;

    std::vector<Billboard> billboards_;
    std::vector<unsigned> drawOrder_;
    std::vector<unsigned> sortScratch_;
    SharedPtr<Geometry> geometry_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    SharedPtr<IndexBuffer> indexBuffer_;
    std::vector<unsigned char> vertexScratch_;
    FaceCameraMode faceCameraMode_{FC_ROTATE_XYZ};
    Vector3 lastWorldScale_{Vector3::ONE};
    unsigned numBufferUpdates_{0};
    bool relative_{true};
    bool scaled_{true};
    bool sorted_{false};
    bool fixedScreenSize_{false};
    bool bufferDirty_{true};
};

} // namespace Kelo
