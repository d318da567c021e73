#pragma once

#include "scene/Animatable.h"

#include <vector>

namespace Kelo
{

class DebugRenderer;
class Node;
class Scene;

/// Something attached to a node: models, lights, bodies, behaviours. Owned by its node.
class Component : public Animatable
{
    KELO_OBJECT(Component, Animatable);

    friend class Node;
    friend class Scene;

public:
    explicit Component(Context* context);
    ~Component() override;

    /// The node this sits on changed (null when detached).
    virtual void OnNodeSet(Node* node) { (void)node; }
    /// The scene changed (null when the node left its scene).
    virtual void OnSceneSet(Scene* scene) { (void)scene; }
    /// A node this component listens to moved (see Node::AddListener).
    virtual void OnMarkedDirty(Node* node) { (void)node; }
    /// The effective enabled state may have changed (own flag or the node's).
    virtual void OnSetEnabled() {}
    virtual void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) { (void)debug, (void)depthTest; }

    void SetEnabled(bool enable);
    bool IsEnabled() const { return enabled_; }
    /// Enabled itself and on an enabled node.
    bool IsEnabledEffective() const;

    unsigned GetID() const { return id_; }
    bool IsReplicated() const;
    Node* GetNode() const { return node_; }
    Scene* GetScene() const;
    /// Detach from the node (the component is destroyed unless someone else holds it).
    void Remove();

    /// A sibling component on the same node.
    Component* GetComponent(StringHash type) const;
    template <class T> T* GetComponent() const { return static_cast<T*>(GetComponent(T::GetTypeStatic())); }
    void GetComponents(std::vector<Component*>& dest, StringHash type) const;

    static void RegisterObject(Context* context);

protected:
    void OnAttributeAnimationAdded() override;
    void OnAttributeAnimationRemoved() override;

    Node* node_{};
    unsigned id_{};
    bool enabled_{true};

private:
    /// Hooks for scene-module subclasses that must run whatever the public hooks do.
    virtual void OnAttachedInternal() {}
    virtual void OnSceneSetInternal(Scene* scene) { (void)scene; }
    void SetNodeInternal(Node* node);
    void SetSceneInternal(Scene* scene);
    void SetID(unsigned id) { id_ = id; }
    void UpdateAnimationSubscription();
    Scene* scene_{};
    Scene* animationScene_{};
    /// Creation mode asked for while the component has no id yet (its node is outside a scene).
    int pendingMode_{0};
};

} // namespace Kelo
