/*
 * Ties a component to its node and scene and gives its attribute animations a clock. The node and
 * scene push changes in through SetNodeInternal and SetSceneInternal, which store the pointer
 * before calling the hooks. The animation subscription depends on both scene_ and the presence of
 * animations, so a change of either leads to UpdateAnimationSubscription.
 */
#include "scene/Component.h"

#include "core/Context.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

namespace Kelo
{

Component::Component(Context* context) : Animatable(context) {}

Component::~Component() = default;

void Component::RegisterObject(Context*)
{
    // Abstract: no factory, only the attribute every component shares.
    KELO_ACCESSOR_ATTRIBUTE("Is Enabled", VAR_BOOL, IsEnabled, SetEnabled, true, AM_DEFAULT);
}

void Component::SetEnabled(bool enable)
{
    if (enable == enabled_)
        return;
    enabled_ = enable;
    if (Scene* scene = GetScene())
    {
        VariantMap& data = GetEventDataMap();
        data[ComponentEnabledChanged::P_SCENE] = static_cast<RefCounted*>(scene);
        data[ComponentEnabledChanged::P_NODE] = static_cast<RefCounted*>(node_);
        data[ComponentEnabledChanged::P_COMPONENT] = static_cast<RefCounted*>(this);
        scene->SendEvent(E_COMPONENTENABLEDCHANGED, data);
    }
    // Runs after the scene event, and also when the component has no scene.
    OnSetEnabled();
}

bool Component::IsEnabledEffective() const { return enabled_ && node_ && node_->IsEnabled(); }

bool Component::IsReplicated() const
{
    // Id 0 means none assigned yet, so the requested mode answers instead.
    if (id_)
        return id_ < FIRST_LOCAL_ID;
    return pendingMode_ == REPLICATED;
}

// Asks the node rather than scene_, which changes separately in SetSceneInternal.
Scene* Component::GetScene() const { return node_ ? node_->GetScene() : nullptr; }

void Component::Remove()
{
    if (node_)
        node_->RemoveComponent(this);
}

Component* Component::GetComponent(StringHash type) const { return node_ ? node_->GetComponent(type) : nullptr; }

void Component::GetComponents(std::vector<Component*>& dest, StringHash type) const
{
    if (node_)
        node_->GetComponents(dest, type);
}

void Component::SetNodeInternal(Node* node)
{
    node_ = node;
    OnNodeSet(node);
}

void Component::SetSceneInternal(Scene* scene)
{
    if (scene == scene_)
        return;
    scene_ = scene;
    // The internal hook runs first, so subclass bookkeeping is done before OnSceneSet reaches user
    // code.
    OnSceneSetInternal(scene);
    UpdateAnimationSubscription();
    OnSceneSet(scene);
}

void Component::OnAttributeAnimationAdded() { UpdateAnimationSubscription(); }

void Component::OnAttributeAnimationRemoved() { UpdateAnimationSubscription(); }

void Component::UpdateAnimationSubscription()
{
    // Subscribe to the scene whose clock should drive the animations; only while there are any.
    Scene* wanted = HasAttributeAnimations() ? scene_ : nullptr;
    if (wanted == animationScene_)
        return;
    // The old scene must be released before animationScene_ is overwritten, or its events would
    // keep advancing the animations.
    if (animationScene_)
        UnsubscribeFromEvent(animationScene_, E_ATTRIBUTEANIMATIONUPDATE);
    animationScene_ = wanted;
    if (wanted)
        SubscribeToEvent(wanted, E_ATTRIBUTEANIMATIONUPDATE, &Component::HandleAttributeAnimationUpdate);
}

} // namespace Kelo
