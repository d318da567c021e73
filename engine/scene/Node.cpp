/*
 * Implements the scene tree: transforms, ownership of children and components, enabled state and
 * XML. Setters change the local transform and call MarkDirty, which pushes dirtiness down the
 * subtree; world getters rebuild on demand, pulling from the parent. AddChild, RemoveChild,
 * AddComponent and RemoveComponent keep links, scene registration and events in step. Those events
 * and the component hooks can run code that changes the tree again, so these paths hold references
 * and recheck their indices. Loading attaches each object before reading its attributes.
 */
#include "scene/Node.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/Prefetch.h"
#include "scene/LoadContext.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>
#include <pugixml.hpp>

namespace Kelo
{

namespace
{

/// Runtime hash that skips the reverse-name registry (node names change often and in bulk).
StringHash HashName(const std::string& name)
{
    return StringHash(StringHash::Calculate(name.data(), name.size()));
}

// A nonzero id settles the mode by its range, whatever the caller asked for; the fallback counts
// only for id 0.
CreateMode ModeFromID(unsigned id, CreateMode fallback)
{
    if (!id)
        return fallback;
    return id < FIRST_LOCAL_ID ? REPLICATED : LOCAL;
}

} // namespace

// Starts dirty so that the first world query builds the matrix.
Node::Node(Context* context) : Animatable(context) { dirty_ = true; }

Node::~Node()
{
    // Children and components first learn they are detached, then go with their last owner.
    for (SharedPtr<Node>& child : children_)
        child->parent_ = nullptr;
    // A child held elsewhere survives this as a root of its own, which is why its parent_ was
    // cleared first.
    children_.clear();
    for (SharedPtr<Component>& component : components_)
        component->SetNodeInternal(nullptr);
    components_.clear();
}

void Node::RegisterObject(Context* context)
{
    context->RegisterFactory<Node>();
    KELO_ACCESSOR_ATTRIBUTE("Is Enabled", VAR_BOOL, IsEnabled, SetEnabled, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Name", VAR_STRING, GetName, SetName, std::string(), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Position", VAR_VECTOR3, GetPosition, SetPosition, Vector3::ZERO, AM_FILE | AM_LATESTDATA);
    KELO_ACCESSOR_ATTRIBUTE("Rotation", VAR_QUATERNION, GetRotation, SetRotation, Quaternion::IDENTITY,
                            AM_FILE | AM_LATESTDATA);
    KELO_ACCESSOR_ATTRIBUTE("Scale", VAR_VECTOR3, GetScale, SetScale, Vector3::ONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Variables", VAR_VARIANTMAP, GetVars, SetVars, VariantMap(), AM_FILE);
}

// --- identity ---

void Node::SetName(const std::string& name)
{
    if (name == name_)
        return;
    name_ = name;
    // The hash must change together with the name, because GetChild compares it before the text.
    // Both are in place before the scene is told.
    nameHash_ = HashName(name);
    if (scene_)
        scene_->NodeNameChanged(this);
}

bool Node::IsReplicated() const
{
    // The id range decides once an id exists; until then the requested mode stands in.
    if (id_)
        return id_ < FIRST_LOCAL_ID;
    return pendingMode_ == REPLICATED;
}

// --- transform ---

void Node::SetPosition(const Vector3& position)
{
    position_ = position;
    MarkDirty();
}

void Node::SetRotation(const Quaternion& rotation)
{
    // The setters here keep rotation_ at unit length, so repeated turns do not build up rounding
    // error into scaling.
    rotation_ = rotation.Normalized();
    MarkDirty();
}

void Node::SetDirection(const Vector3& direction)
{
    // No rotation follows from a zero or NaN direction, so the node keeps its current one. NaN
    // needs its own test because comparing it with zero yields false.
    if (direction.LengthSquared() <= 0.0f || direction.IsNaN())
        return;
    SetRotation(Quaternion(Vector3::FORWARD, direction.Normalized()));
}

void Node::SetScale(float scale) { SetScale(Vector3(scale, scale, scale)); }

void Node::SetScale(const Vector3& scale)
{
    // Goes through NonZeroScale because conversions into local space invert the matrix and
    // SetWorldScale divides by the parent's scale, neither of which works with zero.
    scale_ = NonZeroScale(scale);
    MarkDirty();
}

void Node::SetTransform(const Vector3& position, const Quaternion& rotation)
{
    position_ = position;
    rotation_ = rotation.Normalized();
    MarkDirty();
}

void Node::SetTransform(const Vector3& position, const Quaternion& rotation, float scale)
{
    SetTransform(position, rotation, Vector3(scale, scale, scale));
}

void Node::SetTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    position_ = position;
    rotation_ = rotation.Normalized();
    // SetScale also marks the node dirty, so all three parts change before listeners hear of it.
    SetScale(scale);
}

void Node::SetTransform(const Matrix3x4& matrix)
{
    Vector3 t, s;
    Quaternion r;
    // Position, rotation and scale cannot express shear, so a sheared matrix does not survive this
    // round trip.
    matrix.Decompose(t, r, s);
    SetTransform(t, r, s);
}

Matrix3x4 Node::GetTransform() const { return Matrix3x4(position_, rotation_, scale_); }

void Node::SetWorldPosition(const Vector3& position)
{
    // Undoes the parent's transform: under an unrotated, unscaled parent at (10, 0, 0), world
    // position (12, 0, 0) is stored as (2, 0, 0).
    SetPosition(parent_ ? parent_->GetWorldTransform().Inverse() * position : position);
}

void Node::SetWorldRotation(const Quaternion& rotation)
{
    // World rotation is parent times local, so the local one is the parent's inverse times the
    // wanted world rotation.
    SetRotation(parent_ ? parent_->GetWorldRotation().Inverse() * rotation : rotation);
}

void Node::SetWorldDirection(const Vector3& direction)
{
    // Only the parent's rotation is undone, so its scale cannot bend the direction.
    Vector3 local = parent_ ? parent_->GetWorldRotation().Inverse() * direction : direction;
    SetDirection(local);
}

void Node::SetWorldScale(float scale) { SetWorldScale(Vector3(scale, scale, scale)); }

// Divides per axis: a wanted world scale of 6 under a parent at 2 is stored as 3.
void Node::SetWorldScale(const Vector3& scale) { SetScale(parent_ ? scale / parent_->GetWorldScale() : scale); }

void Node::SetWorldTransform(const Vector3& position, const Quaternion& rotation)
{
    SetWorldPosition(position);
    SetWorldRotation(rotation);
}

void Node::SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    // Each of the three calls solves against the parent's world transform alone, so none depends
    // on the result of the one before.
    SetWorldPosition(position);
    SetWorldRotation(rotation);
    SetWorldScale(scale);
}

