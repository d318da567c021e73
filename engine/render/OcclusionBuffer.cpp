/*
 * Draws occluder triangles into a depth image on the CPU and answers whether a world-space box
 * might be seen past them. Set the size and view, clear, add triangles, build the hierarchy, then
 * test boxes; drawing and testing must use the same view. Triangles go to clip space, are cut and
 * culled in DrawTriangle, and leave their nearest depth in level 0. BuildDepthHierarchy then
 * reduces that level to coarser ones holding the farthest depth, which lets IsVisible test a large
 * box with few reads. Where the buffer cannot tell, the answer is visible.
 */
#include "render/OcclusionBuffer.h"

#include "math/MathDefs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{
/// Planes of clip space a triangle is cut against (inside: dot >= 0): near, far and the four sides.
/// Cutting at the sides keeps screen coordinates small, so the edge functions stay exact.
const Vector4 CLIP_PLANES[6] = {Vector4(0.0f, 0.0f, 1.0f, 1.0f), Vector4(0.0f, 0.0f, -1.0f, 1.0f),
                                Vector4(1.0f, 0.0f, 0.0f, 1.0f), Vector4(-1.0f, 0.0f, 0.0f, 1.0f),
                                Vector4(0.0f, 1.0f, 0.0f, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 1.0f)};
// Cutting a convex polygon with one plane adds at most one vertex, so a triangle cut by six planes
// has at most 3 + 6 = 9.
constexpr int MAX_CLIPPED = 9;
/// Texels a box test reads at most: the level is chosen so that the box's rectangle fits.
constexpr int MAX_TEST_TEXELS = 64;

float Dot(const Vector4& a, const Vector4& b)
{
    return a.x_ * b.x_ + a.y_ * b.y_ + a.z_ * b.z_ + a.w_ * b.w_;
}

// Treats v as a point with w = 1 and keeps the resulting w undivided, since clipping and the
// near-plane test need it before the perspective division.
Vector4 Transform(const Matrix4& m, const Vector3& v)
{
    return Vector4(
        m.m00_ * v.x_ + m.m01_ * v.y_ + m.m02_ * v.z_ + m.m03_, m.m10_ * v.x_ + m.m11_ * v.y_ + m.m12_ * v.z_ + m.m13_,
        m.m20_ * v.x_ + m.m21_ * v.y_ + m.m22_ * v.z_ + m.m23_, m.m30_ * v.x_ + m.m31_ * v.y_ + m.m32_ * v.z_ + m.m33_);
}

// Copies the bytes out instead of casting the pointer, because the data need not be aligned for
// the index type. Sizes other than 2 are read as 4 bytes; AddTriangles lets only those two
// through.
unsigned ReadIndex(const unsigned char* data, unsigned indexSize, unsigned i)
{
    if (indexSize == 2)
    {
        unsigned short v;
        std::memcpy(&v, data + (size_t)i * 2, 2);
        return v;
    }
    unsigned v;
    std::memcpy(&v, data + (size_t)i * 4, 4);
    return v;
}

Vector3 ReadPosition(const unsigned char* vertexData, unsigned vertexSize, unsigned positionOffset, unsigned index)
{
    float p[3];
    std::memcpy(p, vertexData + (size_t)index * vertexSize + positionOffset, sizeof p);
    return Vector3(p[0], p[1], p[2]);
}
} // namespace

OcclusionBuffer::OcclusionBuffer() = default;

OcclusionBuffer::~OcclusionBuffer() = default;

void OcclusionBuffer::SetSize(int width, int height)
{
    // At least one pixel per side keeps level 0 non-empty and lets the halving below end at 1x1.
    width = Clamp(width, 1, 4096);
    height = Clamp(height, 1, 4096);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    levels_.clear();
    levelSizes_.clear();
    int w = width;
    int h = height;
    for (;;)
    {
        // Starts at depth 1, the far plane, which hides nothing in front of it.
        levels_.emplace_back((size_t)w * h, 1.0f);
        levelSizes_.emplace_back(w, h);
        if (w == 1 && h == 1)
            break;
        // Halves rounding up so that an odd last column or row still has a texel above it: a width
        // of 5 gives 3, 2, 1.
        w = Max((w + 1) / 2, 1);
        h = Max((h + 1) / 2, 1);
    }
    hierarchyDirty_ = true;
}

