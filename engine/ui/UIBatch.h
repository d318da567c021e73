#pragma once

#include "graphics/GraphicsDefs.h"
#include "math/Color.h"
#include "math/IntRect.h"
#include "math/Vector2.h"

#include <vector>

namespace Kelo
{

class Texture;

/// How a batch's texture is sampled by the UI shader.
enum UITextureMode : unsigned char
{
    /// No texture: vertex colour only.
    UITEX_NONE = 0,
    /// RGBA texture times vertex colour.
    UITEX_DIFFUSE,
    /// One-channel coverage (glyph atlases): alpha times the texture's red channel.
    UITEX_ALPHA,
    /// One-channel signed distance field (SDF fonts).
    UITEX_SDF
};

/// One vertex of UI geometry: screen position in pixels, packed RGBA colour, texture coordinate.
struct UIVertex
{
    float x, y, z;
    unsigned color;
    float u, v;
};

/// A run of triangles drawn with one texture, blend mode and scissor rectangle. Consecutive quads
/// with the same state are merged so a whole panel of text is one draw.
struct UIBatch
{
    Texture* texture{nullptr};
    UITextureMode textureMode{UITEX_NONE};
    BlendMode blendMode{BLEND_ALPHA};
    IntRect scissor;
    unsigned vertexStart{0};
    unsigned vertexCount{0};
};

/// Collects the UI's batches and vertices for one frame.
class UIBatchList
{
public:
    void Clear()
    {
        batches_.clear();
        vertices_.clear();
    }
    /// Sets the state for the quads that follow; a change starts a new batch.
    void SetState(Texture* texture, UITextureMode mode, BlendMode blendMode, const IntRect& scissor);
    /// Axis-aligned quad: pixel rectangle and texture rectangle (normalised), one colour.
    void AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, unsigned color);
    /// Quad from four corners (top-left, top-right, bottom-right, bottom-left) for rotated sprites.
    void AddQuad(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d, float u0, float v0, float u1,
                 float v1, unsigned color);

    const std::vector<UIBatch>& GetBatches() const { return batches_; }
    const std::vector<UIVertex>& GetVertices() const { return vertices_; }
    const IntRect& GetScissor() const { return scissor_; }

private:
    UIBatch& Current();

    std::vector<UIBatch> batches_;
    std::vector<UIVertex> vertices_;
    Texture* texture_{nullptr};
    UITextureMode mode_{UITEX_NONE};
    BlendMode blendMode_{BLEND_ALPHA};
    IntRect scissor_;
    bool dirty_{true};
};

} // namespace Kelo
