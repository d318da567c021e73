#pragma once

#include "core/Ptr.h"
#include "twod/SpriterInstance.h"
#include "twod/StaticSprite2D.h"

#include <string>

namespace Kelo
{

class AnimationSet2D;

/// Whether an animation loops: as its set says, or forced either way.
enum LoopMode2D
{
    LM_DEFAULT = 0,
    LM_FORCE_LOOPED,
    LM_FORCE_CLAMPED
};

/// Plays an animation of a Spriter animation set on its node, advancing with the scene's update.
/// Colour, flips, blend mode, layer and custom material apply as for a static sprite. The
/// animation playing is the attribute "Animation", so a saved scene says what plays.
class AnimatedSprite2D : public StaticSprite2D
{
    KELO_OBJECT(AnimatedSprite2D, StaticSprite2D);

public:
    explicit AnimatedSprite2D(Context* context);
    ~AnimatedSprite2D() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;

    void SetAnimationSet(AnimationSet2D* animationSet);
    /// Chooses the entity by name (the set's first for an empty name) and restarts the animation.
    void SetEntity(const std::string& name);
    /// Plays an animation from its start; an unknown name stops playing (and is logged).
    void SetAnimation(const std::string& name, LoopMode2D loopMode = LM_DEFAULT);
    void SetLoopMode(LoopMode2D loopMode);
    /// Playback speed, 1 by default; 0 pauses.
    void SetSpeed(float speed);
    /// Advance by dt seconds (times the speed); the scene's update calls it.
    void UpdateAnimation(float dt);

    AnimationSet2D* GetAnimationSet() const { return animationSet_; }
    const std::string& GetEntity() const { return entityName_; }
    const std::string& GetAnimation() const { return animationName_; }
    LoopMode2D GetLoopMode() const { return loopMode_; }
    float GetSpeed() const { return speed_; }
    /// Whether the animation playing loops (its set's setting unless forced).
    bool IsLooping() const { return instance_.IsLooping(); }
    const Spriter::SpriterInstance& GetSpriterInstance() const { return instance_; }

    ResourceRef GetAnimationSetAttr() const;
    void SetAnimationSetAttr(const ResourceRef& value);
    void SetAnimationAttr(const std::string& name) { SetAnimation(name, loopMode_); }
    int GetLoopModeAttr() const { return (int)loopMode_; }
    void SetLoopModeAttr(int value);

protected:
    void UpdateSourceBatches() override;

private:
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);
    /// Restart the named animation on the current entity.
    void Restart();
    /// After the set was reloaded the old entity and animation are gone: start again on the new ones.
    void FollowReload();
    /// The bounds of every object of the frame, in the node's space.
    void UpdateAnimatedBounds();
    /// Corners of an object's quad in the node's space (bottom left, top left, top right, bottom right).
    bool GetObjectCorners(const Spriter::ObjectState& object, Sprite2D*& sprite, Vector3 corners[4]) const;

    SharedPtr<AnimationSet2D> animationSet_;
    const Spriter::Entity* entity_{nullptr};
    unsigned setLoadCount_{0};
    std::string entityName_;
    std::string animationName_;
    LoopMode2D loopMode_{LM_DEFAULT};
    float speed_{1.0f};
    Spriter::SpriterInstance instance_;
};

} // namespace Kelo
