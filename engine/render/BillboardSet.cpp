/*
 * Keeps a list of quads and turns the enabled ones into a single render batch. Most setters end in
 * Commit, which normalises angles, recomputes the bounds and only marks the vertices stale. The
 * writing happens in UpdateBatches, for the view at hand: it refreshes the screen-size factors,
 * builds the draw order and rewrites the buffer if the dirty flag is set or the order changed.
 * Each vertex holds the quad's centre and its own in-plane offset, leaving the facing to the
 * shader, so a camera that merely turns normally needs no rewrite.
 */
#include "render/BillboardSet.h"

#include "core/Context.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/OctreeQuery.h"
#include "render/Technique.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{
// Entries follow the values of FaceCameraMode, 0 to 5: "LookAt XYZ" is index 3, as FC_LOOKAT_XYZ
// is. The attribute travels as that integer, so a mode inserted in one list alone would shift the
// names after it.
const char* FACE_CAMERA_MODE_NAMES[] = {"None",     "Rotate XYZ", "Rotate Y", "LookAt XYZ",
                                        "LookAt Y", "Direction",  nullptr};

/// Centre, axis of the direction mode, colour, texture coordinates, then the corner's offset in the
/// quad's plane with the face-camera mode (see the BILLBOARD part of Transform.glsl).
const std::vector<VertexElement>& GetBillboardElements()
{
    static const std::vector<VertexElement> elements = {
        VertexElement(TYPE_VECTOR3, SEM_POSITION), VertexElement(TYPE_VECTOR3, SEM_NORMAL),
        VertexElement(TYPE_UBYTE4_NORM, SEM_COLOR), VertexElement(TYPE_VECTOR2, SEM_TEXCOORD),
        VertexElement(TYPE_VECTOR4, SEM_TEXCOORD, 1)};
    return elements;
}

// Must keep the order of GetBillboardElements: offsets 0, 12, 24, 28 and 36, 52 bytes in all. The
// size check below misses two swapped fields of equal size, such as position_ and direction_.
struct BillboardVertex
{
    Vector3 position_;
    Vector3 direction_;
    unsigned color_;
    Vector2 uv_;
    // x and y are the rotated offset from the centre, z the face-camera mode as a float; w stays
    // zero.
    Vector4 corner_;
};
static_assert(sizeof(BillboardVertex) == 52, "billboard vertex must match its element layout");

/// Corners in drawing order: top left, top right, bottom right, bottom left (clockwise on screen).
const Vector2 CORNERS[4] = {Vector2(-0.5f, 0.5f), Vector2(0.5f, 0.5f), Vector2(0.5f, -0.5f), Vector2(-0.5f, -0.5f)};

/// 16-bit indices reach 16384 quads.
constexpr unsigned MAX_BILLBOARDS = 65536 / 4;
} // namespace

// The one batch is made here and kept, which is why SetMaterial and GetMaterial may index
// batches_[0] unchecked. The buffers get their storage later, in WriteVertexBuffer.
BillboardSet::BillboardSet(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
{
    geometry_ = new Geometry(context);
    vertexBuffer_ = new VertexBuffer(context);
    indexBuffer_ = new IndexBuffer(context);
    geometry_->SetVertexBuffer(0, vertexBuffer_);
    geometry_->SetIndexBuffer(indexBuffer_);
    batches_.resize(1);
    batches_[0].geometry_ = geometry_;
    batches_[0].geometryType_ = GEOM_BILLBOARD;
}

BillboardSet::~BillboardSet() = default;

// The defaults given for this class's own flags and for the mode repeat the member initialisers in
// the header. Change both together, or a new set would differ from its declared defaults.
void BillboardSet::RegisterObject(Context* context)
{
    context->RegisterFactory<BillboardSet>("Geometry");
    using ClassName = BillboardSet;
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Material", VAR_RESOURCEREF, GetMaterialAttr, SetMaterialAttr,
                            ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Relative Position", VAR_BOOL, IsRelative, SetRelative, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Relative Scale", VAR_BOOL, IsScaled, SetScaled, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Sort By Distance", VAR_BOOL, IsSorted, SetSorted, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fixed Screen Size", VAR_BOOL, IsFixedScreenSize, SetFixedScreenSize, false, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Face Camera Mode", GetFaceCameraModeAttr, SetFaceCameraModeAttr,
                                 FACE_CAMERA_MODE_NAMES, FC_ROTATE_XYZ, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Can Be Occluded", VAR_BOOL, IsOccludee, SetOccludee, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Cast Shadows", VAR_BOOL, GetCastShadows, SetCastShadows, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Distance", VAR_FLOAT, GetDrawDistance, SetDrawDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Distance", VAR_FLOAT, GetShadowDistance, SetShadowDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Billboards", VAR_VARIANTVECTOR, GetBillboardsAttr, SetBillboardsAttr, VariantVector(),
                            AM_DEFAULT);
}

