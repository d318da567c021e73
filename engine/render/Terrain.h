#pragma once

#include "core/Ptr.h"
#include "math/IntVector2.h"
#include "math/Vector3.h"
#include "render/Drawable.h"
#include "render/TerrainLod.h"
#include "scene/Component.h"

#include <vector>

namespace Kelo
{

class Camera;
class Image;
class IndexBuffer;
class Material;
class TerrainPatch;

/// A height-map terrain: a grid of heights read from an image, drawn as square patches of
/// patchSize x patchSize quads. Each patch is a drawable of its own (culled, lit and occluding on
/// its own) on a temporary child node; its level of detail follows the camera, and an edge that
/// meets a coarser neighbour is stitched to it so that no cracks open.
///
/// The grid is centred on the node: vertex (x, z) sits at ((x - (numX - 1) / 2) * spacing.x,
/// height, (z - (numZ - 1) / 2) * spacing.z), with the image's top row at the +Z edge. A height is
/// the image's red channel in 8-bit steps times spacing.y.
///
/// Image sizes: the grid takes whole patches, numPatches = ceil((imageSize - 1) / patchSize) per
/// axis (at least one), so it has numPatches * patchSize + 1 vertices. An image of 2^n + 1 pixels
/// fits a power-of-two patch size exactly; any other size is padded by repeating its last row and
/// column (a 1024 x 1024 map with patch size 64 gives 16 x 16 patches over 1025 x 1025 vertices).
/// Nothing is ever read past the image.
class Terrain : public Component
{
    KELO_OBJECT(Terrain, Component);

public:
    static constexpr int MIN_PATCH_SIZE = 4;
    static constexpr int MAX_PATCH_SIZE = 128;
    static constexpr int DEFAULT_PATCH_SIZE = 32;
    static constexpr unsigned DEFAULT_MAX_LOD_LEVELS = 4;

    explicit Terrain(Context* context);
    ~Terrain() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnSetEnabled() override;
    /// Rebuilds once after a load or a batch of attribute changes.
    void ApplyAttributes() override;

    /// Builds the terrain from the image now (null clears it). False when the image is unusable.
    bool SetHeightMap(Image* image);
    void SetMaterial(Material* material);
    /// Rounded down to a power of two and clamped to [MIN_PATCH_SIZE, MAX_PATCH_SIZE].
    void SetPatchSize(int size);
    /// Distance between height samples on x and z, and height per 8-bit step on y (all positive).
    void SetSpacing(const Vector3& spacing);
    /// Levels of detail, 1 (full detail only) up to log2(patchSize) + 1.
    void SetMaxLodLevels(unsigned levels);
    /// Softens the heights with a 3 x 3 filter before building (steps of an 8-bit map).
    void SetSmoothing(bool enable);

    // Drawable settings, passed on to every patch.
    void SetDrawDistance(float distance);
    void SetShadowDistance(float distance);
    void SetLodBias(float bias);
    void SetViewMask(unsigned mask);
    void SetLightMask(unsigned mask);
    void SetShadowMask(unsigned mask);
    void SetZoneMask(unsigned mask);
    void SetMaxLights(unsigned num);
    void SetCastShadows(bool enable);
    void SetOccluder(bool enable);
    void SetOccludee(bool enable);
    /// Level drawn into the occlusion buffer (M_MAX_UNSIGNED = the coarsest).
    void SetOcclusionLodLevel(unsigned level);

    Image* GetHeightMap() const { return heightMap_; }
    Material* GetMaterial() const { return material_; }
    int GetPatchSize() const { return patchSize_; }
    const Vector3& GetSpacing() const { return spacing_; }
    unsigned GetMaxLodLevels() const { return maxLodLevels_; }
    bool GetSmoothing() const { return smoothing_; }
    /// Vertices along x and z (0 x 0 before a height map is set).
    const IntVector2& GetNumVertices() const { return numVertices_; }
    const IntVector2& GetNumPatches() const { return numPatches_; }
    /// Size in the node's space on x and z.
    Vector2 GetSize() const;
    /// Heights in the node's space, heights[z * numVertices.x + x].
    const std::vector<float>& GetHeightData() const { return heights_; }
    /// Height of vertex (x, z) in the node's space, clamped to the grid.
    float GetVertexHeight(int x, int z) const;
    /// Normal of vertex (x, z) in the node's space, clamped to the grid.
    Vector3 GetVertexNormal(int x, int z) const;
    unsigned GetNumPatchesTotal() const { return (unsigned)patches_.size(); }
    TerrainPatch* GetPatch(unsigned index) const;
    TerrainPatch* GetPatch(int x, int z) const;

    /// World height of the surface under a world position (the surface drawn at full detail).
    /// Positions off the map take the height of the nearest edge; 0 without heights.
    float GetHeight(const Vector3& worldPosition) const;
    /// World normal of the surface under a world position (smoothed across triangles), clamped to
    /// the map like GetHeight; up without heights.
    Vector3 GetNormal(const Vector3& worldPosition) const;
    /// Grid position (fractional x, z) of a world position, clamped to the grid.
    Vector2 WorldToGrid(const Vector3& worldPosition) const;

