#pragma once

#include "scene/Serializable.h"
#include "scene/ValueAnimation.h"

#include <string>
#include <vector>

namespace Kelo
{

class ObjectAnimation;

/// One running attribute animation of an object.
struct AttributeAnimationInfo
{
    std::string name_;
    unsigned attributeIndex_{};
    SharedPtr<ValueAnimation> animation_;
    WrapMode wrapMode_{WM_LOOP};
    float speed_{1.0f};
    float time_{};
    /// Set up by SetObjectAnimation (removed again when the object animation changes).
    bool fromObjectAnimation_{};
};

/// A serializable object whose attributes can be driven by value animations. Nodes and components
/// advance on their scene's E_ATTRIBUTEANIMATIONUPDATE; other owners (UI) call
/// UpdateAttributeAnimations with their own clock.
class Animatable : public Serializable
{
    KELO_OBJECT(Animatable, Serializable);

public:
    explicit Animatable(Context* context);
    ~Animatable() override;

    /// Also saves the attribute animations as <attributeanimation> children.
    bool SaveXML(pugi::xml_node& dest) const override;
    bool LoadXML(const pugi::xml_node& source) override;

    void SetAnimationEnabled(bool enable) { animationEnabled_ = enable; }
    bool GetAnimationEnabled() const { return animationEnabled_; }

    /// Apply every attribute animation of an object animation (replacing those from a previous one).
    void SetObjectAnimation(ObjectAnimation* objectAnimation);
    ObjectAnimation* GetObjectAnimation() const { return objectAnimation_; }

    /// Animate a registered attribute; null removes the animation. Returns false (and logs) for an
    /// unknown attribute or an animation whose value type differs from the attribute's.
    bool SetAttributeAnimation(const std::string& name, ValueAnimation* animation, WrapMode wrapMode = WM_LOOP,
                               float speed = 1.0f);
    void RemoveAttributeAnimation(const std::string& name);
    void RemoveAllAttributeAnimations();
    void SetAttributeAnimationWrapMode(const std::string& name, WrapMode wrapMode);
    void SetAttributeAnimationSpeed(const std::string& name, float speed);
    void SetAttributeAnimationTime(const std::string& name, float time);

    ValueAnimation* GetAttributeAnimation(const std::string& name) const;
    WrapMode GetAttributeAnimationWrapMode(const std::string& name) const;
    float GetAttributeAnimationSpeed(const std::string& name) const;
    float GetAttributeAnimationTime(const std::string& name) const;
    bool HasAttributeAnimations() const { return !animations_.empty(); }
    const std::vector<AttributeAnimationInfo>& GetAttributeAnimationInfos() const { return animations_; }

    /// Advance every attribute animation by timeStep seconds and write the values.
    void UpdateAttributeAnimations(float timeStep);

protected:
    /// The first animation was added / the last one removed: owners (re)subscribe to their clock.
    virtual void OnAttributeAnimationAdded() {}
    virtual void OnAttributeAnimationRemoved() {}
    /// Event handler advancing the animations with the event's P_TIMESTEP.
    void HandleAttributeAnimationUpdate(StringHash eventType, VariantMap& eventData);

private:
    AttributeAnimationInfo* FindAnimation(const std::string& name);
    const AttributeAnimationInfo* FindAnimation(const std::string& name) const;
    void RemoveAnimationAt(size_t index);

    std::vector<AttributeAnimationInfo> animations_;
    SharedPtr<ObjectAnimation> objectAnimation_;
    bool animationEnabled_{true};
};

} // namespace Kelo
