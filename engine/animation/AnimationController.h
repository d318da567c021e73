#pragma once

#include "animation/AnimationState.h"
#include "core/Ptr.h"
#include "scene/Component.h"

#include <string>
#include <vector>

namespace Kelo
{

class AnimatedModel;

/// What the controller does with one animation it plays.
struct AnimationControl
{
    /// Resource name of the animation.
    std::string name_;
    StringHash hash_;
    /// Playback speed: 1 is real time, negative plays backwards.
    float speed_{1.0f};
    float targetWeight_{};
    /// Seconds for a full change of weight from 0 to 1 (or back).
    float fadeTime_{};
    /// When above 0, a non-looped animation that reaches its end fades out over this time.
    float autoFadeTime_{};
    /// Remove the state once it has faded out to nothing.
    bool removeOnCompletion_{true};
};

/// Plays animations on the animated model of its node, by animation resource name: starts them
/// on a layer, fades them in and out, sets speed and time, and advances them with the scene's time
/// step. Without an animated model on the node it animates the node's children by name instead.
class AnimationController : public Component
{
    KELO_OBJECT(AnimationController, Component);

public:
    explicit AnimationController(Context* context);
    ~AnimationController() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnSceneSet(Scene* scene) override;

    /// Advance every played animation and its fade by `timeStep` seconds (the scene does this each update).
    void Update(float timeStep);

    /// Play an animation, fading it in to full weight. False when it cannot be loaded.
    bool Play(const std::string& name, unsigned char layer, bool looped, float fadeInTime = 0.0f);
    /// Play, and fade out every other animation on the same layer.
    bool PlayExclusive(const std::string& name, unsigned char layer, bool looped, float fadeTime = 0.0f);
    /// Fade an animation out; it is removed once its weight reaches zero.
    bool Stop(const std::string& name, float fadeOutTime = 0.0f);
    void StopLayer(unsigned char layer, float fadeOutTime = 0.0f);
    void StopAll(float fadeOutTime = 0.0f);
    /// Fade towards a weight in [0, 1].
    bool Fade(const std::string& name, float targetWeight, float fadeTime);
    /// Fade every other animation on the same layer towards a weight.
    bool FadeOthers(const std::string& name, float targetWeight, float fadeTime);

    bool SetLayer(const std::string& name, unsigned char layer);
    bool SetStartBone(const std::string& name, const std::string& startBoneName);
    bool SetTime(const std::string& name, float time);
    bool SetWeight(const std::string& name, float weight);
    bool SetLooped(const std::string& name, bool enable);
    bool SetSpeed(const std::string& name, float speed);
    bool SetAutoFade(const std::string& name, float fadeOutTime);
    bool SetRemoveOnCompletion(const std::string& name, bool removeOnCompletion);

    bool IsPlaying(const std::string& name) const;
    /// Whether any animation plays on the layer.
    bool IsPlaying(unsigned char layer) const;
    bool IsFadingIn(const std::string& name) const;
    bool IsFadingOut(const std::string& name) const;
    /// A non-looped animation that reached its end (or its start, played backwards).
    bool IsAtEnd(const std::string& name) const;
    unsigned char GetLayer(const std::string& name) const;
    const std::string& GetStartBoneName(const std::string& name) const;
    float GetTime(const std::string& name) const;
    float GetWeight(const std::string& name) const;
    bool IsLooped(const std::string& name) const;
    float GetLength(const std::string& name) const;
    float GetSpeed(const std::string& name) const;
    float GetFadeTarget(const std::string& name) const;
    float GetFadeTime(const std::string& name) const;
    float GetAutoFade(const std::string& name) const;
    bool GetRemoveOnCompletion(const std::string& name) const;
    /// The state behind a played animation, or null.
    AnimationState* GetAnimationState(const std::string& name) const;
    AnimationState* GetAnimationState(const char* name) const { return GetAnimationState(StringHash(name)); }
    AnimationState* GetAnimationState(StringHash nameHash) const;
    const std::vector<AnimationControl>& GetAnimations() const { return animations_; }

    // Attribute accessors.
    VariantVector GetAnimationsAttr() const;
    void SetAnimationsAttr(const VariantVector& value);
    VariantVector GetNodeAnimationStatesAttr() const;
    void SetNodeAnimationStatesAttr(const VariantVector& value);

private:
    AnimatedModel* GetModel() const;
    AnimationState* AddAnimationState(Animation* animation);
    void RemoveAnimationState(AnimationState* state);
    /// Index of the control of that name, or -1.
    int FindControl(StringHash nameHash) const;
    AnimationControl* GetControl(const std::string& name);
    const AnimationControl* GetControl(const std::string& name) const;
    /// The control and state of a played animation, or false.
    bool FindAnimation(const std::string& name, AnimationControl*& control, AnimationState*& state);
    void HandleSceneUpdate(StringHash eventType, VariantMap& eventData);

    std::vector<AnimationControl> animations_;
    /// States of node-hierarchy animation (used when the node has no animated model).
    std::vector<SharedPtr<AnimationState>> nodeAnimationStates_;
};

} // namespace Kelo
