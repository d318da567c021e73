#include "ui/Text3D.h"

#include "core/Context.h"
#include "graphics/Geometry.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Technique.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "ui/Font.h"
#include "ui/UIBatch.h"

#include <cmath>

namespace Kelo
{

namespace
{
const char* textEffectNames[] = {"None", "Shadow", "Stroke", nullptr};
const char* faceCameraModeNames[] = {"None", "Rotate XYZ", "Rotate Y", "LookAt XYZ", nullptr};

const char* TEXT3D_TECHNIQUE = "Techniques/Text3D.xml";

/// Lays out every row whatever its position: the text is not clipped to a window.
const IntRect NO_CLIP(-(1 << 24), -(1 << 24), 1 << 24, 1 << 24);

/// Effect sizes in text pixels: visible at the sizes 3D text is used at, and small enough that the
/// field's margin around each glyph still holds the outline.
float EffectSize(float fontSize)
{
    return Max(1.0f, std::floor(fontSize / 12.0f + 0.5f));
}
} // namespace

Text3D::Text3D(Context* context) : Drawable(context, DRAWABLE_GEOMETRY), text_(new Text(context))
{
}

Text3D::~Text3D() = default;

void Text3D::RegisterObject(Context* context)
{
    context->RegisterFactory<Text3D>("Geometry");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Font", VAR_RESOURCEREF, GetFontAttr, SetFontAttr, ResourceRef(Font::GetTypeStatic()),
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Font Size", VAR_FLOAT, GetFontSize, SetFontSize, 12.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Material", VAR_RESOURCEREF, GetMaterialAttr, SetMaterialAttr,
                            ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Text", VAR_STRING, GetText, SetText, std::string(), AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Text Alignment", GetTextAlignmentAttr, SetTextAlignmentAttr, UI_HORIZONTAL_ALIGNMENTS,
                                 HA_LEFT, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Row Spacing", VAR_FLOAT, GetRowSpacing, SetRowSpacing, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Word Wrap", VAR_BOOL, GetWordwrap, SetWordwrap, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Width", VAR_INT, GetWidth, SetWidth, 0, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Horiz Alignment", GetHorizontalAlignmentAttr, SetHorizontalAlignmentAttr,
                                 UI_HORIZONTAL_ALIGNMENTS, HA_LEFT, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Vert Alignment", GetVerticalAlignmentAttr, SetVerticalAlignmentAttr,
                                 UI_VERTICAL_ALIGNMENTS, VA_TOP, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Face Camera Mode", GetFaceCameraModeAttr, SetFaceCameraModeAttr, faceCameraModeNames,
                                 FC_NONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fixed Screen Size", VAR_BOOL, IsFixedScreenSize, SetFixedScreenSize, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Opacity", VAR_FLOAT, GetOpacity, SetOpacity, 1.0f, AM_DEFAULT);
    // "Color" sets all four corners; the corner attributes that follow it keep a gradient.
    KELO_ACCESSOR_ATTRIBUTE("Color", VAR_COLOR, GetTopLeftColor, SetColor, Color::WHITE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Top Left Color", VAR_COLOR, GetTopLeftColor, SetTopLeftColor, Color::WHITE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Top Right Color", VAR_COLOR, GetTopRightColor, SetTopRightColor, Color::WHITE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bottom Left Color", VAR_COLOR, GetBottomLeftColor, SetBottomLeftColor, Color::WHITE,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bottom Right Color", VAR_COLOR, GetBottomRightColor, SetBottomRightColor, Color::WHITE,
                            AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Text Effect", GetTextEffectAttr, SetTextEffectAttr, textEffectNames, TE_NONE,
                                 AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Effect Color", VAR_COLOR, GetEffectColor, SetEffectColor, Color::BLACK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Can Be Occluded", VAR_BOOL, IsOccludee, SetOccludee, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Distance", VAR_FLOAT, GetDrawDistance, SetDrawDistance, 0.0f, AM_DEFAULT);
}

bool Text3D::SetFont(const std::string& fontName, float size)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Font* font = cache ? cache->GetResource<Font>(fontName) : nullptr;
    return font && SetFont(font, size);
}

bool Text3D::SetFont(Font* font, float size)
{
    if (!font || !text_->SetFont(font, size))
        return false;
    MarkTextDirty();
    return true;
}

void Text3D::SetFontSize(float size)
{
    text_->SetFontSize(size);
    MarkTextDirty();
}