// Affects later calls only. Depth already drawn stays as it was, so a new view needs a Clear
// before its occluders are added.
void OcclusionBuffer::SetView(const Matrix4& viewProj, bool flipWinding)
{
    viewProj_ = viewProj;
    flipWinding_ = flipWinding;
}

void OcclusionBuffer::Clear()
{
    // The coarser levels are rebuilt from this one.
    if (!levels_.empty())
        std::fill(levels_[0].begin(), levels_[0].end(), 1.0f);
    numTriangles_ = 0;
    hierarchyDirty_ = true;
}

bool OcclusionBuffer::AddTriangles(const Matrix3x4& model, const unsigned char* vertexData, unsigned vertexSize,
                                   unsigned positionOffset, unsigned vertexCount, const unsigned char* indexData,
                                   unsigned indexSize, unsigned indexStart, unsigned indexCount, CullMode cullMode)
{
    // The position is three floats, hence the 12 bytes that must fit in the vertex after its
    // offset. Unusable input draws nothing, and the result still reports whether there is room for
    // more.
    if (!vertexData || !indexData || (indexSize != 2 && indexSize != 4) || vertexSize < positionOffset + 12 ||
        levels_.empty())
        return !IsFull();
    // Combined once so that each vertex takes a single transform from model space to clip space.
    const Matrix4 m = viewProj_ * model.ToMatrix4();
    // Left-over indices that do not make a triangle are ignored: 7 indices draw two triangles.
    for (unsigned i = 0; i + 2 < indexCount; i += 3)
    {
        if (IsFull())
            return false;
        Vector4 clip[3];
        bool valid = true;
        for (unsigned k = 0; k < 3; ++k)
        {
            const unsigned index = ReadIndex(indexData, indexSize, indexStart + i + k);
            // Indices from a file are not trusted to stay inside the vertex data.
            if (index >= vertexCount)
            {
                valid = false;
                break;
            }
            clip[k] = Transform(m, ReadPosition(vertexData, vertexSize, positionOffset, index));
        }
        if (valid)
            DrawTriangle(clip, cullMode);
    }
    return !IsFull();
}

// The form without indices: three consecutive vertices, counted from vertexStart, make a triangle.
// The range must lie inside the vertex data.
bool OcclusionBuffer::AddTriangles(const Matrix3x4& model, const unsigned char* vertexData, unsigned vertexSize,
                                   unsigned positionOffset, unsigned vertexStart, unsigned vertexCount,
                                   CullMode cullMode)
{
    if (!vertexData || vertexSize < positionOffset + 12 || levels_.empty())
        return !IsFull();
    const Matrix4 m = viewProj_ * model.ToMatrix4();
    for (unsigned i = 0; i + 2 < vertexCount; i += 3)
    {
        if (IsFull())
            return false;
        Vector4 clip[3];
        for (unsigned k = 0; k < 3; ++k)
            clip[k] = Transform(m, ReadPosition(vertexData, vertexSize, positionOffset, vertexStart + i + k));
        DrawTriangle(clip, cullMode);
    }
    return !IsFull();
}

