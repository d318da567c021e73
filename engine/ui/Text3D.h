#pragma once

#include "render/Drawable.h"
#include "ui/Text.h"

#include <unordered_map>
#include <vector>

namespace Kelo
{

class Geometry;
class VertexBuffer;

/// The corners of a 3D text block, for corner colours.
enum TextCorner
{
    TC_TOPLEFT = 0,
    TC_TOPRIGHT,
    TC_BOTTOMLEFT,
    TC_BOTTOMRIGHT,
    MAX_TEXT_CORNERS
};

/// How a 3D text turns towards the camera that draws it.
enum FaceCameraMode
{
    /// The node's own rotation.
    FC_NONE = 0,
    /// Parallel to the view plane: rotated like the camera.
    FC_ROTATE_XYZ,
    /// Upright, turned about the vertical axis only, to the camera's heading.
    FC_ROTATE_Y,
    /// Turned so that it faces the camera's position (differs from FC_ROTATE_XYZ off the view centre).
    FC_LOOKAT_XYZ
};

/// UI text shown in the scene: laid out by a Text element (font, size, rows, alignment, word wrap)
/// and drawn as quads in the node's XY plane, one text pixel being PIXEL_WORLD_SIZE world units.
/// Signed-distance-field fonts keep sharp edges at any distance; their outline is drawn by the
/// shader, their shadow (and both effects of bitmap fonts) by copies of the glyphs in the effect
/// colour beneath the text.
class Text3D : public Drawable
{
    KELO_OBJECT(Text3D, Drawable);

public:
    /// World size of one text pixel at node scale 1.
    static constexpr float PIXEL_WORLD_SIZE = 0.01f;

    explicit Text3D(Context* context);
    ~Text3D() override;
    static void RegisterObject(Context* context);

    void UpdateBatches(const FrameInfo& frame) override;

    /// Loads the font through the resource cache. False when it cannot be loaded (the text keeps
    /// its old font).
    bool SetFont(const std::string& fontName, float size = 12.0f);
    bool SetFont(Font* font, float size = 12.0f);
    void SetFontSize(float size);
    /// UTF-8; rows are separated by '\n'.
    void SetText(const std::string& text);
    /// Where the node's origin lies on the text block.
    void SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign);
    void SetHorizontalAlignment(HorizontalAlignment align);
    void SetVerticalAlignment(VerticalAlignment align);
    /// How rows align to each other.
    void SetTextAlignment(HorizontalAlignment align);
    void SetRowSpacing(float spacing);
    void SetWordwrap(bool enable);
    /// Width in text pixels that word wrap breaks rows at (0: no limit).
    void SetWidth(int width);
    /// All four corners.
    void SetColor(const Color& color);
    void SetColor(TextCorner corner, const Color& color);
    void SetOpacity(float opacity);
    void SetTextEffect(TextEffect effect);
    void SetEffectColor(const Color& color);
    void SetFaceCameraMode(FaceCameraMode mode);
    /// Keeps one text pixel one screen pixel whatever the distance (the node's scale is ignored).
    void SetFixedScreenSize(bool enable);
    /// A material to draw with instead of the built-in one; it is copied per font page.
    void SetMaterial(Material* material);

    Font* GetFont() const { return text_->GetFont(); }
    float GetFontSize() const { return text_->GetFontSize(); }
    const std::string& GetText() const { return text_->GetText(); }
    HorizontalAlignment GetHorizontalAlignment() const { return horizontalAlignment_; }
    VerticalAlignment GetVerticalAlignment() const { return verticalAlignment_; }
    HorizontalAlignment GetTextAlignment() const { return text_->GetTextAlignment(); }
    float GetRowSpacing() const { return text_->GetRowSpacing(); }
    bool GetWordwrap() const { return text_->GetWordwrap(); }
    int GetWidth() const { return width_; }
    const Color& GetColor() const { return colors_[TC_TOPLEFT]; }
    const Color& GetColor(TextCorner corner) const { return colors_[corner]; }
    float GetOpacity() const { return opacity_; }
    TextEffect GetTextEffect() const { return textEffect_; }
    const Color& GetEffectColor() const { return effectColor_; }
    FaceCameraMode GetFaceCameraMode() const { return faceCameraMode_; }
    bool IsFixedScreenSize() const { return fixedScreenSize_; }
    Material* GetMaterial() const { return material_; }

    /// Local bounds, laid out first if the text changed since.
    const BoundingBox& GetBoundingBox();
    /// Size of the laid-out text block in text pixels.
    IntVector2 GetTextSize();
    unsigned GetNumRows();
    /// Height of one row in text pixels (with row spacing).
    int GetRowHeight() const { return text_->GetRowHeight(); }
    /// The material a batch is drawn with (one per font page), after the text was laid out.
    Material* GetBatchMaterial(unsigned index) const;
    /// The world transform the text is drawn with for a camera (face-camera modes, fixed size).
    Matrix3x4 GetDrawTransform(const Camera* camera, const IntVector2& viewSize) const;