Vector3 Node::GetWorldPosition() const { return GetWorldTransform().Translation(); }

Quaternion Node::GetWorldRotation() const
{
    // This check must come first: MarkDirty sets only dirty_, and it is UpdateWorldTransform that
    // flags the cached rotation as stale.
    if (dirty_)
        UpdateWorldTransform();
    // Built when asked for, not with every world transform: a posed skeleton rebuilds the matrices
    // of all its bones each frame, and hardly anyone reads a bone's world rotation.
    if (worldRotationDirty_)
    {
        // Recurses up the parents, each caching its own result. An untransformed root would
        // contribute nothing, so the climb stops below it.
        worldRotation_ =
            parent_ && !parent_->IsUntransformedRoot() ? parent_->GetWorldRotation() * rotation_ : rotation_;
        worldRotationDirty_ = false;
    }
    return worldRotation_;
}

Vector3 Node::GetWorldScale() const { return GetWorldTransform().Scale(); }

Vector3 Node::GetWorldDirection() const { return GetWorldRotation() * Vector3::FORWARD; }

Vector3 Node::GetWorldUp() const { return GetWorldRotation() * Vector3::UP; }

Vector3 Node::GetWorldRight() const { return GetWorldRotation() * Vector3::RIGHT; }

// Const because it only refreshes caches. Asking a dirty parent for its matrix rebuilds that one
// first, so the work climbs as far as the nearest clean ancestor.
void Node::UpdateWorldTransform() const
{
    Matrix3x4 local(position_, rotation_, scale_);
    if (parent_)
    {
        // Cleans the parent as well: a clean node implies clean ancestors.
        const Matrix3x4& parentTransform = parent_->GetWorldTransform();
        // Most nodes hang directly under a scene root that never moves: their world transform is
        // their own, without the multiplications.
        worldTransform_ = parent_->IsUntransformedRoot() ? local : parentTransform * local;
    }
    else
        worldTransform_ = local;
    worldRotationDirty_ = true;
    // Cleared after the parent's matrix has been fetched, which upholds the rule that lets
    // MarkDirty stop at a dirty node.
    dirty_ = false;
}