void OcclusionBuffer::DrawTriangle(const Vector4* clip, CullMode cullMode)
{
    // Counted before clipping and culling, so a triangle that ends up drawing nothing is included
    // in the count.
    ++numTriangles_;
    hierarchyDirty_ = true;

    // Cut the triangle against the clip planes (Sutherland-Hodgman on a small fixed polygon).
    Vector4 polygon[MAX_CLIPPED];
    // Each plane reads from polygon and writes to scratch, since writing in place would overwrite
    // corners still to be read.
    Vector4 scratch[MAX_CLIPPED];
    int count = 3;
    polygon[0] = clip[0];
    polygon[1] = clip[1];
    polygon[2] = clip[2];
    for (const Vector4& plane : CLIP_PLANES)
    {
        int outCount = 0;
        for (int i = 0; i < count && outCount < MAX_CLIPPED; ++i)
        {
            const Vector4& a = polygon[i];
            const Vector4& b = polygon[(i + 1) % count];
            const float da = Dot(plane, a);
            const float db = Dot(plane, b);
            // Walks the edges from a to b: a corner on the inner side is kept, and an edge that
            // changes sides adds its crossing point after it.
            if (da >= 0.0f)
                scratch[outCount++] = a;
            if ((da >= 0.0f) != (db >= 0.0f) && outCount < MAX_CLIPPED)
            {
                // The distances lie on different sides, so da - db is not zero. With da = 1 and db
                // = -3, t is 0.25, a quarter of the way from a to b.
                const float t = da / (da - db);
                scratch[outCount++] = a + (b - a) * t;
            }
        }
        count = outCount;
        // Fewer than three corners means that the triangle is entirely outside this plane or only
        // touches it.
        if (count < 3)
            return;
        std::copy(scratch, scratch + count, polygon);
    }

    // Into pixels, rows from the top, depth 0 at the near plane.
    Vector3 screen[MAX_CLIPPED];
    for (int i = 0; i < count; ++i)
    {
        // Being inside both near and far means z + w >= 0 and w - z >= 0, which add up to w >= 0;
        // the division therefore does not mirror points from behind the eye.
        const float invW = 1.0f / polygon[i].w_;
        screen[i] = Vector3((polygon[i].x_ * invW * 0.5f + 0.5f) * (float)width_,
                            (0.5f - polygon[i].y_ * invW * 0.5f) * (float)height_, polygon[i].z_ * invW * 0.5f + 0.5f);
    }

    // The engine's front faces are clockwise on screen with rows running up; rows run down here.
    if (cullMode != CULL_NONE)
    {
        // Twice the signed area of the first three corners. Clipping keeps the corner order, so
        // they turn the same way as the whole triangle. As rows run down, a negative value means
        // counterclockwise to the viewer; flipWinding_ reverses that reading.
        const float area = (screen[1].x_ - screen[0].x_) * (screen[2].y_ - screen[0].y_) -
                           (screen[1].y_ - screen[0].y_) * (screen[2].x_ - screen[0].x_);
        const bool counterClockwiseUp = (area < 0.0f) != flipWinding_;
        if ((cullMode == CULL_CCW) == counterClockwiseUp)
            return;
    }
    // The cut polygon is convex, so a fan from corner 0 covers it: five corners give (0,1,2),
    // (0,2,3) and (0,3,4).
    for (int i = 1; i + 1 < count; ++i)
        RasterizeTriangle(screen[0], screen[i], screen[i + 1]);
}