    ResourceRef GetFontAttr() const;
    void SetFontAttr(const ResourceRef& value);
    ResourceRef GetMaterialAttr() const;
    void SetMaterialAttr(const ResourceRef& value);
    const Color& GetTopLeftColor() const { return colors_[TC_TOPLEFT]; }
    const Color& GetTopRightColor() const { return colors_[TC_TOPRIGHT]; }
    const Color& GetBottomLeftColor() const { return colors_[TC_BOTTOMLEFT]; }
    const Color& GetBottomRightColor() const { return colors_[TC_BOTTOMRIGHT]; }
    void SetTopLeftColor(const Color& color) { SetColor(TC_TOPLEFT, color); }
    void SetTopRightColor(const Color& color) { SetColor(TC_TOPRIGHT, color); }
    void SetBottomLeftColor(const Color& color) { SetColor(TC_BOTTOMLEFT, color); }
    void SetBottomRightColor(const Color& color) { SetColor(TC_BOTTOMRIGHT, color); }
    int GetHorizontalAlignmentAttr() const { return horizontalAlignment_; }
    void SetHorizontalAlignmentAttr(int value) { SetHorizontalAlignment(static_cast<HorizontalAlignment>(value)); }
    int GetVerticalAlignmentAttr() const { return verticalAlignment_; }
    void SetVerticalAlignmentAttr(int value) { SetVerticalAlignment(static_cast<VerticalAlignment>(value)); }
    int GetTextAlignmentAttr() const { return text_->GetTextAlignment(); }
    void SetTextAlignmentAttr(int value) { SetTextAlignment(static_cast<HorizontalAlignment>(value)); }
    int GetTextEffectAttr() const { return textEffect_; }
    void SetTextEffectAttr(int value) { SetTextEffect(static_cast<TextEffect>(value)); }
    int GetFaceCameraModeAttr() const { return faceCameraMode_; }
    void SetFaceCameraModeAttr(int value) { SetFaceCameraMode(static_cast<FaceCameraMode>(value)); }

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    /// A glyph vertex before it reaches the GPU: text-pixel position, texture coordinate, and
    /// whether it belongs to an effect copy (drawn in the effect colour).
    struct GlyphVertex
    {
        float x, y, u, v;
        bool effect;
    };
    struct PageBatch
    {
        Texture* texture{nullptr};
        bool sdf{false};
        unsigned start{0};
        unsigned count{0};
    };

    void MarkTextDirty();
    void MarkColorsDirty();
    /// Lays the text out (if it changed) into glyph vertices, batches and the local bounds.
    void UpdateLayout();
    /// Writes the vertex buffer and the batches' geometries and materials.
    void UpdateGeometry();
    void UpdateMaterialParameters();
    SharedPtr<Material> MakeBatchMaterial(const PageBatch& page) const;
    /// Bilinear blend of the corner colours at a point of the text block (0..1 each way).
    Color CornerColorAt(float fx, float fy) const;
    /// Top-left of the text block relative to the node's origin, in text pixels.
    Vector2 AlignmentOffset() const;
    /// Largest distance of the block from the node's origin (the text turns about it).
    float GetRadius() const;

    SharedPtr<Text> text_;
    SharedPtr<Material> material_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    std::vector<SharedPtr<Geometry>> geometries_;
    std::vector<SharedPtr<Material>> batchMaterials_;
    std::vector<GlyphVertex> glyphVertices_;
    std::vector<PageBatch> pages_;
    IntVector2 textSize_;
    HorizontalAlignment horizontalAlignment_{HA_LEFT};
    VerticalAlignment verticalAlignment_{VA_TOP};
    int width_{0};
    Color colors_[MAX_TEXT_CORNERS];
    float opacity_{1.0f};
    TextEffect textEffect_{TE_NONE};
    Color effectColor_{Color::BLACK};
    FaceCameraMode faceCameraMode_{FC_NONE};
    bool fixedScreenSize_{false};
    bool layoutDirty_{true};
    bool geometryDirty_{true};
    /// The material or the effect changed: the batches' materials are made anew.
    bool materialsDirty_{true};
    /// Scale of the last drawn frame in fixed screen size mode (bounds follow it).
    float fixedScale_{1.0f};
    /// One transform per camera seen this frame; batches of earlier views point into it.
    std::unordered_map<const Camera*, Matrix3x4> cameraTransforms_;
    unsigned lastFrame_{0xffffffffu};
};

} // namespace Kelo