void Text3D::SetText(const std::string& text)
{
    if (text == text_->GetText())
        return;
    text_->SetText(text);
    MarkTextDirty();
}

void Text3D::SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign)
{
    SetHorizontalAlignment(hAlign);
    SetVerticalAlignment(vAlign);
}

void Text3D::SetHorizontalAlignment(HorizontalAlignment align)
{
    horizontalAlignment_ = align;
    MarkTextDirty();
}

void Text3D::SetVerticalAlignment(VerticalAlignment align)
{
    verticalAlignment_ = align;
    MarkTextDirty();
}

void Text3D::SetTextAlignment(HorizontalAlignment align)
{
    text_->SetTextAlignment(align);
    MarkTextDirty();
}

void Text3D::SetRowSpacing(float spacing)
{
    text_->SetRowSpacing(spacing);
    MarkTextDirty();
}

void Text3D::SetWordwrap(bool enable)
{
    text_->SetWordwrap(enable);
    MarkTextDirty();
}

void Text3D::SetWidth(int width)
{
    width_ = Max(width, 0);
    text_->SetWidth(width_);
    MarkTextDirty();
}

void Text3D::SetColor(const Color& color)
{
    for (Color& corner : colors_)
        corner = color;
    MarkColorsDirty();
}

void Text3D::SetColor(TextCorner corner, const Color& color)
{
    if (corner >= MAX_TEXT_CORNERS)
        return;
    colors_[corner] = color;
    MarkColorsDirty();
}

void Text3D::SetOpacity(float opacity)
{
    opacity_ = Clamp(opacity, 0.0f, 1.0f);
    UpdateMaterialParameters();
}

void Text3D::SetTextEffect(TextEffect effect)
{
    if (effect < TE_NONE || effect > TE_STROKE)
        effect = TE_NONE;
    textEffect_ = effect;
    materialsDirty_ = true;
    MarkTextDirty();
}

void Text3D::SetEffectColor(const Color& color)
{
    effectColor_ = color;
    MarkColorsDirty();
    UpdateMaterialParameters();
}

void Text3D::SetFaceCameraMode(FaceCameraMode mode)
{
    if (mode < FC_NONE || mode > FC_LOOKAT_XYZ)
        mode = FC_NONE;
    faceCameraMode_ = mode;
    OnBoundingBoxChanged();
}

void Text3D::SetFixedScreenSize(bool enable)
{
    fixedScreenSize_ = enable;
    OnBoundingBoxChanged();
}

void Text3D::SetMaterial(Material* material)
{
    material_ = material;
    materialsDirty_ = true;
    MarkTextDirty();
}

const BoundingBox& Text3D::GetBoundingBox()
{
    UpdateLayout();
    return boundingBox_;
}

IntVector2 Text3D::GetTextSize()
{
    UpdateLayout();
    return textSize_;
}

unsigned Text3D::GetNumRows()
{
    UpdateLayout();
    return text_->GetNumRows();
}

Material* Text3D::GetBatchMaterial(unsigned index) const
{
    return index < batchMaterials_.size() ? batchMaterials_[index].Get() : nullptr;
}

ResourceRef Text3D::GetFontAttr() const
{
    Font* font = text_->GetFont();
    return ResourceRef(Font::GetTypeStatic(), font ? font->GetName() : std::string());
}

void Text3D::SetFontAttr(const ResourceRef& value)
{
    if (!value.name_.empty())
        SetFont(value.name_, text_->GetFontSize());
}

ResourceRef Text3D::GetMaterialAttr() const
{
    return ResourceRef(Material::GetTypeStatic(), material_ ? material_->GetName() : std::string());
}

void Text3D::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetMaterial(value.name_.empty() || !cache ? nullptr : cache->GetResource<Material>(value.name_));
}

void Text3D::MarkTextDirty()
{
    layoutDirty_ = true;
    geometryDirty_ = true;
    OnBoundingBoxChanged();
}

void Text3D::MarkColorsDirty()
{
    geometryDirty_ = true;
}

Vector2 Text3D::AlignmentOffset() const
{
    const auto w = static_cast<float>(textSize_.x_);
    const auto h = static_cast<float>(textSize_.y_);
    const float x = horizontalAlignment_ == HA_CENTER ? -w * 0.5f : horizontalAlignment_ == HA_RIGHT ? -w : 0.0f;
    const float y = verticalAlignment_ == VA_CENTER ? -h * 0.5f : verticalAlignment_ == VA_BOTTOM ? -h : 0.0f;
    return Vector2(x, y);
}

