#pragma once

#include "render/Drawable.h"
#include "render/OctreeQuery.h"
#include "scene/Component.h"

#include <memory>
#include <vector>

namespace Kelo
{

class Octree;

inline constexpr unsigned NUM_OCTANTS = 8;
inline constexpr unsigned DEFAULT_OCTREE_LEVELS = 8;
inline constexpr float DEFAULT_OCTREE_SIZE = 1000.0f;

/// One cell of the loose octree. Its culling box is twice its size, so a drawable stays in the
/// deepest octant whose culling box holds it and small moves do not reinsert it.
class Octant
{
public:
    Octant(const BoundingBox& box, unsigned level, Octant* parent, Octree* root, unsigned index = 0);
    ~Octant();
    Octant(const Octant&) = delete;
    Octant& operator=(const Octant&) = delete;

    Octant* GetOrCreateChild(unsigned index);
    void DeleteChild(unsigned index);
    /// Inserts in this octant or the fitting child.
    void InsertDrawable(Drawable* drawable);
    /// Whether a box belongs exactly here (not in a child).
    bool CheckDrawableFit(const BoundingBox& box) const;
    void AddDrawable(Drawable* drawable);
    /// resetOctant: clear the drawable's octant pointer (it leaves the octree).
    /// index: the drawable's place in this octant's list when known (M_MAX_UNSIGNED: its own).
    void RemoveDrawable(Drawable* drawable, bool resetOctant = true, unsigned index = M_MAX_UNSIGNED);

    const BoundingBox& GetWorldBoundingBox() const { return worldBoundingBox_; }
    const BoundingBox& GetCullingBox() const { return cullingBox_; }
    unsigned GetLevel() const { return level_; }
    Octant* GetParent() const { return parent_; }
    Octree* GetRoot() const { return root_; }
    unsigned GetNumDrawables() const { return numDrawables_; }
    const std::vector<Drawable*>& GetDrawables() const { return drawables_; }
    Octant* GetChild(unsigned index) const { return children_[index].get(); }

protected:
    void Initialize(const BoundingBox& box);
    void GetDrawablesInternal(OctreeQuery& query, bool inside) const;
    void GetDrawablesInternal(RayOctreeQuery& query) const;
    void GetDrawablesOnlyInternal(RayOctreeQuery& query, std::vector<Drawable*>& drawables) const;
    /// Detach every drawable below (the octree is being resized or destroyed).
    void ReleaseDrawables(std::vector<Drawable*>& dest);

    BoundingBox worldBoundingBox_;
    BoundingBox cullingBox_;
    Vector3 center_;
    Vector3 halfSize_;
    unsigned level_;
    unsigned index_;
    Octant* parent_;
    Octree* root_;
    std::unique_ptr<Octant> children_[NUM_OCTANTS];
    std::vector<Drawable*> drawables_;
    /// Drawables here and below.
    unsigned numDrawables_{0};
};

/// The scene's spatial index of drawables (a component on the scene node). Default volume -1000 to
/// 1000 on each axis with 8 levels; drawables outside the volume live in the root octant.
class Octree : public Component, public Octant
{
    KELO_OBJECT(Octree, Component);

public:
    explicit Octree(Context* context);
    ~Octree() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// Resize; every drawable is reinserted.
    void SetSize(const BoundingBox& box, unsigned numLevels);
    unsigned GetNumLevels() const { return numLevels_; }

    /// Reinsert drawables that moved since the last update. Queries do this themselves.
    void Update(const FrameInfo& frame);
    void Update();
    void QueueUpdate(Drawable* drawable);
    void CancelUpdate(Drawable* drawable);
    /// Add or remove a drawable (drawables do this themselves when they join or leave a scene).
    void AddManualDrawable(Drawable* drawable);
    void RemoveManualDrawable(Drawable* drawable);

    void GetDrawables(OctreeQuery& query);
    /// Every hit, nearest first.
    void Raycast(RayOctreeQuery& query);
    /// Only the nearest hit (result_ holds one entry or none).
    void RaycastSingle(RayOctreeQuery& query);

    unsigned GetNumQueuedUpdates() const { return (unsigned)drawableUpdates_.size() - numCancelledUpdates_; }

    // Attribute accessors.
    Vector3 GetBoundsMinAttr() const { return worldBoundingBox_.min_; }
    Vector3 GetBoundsMaxAttr() const { return worldBoundingBox_.max_; }
    void SetBoundsMinAttr(const Vector3& value);
    void SetBoundsMaxAttr(const Vector3& value);
    int GetNumLevelsAttr() const { return (int)numLevels_; }
    void SetNumLevelsAttr(int value);

private:
    void CollectSceneDrawables(Node* node);

    unsigned numLevels_{DEFAULT_OCTREE_LEVELS};
    /// Drawables whose move is queued; a cancelled one leaves a null in its place, so that
    /// removing thousands of queued drawables (a scene cleared before its first frame) does not
    /// search or shift the list for each.
    std::vector<Drawable*> drawableUpdates_;
    unsigned numCancelledUpdates_{0};
    std::vector<Drawable*> rayQueryDrawables_;
};

} // namespace Kelo