void OcclusionBuffer::RasterizeTriangle(const Vector3& a, const Vector3& b0, const Vector3& c0)
{
    Vector3 b = b0;
    Vector3 c = c0;
    float area = (b.x_ - a.x_) * (c.y_ - a.y_) - (b.y_ - a.y_) * (c.x_ - a.x_);
    // Swapping two corners makes the area positive, so the edge functions below are positive
    // inside whichever way the triangle was wound.
    if (area < 0.0f)
    {
        std::swap(b, c);
        area = -area;
    }
    // Slivers and triangles seen edge-on cover nothing useful and would make the division by the
    // area blow up.
    if (area <= M_EPSILON)
        return;

    // Clamped to the image because a corner on the right or bottom border lands exactly at width_
    // or height_, one past the last pixel.
    const int minX = Max((int)std::floor(Min(a.x_, Min(b.x_, c.x_))), 0);
    const int maxX = Min((int)std::ceil(Max(a.x_, Max(b.x_, c.x_))), width_ - 1);
    const int minY = Max((int)std::floor(Min(a.y_, Min(b.y_, c.y_))), 0);
    const int maxY = Min((int)std::ceil(Max(a.y_, Max(b.y_, c.y_))), height_ - 1);
    if (minX > maxX || minY > maxY)
        return;

    // Edge functions at pixel centres. Each row's covered span is solved from the three edges and
    // then checked at its ends, so the inner loop only keeps the nearer depth, which is linear on
    // the screen.
    const float invArea = 1.0f / area;
    // dx and dy are the changes in each edge function for one pixel right and one row down. Entry
    // 0 belongs to the edge from b to c and equals the area at a, so divided by the area it is the
    // weight of a; entries 1 and 2 do the same for b and c.
    const float dx[3] = {b.y_ - c.y_, c.y_ - a.y_, a.y_ - b.y_};
    const float dy[3] = {c.x_ - b.x_, a.x_ - c.x_, b.x_ - a.x_};
    const float px = (float)minX + 0.5f;
    const float py = (float)minY + 0.5f;
    float row[3] = {(px - b.x_) * dx[0] + (py - b.y_) * dy[0], (px - c.x_) * dx[1] + (py - c.y_) * dy[1],
                    (px - a.x_) * dx[2] + (py - a.y_) * dy[2]};
    const float dzdx = (dx[0] * a.z_ + dx[1] * b.z_ + dx[2] * c.z_) * invArea;
    std::vector<float>& depth = levels_[0];
    for (int y = minY; y <= maxY; ++y, row[0] += dy[0], row[1] += dy[1], row[2] += dy[2])
    {
        int start = minX;
        int end = maxX;
        // Each edge narrows the span from one side, depending on the sign of dx. With row = -3 and
        // dx = 2, the start moves to minX + ceil(1.5) = minX + 2. An edge with dx = 0 accepts or
        // rejects the row as a whole.
        for (int e = 0; e < 3 && start <= end; ++e)
        {
            // w(x) = row + (x - minX) * dx >= 0
            if (dx[e] > 0.0f)
                start = Max(start, minX + (int)std::ceil(-row[e] / dx[e]));
            else if (dx[e] < 0.0f)
                end = Min(end, minX + (int)std::floor(row[e] / -dx[e]));
            else if (row[e] < 0.0f)
                end = start - 1;
        }
        auto inside = [&](int x)
        {
            const float t = (float)(x - minX);
            return row[0] + t * dx[0] >= 0.0f && row[1] + t * dx[1] >= 0.0f && row[2] + t * dx[2] >= 0.0f;
        };
        // The division may be a pixel off either way: settle the ends with the edge test itself.
        while (start <= end && !inside(start))
            ++start;
        while (end >= start && !inside(end))
            --end;
        if (start > end)
            continue;
        // The depth is worked out in full at the first covered pixel and then stepped by dzdx.
        const float t = (float)(start - minX);
        float z = ((row[0] + t * dx[0]) * a.z_ + (row[1] + t * dx[1]) * b.z_ + (row[2] + t * dx[2]) * c.z_) * invArea;
        float* line = depth.data() + (size_t)y * width_;
        for (int x = start; x <= end; ++x, z += dzdx)
        {
            if (z < line[x])
                line[x] = z;
        }
    }
}

void OcclusionBuffer::BuildDepthHierarchy()
{
    // Levels are made in order because each one reads the level before it.
    for (size_t level = 1; level < levels_.size(); ++level)
    {
        const auto [sw, sh] = levelSizes_[level - 1];
        const auto [dw, dh] = levelSizes_[level];
        const std::vector<float>& src = levels_[level - 1];
        std::vector<float>& dst = levels_[level];
        for (int y = 0; y < dh; ++y)
        {
            const int y0 = y * 2;
            // With an odd source size the last texel has no partner, so it is paired with itself:
            // for 5 rows, target row 2 reads row 4 twice.
            const int y1 = Min(y0 + 1, sh - 1);
            for (int x = 0; x < dw; ++x)
            {
                const int x0 = x * 2;
                const int x1 = Min(x0 + 1, sw - 1);
                // The farthest of the four depths is kept, so a coarse texel claims no more cover
                // than its weakest pixel gives. Taking the nearest would hide boxes visible
                // through gaps.
                dst[(size_t)y * dw + x] = Max(Max(src[(size_t)y0 * sw + x0], src[(size_t)y0 * sw + x1]),
                                              Max(src[(size_t)y1 * sw + x0], src[(size_t)y1 * sw + x1]));
            }
        }
    }
    hierarchyDirty_ = false;
}