Vector3 Node::LocalToWorld(const Vector3& position) const { return GetWorldTransform() * position; }

// The w component picks the meaning: 1 is a point and takes the translation, 0 is a direction and
// does not.
Vector3 Node::LocalToWorld(const Vector4& vector) const { return GetWorldTransform() * vector; }

Vector3 Node::WorldToLocal(const Vector3& position) const { return GetWorldTransform().Inverse() * position; }

Vector3 Node::WorldToLocal(const Vector4& vector) const { return GetWorldTransform().Inverse() * vector; }

// Writes position_ directly and marks the node dirty once at the end, whichever space was chosen.
void Node::Translate(const Vector3& delta, TransformSpace space)
{
    switch (space)
    {
    case TS_LOCAL:
        // Along the node's own axes, unscaled.
        position_ += rotation_ * delta;
        break;
    case TS_PARENT:
        position_ += delta;
        break;
    case TS_WORLD:
        // A w of 0 leaves out the parent's translation, as a displacement has no origin. Its
        // rotation and scale still count: under an unrotated parent scaled by 2, a world delta of
        // (4, 0, 0) moves the node by (2, 0, 0) locally.
        position_ += parent_ ? parent_->GetWorldTransform().Inverse() * Vector4(delta, 0.0f) : delta;
        break;
    }
    MarkDirty();
}

void Node::Rotate(const Quaternion& delta, TransformSpace space)
{
    switch (space)
    {
    case TS_LOCAL:
        // Multiplying on the right turns about the node's own axes; on the left, as in the next
        // case, about the parent's.
        rotation_ = (rotation_ * delta).Normalized();
        break;
    case TS_PARENT:
        rotation_ = (delta * rotation_).Normalized();
        break;
    case TS_WORLD:
        if (!parent_)
            rotation_ = (delta * rotation_).Normalized();
        else
        {
            // The goal is a world rotation of delta times the current one. The local rotation
            // times the inverse world rotation equals the parent's inverse, so the product below
            // brings that goal into parent space without asking the parent. The world rotation
            // must be read before rotation_ changes.
            Quaternion worldRotation = GetWorldRotation();
            rotation_ = (rotation_ * worldRotation.Inverse() * delta * worldRotation).Normalized();
        }
        break;
    }
    MarkDirty();
}

// Expresses the pivot in parent space, turns the node, then moves it so that its offset from the
// pivot turns along with it.
void Node::RotateAround(const Vector3& point, const Quaternion& delta, TransformSpace space)
{
    Vector3 parentSpacePoint;
    Quaternion oldRotation = rotation_;
    switch (space)
    {
    case TS_LOCAL:
        // The pivot is converted with the old transform, so this has to come before the rotation
        // changes.
        parentSpacePoint = GetTransform() * point;
        rotation_ = (rotation_ * delta).Normalized();
        break;
    case TS_PARENT:
        parentSpacePoint = point;
        rotation_ = (delta * rotation_).Normalized();
        break;
    case TS_WORLD:
        if (!parent_)
        {
            parentSpacePoint = point;
            rotation_ = (delta * rotation_).Normalized();
        }
        else
        {
            parentSpacePoint = parent_->GetWorldTransform().Inverse() * point;
            Quaternion worldRotation = GetWorldRotation();
            rotation_ = (rotation_ * worldRotation.Inverse() * delta * worldRotation).Normalized();
        }
        break;
    }
    // The offset is taken into the node's old axes and brought back out with the new rotation. A
    // node at (2, 0, 0) with identity rotation, turned 180 degrees about Y around the origin, has
    // the offset (2, 0, 0) and ends at (-2, 0, 0).
    Vector3 oldRelative = oldRotation.Inverse() * (position_ - parentSpacePoint);
    position_ = rotation_ * oldRelative + parentSpacePoint;
    MarkDirty();
}

void Node::Yaw(float angle, TransformSpace space) { Rotate(Quaternion(angle, Vector3::UP), space); }

void Node::Pitch(float angle, TransformSpace space) { Rotate(Quaternion(angle, Vector3::RIGHT), space); }

void Node::Roll(float angle, TransformSpace space) { Rotate(Quaternion(angle, Vector3::FORWARD), space); }

// Multiplies the current scale instead of replacing it: a node at 2 scaled by 3 ends at 6.
void Node::Scale(float scale) { SetScale(scale_ * scale); }

void Node::Scale(const Vector3& scale) { SetScale(scale_ * scale); }

