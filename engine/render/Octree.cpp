/*
 * Sorts drawables into a tree of nested boxes and answers volume and ray queries by skipping
 * branches whose enlarged box the query misses. Moves are queued, and Update, which the queries
 * run first, reinserts from the root those that no longer fit their octant. A drawable stores its
 * octant and its slot in that octant's list, while numDrawables_ counts a whole subtree, so
 * insertion and removal must keep these in step. Emptied branches are deleted, so an octant
 * pointer may dangle after a removal.
 */
#include "render/Octree.h"

#include "core/Context.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Kelo
{

Octant::Octant(const BoundingBox& box, unsigned level, Octant* parent, Octree* root, unsigned index)
    : level_(level), index_(index), parent_(parent), root_(root)
{
    Initialize(box);
}

Octant::~Octant()
{
    // Drawables still here lose their octant (only happens when the octree itself goes away).
    for (Drawable* drawable : drawables_)
        drawable->octant_ = nullptr;
}

void Octant::Initialize(const BoundingBox& box)
{
    worldBoundingBox_ = box;
    center_ = box.Center();
    halfSize_ = box.HalfSize();
    // Half the size is added on each side: the default volume of -1000 to 1000 gets a culling box
    // of -2000 to 2000.
    cullingBox_ = BoundingBox(worldBoundingBox_.min_ - halfSize_, worldBoundingBox_.max_ + halfSize_);
}

Octant* Octant::GetOrCreateChild(unsigned index)
{
    if (children_[index])
        return children_[index].get();
    // Bits 0, 1 and 2 of the index choose the upper half in x, y and z. Index 5 in the default
    // root gives x 0 to 1000, y -1000 to 0 and z 0 to 1000. InsertDrawable builds its index from
    // the same bits.
    Vector3 newMin = worldBoundingBox_.min_;
    Vector3 newMax = worldBoundingBox_.max_;
    const Vector3 oldCenter = worldBoundingBox_.Center();
    if (index & 1)
        newMin.x_ = oldCenter.x_;
    else
        newMax.x_ = oldCenter.x_;
    if (index & 2)
        newMin.y_ = oldCenter.y_;
    else
        newMax.y_ = oldCenter.y_;
    if (index & 4)
        newMin.z_ = oldCenter.z_;
    else
        newMax.z_ = oldCenter.z_;
    children_[index] = std::make_unique<Octant>(BoundingBox(newMin, newMax), level_ + 1, this, root_, index);
    return children_[index].get();
}

// Leaves the ancestors' numDrawables_ alone, so the branch must already be empty; RemoveDrawable
// calls it once the count is zero.
void Octant::DeleteChild(unsigned index)
{
    children_[index].reset();
}

void Octant::InsertDrawable(Drawable* drawable)
{
    const BoundingBox& box = drawable->GetWorldBoundingBox();
    // Boxes outside the whole volume (or undefined) stay in the root.
    bool insertHere;
    // Volume queries skip octants by their culling boxes but look at the root's own drawables
    // regardless, so a box reaching past the root's culling box is still found there.
    if (this == static_cast<Octant*>(root_))
        insertHere = !box.Defined() || cullingBox_.IsInside(box) != INSIDE || CheckDrawableFit(box);
    else
        insertHere = CheckDrawableFit(box);

    if (insertHere)
    {
        Octant* oldOctant = drawable->octant_;
        if (oldOctant != this)
        {
            // Add first so that removal cannot prune a branch the drawable is moving into.
            const unsigned oldIndex = drawable->octantIndex_;
            // This overwrites octant_ and octantIndex_, hence the index saved above and the false
            // passed below: a reset would wipe the pointer to the new octant.
            AddDrawable(drawable);
            if (oldOctant)
                oldOctant->RemoveDrawable(drawable, false, oldIndex);
        }
        return;
    }
    // The centre picks the child, and a centre exactly on a dividing plane goes to the upper half.
    // In the default root, a small box centred at (300, -200, 0) gives 1 + 0 + 4 = 5.
    const Vector3 boxCenter = box.Center();
    const unsigned x = boxCenter.x_ < center_.x_ ? 0 : 1;
    const unsigned y = boxCenter.y_ < center_.y_ ? 0 : 2;
    const unsigned z = boxCenter.z_ < center_.z_ ? 0 : 4;
    GetOrCreateChild(x + y + z)->InsertDrawable(drawable);
}

bool Octant::CheckDrawableFit(const BoundingBox& box) const
{
    // A box smaller than halfSize_ on each axis and centred in a child overhangs that child by
    // less than half the child's size, which its culling box covers. In the default volume a cube
    // of 600 near the origin passes the root (half size 1000) and stops at level 1 (half size
    // 500).
    const Vector3 boxSize = box.Size();
    // At the deepest level, or at least half this octant's size: here.
    if (level_ >= root_->GetNumLevels() || boxSize.x_ >= halfSize_.x_ || boxSize.y_ >= halfSize_.y_ ||
        boxSize.z_ >= halfSize_.z_)
        return true;
    // Too close to the edge to fit a child's culling box: here as well.
    if (box.min_.x_ <= worldBoundingBox_.min_.x_ - 0.5f * halfSize_.x_ ||
        box.max_.x_ >= worldBoundingBox_.max_.x_ + 0.5f * halfSize_.x_ ||
        box.min_.y_ <= worldBoundingBox_.min_.y_ - 0.5f * halfSize_.y_ ||
        box.max_.y_ >= worldBoundingBox_.max_.y_ + 0.5f * halfSize_.y_ ||
        box.min_.z_ <= worldBoundingBox_.min_.z_ - 0.5f * halfSize_.z_ ||
        box.max_.z_ >= worldBoundingBox_.max_.z_ + 0.5f * halfSize_.z_)
        return true;
    return false;
}

void Octant::AddDrawable(Drawable* drawable)
{
    drawable->octant_ = this;
    drawable->octantIndex_ = (unsigned)drawables_.size();
    drawables_.push_back(drawable);
    for (Octant* o = this; o; o = o->parent_)
        ++o->numDrawables_;
}

// This octant and some of its ancestors may be gone when the call returns, so callers must not
// touch them afterwards. If the drawable is not in the list, nothing changes.
void Octant::RemoveDrawable(Drawable* drawable, bool resetOctant, unsigned index)
{
    // Each drawable knows its place in the list, so removal is constant time however many there
    // are (a scene of 63,001 boxes cleared or moved in one frame); a stale place is searched for.
    if (index == M_MAX_UNSIGNED)
        index = drawable->octant_ == this ? drawable->octantIndex_ : M_MAX_UNSIGNED;
    if (index >= drawables_.size() || drawables_[index] != drawable)
    {
        auto found = std::find(drawables_.begin(), drawables_.end(), drawable);
        if (found == drawables_.end())
            return;
        index = (unsigned)(found - drawables_.begin());
    }
    // The last entry fills the gap and has its stored slot corrected: removing B from A, B, C, D
    // leaves A, D, C, with D now at slot 1. List order is not kept.
    Drawable* moved = drawables_.back();
    drawables_[index] = moved;
    if (moved != drawable)
        moved->octantIndex_ = index;
    drawables_.pop_back();
    if (resetOctant)
        drawable->octant_ = nullptr;
    for (Octant* o = this; o; o = o->parent_)
        --o->numDrawables_;
    // Prune empty branches so that queries do not walk them; the walk stops at the first
    // octant that still holds something.
    Octant* octant = this;
    // The first pass may delete this very object, so the loop uses local pointers and reads the
    // parent before the delete. The root has no parent and therefore stays.
    while (octant->parent_ && octant->numDrawables_ == 0)
    {
        Octant* parent = octant->parent_;
        parent->DeleteChild(octant->index_);
        octant = parent;
    }
}

void Octant::GetDrawablesInternal(OctreeQuery& query, bool inside) const
{
    if (numDrawables_ == 0)
        return;
    // The root's box is not tested, because drawables outside the volume live there and would be
    // lost.
    if (this != static_cast<const Octant*>(root_))
    {
        const Intersection res = query.TestOctant(cullingBox_, inside);
        // Once an octant lies wholly inside the volume, the flag stays true for its descendants,
        // so queries can skip their box tests.
        if (res == INSIDE)
            inside = true;
        else if (res == OUTSIDE)
            return;
    }
    if (!drawables_.empty())
    {
        Drawable** start = const_cast<Drawable**>(drawables_.data());
        query.TestDrawables(start, start + drawables_.size(), inside);
    }
    for (const auto& child : children_)
    {
        if (child)
            child->GetDrawablesInternal(query, inside);
    }
}

void Octant::GetDrawablesInternal(RayOctreeQuery& query) const
{
    if (numDrawables_ == 0)
        return;
    const float octantDist = query.ray_.HitDistance(cullingBox_);
    if (octantDist >= query.maxDistance_)
        return;
    for (Drawable* drawable : drawables_)
    {
        if ((drawable->GetDrawableFlags() & query.drawableFlags_) && (drawable->GetViewMask() & query.viewMask_) &&
            drawable->IsEnabledEffective())
            drawable->ProcessRayQuery(query, query.result_);
    }
    for (const auto& child : children_)
    {
        if (child)
            child->GetDrawablesInternal(query);
    }
}

// Same walk and filters as the ray query above, but it gathers candidates without running their
// ray tests, so that RaycastSingle can order them first. It appends; the caller clears the list.
void Octant::GetDrawablesOnlyInternal(RayOctreeQuery& query, std::vector<Drawable*>& drawables) const
{
    if (numDrawables_ == 0)
        return;
    const float octantDist = query.ray_.HitDistance(cullingBox_);
    if (octantDist >= query.maxDistance_)
        return;
    for (Drawable* drawable : drawables_)
    {
        if ((drawable->GetDrawableFlags() & query.drawableFlags_) && (drawable->GetViewMask() & query.viewMask_) &&
            drawable->IsEnabledEffective())
            drawables.push_back(drawable);
    }
    for (const auto& child : children_)
    {
        if (child)
            child->GetDrawablesOnlyInternal(query, drawables);
    }
}

void Octant::ReleaseDrawables(std::vector<Drawable*>& dest)
{
    for (Drawable* drawable : drawables_)
    {
        // Without this, a later InsertDrawable would call RemoveDrawable on an octant that may
        // already be destroyed.
        drawable->octant_ = nullptr;
        dest.push_back(drawable);
    }
    drawables_.clear();
    numDrawables_ = 0;
    for (auto& child : children_)
    {
        if (child)
        {
            child->ReleaseDrawables(dest);
            child.reset();
        }
    }
}

// The root octant has level 0 and no parent. Octant's constructor must do no more than store the
// root pointer, since numLevels_ is not yet initialised when it runs.
Octree::Octree(Context* context)
    : Component(context), Octant(BoundingBox(Vector3(-DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE),
                                             Vector3(DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE)),
                                 0, nullptr, this)
{
}

// Clears the queued flag in both the tree and the queue, because QueueUpdate of another octree
// would turn away a drawable still flagged. Queue entries are dereferenced here, so a drawable
// must be cancelled before it is destroyed.
Octree::~Octree()
{
    std::vector<Drawable*> drawables;
    ReleaseDrawables(drawables);
    for (Drawable* drawable : drawables)
        drawable->updateQueued_ = false;
    for (Drawable* drawable : drawableUpdates_)
    {
        if (drawable)
            drawable->updateQueued_ = false;
    }
}

void Octree::RegisterObject(Context* context)
{
    context->RegisterFactory<Octree>("Subsystem");
    const Vector3 defMin(-DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE);
    const Vector3 defMax(DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Min", VAR_VECTOR3, GetBoundsMinAttr, SetBoundsMinAttr, defMin, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Max", VAR_VECTOR3, GetBoundsMaxAttr, SetBoundsMaxAttr, defMax, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Number of Levels", VAR_INT, GetNumLevelsAttr, SetNumLevelsAttr, (int)DEFAULT_OCTREE_LEVELS,
                            AM_DEFAULT);
}

void Octree::OnSceneSet(Scene* scene)
{
    // Drawables made before the octree join it now.
    if (scene && node_ == scene)
        CollectSceneDrawables(scene);
}

void Octree::CollectSceneDrawables(Node* node)
{
    for (const auto& component : node->GetComponents())
    {
        if (auto* drawable = dynamic_cast<Drawable*>(component.Get()))
        {
            if (!drawable->octant_ && drawable->IsEnabledEffective())
                AddManualDrawable(drawable);
        }
    }
    for (const auto& child : node->GetChildren())
        CollectSceneDrawables(child);
}

void Octree::SetSize(const BoundingBox& box, unsigned numLevels)
{
    // The old children have bounds from the old volume, so the tree is emptied first. Reinsertion
    // waits until box and level count are set, since CheckDrawableFit reads both. Pending updates
    // stay queued.
    std::vector<Drawable*> drawables;
    ReleaseDrawables(drawables);
    Initialize(box);
    // With 0 levels CheckDrawableFit would accept every box at the root.
    numLevels_ = Max(numLevels, 1u);
    for (Drawable* drawable : drawables)
        InsertDrawable(drawable);
}

void Octree::SetBoundsMinAttr(const Vector3& value)
{
    SetSize(BoundingBox(value, worldBoundingBox_.max_), numLevels_);
}

void Octree::SetBoundsMaxAttr(const Vector3& value)
{
    SetSize(BoundingBox(worldBoundingBox_.min_, value), numLevels_);
}

void Octree::SetNumLevelsAttr(int value)
{
    // Clamped before the cast, as -1 would become 4294967295 levels.
    SetSize(worldBoundingBox_, (unsigned)Max(value, 1));
}

void Octree::Update(const FrameInfo&)
{
    Update();
}

void Octree::Update()
{
    if (drawableUpdates_.empty())
        return;
    // Everything that moved this frame, scattered in memory: fetch drawables a few ahead, then
    // their nodes, whose world transforms the new boxes are made from.
    constexpr size_t ahead = 16;
    for (size_t i = 0; i < drawableUpdates_.size(); ++i)
    {
        if (i + ahead < drawableUpdates_.size() && drawableUpdates_[i + ahead])
            drawableUpdates_[i + ahead]->PrefetchMoveData();
        if (i + ahead / 2 < drawableUpdates_.size() && drawableUpdates_[i + ahead / 2])
        {
            if (Node* node = drawableUpdates_[i + ahead / 2]->GetNode())
                node->PrefetchTransform();
        }
        Drawable* drawable = drawableUpdates_[i];
        // Cancelled.
        if (!drawable)
            continue;
        drawable->updateQueued_ = false;
        Octant* octant = drawable->GetOctant();
        if (!octant || octant->GetRoot() != this)
            continue;
        // The enlarged box absorbs small moves: in an octant spanning x 0 to 1000, a cube of 600
        // now centred at x = -100 spans -400 to 200, still within -500 to 1500. A box that has
        // shrunk may fail CheckDrawableFit and sink deeper.
        const BoundingBox& box = drawable->GetWorldBoundingBox();
        // Still fits where it is: nothing to move.
        if (box.Defined() && octant->GetCullingBox().IsInside(box) == INSIDE && octant->CheckDrawableFit(box))
            continue;
        InsertDrawable(drawable);
    }
    drawableUpdates_.clear();
    numCancelledUpdates_ = 0;
}

void Octree::QueueUpdate(Drawable* drawable)
{
    if (drawable->updateQueued_)
        return;
    drawable->updateQueued_ = true;
    drawable->updateIndex_ = (unsigned)drawableUpdates_.size();
    drawableUpdates_.push_back(drawable);
}

void Octree::CancelUpdate(Drawable* drawable)
{
    if (!drawable->updateQueued_)
        return;
    const unsigned index = drawable->updateIndex_;
    // The slot is checked so that a stale index cannot blank another drawable's entry. Writing
    // null keeps the later slots valid.
    if (index < drawableUpdates_.size() && drawableUpdates_[index] == drawable)
    {
        drawableUpdates_[index] = nullptr;
        ++numCancelledUpdates_;
    }
    drawable->updateQueued_ = false;
}

void Octree::AddManualDrawable(Drawable* drawable)
{
    if (!drawable || drawable->GetOctant())
        return;
    InsertDrawable(drawable);
}

void Octree::RemoveManualDrawable(Drawable* drawable)
{
    if (!drawable)
        return;
    // Cancelled even when the drawable sits in no octant, so that the queue keeps no pointer to
    // it.
    CancelUpdate(drawable);
    if (Octant* octant = drawable->GetOctant(); octant && octant->GetRoot() == this)
        octant->RemoveDrawable(drawable);
}

// Update can move drawables and delete octants, so a query counts as a write to the tree while
// moves are queued. Results replace whatever the caller's vector held.
void Octree::GetDrawables(OctreeQuery& query)
{
    Update();
    query.result_.clear();
    GetDrawablesInternal(query, false);
}

void Octree::Raycast(RayOctreeQuery& query)
{
    Update();
    query.result_.clear();
    GetDrawablesInternal(query);
    std::sort(query.result_.begin(), query.result_.end(),
              [](const RayQueryResult& a, const RayQueryResult& b) { return a.distance_ < b.distance_; });
}

void Octree::RaycastSingle(RayOctreeQuery& query)
{
    Update();
    query.result_.clear();
    rayQueryDrawables_.clear();
    GetDrawablesOnlyInternal(query, rayQueryDrawables_);

    // Test the candidates nearest box first and stop once the next box lies beyond the best hit.
    std::vector<std::pair<float, Drawable*>> candidates;
    candidates.reserve(rayQueryDrawables_.size());
    for (Drawable* drawable : rayQueryDrawables_)
    {
        const float distance = query.ray_.HitDistance(drawable->GetWorldBoundingBox());
        if (distance < query.maxDistance_)
            candidates.emplace_back(distance, drawable);
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Tightens as hits arrive. With boxes at 2, 5 and 9 and a hit at 6 in the first, the second is
    // still tested as it may hold a nearer hit, while 9 ends the loop. This relies on hits being
    // no nearer than their drawable's box.
    float closest = query.maxDistance_;
    for (const auto& [boxDistance, drawable] : candidates)
    {
        if (boxDistance > closest)
            break;
        const size_t oldSize = query.result_.size();
        drawable->ProcessRayQuery(query, query.result_);
        for (size_t i = oldSize; i < query.result_.size(); ++i)
            closest = Min(closest, query.result_[i].distance_);
    }
    if (query.result_.size() > 1)
    {
        auto best = std::min_element(query.result_.begin(), query.result_.end(),
                                     [](const RayQueryResult& a, const RayQueryResult& b)
                                     { return a.distance_ < b.distance_; });
        // Copied out because clear invalidates the iterator.
        RayQueryResult result = *best;
        query.result_.clear();
        query.result_.push_back(result);
    }
}

void Octree::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug)
        debug->AddBoundingBox(worldBoundingBox_, Color(0.25f, 0.25f, 0.25f), depthTest);
}

} // namespace Kelo
