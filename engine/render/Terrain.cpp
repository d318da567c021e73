/*
 * Builds a terrain from a height map image and splits it into square patches, each a child node
 * with its own vertex buffer. CreateGeometry drives it: old patches go, pixels become a grid of
 * heights, patches are made from the grid, and an event hands the heights to listeners. Public
 * setters for shape rebuild at once, while attribute setters only record the value and leave one
 * rebuild to ApplyAttributes. Height and normal queries read the same grid. For each frame and
 * camera, UpdatePatchLods picks a detail level per patch and keeps neighbours within one level so
 * that their edges can be stitched.
 */
#include "render/Terrain.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "scene/TerrainEvents.h"
#include "render/TerrainPatch.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelo
{

namespace
{

/// A level is good enough while its height error, divided by the distance it is seen from, stays
/// below this: about two pixels of a 720-pixel view at the default field of view.
constexpr float LOD_ERROR_PER_DISTANCE = 1.0f / 400.0f;

const std::vector<VertexElement>& GetTerrainVertexElements()
{
    static const std::vector<VertexElement> elements = {VertexElement(TYPE_VECTOR3, SEM_POSITION),
                                                        VertexElement(TYPE_VECTOR3, SEM_NORMAL),
                                                        VertexElement(TYPE_VECTOR2, SEM_TEXCOORD)};
    return elements;
}

// Rounds down, so 50 gives 32. Values below 1 also give 1.
int FloorPowerOfTwo(int value)
{
    int power = 1;
    while (power * 2 <= value)
        power *= 2;
    return power;
}

// Counts how often 1 can be doubled without passing the value: 32 gives 5.
unsigned Log2(int powerOfTwo)
{
    unsigned bits = 0;
    while ((1 << (bits + 1)) <= powerOfTwo)
        ++bits;
    return bits;
}

} // namespace

Terrain::Terrain(Context* context) : Component(context)
{
}

Terrain::~Terrain()
{
    // The patches live on child nodes, which stay behind if only this component is removed, so
    // they have to be taken away explicitly.
    RemovePatches();
}

void Terrain::RegisterObject(Context* context)
{
    context->RegisterFactory<Terrain>("Geometry");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Height Map", VAR_RESOURCEREF, GetHeightMapAttr, SetHeightMapAttr,
                            ResourceRef(Image::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Material", VAR_RESOURCEREF, GetMaterialAttr, SetMaterialAttr,
                            ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Vertex Spacing", VAR_VECTOR3, GetSpacingAttr, SetSpacingAttr, Vector3(1.0f, 0.25f, 1.0f),
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Patch Size", VAR_INT, GetPatchSizeAttr, SetPatchSizeAttr, DEFAULT_PATCH_SIZE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max LOD Levels", VAR_INT, GetMaxLodLevelsAttr, SetMaxLodLevelsAttr,
                            (int)DEFAULT_MAX_LOD_LEVELS, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Smooth Height Map", VAR_BOOL, GetSmoothingAttr, SetSmoothingAttr, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Is Occluder", VAR_BOOL, IsOccluder, SetOccluder, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Can Be Occluded", VAR_BOOL, IsOccludee, SetOccludee, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Cast Shadows", VAR_BOOL, GetCastShadows, SetCastShadows, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Distance", VAR_FLOAT, GetDrawDistance, SetDrawDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Distance", VAR_FLOAT, GetShadowDistance, SetShadowDistance, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("LOD Bias", VAR_FLOAT, GetLodBias, SetLodBias, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Lights", VAR_INT, GetMaxLightsAttr, SetMaxLightsAttr, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("View Mask", VAR_INT, GetViewMaskAttr, SetViewMaskAttr, (int)DEFAULT_VIEWMASK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Light Mask", VAR_INT, GetLightMaskAttr, SetLightMaskAttr, (int)DEFAULT_LIGHTMASK,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Shadow Mask", VAR_INT, GetShadowMaskAttr, SetShadowMaskAttr, (int)DEFAULT_SHADOWMASK,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Zone Mask", VAR_INT, GetZoneMaskAttr, SetZoneMaskAttr, (int)DEFAULT_ZONEMASK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Occlusion LOD Level", VAR_INT, GetOcclusionLodLevelAttr, SetOcclusionLodLevelAttr,
                            (int)M_MAX_UNSIGNED, AM_DEFAULT);
}

void Terrain::OnNodeSet(Node* node)
{
    if (node)
    {
        // Lets others on the node ask for the height data again if they missed the event sent at
        // creation.
        SubscribeToEvent(node, E_TERRAINDATAREQUEST, &Terrain::HandleTerrainDataRequest);
        // A height map may have been set before there was a node, when CreateGeometry could build
        // nothing.
        if (heightMap_)
            CreateGeometry();
    }
    else
        RemovePatches();
}

void Terrain::OnSetEnabled()
{
    const bool enabled = IsEnabledEffective();
    // Patches sit on nodes of their own, so the component's enabled state has to be passed on.
    // CreatePatches applies the same state to new ones.
    for (const WeakPtr<Node>& weak : patchNodes_)
    {
        if (Node* patchNode = weak.Get())
            patchNode->SetEnabled(enabled);
    }
}

void Terrain::ApplyAttributes()
{
    // Several shape attributes may have been set before this call; the flag turns them into a
    // single rebuild, or none if nothing about the shape changed.
    if (!recreate_)
        return;
    recreate_ = false;
    CreateGeometry();
}

bool Terrain::SetHeightMap(Image* image)
{
    // Null is accepted and clears the terrain. An image without pixels is refused and the current
    // terrain stays as it was.
    if (image && (image->IsEmpty() || image->GetWidth() < 1 || image->GetHeight() < 1))
    {
        KELO_LOGERROR("Terrain: height map " + image->GetName() + " has no pixels");
        return false;
    }
    heightMap_ = image;
    CreateGeometry();
    return true;
}

void Terrain::SetMaterial(Material* material)
{
    material_ = material;
    ForEachPatch([material](TerrainPatch* patch) { patch->SetMaterial(material); });
}

void Terrain::SetPatchSize(int size)
{
    // Clamped first, then rounded down to a power of two, so that the size can be halved evenly
    // from level to level.
    size = FloorPowerOfTwo(Clamp(size, MIN_PATCH_SIZE, MAX_PATCH_SIZE));
    if (size == patchSize_)
        return;
    patchSize_ = size;
    // A smaller patch has room for fewer levels. The stored count is lowered for good: going from
    // 32 to 8 cuts it to at most 4, and going back to 32 does not raise it.
    ClampLodLevels();
    CreateGeometry();
}

void Terrain::SetSpacing(const Vector3& spacing)
{
    // Spacing is a divisor in WorldToGrid and GetVertexNormal, so x and z must stay above zero.
    const Vector3 valid(Max(spacing.x_, M_EPSILON), Max(spacing.y_, M_EPSILON), Max(spacing.z_, M_EPSILON));
    if (valid == spacing_)
        return;
    spacing_ = valid;
    // The y spacing is already multiplied into the stored heights, so even a change of height
    // scale needs a full rebuild.
    CreateGeometry();
}

void Terrain::SetMaxLodLevels(unsigned levels)
{
    const unsigned old = maxLodLevels_;
    maxLodLevels_ = levels;
    ClampLodLevels();
    // Compared after clamping: with patch size 32 and 6 levels in use, asking for 10 is clamped
    // back to 6 and rebuilds nothing.
    if (maxLodLevels_ != old)
        CreateGeometry();
}

void Terrain::SetSmoothing(bool enable)
{
    if (enable == smoothing_)
        return;
    smoothing_ = enable;
    CreateGeometry();
}

void Terrain::ClampLodLevels()
{
    // A patch of 32 cells allows Log2(32) + 1 = 6 levels. At least one level is kept, since level
    // 0 is the full mesh.
    maxLodLevels_ = Clamp(maxLodLevels_, 1u, Log2(patchSize_) + 1);
}

// Patches are held weakly, so any that were destroyed from outside are skipped.
template <class F> void Terrain::ForEachPatch(F&& function) const
{
    for (const WeakPtr<TerrainPatch>& weak : patches_)
    {
        if (TerrainPatch* patch = weak.Get())
            function(patch);
    }
}

void Terrain::SetDrawDistance(float distance)
{
    // Like the drawable setters after it, this stores the value for patches made later and passes
    // it to the live ones, with no rebuild.
    drawDistance_ = Max(distance, 0.0f);
    ForEachPatch([this](TerrainPatch* patch) { patch->SetDrawDistance(drawDistance_); });
}

void Terrain::SetShadowDistance(float distance)
{
    shadowDistance_ = Max(distance, 0.0f);
    ForEachPatch([this](TerrainPatch* patch) { patch->SetShadowDistance(shadowDistance_); });
}

void Terrain::SetLodBias(float bias)
{
    lodBias_ = Max(bias, M_EPSILON);
    ForEachPatch([this](TerrainPatch* patch) { patch->SetLodBias(lodBias_); });
}

void Terrain::SetViewMask(unsigned mask)
{
    viewMask_ = mask;
    ForEachPatch([mask](TerrainPatch* patch) { patch->SetViewMask(mask); });
}

void Terrain::SetLightMask(unsigned mask)
{
    lightMask_ = mask;
    ForEachPatch([mask](TerrainPatch* patch) { patch->SetLightMask(mask); });
}

void Terrain::SetShadowMask(unsigned mask)
{
    shadowMask_ = mask;
    ForEachPatch([mask](TerrainPatch* patch) { patch->SetShadowMask(mask); });
}

void Terrain::SetZoneMask(unsigned mask)
{
    zoneMask_ = mask;
    ForEachPatch([mask](TerrainPatch* patch) { patch->SetZoneMask(mask); });
}

void Terrain::SetMaxLights(unsigned num)
{
    maxLights_ = num;
    ForEachPatch([num](TerrainPatch* patch) { patch->SetMaxLights(num); });
}

void Terrain::SetCastShadows(bool enable)
{
    castShadows_ = enable;
    ForEachPatch([enable](TerrainPatch* patch) { patch->SetCastShadows(enable); });
}

void Terrain::SetOccluder(bool enable)
{
    occluder_ = enable;
    ForEachPatch([enable](TerrainPatch* patch) { patch->SetOccluder(enable); });
}

void Terrain::SetOccludee(bool enable)
{
    occludee_ = enable;
    ForEachPatch([enable](TerrainPatch* patch) { patch->SetOccludee(enable); });
}

void Terrain::SetOcclusionLodLevel(unsigned level)
{
    occlusionLodLevel_ = level;
    ForEachPatch([level](TerrainPatch* patch) { patch->SetOcclusionLodLevel(level); });
}

// Gives a new patch all the drawable settings. A setting that has its own ForEachPatch setter must
// be listed here too, or it is lost at the next rebuild.
void Terrain::ApplyDrawableSettings(TerrainPatch* patch) const
{
    patch->SetMaterial(material_);
    patch->SetDrawDistance(drawDistance_);
    patch->SetShadowDistance(shadowDistance_);
    patch->SetLodBias(lodBias_);
    patch->SetViewMask(viewMask_);
    patch->SetLightMask(lightMask_);
    patch->SetShadowMask(shadowMask_);
    patch->SetZoneMask(zoneMask_);
    patch->SetMaxLights(maxLights_);
    patch->SetCastShadows(castShadows_);
    patch->SetOccluder(occluder_);
    patch->SetOccludee(occludee_);
    patch->SetOcclusionLodLevel(occlusionLodLevel_);
}

Vector2 Terrain::GetSize() const
{
    // Cells number one fewer than vertices: 129 vertices at spacing 1 span 128 units. The size
    // covers whole patches, so it can exceed the image.
    return Vector2((float)Max(numVertices_.x_ - 1, 0) * spacing_.x_, (float)Max(numVertices_.y_ - 1, 0) * spacing_.z_);
}

float Terrain::GetVertexHeight(int x, int z) const
{
    if (heights_.empty())
        return 0.0f;
    // Coordinates outside the grid read the nearest edge vertex, so callers need no bounds check
    // of their own.
    x = Clamp(x, 0, numVertices_.x_ - 1);
    z = Clamp(z, 0, numVertices_.y_ - 1);
    // Rows run along x and follow each other in z. ReadHeights, CreatePatches and the created
    // event all use this layout.
    return heights_[(size_t)z * (size_t)numVertices_.x_ + (size_t)x];
}

TerrainPatch* Terrain::GetPatch(unsigned index) const
{
    return index < patches_.size() ? patches_[index].Get() : nullptr;
}

TerrainPatch* Terrain::GetPatch(int x, int z) const
{
    // Checked per axis, because an x past the row's end would otherwise give the index of a patch
    // in the next row.
    if (x < 0 || z < 0 || x >= numPatches_.x_ || z >= numPatches_.y_)
        return nullptr;
    return GetPatch((unsigned)(z * numPatches_.x_ + x));
}

Vector3 Terrain::GetVertexNormal(int x, int z) const
{
    // Central differences, one-sided at the edges.
    const int x0 = Max(x - 1, 0);
    const int x1 = Min(x + 1, numVertices_.x_ - 1);
    const int z0 = Max(z - 1, 0);
    const int z1 = Min(z + 1, numVertices_.y_ - 1);
    // Divides by the distance really spanned: two cells inside the grid, one at an edge. With
    // neighbours at 10 and 14 and spacing 1, an inner vertex has slope 4 / 2 = 2.
    const float dx = (GetVertexHeight(x1, z) - GetVertexHeight(x0, z)) / ((float)Max(x1 - x0, 1) * spacing_.x_);
    const float dz = (GetVertexHeight(x, z1) - GetVertexHeight(x, z0)) / ((float)Max(z1 - z0, 1) * spacing_.z_);
    // For a surface y = h(x, z), the upward normal is (-dh/dx, 1, -dh/dz) before normalizing.
    return Vector3(-dx, 1.0f, -dz).Normalized();
}

Vector2 Terrain::WorldToGrid(const Vector3& worldPosition) const
{
    // The grid is centred on the node, hence the half extent added below. With 129 vertices at
    // spacing 1, local x = -64 maps to 0, 0 maps to 64, and 100 is clamped to 128.
    const Vector3 local = node_ ? node_->GetWorldTransform().Inverse() * worldPosition : worldPosition;
    const float maxX = (float)Max(numVertices_.x_ - 1, 0);
    const float maxZ = (float)Max(numVertices_.y_ - 1, 0);
    // NaN would slip through the clamp: it lands on the grid's first vertex instead.
    auto onGrid = [](float value, float max) { return value == value ? Clamp(value, 0.0f, max) : 0.0f; };
    return Vector2(onGrid(local.x_ / spacing_.x_ + 0.5f * maxX, maxX),
                   onGrid(local.z_ / spacing_.z_ + 0.5f * maxZ, maxZ));
}

float Terrain::GetHeight(const Vector3& worldPosition) const
{
    if (heights_.empty() || !node_)
        return 0.0f;
    const Vector2 grid = WorldToGrid(worldPosition);
    // The last vertex begins no cell, so a point on the far edge uses the cell before it with
    // fraction 1: grid 128 of 129 vertices gives cell 127. This relies on at least two vertices
    // per axis, which ReadHeights ensures.
    const int x = Min((int)grid.x_, numVertices_.x_ - 2);
    const int z = Min((int)grid.y_, numVertices_.y_ - 2);
    const float height =
        InterpolateTerrainCell(GetVertexHeight(x, z), GetVertexHeight(x + 1, z), GetVertexHeight(x, z + 1),
                               GetVertexHeight(x + 1, z + 1), grid.x_ - (float)x, grid.y_ - (float)z);
    // Back to world space through the node (it may be moved, turned or scaled).
    const float maxX = (float)(numVertices_.x_ - 1);
    const float maxZ = (float)(numVertices_.y_ - 1);
    // Built from the clamped grid position, so a query beyond the terrain returns the world height
    // of the nearest edge point, not of the point asked for.
    const Vector3 local((grid.x_ - 0.5f * maxX) * spacing_.x_, height, (grid.y_ - 0.5f * maxZ) * spacing_.z_);
    return (node_->GetWorldTransform() * local).y_;
}

Vector3 Terrain::GetNormal(const Vector3& worldPosition) const
{
    if (heights_.empty() || !node_)
        return Vector3::UP;
    const Vector2 grid = WorldToGrid(worldPosition);
    const int x = Min((int)grid.x_, numVertices_.x_ - 2);
    const int z = Min((int)grid.y_, numVertices_.y_ - 2);
    const float fx = grid.x_ - (float)x;
    const float fz = grid.y_ - (float)z;
    Vector3 local;
    // A cell is split along the diagonal from (x + 1, z) to (x, z + 1), and each half blends its
    // own three corners. For fx = 0.25 and fz = 0.5 the sum is 0.75, so the first half applies
    // with weights 0.25 for n00, 0.25 for x + 1 and 0.5 for z + 1.
    if (fx + fz <= 1.0f)
    {
        const Vector3 n00 = GetVertexNormal(x, z);
        local = n00 + (GetVertexNormal(x + 1, z) - n00) * fx + (GetVertexNormal(x, z + 1) - n00) * fz;
    }
    else
    {
        // In the far half the weights are measured back from corner (x + 1, z + 1), so both halves
        // agree along the diagonal.
        const Vector3 n11 = GetVertexNormal(x + 1, z + 1);
        local = n11 + (GetVertexNormal(x, z + 1) - n11) * (1.0f - fx) + (GetVertexNormal(x + 1, z) - n11) * (1.0f - fz);
    }
    // Normals go through the inverse transpose, so that a scaled node still gets a true normal.
    const Matrix3 normalMatrix = node_->GetWorldTransform().ToMatrix3().Inverse().Transpose();
    return (normalMatrix * local).Normalized();
}

void Terrain::CreateGeometry()
{
    // Cleared here as well, so a direct setter call also satisfies a rebuild that attributes had
    // requested.
    recreate_ = false;
    RemovePatches();
    // The old grid is dropped before the early return, so without an image or a node the queries
    // report an empty terrain instead of stale heights.
    heights_.clear();
    numVertices_ = IntVector2::ZERO;
    numPatches_ = IntVector2::ZERO;
    if (!heightMap_ || heightMap_->IsEmpty() || !node_)
        return;
    // The attribute setters store a level count without checking it against the patch size, so the
    // limit is applied here, once both values are known.
    ClampLodLevels();
    ReadHeights();
    CreatePatches();
    SendTerrainCreated();
}

void Terrain::ReadHeights()
{
    const int width = heightMap_->GetWidth();
    const int height = heightMap_->GetHeight();
    const unsigned components = Max(heightMap_->GetComponents(), 1u);
    const unsigned char* pixels = heightMap_->GetData();
    // Rounds up to whole patches, at least one per axis. An image 100 pixels wide with patch size
    // 32 gives (99 + 31) / 32 = 4 patches, and so 4 * 32 + 1 = 129 vertices.
    numPatches_ = IntVector2(Max((width - 1 + patchSize_ - 1) / patchSize_, 1),
                             Max((height - 1 + patchSize_ - 1) / patchSize_, 1));
    numVertices_ = IntVector2(numPatches_.x_ * patchSize_ + 1, numPatches_.y_ * patchSize_ + 1);
    const size_t count = (size_t)numVertices_.x_ * (size_t)numVertices_.y_;
    heights_.assign(count, 0.0f);
    // Vertex row z reads image row (numZ - 1 - z), so the image's top lies at +Z; rows and
    // columns past the image repeat its last ones.
    for (int z = 0; z < numVertices_.y_; ++z)
    {
        const int row = Clamp(numVertices_.y_ - 1 - z, 0, height - 1);
        const unsigned char* rowPixels = pixels + (size_t)row * (size_t)width * components;
        float* dest = &heights_[(size_t)z * (size_t)numVertices_.x_];
        // Only the first component of each pixel is used, and the height scale is applied here: a
        // byte of 200 at y spacing 0.25 becomes height 50.
        for (int x = 0; x < numVertices_.x_; ++x)
            dest[x] = (float)rowPixels[(size_t)Min(x, width - 1) * components] * spacing_.y_;
    }
    if (!smoothing_)
        return;
    // 1 2 1 / 2 4 2 / 1 2 1, clamped at the edges.
    std::vector<float> smoothed(count);
    const int nx = numVertices_.x_;
    const int nz = numVertices_.y_;
    for (int z = 0; z < nz; ++z)
    {
        // At a border the missing neighbour is replaced by the edge vertex itself, so the weights
        // still add up to 16.
        const int zs[3] = {Max(z - 1, 0), z, Min(z + 1, nz - 1)};
        for (int x = 0; x < nx; ++x)
        {
            const int xs[3] = {Max(x - 1, 0), x, Min(x + 1, nx - 1)};
            static constexpr float weights[3] = {1.0f, 2.0f, 1.0f};
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                const float* rowHeights = &heights_[(size_t)zs[j] * (size_t)nx];
                // The row weight times 1 2 1 across gives the full kernel. Its weights sum to 16,
                // which the 1 / 16 below cancels, so flat ground keeps its height.
                sum += weights[j] * (rowHeights[xs[0]] + 2.0f * rowHeights[xs[1]] + rowHeights[xs[2]]);
            }
            smoothed[(size_t)z * (size_t)nx + (size_t)x] = sum * (1.0f / 16.0f);
        }
    }
    heights_.swap(smoothed);
}

void Terrain::CreatePatches()
{
    // The index lists depend only on patch size and level count, so one set is built for the whole
    // terrain instead of one per patch.
    lodIndices_.Build(patchSize_, maxLodLevels_);
    indexBuffer_ = new IndexBuffer(context_);
    indexBuffer_->SetSize((unsigned)lodIndices_.indices_.size(), false);
    indexBuffer_->SetData(lodIndices_.indices_.data());
    // Forgets the last LOD pass. Otherwise a rebuild in the middle of a frame would match the
    // stored frame and camera, and the new patches would get no level.
    lodFrameNumber_ = M_MAX_UNSIGNED;
    lodCamera_ = nullptr;

    // Neighbouring patches each store their own copy of the shared edge, hence one more vertex
    // than cells: size 32 gives 33 * 33 = 1089 vertices.
    const int row = patchSize_ + 1;
    const unsigned vertexCount = (unsigned)(row * row);
    const float halfX = 0.5f * (float)(numVertices_.x_ - 1);
    const float halfZ = 0.5f * (float)(numVertices_.y_ - 1);
    // Texture coordinates run once over the whole grid, not per patch, so they continue across
    // patch borders.
    const float invU = 1.0f / (float)(numVertices_.x_ - 1);
    const float invV = 1.0f / (float)(numVertices_.y_ - 1);
    // Eight floats per vertex: position 3, normal 3, texture coordinate 2. The order written below
    // must match GetTerrainVertexElements. The buffer is reused for each patch.
    std::vector<float> vertexData(vertexCount * 8);
    patches_.reserve((size_t)numPatches_.x_ * (size_t)numPatches_.y_);
    patchNodes_.reserve(patches_.capacity());
    // Patches are appended row by row, x fastest, so patch (x, z) lies at z * numPatches_.x_ + x.
    // GetPatch and UpdatePatchLods rely on this order.
    for (int pz = 0; pz < numPatches_.y_; ++pz)
    {
        for (int px = 0; px < numPatches_.x_; ++px)
        {
            // With 129 vertices, patch size 32 and spacing 1, the first patch starts at x = -64
            // and the next at -32, which centres the terrain on the node.
            const int originX = px * patchSize_;
            const int originZ = pz * patchSize_;
            // Vertices are relative to the patch node, which sits at the patch's south-west corner.
            const Vector3 origin(((float)originX - halfX) * spacing_.x_, 0.0f, ((float)originZ - halfZ) * spacing_.z_);
            BoundingBox box;
            float* out = vertexData.data();
            for (int z = 0; z <= patchSize_; ++z)
            {
                for (int x = 0; x <= patchSize_; ++x)
                {
                    const int gx = originX + x;
                    const int gz = originZ + z;
                    const float h = GetVertexHeight(gx, gz);
                    const Vector3 position((float)x * spacing_.x_, h, (float)z * spacing_.z_);
                    // Taken from the whole grid, not from this patch alone, so both copies of a
                    // shared edge get the same normal and no lighting seam appears.
                    const Vector3 normal = GetVertexNormal(gx, gz);
                    box.Merge(position);
                    *out++ = position.x_;
                    *out++ = position.y_;
                    *out++ = position.z_;
                    *out++ = normal.x_;
                    *out++ = normal.y_;
                    *out++ = normal.z_;
                    // The image's top-left is uv (0, 0).
                    *out++ = (float)gx * invU;
                    *out++ = 1.0f - (float)gz * invV;
                }
            }
            SharedPtr<VertexBuffer> vertices(new VertexBuffer(context_));
            vertices->SetSize(vertexCount, GetTerrainVertexElements());
            vertices->SetData(vertexData.data());

            // Level 0 is the full mesh, so its error stays 0; the coarser levels are measured
            // below.
            std::vector<float> lodErrors(maxLodLevels_, 0.0f);
            // Points into the full grid, so the step from one row to the next is the terrain's
            // vertex count, not the patch's.
            const float* patchHeights = &heights_[(size_t)originZ * (size_t)numVertices_.x_ + (size_t)originX];
            for (unsigned level = 1; level < maxLodLevels_; ++level)
                lodErrors[level] = GetTerrainLodError(patchHeights, numVertices_.x_, patchSize_, level);

            // A rebuild removes these nodes and makes new ones, so changes made directly to a
            // patch node or its component do not last.
            Node* patchNode = node_->CreateChild("TerrainPatch", LOCAL);
            patchNode->SetTemporary(true);
            patchNode->SetPosition(origin);
            patchNode->SetEnabled(IsEnabledEffective());
            auto* patch = patchNode->CreateComponent<TerrainPatch>(LOCAL);
            patch->SetTemporary(true);
            // Done for each new patch because the setters only reach patches that already exist.
            ApplyDrawableSettings(patch);
            patch->Initialize(this, IntVector2(px, pz), vertices, box, std::move(lodErrors));
            patches_.emplace_back(patch);
            patchNodes_.emplace_back(patchNode);
        }
    }
}

void Terrain::RemovePatches()
{
    // Patch nodes go with their parent when the whole node is destroyed.
    for (const WeakPtr<Node>& weak : patchNodes_)
    {
        // A patch node may already have been destroyed from outside, in which case there is
        // nothing left to remove.
        if (Node* patchNode = weak.Get())
            patchNode->Remove();
    }
    patchNodes_.clear();
    patches_.clear();
}

void Terrain::UpdatePatchLods(const FrameInfo& frame)
{
    // The first call for a given frame and camera does the work and repeats return at once.
    // Another camera in the same frame runs it again and replaces the levels.
    if (frame.frameNumber_ == lodFrameNumber_ && frame.camera_ == lodCamera_)
        return;
    lodFrameNumber_ = frame.frameNumber_;
    lodCamera_ = frame.camera_;
    const Camera* camera = frame.camera_;
    const unsigned count = (unsigned)patches_.size();
    lodScratch_.assign(count, 0u);
    // Without a placed camera there is no distance to judge by, so the patches keep the levels
    // they had.
    if (!camera || !camera->GetNode())
        return;

    const Vector3 cameraPos = camera->GetEffectiveWorldTransform().Translation();
    for (unsigned i = 0; i < count; ++i)
    {
        TerrainPatch* patch = patches_[i].Get();
        if (!patch)
            continue;
        // Distance to the nearest point of the patch: standing on a patch means full detail.
        const BoundingBox& box = patch->GetWorldBoundingBox();
        const Vector3 nearest(Clamp(cameraPos.x_, box.min_.x_, box.max_.x_),
                              Clamp(cameraPos.y_, box.min_.y_, box.max_.y_),
                              Clamp(cameraPos.z_, box.min_.z_, box.max_.z_));
        const float distance = camera->GetLodDistance((nearest - cameraPos).Length(), 1.0f, lodBias_);
        const std::vector<float>& errors = patch->GetLodErrors();
        unsigned level = 0;
        // Takes the last level before the first one whose error is too large. At LOD distance 200
        // the limit is 0.5, so errors 0, 0.2, 0.4, 0.9 give level 2.
        for (unsigned l = 1; l < errors.size(); ++l)
        {
            if (errors[l] > distance * LOD_ERROR_PER_DISTANCE)
                break;
            level = l;
        }
        lodScratch_[i] = level;
    }
    // Stitching bridges one level only: lower a patch until no neighbour is more than one finer.
    const int nx = numPatches_.x_;
    const int nz = numPatches_.y_;
    // Sweeps until nothing changes, since lowering one patch can put a neighbour already visited
    // over the limit. Levels only go down and stop at 0, so the loop ends. A row 0, 3, 3 becomes
    // 0, 1, 2 in one sweep, while 3, 3, 0 needs two to reach 2, 1, 0.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (int z = 0; z < nz; ++z)
        {
            for (int x = 0; x < nx; ++x)
            {
                // A reference into the array, so patches visited later in the same sweep already
                // see the lowered value.
                unsigned& level = lodScratch_[(size_t)(z * nx + x)];
                unsigned limit = level;
                if (x > 0)
                    limit = Min(limit, lodScratch_[(size_t)(z * nx + x - 1)] + 1);
                if (x + 1 < nx)
                    limit = Min(limit, lodScratch_[(size_t)(z * nx + x + 1)] + 1);
                if (z > 0)
                    limit = Min(limit, lodScratch_[(size_t)((z - 1) * nx + x)] + 1);
                if (z + 1 < nz)
                    limit = Min(limit, lodScratch_[(size_t)((z + 1) * nx + x)] + 1);
                if (limit < level)
                {
                    level = limit;
                    changed = true;
                }
            }
        }
    }
    // Runs only after the levels have settled, because a stitch mask depends on the final levels
    // of all four neighbours.
    for (int z = 0; z < nz; ++z)
    {
        for (int x = 0; x < nx; ++x)
        {
            TerrainPatch* patch = patches_[(size_t)(z * nx + x)].Get();
            if (!patch)
                continue;
            const unsigned level = lodScratch_[(size_t)(z * nx + x)];
            // The finer patch does the stitching: a bit is set for each side whose neighbour is
            // coarser. At the terrain's border there is no neighbour and the bit stays clear.
            unsigned mask = 0;
            if (z + 1 < nz && lodScratch_[(size_t)((z + 1) * nx + x)] > level)
                mask |= STITCH_NORTH;
            if (z > 0 && lodScratch_[(size_t)((z - 1) * nx + x)] > level)
                mask |= STITCH_SOUTH;
            if (x > 0 && lodScratch_[(size_t)(z * nx + x - 1)] > level)
                mask |= STITCH_WEST;
            if (x + 1 < nx && lodScratch_[(size_t)(z * nx + x + 1)] > level)
                mask |= STITCH_EAST;
            patch->SetLod(level, mask);
        }
    }
}