// Moving or turning the node leaves the vertices valid, so only the scale is compared, against the
// one used by the last write.
void BillboardSet::OnMarkedDirty(Node* node)
{
    Drawable::OnMarkedDirty(node);
    // Scaled sizes are written into the vertices: a new scale means new vertices.
    if (scaled_ && node_ && node_->GetWorldScale() != lastWorldScale_)
        bufferDirty_ = true;
}

void BillboardSet::SetMaterial(Material* material)
{
    batches_[0].material_ = material;
}

Material* BillboardSet::GetMaterial() const
{
    return batches_[0].material_;
}

// Resizing may move the list in memory, so pointers from GetBillboard must not be kept across this
// call.
void BillboardSet::SetNumBillboards(unsigned num)
{
    num = Min(num, MAX_BILLBOARDS);
    billboards_.resize(num);
    Commit();
}

Billboard* BillboardSet::GetBillboard(unsigned index)
{
    return index < billboards_.size() ? &billboards_[index] : nullptr;
}

// Positions are not converted: the same numbers are simply read in the other space from now on.
void BillboardSet::SetRelative(bool enable)
{
    relative_ = enable;
    Commit();
}

void BillboardSet::SetScaled(bool enable)
{
    scaled_ = enable;
    Commit();
}

void BillboardSet::SetSorted(bool enable)
{
    sorted_ = enable;
    Commit();
}

void BillboardSet::SetFixedScreenSize(bool enable)
{
    fixedScreenSize_ = enable;
    Commit();
}

void BillboardSet::SetFaceCameraMode(FaceCameraMode mode)
{
    // The mode is stored in every vertex, so a change reaches the shader only through a rewrite.
    faceCameraMode_ = mode;
    Commit();
}

// Out-of-range integers go to the nearest end: -1 becomes FC_NONE and 9 becomes FC_DIRECTION.
void BillboardSet::SetFaceCameraModeAttr(int value)
{
    SetFaceCameraMode((FaceCameraMode)Clamp(value, (int)FC_NONE, (int)FC_DIRECTION));
}

// Several commits between two views cost one vertex rewrite, but each one recomputes the bounds.
void BillboardSet::Commit()
{
    for (Billboard& billboard : billboards_)
    {
        // The angle only matters modulo a turn; an ever-growing float would lose its fraction.
        if (billboard.rotation_ >= 360.0f || billboard.rotation_ < 0.0f)
        {
            // fmod keeps the sign of its input, hence the second step: 725 gives 5, while -30
            // stays -30 and then becomes 330.
            billboard.rotation_ = std::fmod(billboard.rotation_, 360.0f);
            if (billboard.rotation_ < 0.0f)
                billboard.rotation_ += 360.0f;
        }
    }
    UpdateBoundingBox();
    bufferDirty_ = true;
}