// Brings the target into world space and turns the node there. The up vector is used as a world
// direction whichever space is given. On false the rotation is unchanged.
bool Node::LookAt(const Vector3& target, const Vector3& up, TransformSpace space)
{
    Vector3 worldTarget;
    switch (space)
    {
    case TS_LOCAL:
        worldTarget = LocalToWorld(target);
        break;
    case TS_PARENT:
        worldTarget = parent_ ? parent_->LocalToWorld(target) : target;
        break;
    case TS_WORLD:
        worldTarget = target;
        break;
    }
    Vector3 lookDir = worldTarget - GetWorldPosition();
    // A target at the node's own position gives no direction to look in.
    if (lookDir.Equals(Vector3::ZERO))
        return false;
    Quaternion rotation;
    if (!rotation.FromLookRotation(lookDir, up))
        return false;
    SetWorldRotation(rotation);
    return true;
}

// Goes through this node, then its listeners, then the children, so a component hears of the move
// before the subtree below is marked.
void Node::MarkDirty()
{
    // A dirty node's whole subtree is already dirty (a clean node implies clean ancestors), so
    // the walk stops there.
    if (dirty_)
        return;
    // Set before the listeners run, so a listener that moves this node again does not start a
    // second walk as long as the node is still dirty.
    dirty_ = true;
    // Each child is a separate allocation, rarely in the cache when a big subtree moves: start
    // loading what its own walk reads before the listeners here run.
    for (const SharedPtr<Node>& child : children_)
    {
        Prefetch(&child->dirty_);
        Prefetch(&child->listeners_);
    }
    // Expired listeners are dropped on the way by moving the last one into the gap. The index then
    // stays put so that the moved one is visited too: with A, expired, C, slot 1 becomes C and C
    // is called next.
    for (size_t i = 0; i < listeners_.size();)
    {
        if (Component* c = listeners_[i].Get())
        {
            c->OnMarkedDirty(this);
            ++i;
        }
        else
        {
            listeners_[i] = listeners_.back();
            listeners_.pop_back();
        }
    }
    for (SharedPtr<Node>& child : children_)
        child->MarkDirty();
}

void Node::AddListener(Component* component)
{
    if (!component)
        return;
    // A second registration is ignored, so a component is told once per change.
    for (const WeakPtr<Component>& l : listeners_)
        if (l.Get() == component)
            return;
    listeners_.emplace_back(component);
    // A listener that joins while the node is already dirty must still hear about it.
    if (dirty_)
        component->OnMarkedDirty(this);
}

void Node::RemoveListener(Component* component)
{
    for (size_t i = 0; i < listeners_.size(); ++i)
    {
        if (listeners_[i].RawPtr() == component)
        {
            // Erasing here keeps the remaining listeners in order, unlike the cleanup in
            // MarkDirty.
            listeners_.erase(listeners_.begin() + static_cast<long>(i));
            return;
        }
    }
}

// --- children ---

Node* Node::CreateChild(const std::string& name, CreateMode mode, unsigned id)
{
    return CreateChildInternal(name, mode, id);
}

// Fills in name, mode and id before AddChild, because that call may register the node with a scene
// and send events that read them. The returned pointer is not an owner; the parent's child list
// holds the reference.
Node* Node::CreateChildInternal(const std::string& name, CreateMode mode, unsigned id)
{
    SharedPtr<Node> child(new Node(context_));
    child->name_ = name;
    child->nameHash_ = HashName(name);
    child->pendingMode_ = ModeFromID(id, mode);
    child->id_ = id;
    AddChild(child);
    return child.Get();
}

// Looks at ancestors only, so a node is not a child of itself.
bool Node::IsChildOf(const Node* node) const
{
    for (const Node* p = parent_; p; p = p->parent_)
        if (p == node)
            return true;
    return false;
}