Color Text3D::CornerColorAt(float fx, float fy) const
{
    fx = Clamp(fx, 0.0f, 1.0f);
    fy = Clamp(fy, 0.0f, 1.0f);
    const Color top = colors_[TC_TOPLEFT].Lerp(colors_[TC_TOPRIGHT], fx);
    const Color bottom = colors_[TC_BOTTOMLEFT].Lerp(colors_[TC_BOTTOMRIGHT], fx);
    return top.Lerp(bottom, fy);
}

void Text3D::UpdateLayout()
{
    if (!layoutDirty_)
        return;
    layoutDirty_ = false;
    geometryDirty_ = true;
    glyphVertices_.clear();
    pages_.clear();
    boundingBox_ = BoundingBox();

    // The Text element does the layout; its quads are the glyphs in text pixels, y down. Effects
    // are added here because in 3D the distance field draws outlines better than offset copies.
    const TextEffect uiEffect = text_->GetTextEffect();
    text_->SetTextEffect(TE_NONE);
    text_->SetColor(Color::WHITE);
    UIBatchList list;
    text_->GetBatches(list, NO_CLIP);
    text_->SetTextEffect(uiEffect);

    int width = 0;
    for (unsigned r = 0; r < text_->GetNumRows(); ++r)
        width = Max(width, text_->GetRowWidth(r));
    // Word-wrapped rows align inside the wrap width.
    if (text_->GetWordwrap() && width_ > 0)
        width = Max(width, width_);
    const std::string& content = text_->GetText();
    textSize_ = content.empty() ? IntVector2::ZERO
                                : IntVector2(width, text_->GetRowHeight() * static_cast<int>(text_->GetNumRows()));

    const float effectSize = EffectSize(text_->GetFontSize());
    const std::vector<UIVertex>& vertices = list.GetVertices();
    for (const UIBatch& batch : list.GetBatches())
    {
        if (!batch.vertexCount)
            continue;
        PageBatch page;
        page.texture = batch.texture;
        page.sdf = batch.textureMode == UITEX_SDF;
        page.start = static_cast<unsigned>(glyphVertices_.size());

        // Effect copies first, so the text is drawn over them.
        std::vector<Vector2> offsets;
        if (textEffect_ == TE_SHADOW)
            offsets = {{effectSize, effectSize}};
        else if (textEffect_ == TE_STROKE && !page.sdf)
            offsets = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (const Vector2& offset : offsets)
        {
            for (unsigned i = batch.vertexStart; i < batch.vertexStart + batch.vertexCount; ++i)
                glyphVertices_.push_back(
                    {vertices[i].x + offset.x_, vertices[i].y + offset.y_, vertices[i].u, vertices[i].v, true});
        }
        for (unsigned i = batch.vertexStart; i < batch.vertexStart + batch.vertexCount; ++i)
            glyphVertices_.push_back({vertices[i].x, vertices[i].y, vertices[i].u, vertices[i].v, false});
        page.count = static_cast<unsigned>(glyphVertices_.size()) - page.start;
        pages_.push_back(page);
    }

    const Vector2 offset = AlignmentOffset();
    for (const GlyphVertex& vertex : glyphVertices_)
        boundingBox_.Merge(
            Vector3((vertex.x + offset.x_) * PIXEL_WORLD_SIZE, -(vertex.y + offset.y_) * PIXEL_WORLD_SIZE, 0.0f));
}

SharedPtr<Material> Text3D::MakeBatchMaterial(const PageBatch& page) const
{
    SharedPtr<Material> material;
    if (material_)
        material = material_->Clone();
    else
    {
        material = new Material(context_);
        auto* cache = GetSubsystem<ResourceCache>();
        if (Technique* technique = cache ? cache->GetResource<Technique>(TEXT3D_TECHNIQUE) : nullptr)
            material->SetTechnique(0, technique);
        // Seen from behind the text reads mirrored rather than vanishing.
        material->SetCullMode(CULL_NONE);
    }
    material->SetTexture(TU_DIFFUSE, page.texture);
    std::string defines = material->GetPixelShaderDefines();
    defines += page.sdf ? " SDFMAP" : " ALPHAMAP";
    if (page.sdf && textEffect_ == TE_STROKE)
        defines += " STROKE";
    material->SetPixelShaderDefines(defines);
    return material;
}