// The box is in the space of the positions: the node's when relative, otherwise the world's.
// OnWorldBoundingBoxUpdate applies the node transform later, so the extents here must allow for a
// scale that is still to come.
void BillboardSet::UpdateBoundingBox()
{
    BoundingBox box;
    const Vector3 scale = node_ ? node_->GetWorldScale() : Vector3::ONE;
    // Divides the extent of relative but unscaled quads, whose box the node will scale although
    // the quads keep their size. With scale (2, 4, 1) and size (3, 4) the extent 2.5 is divided by
    // 1 and grows to at least 2.5 on each axis. The floor avoids a division by zero.
    const float minScale = Max(Min(Abs(scale.x_), Min(Abs(scale.y_), Abs(scale.z_))), M_EPSILON);
    const float maxScale = Max(Abs(scale.x_), Max(Abs(scale.y_), Abs(scale.z_)));
    for (const Billboard& billboard : billboards_)
    {
        if (!billboard.enabled_)
            continue;
        // Half the diagonal bounds the quad whichever way it turns.
        float extent = 0.5f * billboard.size_.Length();
        if (fixedScreenSize_)
            extent *= billboard.screenScaleFactor_;
        else if (relative_ && !scaled_)
            extent /= minScale;
        else if (!relative_ && scaled_)
            extent *= maxScale;
        const Vector3 radius(extent, extent, extent);
        box.Merge(BoundingBox(billboard.position_ - radius, billboard.position_ + radius));
    }
    // With no billboard enabled nothing was merged, and the box stays undefined.
    boundingBox_ = box;
    OnBoundingBoxChanged();
}

// World-space positions already give a world box, so only a relative one is transformed. An
// undefined local box yields a default one instead of going through the matrix.
void BillboardSet::OnWorldBoundingBoxUpdate()
{
    if (!node_ || !boundingBox_.Defined())
        worldBoundingBox_ = BoundingBox();
    else
        worldBoundingBox_ = relative_ ? boundingBox_.Transformed(node_->GetWorldTransform()) : boundingBox_;
}

// One technique with an alpha pass is enough, and empty technique slots are skipped. Without a
// material the set counts as opaque, which turns sorting off.
bool BillboardSet::IsTransparent() const
{
    Material* material = GetMaterial();
    if (!material)
        return false;
    for (unsigned i = 0; i < material->GetNumTechniques(); ++i)
    {
        Technique* technique = material->GetTechnique(i);
        if (technique && technique->GetPass(Technique::alphaPassIndex))
            return true;
    }
    return false;
}

// Returns the world height the view covers at the position's depth. A 90 degree field of view at
// depth 10 and zoom 1 covers 20 units, so a size of 0.1 becomes 2 units. An orthographic view
// covers the same height at every depth.
float BillboardSet::GetScreenScale(const FrameInfo& frame, const Vector3& worldPosition) const
{
    const Camera* camera = frame.camera_;
    if (!camera)
        return 1.0f;
    const float zoom = Max(camera->GetZoom(), M_EPSILON);
    if (camera->IsOrthographic())
        return camera->GetOrthoSize() / zoom;
    // The near clip is the least depth used: a point behind the camera would otherwise give a
    // negative size.
    const float depth = Max((camera->GetView() * worldPosition).z_, camera->GetNearClip());
    return 2.0f * depth * Tan(camera->GetFov() * 0.5f) / zoom;
}

void BillboardSet::UpdateBatches(const FrameInfo& frame)
{
    Drawable::UpdateBatches(frame);
    // The batch holds a pointer, not a copy, so it must point at a matrix that outlives this call.
    // World-space positions take the identity.
    batches_[0].worldTransform_ = relative_ && node_ ? &node_->GetWorldTransform() : &Matrix3x4::IDENTITY;
    UpdateBufferForView(frame);
}