// Also moves a node that already has a parent, or reorders it within this one. The node leaves its
// old scene and sibling list before it is linked here, and enters the new scene last. Its local
// transform is kept, so its world transform may change; SetParent preserves the world one.
void Node::AddChild(Node* node, unsigned index)
{
    if (!node || node == this)
        return;
    // Linking an ancestor below its own descendant would close a loop of owning references, and
    // walks up the parents would not end.
    if (IsChildOf(node))
    {
        KELO_LOGERROR("Node::AddChild: cannot make a node a child of its own descendant");
        return;
    }
    if (dynamic_cast<Scene*>(node))
    {
        KELO_LOGERROR("Node::AddChild: a scene cannot be a child node");
        return;
    }

    // Leaving the old parent's list may drop the last other reference, so the node is held until
    // it is linked here.
    SharedPtr<Node> keep(node);
    Node* oldParent = node->parent_;
    Scene* oldScene = node->scene_;

    // Moving within one scene skips this and the matching step at the end, so the node keeps its
    // registration and no events are sent. The removal event goes out first, while the node is
    // still registered.
    if (oldScene && oldScene != scene_)
    {
        oldScene->SendNodeRemoved(node);
        oldScene->NodeRemoved(node);
    }
    if (oldParent)
    {
        if (oldParent->scene_)
            ++oldParent->scene_->structureRevision_;
        auto& siblings = oldParent->children_;
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] == node)
            {
                siblings.erase(siblings.begin() + static_cast<long>(i));
                break;
            }
        }
    }

    // The index is applied after the node has left its old place, which matters when reordering
    // under the same parent: with A, B, C, moving A to index 1 gives B, A, C. An index at or past
    // the end appends.
    if (index >= children_.size())
        children_.push_back(keep);
    else
        children_.insert(children_.begin() + index, keep);
    if (scene_)
        ++scene_->structureRevision_;
    node->parent_ = this;
    // The cached world matrix belongs to the old parent, so it has to be rebuilt even though the
    // local transform is the same.
    node->MarkDirty();

    if (scene_ && node->scene_ != scene_)
    {
        // Registration comes before the event, so handlers see a node the scene already knows.
        scene_->NodeAdded(node);
        scene_->SendNodeAdded(node);
    }
}

void Node::RemoveChild(Node* node)
{
    for (size_t i = 0; i < children_.size(); ++i)
    {
        if (children_[i] == node)
        {
            RemoveChild(static_cast<unsigned>(i));
            return;
        }
    }
}

void Node::RemoveChild(unsigned index)
{
    if (index >= children_.size())
        return;
    // Keeps the child alive through the handlers and the erase; without another owner it is
    // destroyed on return.
    SharedPtr<Node> child = children_[index];
    if (scene_)
    {
        // Handlers run while the child is still linked and registered, so they can inspect its
        // place in the tree.
        scene_->SendNodeRemoved(child);
        scene_->NodeRemoved(child);
    }
    // An event handler may have moved or removed the node meanwhile: search only then, so that
    // clearing many children from the back stays linear.
    size_t i = index;
    if (i >= children_.size() || children_[i] != child)
        i = static_cast<size_t>(std::find(children_.begin(), children_.end(), child) - children_.begin());
    // Not found means a handler already took the child out, and its new place must not be
    // disturbed.
    if (i < children_.size())
    {
        children_.erase(children_.begin() + static_cast<long>(i));
        if (scene_)
            ++scene_->structureRevision_;
        child->parent_ = nullptr;
        child->MarkDirty();
    }
}

// Removes from the back so that no erase shifts other children, and tests the list afresh each
// time because handlers may change it.
void Node::RemoveAllChildren()
{
    while (!children_.empty())
        RemoveChild(static_cast<unsigned>(children_.size() - 1));
}

void Node::RemoveChildren(bool removeReplicated, bool removeLocal, bool recursive)
{
    for (size_t i = children_.size(); i-- > 0;)
    {
        // Removing one child may run handlers that shorten the list further, so the index is
        // checked again before use.
        if (i >= children_.size())
            continue;
        Node* child = children_[i];
        bool remove = child->IsReplicated() ? removeReplicated : removeLocal;
        // Only children that stay are searched. Removing local nodes recursively keeps a
        // replicated child but takes the local nodes beneath it; a removed child takes its whole
        // subtree along.
        if (recursive && !remove)
            child->RemoveChildren(removeReplicated, removeLocal, true);
        if (remove)
            RemoveChild(static_cast<unsigned>(i));
    }
}

// If the parent held the last reference, the node is destroyed in this call and must not be used
// afterwards.
void Node::Remove()
{
    if (parent_)
        parent_->RemoveChild(this);
}

void Node::SetParent(Node* parent)
{
    // Null does not detach the node; Remove does that.
    if (!parent || parent == parent_)
        return;
    // The world values must be read before the move, since afterwards they would be computed
    // through the new parent.
    Vector3 worldPos = GetWorldPosition();
    Quaternion worldRot = GetWorldRotation();
    Vector3 worldScale = GetWorldScale();
    parent->AddChild(this);
    // AddChild refuses a descendant as the new parent, and then the transform is left as it was.
    if (parent_ == parent)
        SetWorldTransform(worldPos, worldRot, worldScale);
}