bool OcclusionBuffer::IsVisible(const BoundingBox& worldBox) const
{
    // With nothing drawn, or a box whose minimum x exceeds its maximum, there is nothing to judge
    // by, so the box counts as visible.
    if (levels_.empty() || !numTriangles_ || worldBox.min_.x_ > worldBox.max_.x_)
        return true;
    float minX = M_LARGE_VALUE, minY = M_LARGE_VALUE, maxX = -M_LARGE_VALUE, maxY = -M_LARGE_VALUE;
    float minZ = M_LARGE_VALUE;
    for (int i = 0; i < 8; ++i)
    {
        // The three bits of i choose between minimum and maximum per axis: i = 5 takes the maximum
        // x, minimum y and maximum z.
        const Vector3 corner((i & 1) ? worldBox.max_.x_ : worldBox.min_.x_,
                             (i & 2) ? worldBox.max_.y_ : worldBox.min_.y_,
                             (i & 4) ? worldBox.max_.z_ : worldBox.min_.z_);
        const Vector4 clip = Transform(viewProj_, corner);
        // Reaching to or behind the near plane: the box surrounds the camera's eye.
        if (clip.z_ < -clip.w_ || clip.w_ <= M_EPSILON)
            return true;
        const float invW = 1.0f / clip.w_;
        const float x = (clip.x_ * invW * 0.5f + 0.5f) * (float)width_;
        const float y = (0.5f - clip.y_ * invW * 0.5f) * (float)height_;
        minX = Min(minX, x);
        maxX = Max(maxX, x);
        minY = Min(minY, y);
        maxY = Max(maxY, y);
        // Only the nearest depth of the box matters: if that point is behind the occluders, so is
        // the rest.
        minZ = Min(minZ, clip.z_ * invW * 0.5f + 0.5f);
    }
    // Every pixel the box touches, however little.
    const int x0 = Max((int)std::floor(minX), 0);
    const int x1 = Min((int)std::floor(maxX), width_ - 1);
    const int y0 = Max((int)std::floor(minY), 0);
    const int y1 = Min((int)std::floor(maxY), height_ - 1);
    // Outside the image there is no depth to compare with, so a box off the screen is reported
    // visible, not hidden.
    if (x0 > x1 || y0 > y1)
        return true;

    // A mutable cache is not worth it: a test before BuildDepthHierarchy reads the full level only.
    size_t level = 0;
    if (!hierarchyDirty_)
    {
        // Goes coarser until the rectangle has at most 64 texels. For x 10 to 200 and y 20 to 90,
        // level 4 still has 13 * 5 = 65, so level 5 with 7 * 3 = 21 is used. Shifting a pixel
        // coordinate by the level gives its texel, as each level halves the one before.
        while (level + 1 < levels_.size() &&
               ((x1 >> level) - (x0 >> level) + 1) * ((y1 >> level) - (y0 >> level) + 1) > MAX_TEST_TEXELS)
            ++level;
    }
    const int lw = levelSizes_[level].first;
    const std::vector<float>& depth = levels_[level];
    for (int y = y0 >> level; y <= (y1 >> level); ++y)
    {
        for (int x = x0 >> level; x <= (x1 >> level); ++x)
        {
            // One texel whose farthest depth is not nearer than the box is enough. With minZ =
            // 0.7, a texel at 0.6 covers the box there and one at 0.8 may let it show; a tie
            // counts as visible.
            if (depth[(size_t)y * lw + x] >= minZ)
                return true;
        }
    }
    return false;
}

float OcclusionBuffer::GetDepth(int x, int y) const
{
    // Outside the image the answer is the far plane, the same as for a pixel where nothing was
    // drawn.
    if (levels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 1.0f;
    return levels_[0][(size_t)y * width_ + x];
}

} // namespace Kelo