void Text3D::UpdateMaterialParameters()
{
    Font* font = text_->GetFont();
    const SdfFontData* sdf = font ? font->GetSdfData() : nullptr;
    const float fontSize = text_->GetFontSize();
    Vector4 sdfParams(1.0f, 1.0f, 0.5f, 0.5f);
    if (sdf && sdf->spread > 0)
    {
        // Field value per atlas texel, and the value the outline's edge lies at: EffectSize text
        // pixels outside the glyph, kept inside the field's margin.
        const float perTexel = 0.5f / static_cast<float>(sdf->spread);
        const float texelsPerPixel = static_cast<float>(sdf->pixelSize) / Max(fontSize, 1.0f);
        const float edge = Max(0.5f - EffectSize(fontSize) * texelsPerPixel * perTexel, 0.1f);
        sdfParams = Vector4(static_cast<float>(sdf->atlasWidth), static_cast<float>(sdf->atlasHeight), perTexel, edge);
    }
    for (Material* material : batchMaterials_)
    {
        material->SetShaderParameter("MatDiffColor", Color(1.0f, 1.0f, 1.0f, opacity_));
        material->SetShaderParameter("EffectColor", effectColor_);
        material->SetShaderParameter("SdfParams", sdfParams);
    }
}

void Text3D::UpdateGeometry()
{
    UpdateLayout();
    if (!geometryDirty_)
        return;
    geometryDirty_ = false;

    if (glyphVertices_.empty())
    {
        batches_.clear();
        geometries_.clear();
        batchMaterials_.clear();
        return;
    }

    const Vector2 offset = AlignmentOffset();
    const float invW = textSize_.x_ > 0 ? 1.0f / static_cast<float>(textSize_.x_) : 0.0f;
    const float invH = textSize_.y_ > 0 ? 1.0f / static_cast<float>(textSize_.y_) : 0.0f;
    const unsigned effectColor = effectColor_.ToUInt();
    std::vector<UIVertex> data;
    data.reserve(glyphVertices_.size());
    for (const GlyphVertex& v : glyphVertices_)
    {
        const unsigned color = v.effect ? effectColor : CornerColorAt(v.x * invW, v.y * invH).ToUInt();
        data.push_back(
            {(v.x + offset.x_) * PIXEL_WORLD_SIZE, -(v.y + offset.y_) * PIXEL_WORLD_SIZE, 0.0f, color, v.u, v.v});
    }

    if (!vertexBuffer_)
        vertexBuffer_ = new VertexBuffer(context_);
    if (vertexBuffer_->GetVertexCount() != data.size())
    {
        static const std::vector<VertexElement> elements = {
            {TYPE_VECTOR3, SEM_POSITION}, {TYPE_UBYTE4_NORM, SEM_COLOR}, {TYPE_VECTOR2, SEM_TEXCOORD}};
        vertexBuffer_->SetSize(static_cast<unsigned>(data.size()), elements, true);
    }
    vertexBuffer_->SetData(data.data());

    // Materials and geometries follow the pages; a colour-only change keeps them.
    const bool pagesChanged = batches_.size() != pages_.size() || batchMaterials_.size() != pages_.size();
    batches_.resize(pages_.size());
    geometries_.resize(pages_.size());
    batchMaterials_.resize(pages_.size());
    for (size_t i = 0; i < pages_.size(); ++i)
    {
        if (!geometries_[i])
        {
            geometries_[i] = new Geometry(context_);
            geometries_[i]->SetNumVertexBuffers(1);
        }
        geometries_[i]->SetVertexBuffer(0, vertexBuffer_);
        geometries_[i]->SetDrawRange(TRIANGLE_LIST, 0, 0, pages_[i].start, pages_[i].count);
        if (pagesChanged || !batchMaterials_[i] || batchMaterials_[i]->GetTexture(TU_DIFFUSE) != pages_[i].texture ||
            materialsDirty_)
            batchMaterials_[i] = MakeBatchMaterial(pages_[i]);
        SourceBatch& batch = batches_[i];
        batch.geometry_ = geometries_[i];
        batch.material_ = batchMaterials_[i];
        batch.geometryType_ = GEOM_STATIC_NOINSTANCING;
        if (!batch.worldTransform_)
            batch.worldTransform_ = node_ ? &node_->GetWorldTransform() : &Matrix3x4::IDENTITY;
    }
    materialsDirty_ = false;
    UpdateMaterialParameters();
}