unsigned Node::GetNumChildren(bool recursive) const
{
    unsigned count = static_cast<unsigned>(children_.size());
    if (recursive)
        for (const SharedPtr<Node>& child : children_)
            count += child->GetNumChildren(true);
    return count;
}

std::vector<Node*> Node::GetChildren(bool recursive) const
{
    std::vector<Node*> dest;
    GetChildren(dest, recursive);
    return dest;
}

// Appends without clearing dest, and lists each node ahead of its own descendants.
void Node::GetChildren(std::vector<Node*>& dest, bool recursive) const
{
    for (const SharedPtr<Node>& child : children_)
    {
        dest.push_back(child);
        if (recursive)
            child->GetChildren(dest, true);
    }
}

void Node::GetChildrenWithComponent(std::vector<Node*>& dest, StringHash type, bool recursive) const
{
    for (const SharedPtr<Node>& child : children_)
    {
        if (child->HasComponent(type))
            dest.push_back(child);
        if (recursive)
            child->GetChildrenWithComponent(dest, type, true);
    }
}

Node* Node::GetChild(unsigned index) const { return index < children_.size() ? children_[index].Get() : nullptr; }

// The recursive search is depth first: one child's whole subtree is tried before the next sibling,
// so a deeper match can win over a later direct child.
Node* Node::GetChild(const std::string& name, bool recursive) const
{
    // The hash narrows the search; the text comparison keeps it exact despite hash collisions.
    StringHash hash = HashName(name);
    for (const SharedPtr<Node>& child : children_)
    {
        if (child->nameHash_ == hash && child->name_ == name)
            return child;
        if (recursive)
            if (Node* found = child->GetChild(name, true))
                return found;
    }
    return nullptr;
}

// Has only the hash to go by, so unlike the search by text it cannot tell colliding names apart.
Node* Node::GetChild(StringHash nameHash, bool recursive) const
{
    for (const SharedPtr<Node>& child : children_)
    {
        if (child->nameHash_ == nameHash)
            return child;
        if (recursive)
            if (Node* found = child->GetChild(nameHash, true))
                return found;
    }
    return nullptr;
}

// --- components ---

Component* Node::CreateComponent(StringHash type, CreateMode mode, unsigned id)
{
    SharedPtr<Object> object = context_->CreateObject(type);
    if (!object)
    {
        KELO_LOGERROR("Node: Could not create component of unknown type " + type.ToDebugString());
        return nullptr;
    }
    // The factory creates registered objects of various kinds, so a known type may still not be a
    // component. A rejected object is released on return.
    Component* component = dynamic_cast<Component*>(object.Get());
    if (!component)
    {
        KELO_LOGERROR("Node: " + object->GetTypeName() + " is not a component");
        return nullptr;
    }
    AddComponent(component, id, mode);
    return component;
}

Component* Node::GetOrCreateComponent(StringHash type, CreateMode mode, unsigned id)
{
    // The lookup also accepts a derived type, and an existing component keeps its own mode and id
    // whatever was asked for.
    if (Component* existing = GetComponent(type))
        return existing;
    return CreateComponent(type, mode, id);
}

// Attaches a component, taking it from its previous node if it has one. A component already on
// this node is left alone, id and mode included.
void Node::AddComponent(Component* component, unsigned id, CreateMode mode)
{
    if (!component || component->node_ == this)
        return;
    // Removal from the old node may drop the last reference, so the component is held across the
    // move.
    SharedPtr<Component> keep(component);
    if (component->node_)
        component->node_->RemoveComponent(component);

    components_.push_back(keep);
    // Id and mode are set before the hooks and the scene registration, which may read them.
    component->id_ = id;
    component->pendingMode_ = ModeFromID(id, mode);
    component->SetNodeInternal(this);
    if (scene_)
    {
        scene_->ComponentAdded(component);
        scene_->SendComponentEvent(E_COMPONENTADDED, this, component);
    }
    // Behaviours start here, before the caller continues.
    component->OnAttachedInternal();
}