void Terrain::SendTerrainCreated()
{
    if (!node_ || heights_.empty())
        return;
    // Listeners get a copy of the raw floats, so they do not depend on heights_ staying alive. A
    // grid of 129 by 129 takes 66564 bytes.
    VariantBuffer bytes(heights_.size() * sizeof(float));
    std::memcpy(bytes.data(), heights_.data(), bytes.size());
    VariantMap data;
    data[TerrainCreated::P_NODE] = static_cast<RefCounted*>(node_);
    data[TerrainCreated::P_HEIGHTS] = std::move(bytes);
    data[TerrainCreated::P_NUMVERTICES] = numVertices_;
    // The heights already include the y spacing. A listener needs x and z to place the vertices
    // but must not scale the heights by y again.
    data[TerrainCreated::P_SPACING] = spacing_;
    node_->SendEvent(E_TERRAINCREATED, data);
}

void Terrain::HandleTerrainDataRequest(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Answers by sending the created event again on the node, so every listener there receives it,
    // not just the one that asked. Nothing is sent while there are no heights.
    SendTerrainCreated();
}

ResourceRef Terrain::GetHeightMapAttr() const
{
    return ResourceRef(Image::GetTypeStatic(), heightMap_ ? heightMap_->GetName() : std::string());
}

void Terrain::SetHeightMapAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Image* image = value.name_.empty() || !cache ? nullptr : cache->GetResource<Image>(value.name_);
    // An image without pixels is treated as no height map, so the rebuild leaves the terrain
    // empty.
    if (image && image->IsEmpty())
        image = nullptr;
    heightMap_ = image;
    // Nothing is built yet; the change shows once ApplyAttributes runs. The other shape attributes
    // below work the same way.
    recreate_ = true;
}

