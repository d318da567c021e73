#pragma once

#include "core/RefCounted.h"
#include "graphics/GraphicsDefs.h"
#include "math/BoundingBox.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"
#include "math/Vector4.h"

#include <vector>

namespace Kelo
{

/// A small software depth buffer for occlusion culling. The view rasterises the triangles of its
/// nearest occluders into it on the CPU, then tests the bounding box of every other drawable against
/// it: a box whose nearest point lies behind everything drawn over its whole screen rectangle is
/// hidden. All decisions err towards visible (coarse levels keep the farthest depth of their area).
class OcclusionBuffer : public RefCounted
{
public:
    OcclusionBuffer();
    ~OcclusionBuffer() override;

    /// Buffer size in pixels (clamped to 1..4096) and the most triangles it accepts per frame.
    void SetSize(int width, int height);
    void SetMaxTriangles(unsigned triangles) { maxTriangles_ = triangles; }
    /// The camera's projection times its view. flipWinding says the projection mirrors the picture
    /// (a flipped or reflected camera), which turns front faces around.
    void SetView(const Matrix4& viewProj, bool flipWinding);
    /// Clears to the far plane and forgets the triangle count.
    void Clear();

    /// Rasterises indexed triangles (index size 2 or 4) of vertex data whose position is a float
    /// triple at positionOffset. cullMode is the material's, so that single-sided surfaces occlude
    /// only from the side they are drawn from. False once the triangle budget is spent (the batch is
    /// drawn in part).
    bool AddTriangles(const Matrix3x4& model, const unsigned char* vertexData, unsigned vertexSize,
                      unsigned positionOffset, unsigned vertexCount, const unsigned char* indexData, unsigned indexSize,
                      unsigned indexStart, unsigned indexCount, CullMode cullMode);
    /// The same for unindexed triangle lists.
    bool AddTriangles(const Matrix3x4& model, const unsigned char* vertexData, unsigned vertexSize,
                      unsigned positionOffset, unsigned vertexStart, unsigned vertexCount, CullMode cullMode);
    /// Builds the coarser levels the tests read. Call after the last AddTriangles.
    void BuildDepthHierarchy();

    /// Whether any part of a world-space box may be seen past what has been drawn.
    bool IsVisible(const BoundingBox& worldBox) const;

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    unsigned GetNumTriangles() const { return numTriangles_; }
    unsigned GetMaxTriangles() const { return maxTriangles_; }
    bool IsFull() const { return numTriangles_ >= maxTriangles_; }
    /// Depth (0 near .. 1 far) of a pixel of the full-size level; for tests and debugging.
    float GetDepth(int x, int y) const;

private:
    void DrawTriangle(const Vector4* clip, CullMode cullMode);
    void RasterizeTriangle(const Vector3& a, const Vector3& b, const Vector3& c);

    int width_{0};
    int height_{0};
    unsigned maxTriangles_{0};
    unsigned numTriangles_{0};
    Matrix4 viewProj_{Matrix4::IDENTITY};
    bool flipWinding_{false};
    /// Level 0 is the full buffer; each next level keeps the farthest of 2 x 2 texels below it.
    std::vector<std::vector<float>> levels_;
    std::vector<std::pair<int, int>> levelSizes_;
    bool hierarchyDirty_{true};
};

} // namespace Kelo