void Node::RemoveComponent(Component* component)
{
    for (size_t i = 0; i < components_.size(); ++i)
    {
        if (components_[i] != component)
            continue;
        // Keeps the component alive through the event and the detach hook, although the list entry
        // goes in between.
        SharedPtr<Component> keep = components_[i];
        if (scene_)
        {
            // Sent while the component is still attached and registered, so handlers can reach its
            // node and scene.
            scene_->SendComponentEvent(E_COMPONENTREMOVED, this, component);
            scene_->ComponentRemoved(component);
        }
        RemoveListener(component);
        // The position is looked up again because the event handlers may have changed the list
        // since the outer loop found it.
        for (size_t j = 0; j < components_.size(); ++j)
        {
            if (components_[j] == component)
            {
                components_.erase(components_.begin() + static_cast<long>(j));
                break;
            }
        }
        component->SetNodeInternal(nullptr);
        return;
    }
}

void Node::RemoveComponent(StringHash type)
{
    if (Component* c = GetComponent(type))
        RemoveComponent(c);
}

void Node::RemoveComponents(StringHash type)
{
    // Derived types are removed as well. The index is tested again each round, since a removal can
    // trigger further ones.
    for (size_t i = components_.size(); i-- > 0;)
        if (i < components_.size() && components_[i]->IsInstanceOf(type))
            RemoveComponent(components_[i].Get());
}

void Node::RemoveComponents(bool removeReplicated, bool removeLocal)
{
    for (size_t i = components_.size(); i-- > 0;)
    {
        if (i >= components_.size())
            continue;
        Component* c = components_[i];
        if (c->IsReplicated() ? removeReplicated : removeLocal)
            RemoveComponent(c);
    }
}

void Node::RemoveAllComponents()
{
    while (!components_.empty())
        RemoveComponent(components_.back().Get());
}

// An exact type match on this node wins over a derived one even when the derived component comes
// first in the list. Children are searched only when this node has neither.
Component* Node::GetComponent(StringHash type, bool recursive) const
{
    for (const SharedPtr<Component>& c : components_)
        if (c->GetType() == type)
            return c;
    for (const SharedPtr<Component>& c : components_)
        if (c->IsInstanceOf(type))
            return c;
    if (recursive)
        for (const SharedPtr<Node>& child : children_)
            if (Component* c = child->GetComponent(type, true))
                return c;
    return nullptr;
}

void Node::GetComponents(std::vector<Component*>& dest, StringHash type, bool recursive) const
{
    for (const SharedPtr<Component>& c : components_)
        if (c->IsInstanceOf(type))
            dest.push_back(c);
    if (recursive)
        for (const SharedPtr<Node>& child : children_)
            child->GetComponents(dest, type, true);
}

// --- variables ---

void Node::SetVar(StringHash key, const Variant& value) { vars_[key] = value; }

const Variant& Node::GetVar(StringHash key) const
{
    // One shared empty value lets a missing key return a valid reference, and the lookup does not
    // add the key to vars_.
    static const Variant empty;
    auto it = vars_.find(key);
    return it != vars_.end() ? it->second : empty;
}

// --- enabled state ---

void Node::SetEnabled(bool enable) { SetEnabledInternal(enable, false, true); }

// Stores the new state in each node as its own, so ResetDeepEnabled will not bring the earlier
// states back.
void Node::SetEnabledRecursive(bool enable) { SetEnabledInternal(enable, true, true); }

// Overrides the subtree but leaves each enabledPrev_ untouched. A child disabled with SetEnabled
// is switched on by SetDeepEnabled(true) and goes back to disabled on ResetDeepEnabled.
void Node::SetDeepEnabled(bool enable) { SetEnabledInternal(enable, true, false); }

void Node::ResetDeepEnabled()
{
    SetEnabledInternal(enabledPrev_, false, false);
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->ResetDeepEnabled();
}

void Node::SetEnabledInternal(bool enable, bool recursive, bool storeSelf)
{
    // Remembered even when enabled_ does not change: disabling a node that is already off through
    // SetDeepEnabled must still hold after the reset.
    if (storeSelf)
        enabledPrev_ = enable;
    // Scene event and component hooks run only on a real change, but the recursion below goes on
    // regardless, as children may differ from this node.
    if (enable != enabled_)
    {
        enabled_ = enable;
        if (scene_)
        {
            VariantMap& data = GetEventDataMap();
            data[NodeEnabledChanged::P_SCENE] = static_cast<RefCounted*>(scene_);
            data[NodeEnabledChanged::P_NODE] = static_cast<RefCounted*>(this);
            scene_->SendEvent(E_NODEENABLEDCHANGED, data);
        }
        // Indexed because a hook may add or remove components while the loop runs.
        for (size_t i = 0; i < components_.size(); ++i)
            components_[i]->OnSetEnabled();
    }
    if (recursive)
        for (size_t i = 0; i < children_.size(); ++i)
            children_[i]->SetEnabledInternal(enable, true, storeSelf);
}

