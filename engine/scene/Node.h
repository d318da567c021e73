#pragma once

#include "core/Prefetch.h"
#include "math/Matrix3x4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "scene/Animatable.h"
#include "scene/Component.h"

#include <limits>
#include <string>
#include <vector>

namespace Kelo
{

class Deserializer;
class Scene;
class Serializer;

/// Whether a node or component is sent to network clients or stays on this machine.
enum CreateMode
{
    REPLICATED = 0,
    LOCAL = 1
};

/// Frame of reference for relative transforms.
enum TransformSpace
{
    TS_LOCAL = 0,
    TS_PARENT,
    TS_WORLD
};

static constexpr unsigned FIRST_REPLICATED_ID = 0x1;
static constexpr unsigned LAST_REPLICATED_ID = 0xffffff;
static constexpr unsigned FIRST_LOCAL_ID = 0x01000000;
static constexpr unsigned LAST_LOCAL_ID = 0xffffffff;

/// A scene graph node: transform, child nodes, components and variables. Aligned to a cache line
/// so that the fields a transform change touches (first among the members) always share the same
/// few lines.
class alignas(64) Node : public Animatable
{
    KELO_OBJECT(Node, Animatable);

    friend class Scene;

public:
    explicit Node(Context* context);
    ~Node() override;

    static void RegisterObject(Context* context);

    bool SaveXML(pugi::xml_node& dest) const override;
    /// Load attributes, components and children from a <node> element (appending to what exists).
    bool LoadXML(const pugi::xml_node& source) override;
    void ApplyAttributes() override;

    // --- identity ---
    void SetName(const std::string& name);
    const std::string& GetName() const { return name_; }
    StringHash GetNameHash() const { return nameHash_; }
    unsigned GetID() const { return id_; }
    bool IsReplicated() const;

    // --- transform in parent space ---
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    void SetDirection(const Vector3& direction);
    void SetScale(float scale);
    void SetScale(const Vector3& scale);
    void SetTransform(const Vector3& position, const Quaternion& rotation);
    void SetTransform(const Vector3& position, const Quaternion& rotation, float scale);
    void SetTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    void SetTransform(const Matrix3x4& matrix);
    /// Set the local transform without marking the node dirty. For code that poses many nodes
    /// of one subtree (a skeleton) and then calls MarkDirty() on them, so that each node and its
    /// listeners are told once; nothing may read the world transform in between. Inline: the
    /// caller's freshly computed values then stay in registers.
    void SetTransformSilent(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
    {
        position_ = position;
        rotation_ = rotation.Normalized();
        scale_ = NonZeroScale(scale);
    }
    /// A zero scale would make the world transform singular and its inverse undefined.
    static Vector3 NonZeroScale(Vector3 scale)
    {
        if (scale.x_ == 0.0f)
            scale.x_ = M_EPSILON;
        if (scale.y_ == 0.0f)
            scale.y_ = M_EPSILON;
        if (scale.z_ == 0.0f)
            scale.z_ = M_EPSILON;
        return scale;
    }

    const Vector3& GetPosition() const { return position_; }
    const Quaternion& GetRotation() const { return rotation_; }
    const Vector3& GetScale() const { return scale_; }
    Vector3 GetDirection() const { return rotation_ * Vector3::FORWARD; }
    Vector3 GetUp() const { return rotation_ * Vector3::UP; }
    Vector3 GetRight() const { return rotation_ * Vector3::RIGHT; }
    Matrix3x4 GetTransform() const;

    // --- transform in world space ---
    void SetWorldPosition(const Vector3& position);
    void SetWorldRotation(const Quaternion& rotation);
    void SetWorldDirection(const Vector3& direction);
    void SetWorldScale(float scale);
    void SetWorldScale(const Vector3& scale);
    void SetWorldTransform(const Vector3& position, const Quaternion& rotation);
    void SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);

    Vector3 GetWorldPosition() const;
    Quaternion GetWorldRotation() const;
    Vector3 GetWorldScale() const;
    Vector3 GetWorldDirection() const;
    Vector3 GetWorldUp() const;
    Vector3 GetWorldRight() const;
    /// Cached; recomputed only after this node or an ancestor moved.
    const Matrix3x4& GetWorldTransform() const
    {
        if (dirty_)
            UpdateWorldTransform();
        return worldTransform_;
    }

    /// Point from this node's space to world space.
    Vector3 LocalToWorld(const Vector3& position) const;
    /// Vector (w = 0) or point (w = 1) from this node's space to world space.
    Vector3 LocalToWorld(const Vector4& vector) const;
    Vector3 WorldToLocal(const Vector3& position) const;
    Vector3 WorldToLocal(const Vector4& vector) const;