Matrix3x4 Text3D::GetDrawTransform(const Camera* camera, const IntVector2& viewSize) const
{
    if (!node_)
        return Matrix3x4::IDENTITY;
    if (!camera || (faceCameraMode_ == FC_NONE && !fixedScreenSize_))
        return node_->GetWorldTransform();

    const Vector3 position = node_->GetWorldPosition();
    Quaternion rotation = node_->GetWorldRotation();
    Vector3 scale = node_->GetWorldScale();
    const Matrix3x4 cameraWorld = camera->GetEffectiveWorldTransform();
    const Quaternion cameraRotation = cameraWorld.Rotation();
    switch (faceCameraMode_)
    {
    case FC_ROTATE_XYZ:
        rotation = cameraRotation;
        break;
    case FC_ROTATE_Y:
        rotation = Quaternion(0.0f, cameraRotation.YawAngle(), 0.0f);
        break;
    case FC_LOOKAT_XYZ:
    {
        Quaternion look;
        if (look.FromLookRotation(position - cameraWorld.Translation(), cameraRotation * Vector3::UP))
            rotation = look;
        else
            rotation = cameraRotation;
        break;
    }
    case FC_NONE:
        break;
    }
    if (fixedScreenSize_ && viewSize.y_ > 0)
    {
        // World size of one screen pixel at the text's depth, so one text pixel covers one.
        const float depth = Max(camera->GetDepth(position), camera->GetNearClip());
        const float pixelWorld = 2.0f * camera->GetHalfViewSize(depth).y_ / static_cast<float>(viewSize.y_);
        const float s = pixelWorld / PIXEL_WORLD_SIZE;
        scale = Vector3(s, s, s);
    }
    return Matrix3x4(position, rotation, scale);
}

void Text3D::UpdateBatches(const FrameInfo& frame)
{
    UpdateGeometry();
    if (frame.frameNumber_ != lastFrame_)
    {
        cameraTransforms_.clear();
        lastFrame_ = frame.frameNumber_;
    }
    const Matrix3x4& world = cameraTransforms_[frame.camera_] = GetDrawTransform(frame.camera_, frame.viewSize_);
    if (fixedScreenSize_)
    {
        const float scale = world.Scale().x_;
        // The bounds follow the size the text was last drawn at.
        if (Abs(scale - fixedScale_) > fixedScale_ * 0.01f)
        {
            fixedScale_ = scale;
            worldBoundingBoxDirty_ = true;
        }
    }
    distance_ = frame.camera_ && node_ ? frame.camera_->GetDistance(GetWorldBoundingBox().Center()) : 0.0f;
    lodDistance_ = distance_;
    for (SourceBatch& batch : batches_)
    {
        batch.worldTransform_ = &world;
        batch.distance_ = distance_;
    }
}

float Text3D::GetRadius() const
{
    if (!boundingBox_.Defined())
        return 0.0f;
    const Vector3& a = boundingBox_.min_;
    const Vector3& b = boundingBox_.max_;
    return Max(Max(Vector2(a.x_, a.y_).Length(), Vector2(a.x_, b.y_).Length()),
               Max(Vector2(b.x_, a.y_).Length(), Vector2(b.x_, b.y_).Length()));
}

void Text3D::OnWorldBoundingBoxUpdate()
{
    UpdateLayout();
    if (!node_ || !boundingBox_.Defined())
    {
        worldBoundingBox_ = BoundingBox();
        return;
    }
    if (faceCameraMode_ == FC_NONE && !fixedScreenSize_)
    {
        worldBoundingBox_ = boundingBox_.Transformed(node_->GetWorldTransform());
        return;
    }
    // The text turns (or grows) about the node's origin: a cube that holds it in every pose.
    float scale = fixedScale_;
    if (!fixedScreenSize_)
    {
        const Vector3 s = node_->GetWorldScale();
        scale = Max(Max(Abs(s.x_), Abs(s.y_)), Abs(s.z_));
    }
    if (faceCameraMode_ == FC_NONE)
    {
        const Matrix3x4 world(node_->GetWorldPosition(), node_->GetWorldRotation(), scale);
        worldBoundingBox_ = boundingBox_.Transformed(world);
        return;
    }
    const float r = GetRadius() * scale;
    const Vector3 centre = node_->GetWorldPosition();
    worldBoundingBox_ = BoundingBox(centre - Vector3(r, r, r), centre + Vector3(r, r, r));
}

} // namespace Kelo