ResourceRef Terrain::GetMaterialAttr() const
{
    return ResourceRef(Material::GetTypeStatic(), material_ ? material_->GetName() : std::string());
}

void Terrain::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // A material does not affect the geometry, so it goes straight to the patches without asking
    // for a rebuild.
    SetMaterial(value.name_.empty() || !cache ? nullptr : cache->GetResource<Material>(value.name_));
}

void Terrain::SetPatchSizeAttr(int value)
{
    // The level count is not clamped here, so the order in which patch size and level count are
    // set does not matter; CreateGeometry reconciles them.
    patchSize_ = FloorPowerOfTwo(Clamp(value, MIN_PATCH_SIZE, MAX_PATCH_SIZE));
    recreate_ = true;
}

void Terrain::SetSpacingAttr(const Vector3& value)
{
    spacing_ = Vector3(Max(value.x_, M_EPSILON), Max(value.y_, M_EPSILON), Max(value.z_, M_EPSILON));
    recreate_ = true;
}

void Terrain::SetMaxLodLevelsAttr(int value)
{
    // The lower bound is applied while the value is still signed: -1 cast straight to unsigned
    // would become a huge level count.
    maxLodLevels_ = (unsigned)Max(value, 1);
    recreate_ = true;
}

void Terrain::SetSmoothingAttr(bool value)
{
    smoothing_ = value;
    recreate_ = true;
}

} // namespace Kelo