// The steps depend on their order: screen factors come first because they can set the dirty flag,
// then the draw order, and the write last because it reads both.
void BillboardSet::UpdateBufferForView(const FrameInfo& frame)
{
    const Matrix3x4& world = relative_ && node_ ? node_->GetWorldTransform() : Matrix3x4::IDENTITY;
    const Camera* camera = frame.camera_;
    const Vector3 cameraPos = camera && camera->GetNode() ? camera->GetNode()->GetWorldPosition() : Vector3::ZERO;

    if (fixedScreenSize_ && camera)
    {
        bool changed = false;
        for (Billboard& billboard : billboards_)
        {
            if (!billboard.enabled_)
                continue;
            const float factor = GetScreenScale(frame, world * billboard.position_);
            // Once changed is true the comparison is skipped, but the new factor must still be
            // stored for every remaining billboard.
            changed = changed || factor != billboard.screenScaleFactor_;
            billboard.screenScaleFactor_ = factor;
        }
        if (changed)
        {
            bufferDirty_ = true;
            // Next frame's culling sees the sizes of this one.
            UpdateBoundingBox();
        }
    }

    // Starts again from list order each time, not from the previous result; that is what the
    // stable sort falls back on for ties. Enabled billboards 0, 2 and 3 at squared distances 4, 25
    // and 4 come out as 2, 0, 3.
    sortScratch_.clear();
    for (unsigned i = 0; i < billboards_.size(); ++i)
    {
        if (billboards_[i].enabled_)
            sortScratch_.push_back(i);
    }
    if (sorted_ && camera && IsTransparent())
    {
        for (unsigned i : sortScratch_)
        {
            Billboard& billboard = billboards_[i];
            // The square orders the billboards just as the distance would, without a root.
            billboard.sortDistance_ = (world * billboard.position_ - cameraPos).LengthSquared();
        }
        // Farthest first; equal distances keep their list order, so the result does not flicker.
        std::stable_sort(sortScratch_.begin(), sortScratch_.end(),
                         [this](unsigned a, unsigned b)
                         { return billboards_[a].sortDistance_ > billboards_[b].sortDistance_; });
    }
    // This also notices a billboard switched on or off without a Commit. Swapping keeps the
    // storage of both arrays for the next view.
    if (sortScratch_ != drawOrder_)
    {
        drawOrder_.swap(sortScratch_);
        bufferDirty_ = true;
    }
    if (bufferDirty_)
        WriteVertexBuffer();
}

void BillboardSet::WriteVertexBuffer()
{
    bufferDirty_ = false;
    const unsigned numQuads = (unsigned)drawOrder_.size();
    // Storage only grows. With 10 billboards of which 4 are enabled, it gets 40 vertices and 60
    // indices, and enabling the other 6 later leaves the indices untouched.
    if (vertexBuffer_->GetVertexCount() < numQuads * 4)
    {
        // Room for every billboard of the set, so enabling one needs no new storage; rewritten often.
        const unsigned capacity = Max((unsigned)billboards_.size(), numQuads);
        vertexBuffer_->SetSize(capacity * 4, GetBillboardElements(), true);
        indexBuffer_->SetSize(capacity * 6, false);
        std::vector<unsigned short> indices(capacity * 6);
        for (unsigned q = 0; q < capacity; ++q)
        {
            // Fits 16 bits as long as the list holds at most MAX_BILLBOARDS: the last quad then
            // starts at 65532 and ends at vertex 65535.
            const unsigned short base = (unsigned short)(q * 4);
            // Two triangles sharing a diagonal; quad 2 gets 8, 9, 10 and 10, 11, 8.
            const unsigned short quad[6] = {base,
                                            (unsigned short)(base + 1),
                                            (unsigned short)(base + 2),
                                            (unsigned short)(base + 2),
                                            (unsigned short)(base + 3),
                                            base};
            std::memcpy(&indices[q * 6], quad, sizeof(quad));
        }
        if (!indices.empty())
            indexBuffer_->SetData(indices.data());
    }
    // Set before the early return, so that a set with nothing enabled draws no quads left from an
    // earlier write.
    geometry_->SetDrawRange(TRIANGLE_LIST, 0, numQuads * 6, 0, numQuads * 4);
    if (!numQuads)
        return;

    lastWorldScale_ = node_ ? node_->GetWorldScale() : Vector3::ONE;
    const Vector2 scale = scaled_ ? Vector2(lastWorldScale_.x_, lastWorldScale_.y_) : Vector2::ONE;
    const float mode = (float)faceCameraMode_;
    vertexScratch_.resize((size_t)numQuads * 4 * sizeof(BillboardVertex));
    auto* out = reinterpret_cast<BillboardVertex*>(vertexScratch_.data());
    for (unsigned i : drawOrder_)
    {
        const Billboard& billboard = billboards_[i];
        const float c = Cos(billboard.rotation_);
        const float s = Sin(billboard.rotation_);
        Vector2 size = billboard.size_ * scale;
        // Replaces the node-scaled size instead of adding to it, so the node's scale has no effect
        // on fixed-size quads.
        if (fixedScreenSize_)
            size = billboard.size_ * billboard.screenScaleFactor_;
        const unsigned color = billboard.color_.ToUInt();
        const Vector2 uvs[4] = {Vector2(billboard.uv_.min_.x_, billboard.uv_.min_.y_),
                                Vector2(billboard.uv_.max_.x_, billboard.uv_.min_.y_),
                                Vector2(billboard.uv_.max_.x_, billboard.uv_.max_.y_),
                                Vector2(billboard.uv_.min_.x_, billboard.uv_.max_.y_)};
        for (unsigned k = 0; k < 4; ++k)
        {
            // A size of (2, 4) puts the top left corner at (-1, 2); a rotation of 90 degrees then
            // takes it to (-2, -1).
            const Vector2 corner = CORNERS[k] * size;
            // Counter-clockwise in the quad's plane for a positive angle.
            const Vector2 turned(corner.x_ * c - corner.y_ * s, corner.x_ * s + corner.y_ * c);
            // All four vertices carry the same centre; only the texture coordinates and corner
            // offset tell them apart.
            out->position_ = billboard.position_;
            out->direction_ = billboard.direction_;
            out->color_ = color;
            out->uv_ = uvs[k];
            out->corner_ = Vector4(turned.x_, turned.y_, mode, 0.0f);
            ++out;
        }
    }
    // The last argument is true only when the write covers the whole buffer: 4 quads in a buffer
    // for 10 fill 16 of 40 vertices and pass false.
    vertexBuffer_->SetDataRange(vertexScratch_.data(), 0, numQuads * 4,
                                numQuads * 4 == vertexBuffer_->GetVertexCount());
    ++numBufferUpdates_;
}