    float GetDrawDistance() const { return drawDistance_; }
    float GetShadowDistance() const { return shadowDistance_; }
    float GetLodBias() const { return lodBias_; }
    unsigned GetViewMask() const { return viewMask_; }
    unsigned GetLightMask() const { return lightMask_; }
    unsigned GetShadowMask() const { return shadowMask_; }
    unsigned GetZoneMask() const { return zoneMask_; }
    unsigned GetMaxLights() const { return maxLights_; }
    bool GetCastShadows() const { return castShadows_; }
    bool IsOccluder() const { return occluder_; }
    bool IsOccludee() const { return occludee_; }
    unsigned GetOcclusionLodLevel() const { return occlusionLodLevel_; }

    /// Chooses every patch's level for a camera (once per frame and camera): by the height error a
    /// level makes as seen from the camera, then lowered until neighbours differ by at most one.
    void UpdatePatchLods(const FrameInfo& frame);
    /// The shared index ranges of every level and stitch combination.
    const TerrainLodIndices& GetLodIndices() const { return lodIndices_; }
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

    // Attribute accessors.
    ResourceRef GetHeightMapAttr() const;
    void SetHeightMapAttr(const ResourceRef& value);
    ResourceRef GetMaterialAttr() const;
    void SetMaterialAttr(const ResourceRef& value);
    int GetPatchSizeAttr() const { return patchSize_; }
    void SetPatchSizeAttr(int value);
    Vector3 GetSpacingAttr() const { return spacing_; }
    void SetSpacingAttr(const Vector3& value);
    int GetMaxLodLevelsAttr() const { return (int)maxLodLevels_; }
    void SetMaxLodLevelsAttr(int value);
    bool GetSmoothingAttr() const { return smoothing_; }
    void SetSmoothingAttr(bool value);
    int GetViewMaskAttr() const { return (int)viewMask_; }
    void SetViewMaskAttr(int value) { SetViewMask((unsigned)value); }
    int GetLightMaskAttr() const { return (int)lightMask_; }
    void SetLightMaskAttr(int value) { SetLightMask((unsigned)value); }
    int GetShadowMaskAttr() const { return (int)shadowMask_; }
    void SetShadowMaskAttr(int value) { SetShadowMask((unsigned)value); }
    int GetZoneMaskAttr() const { return (int)zoneMask_; }
    void SetZoneMaskAttr(int value) { SetZoneMask((unsigned)value); }
    int GetMaxLightsAttr() const { return (int)maxLights_; }
    void SetMaxLightsAttr(int value) { SetMaxLights((unsigned)Max(value, 0)); }
    int GetOcclusionLodLevelAttr() const { return (int)occlusionLodLevel_; }
    void SetOcclusionLodLevelAttr(int value) { SetOcclusionLodLevel((unsigned)value); }

private:
    /// Reads the heights, builds the patches and tells a collision shape on the node.
    void CreateGeometry();
    void ReadHeights();
    void CreatePatches();
    void RemovePatches();
    void ApplyDrawableSettings(TerrainPatch* patch) const;
    template <class F> void ForEachPatch(F&& function) const;
    void SendTerrainCreated();
    void HandleTerrainDataRequest(StringHash eventType, VariantMap& eventData);
    /// Clamps the level count to what the patch size allows.
    void ClampLodLevels();

    SharedPtr<Image> heightMap_;
    SharedPtr<Material> material_;
    int patchSize_{DEFAULT_PATCH_SIZE};
    Vector3 spacing_{1.0f, 0.25f, 1.0f};
    unsigned maxLodLevels_{DEFAULT_MAX_LOD_LEVELS};
    bool smoothing_{false};
    /// An attribute changed the shape; ApplyAttributes rebuilds.
    bool recreate_{false};

    IntVector2 numVertices_;
    IntVector2 numPatches_;
    std::vector<float> heights_;
    std::vector<WeakPtr<TerrainPatch>> patches_;
    std::vector<WeakPtr<Node>> patchNodes_;
    TerrainLodIndices lodIndices_;
    SharedPtr<IndexBuffer> indexBuffer_;
    /// Scratch levels of the last UpdatePatchLods.
    std::vector<unsigned> lodScratch_;
    unsigned lodFrameNumber_{M_MAX_UNSIGNED};
    const Camera* lodCamera_{nullptr};

    float drawDistance_{0.0f};
    float shadowDistance_{0.0f};
    float lodBias_{1.0f};
    unsigned viewMask_{DEFAULT_VIEWMASK};
    unsigned lightMask_{DEFAULT_LIGHTMASK};
    unsigned shadowMask_{DEFAULT_SHADOWMASK};
    unsigned zoneMask_{DEFAULT_ZONEMASK};
    unsigned maxLights_{0};
    bool castShadows_{false};
    bool occluder_{false};
    bool occludee_{true};
    unsigned occlusionLodLevel_{M_MAX_UNSIGNED};
};

} // namespace Kelo