    // --- relative transforms ---
    void Translate(const Vector3& delta, TransformSpace space = TS_LOCAL);
    void Rotate(const Quaternion& delta, TransformSpace space = TS_LOCAL);
    void RotateAround(const Vector3& point, const Quaternion& delta, TransformSpace space = TS_LOCAL);
    void Yaw(float angle, TransformSpace space = TS_LOCAL);
    void Pitch(float angle, TransformSpace space = TS_LOCAL);
    void Roll(float angle, TransformSpace space = TS_LOCAL);
    void Scale(float scale);
    void Scale(const Vector3& scale);
    /// Face a target given in the chosen space. False (and no change) when the target is at the
    /// node's own position.
    bool LookAt(const Vector3& target, const Vector3& up = Vector3::UP, TransformSpace space = TS_WORLD);

    /// Starts fetching what the world transform update reads and writes, for walks over many
    /// moved nodes (the octree refitting their drawables); a hint that changes nothing.
    KELO_PREFETCH_INLINE void PrefetchTransform() const
    {
        // The flag and parent, the local transform and the world matrix; the world rotation is
        // built only when asked for.
        Prefetch(&dirty_);
        Prefetch(&parent_);
        Prefetch(&position_);
        Prefetch(&scale_);
        Prefetch(&worldTransform_);
        Prefetch(&worldTransform_.m23_);
    }
    /// The world transform must be recomputed; propagates to children and listeners.
    void MarkDirty();
    bool IsDirty() const { return dirty_; }
    /// A component to tell (OnMarkedDirty) whenever this node moves. Held weakly.
    void AddListener(Component* component);
    void RemoveListener(Component* component);

    // --- children ---
    Node* CreateChild(const std::string& name = std::string(), CreateMode mode = REPLICATED, unsigned id = 0);
    /// Add (or move here) a node; index M_MAX_UNSIGNED appends. Moving a node into its own subtree
    /// is refused.
    void AddChild(Node* node, unsigned index = std::numeric_limits<unsigned>::max());
    void RemoveChild(Node* node);
    void RemoveChild(unsigned index);
    void RemoveAllChildren();
    /// Remove children by creation mode, optionally also from deeper levels.
    void RemoveChildren(bool removeReplicated, bool removeLocal, bool recursive);
    /// Detach from the parent (destroys the node unless someone else holds it).
    void Remove();
    /// Move under a new parent keeping the world transform.
    void SetParent(Node* parent);

    Node* GetParent() const { return parent_; }
    Scene* GetScene() const { return scene_; }
    bool IsChildOf(const Node* node) const;
    unsigned GetNumChildren(bool recursive = false) const;
    const std::vector<SharedPtr<Node>>& GetChildren() const { return children_; }
    std::vector<Node*> GetChildren(bool recursive) const;
    void GetChildren(std::vector<Node*>& dest, bool recursive = false) const;
    void GetChildrenWithComponent(std::vector<Node*>& dest, StringHash type, bool recursive = false) const;
    template <class T> std::vector<Node*> GetChildrenWithComponent(bool recursive = false) const
    {
        std::vector<Node*> dest;
        GetChildrenWithComponent(dest, T::GetTypeStatic(), recursive);
        return dest;
    }
    Node* GetChild(unsigned index) const;
    Node* GetChild(int index) const { return index < 0 ? nullptr : GetChild(static_cast<unsigned>(index)); }
    /// Exact, case-sensitive name; recursive searches depth first in child order.
    Node* GetChild(const std::string& name, bool recursive = false) const;
    Node* GetChild(const char* name, bool recursive = false) const { return GetChild(std::string(name), recursive); }
    Node* GetChild(StringHash nameHash, bool recursive = false) const;

    // --- components ---
    Component* CreateComponent(StringHash type, CreateMode mode = REPLICATED, unsigned id = 0);
    template <class T> T* CreateComponent(CreateMode mode = REPLICATED, unsigned id = 0)
    {
        SharedPtr<T> component(new T(GetContext()));
        AddComponent(component, id, mode);
        return component.Get();
    }
    Component* GetOrCreateComponent(StringHash type, CreateMode mode = REPLICATED, unsigned id = 0);
    template <class T> T* GetOrCreateComponent(CreateMode mode = REPLICATED, unsigned id = 0)
    {
        if (T* existing = GetComponent<T>())
            return existing;
        return CreateComponent<T>(mode, id);
    }
    /// Attach an existing component (taken from another node if it sits on one).
    void AddComponent(Component* component, unsigned id, CreateMode mode);
    void RemoveComponent(Component* component);
    void RemoveComponent(StringHash type);
    template <class T> void RemoveComponent() { RemoveComponent(T::GetTypeStatic()); }
    void RemoveComponents(StringHash type);
    void RemoveComponents(bool removeReplicated, bool removeLocal);
    void RemoveAllComponents();