// --- animation ---

void Node::OnAttributeAnimationAdded() { UpdateAnimationSubscription(); }

void Node::OnAttributeAnimationRemoved() { UpdateAnimationSubscription(); }

void Node::UpdateAnimationSubscription()
{
    // Without animations or without a scene there is no clock to follow, and any old subscription
    // is dropped.
    Scene* wanted = HasAttributeAnimations() ? scene_ : nullptr;
    if (wanted == animationScene_)
        return;
    if (animationScene_)
        UnsubscribeFromEvent(animationScene_, E_ATTRIBUTEANIMATIONUPDATE);
    animationScene_ = wanted;
    if (wanted)
        SubscribeToEvent(wanted, E_ATTRIBUTEANIMATIONUPDATE, &Node::HandleAttributeAnimationUpdate);
}

// --- XML ---

bool Node::SaveXML(pugi::xml_node& dest) const
{
    // Written by the node itself into its own element; for components, the loop below writes type
    // and id so that loading can create the object before reading it.
    dest.append_attribute("id") = id_;
    if (!Animatable::SaveXML(dest))
        return false;
    for (const SharedPtr<Component>& c : components_)
    {
        // Temporary components are left out, and so are temporary child nodes with everything
        // beneath them.
        if (c->IsTemporary())
            continue;
        pugi::xml_node e = dest.append_child("component");
        e.append_attribute("type") = c->GetTypeName().c_str();
        e.append_attribute("id") = c->GetID();
        if (!c->SaveXML(e))
            return false;
    }
    for (const SharedPtr<Node>& child : children_)
    {
        if (child->IsTemporary())
            continue;
        pugi::xml_node e = dest.append_child("node");
        if (!child->SaveXML(e))
            return false;
    }
    return true;
}

bool Node::LoadXML(const pugi::xml_node& source)
{
    if (!Animatable::LoadXML(source))
        return false;
    LoadChildrenXML(source);
    return true;
}

// Creates components first and child nodes after them, so a node's own components are in place
// before its subtree loads.
void Node::LoadChildrenXML(const pugi::xml_node& source)
{
    LoadContext* load = LoadContext::Current();
    for (pugi::xml_node e = source.child("component"); e; e = e.next_sibling("component"))
    {
        std::string typeName = e.attribute("type").as_string();
        // Without a load context the file's id is used directly; with one it may map to 0, which
        // asks for a fresh id.
        unsigned id = load ? load->MapComponentID(e.attribute("id").as_uint()) : e.attribute("id").as_uint();
        SharedPtr<Object> object = context_->CreateObject(StringHash(typeName));
        Component* component = object ? dynamic_cast<Component*>(object.Get()) : nullptr;
        if (!component)
        {
            // Within one load, a type missing from many nodes is reported once. The rest of the
            // node still loads.
            if (!load || load->WarnOnce("type:" + typeName))
                KELO_LOGWARNING("Node: Skipping component of unknown type " + typeName);
            continue;
        }
        // A nonzero id fixes the mode by its range, otherwise the mode chosen for this load
        // applies. Attaching comes before LoadXML, so a behaviour has started by the time its
        // saved values arrive.
        AddComponent(component, id, id ? ModeFromID(id, REPLICATED) : (load ? load->mode_ : REPLICATED));
        component->LoadXML(e);
        if (load)
            load->loaded_.emplace_back(component);
    }
    for (pugi::xml_node e = source.child("node"); e; e = e.next_sibling("node"))
    {
        unsigned fileID = e.attribute("id").as_uint();
        unsigned id = load ? load->MapNodeID(fileID) : fileID;
        // Created without a name; the Name attribute supplies it when the child loads.
        Node* child = CreateChildInternal(std::string(), id ? ModeFromID(id, REPLICATED) : (load ? load->mode_ : REPLICATED), id);
        // Recorded before the child's own content loads, so ApplyAll reaches a node before its
        // components and descendants.
        if (load)
            load->loaded_.emplace_back(child);
        child->LoadXML(e);
    }
}

// The node's attribute setters take effect at once, so nothing is left to do when ApplyAll calls
// this.
void Node::ApplyAttributes() {}

} // namespace Kelo