void BillboardSet::ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results)
{
    // Quads turn with each view: only the box is a stable target.
    if (query.level_ == RAY_AABB || query.level_ == RAY_OBB)
        Drawable::ProcessRayQuery(query, results);
}

ResourceRef BillboardSet::GetMaterialAttr() const
{
    Material* material = GetMaterial();
    return ResourceRef(Material::GetTypeStatic(), material ? material->GetName() : std::string());
}

// An empty name, which GetMaterialAttr gives for a set without a material, clears the material; so
// does a missing resource cache.
void BillboardSet::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetMaterial(value.name_.empty() || !cache ? nullptr : cache->GetResource<Material>(value.name_));
}

// Three billboards give 22 values: the count, then seven each in the order SetBillboardsAttr reads
// them. The sort distance and screen factor are left out, being worked out again for a view when
// needed.
VariantVector BillboardSet::GetBillboardsAttr() const
{
    VariantVector ret;
    ret.reserve(billboards_.size() * 7 + 1);
    ret.emplace_back((int)billboards_.size());
    for (const Billboard& billboard : billboards_)
    {
        ret.emplace_back(billboard.position_);
        ret.emplace_back(billboard.size_);
        ret.emplace_back(
            Vector4(billboard.uv_.min_.x_, billboard.uv_.min_.y_, billboard.uv_.max_.x_, billboard.uv_.max_.y_));
        ret.emplace_back(billboard.color_);
        ret.emplace_back(billboard.rotation_);
        ret.emplace_back(billboard.direction_);
        ret.emplace_back(billboard.enabled_);
    }
    return ret;
}

void BillboardSet::SetBillboardsAttr(const VariantVector& value)
{
    // Has to come first: the code below reads value[0] and subtracts one from an unsigned size.
    if (value.empty())
    {
        billboards_.clear();
        Commit();
        return;
    }
    // A count, then seven values per billboard; a short or damaged list sets what it holds.
    const unsigned count = (unsigned)Max(value[0].GetInt(), 0);
    // Whole billboards only: a count of 5 followed by 15 values gives 15 / 7 = 2, and the loop
    // below stops before the leftover value.
    const unsigned available = (unsigned)((value.size() - 1) / 7);
    // Starts from fresh billboards, so no sort distance or screen factor of the old list survives.
    billboards_.assign(Min(Min(count, available), MAX_BILLBOARDS), Billboard());
    size_t index = 1;
    for (Billboard& billboard : billboards_)
    {
        billboard.position_ = value[index++].GetVector3();
        billboard.size_ = value[index++].GetVector2();
        billboard.uv_ = Rect(value[index++].GetVector4());
        billboard.color_ = value[index++].GetColor();
        billboard.rotation_ = value[index++].GetFloat();
        billboard.direction_ = value[index++].GetVector3();
        billboard.enabled_ = value[index++].GetBool();
    }
    Commit();
}

} // namespace Kelo