    const std::vector<SharedPtr<Component>>& GetComponents() const { return components_; }
    unsigned GetNumComponents() const { return static_cast<unsigned>(components_.size()); }
    /// First component of exactly this type or a subclass; optionally searching children too.
    Component* GetComponent(StringHash type, bool recursive = false) const;
    template <class T> T* GetComponent(bool recursive = false) const
    {
        return static_cast<T*>(GetComponent(T::GetTypeStatic(), recursive));
    }
    void GetComponents(std::vector<Component*>& dest, StringHash type, bool recursive = false) const;
    template <class T> std::vector<T*> GetComponents(bool recursive = false) const
    {
        std::vector<Component*> found;
        GetComponents(found, T::GetTypeStatic(), recursive);
        std::vector<T*> dest;
        dest.reserve(found.size());
        for (Component* c : found)
            dest.push_back(static_cast<T*>(c));
        return dest;
    }
    bool HasComponent(StringHash type) const { return GetComponent(type) != nullptr; }
    template <class T> bool HasComponent() const { return HasComponent(T::GetTypeStatic()); }

    // --- variables ---
    void SetVar(StringHash key, const Variant& value);
    /// Empty variant when unset.
    const Variant& GetVar(StringHash key) const;
    const VariantMap& GetVars() const { return vars_; }
    void SetVars(const VariantMap& vars) { vars_ = vars; }
    void RemoveVar(StringHash key) { vars_.erase(key); }

    // --- enabled state ---
    /// This node only; components are told through OnSetEnabled.
    void SetEnabled(bool enable);
    /// This node and every descendant.
    void SetEnabledRecursive(bool enable);
    /// Temporarily override this subtree's enabled flags; ResetDeepEnabled restores them.
    void SetDeepEnabled(bool enable);
    void ResetDeepEnabled();
    bool IsEnabled() const { return enabled_; }
    /// The flag SetEnabled last gave (what ResetDeepEnabled restores).
    bool IsEnabledSelf() const { return enabledPrev_; }

    // --- ownership, user data ---
    void SetOwner(void* owner) { owner_ = owner; }
    void* GetOwner() const { return owner_; }

protected:
    void OnAttributeAnimationAdded() override;
    void OnAttributeAnimationRemoved() override;

private:
    void UpdateWorldTransform() const;
    bool IsUntransformedRoot() const
    {
        return !parent_ && position_ == Vector3::ZERO && rotation_ == Quaternion::IDENTITY && scale_ == Vector3::ONE;
    }
    void SetEnabledInternal(bool enable, bool recursive, bool storeSelf);
    void SetSceneRecursive(Scene* scene);
    void SetID(unsigned id) { id_ = id; }
    void UpdateAnimationSubscription();
    void LoadChildrenXML(const pugi::xml_node& source);
    Node* CreateChildInternal(const std::string& name, CreateMode mode, unsigned id);

    // What moving a node touches (MarkDirty's walk, the world transform update) comes first and
    // together, so that a walk over many nodes loads few cache lines per node.
    mutable bool dirty_{};
    /// worldRotation_ is older than the world transform (GetWorldRotation rebuilds it).
    mutable bool worldRotationDirty_{true};
    Node* parent_{};
    std::vector<SharedPtr<Node>> children_;
    std::vector<WeakPtr<Component>> listeners_;
    Vector3 position_;
    Quaternion rotation_{Quaternion::IDENTITY};
    Vector3 scale_{Vector3::ONE};
    mutable Matrix3x4 worldTransform_;
    mutable Quaternion worldRotation_{Quaternion::IDENTITY};

    std::string name_;
    StringHash nameHash_;
    unsigned id_{};
    Scene* scene_{};
    Scene* animationScene_{};
    std::vector<SharedPtr<Component>> components_;
    VariantMap vars_;
    void* owner_{};
    bool enabled_{true};
    bool enabledPrev_{true};
    /// Creation mode asked for when this node has no id yet (created outside a scene).
    CreateMode pendingMode_{REPLICATED};
};

} // namespace Kelo
