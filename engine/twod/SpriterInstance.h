#pragma once

#include "twod/SpriterData.h"

#include <vector>

namespace Kelo::Spriter
{

/// A sprite object of the current frame, in the entity's space (pixels), in drawing order.
struct ObjectState
{
    SpatialInfo info_;
    int folder_{-1};
    int file_{-1};
    bool hasPivot_{false};
    float pivotX_{0.0f};
    float pivotY_{1.0f};
    int zIndex_{0};
};

/// Plays one animation of an entity: keeps the time and evaluates bones and sprite objects.
class SpriterInstance
{
public:
    /// Starts the animation at time 0; looping as given. Null stops playing.
    void SetAnimation(const Animation* animation, bool looping);
    /// Advance by dt seconds and evaluate.
    void Update(float dt);
    /// Jump to a time (wrapped or clamped like Update) and evaluate.
    void SetTime(float time);

    const Animation* GetAnimation() const { return animation_; }
    bool IsLooping() const { return looping_; }
    float GetTime() const { return time_; }
    /// A clamped animation that reached its end.
    bool IsFinished() const { return animation_ && !looping_ && time_ >= animation_->length_; }
    const std::vector<ObjectState>& GetObjects() const { return objects_; }
    const std::vector<SpatialInfo>& GetBones() const { return bones_; }

private:
    void Evaluate();
    /// The timeline's data at the current time, starting from key keyIndex.
    SpatialInfo Sample(const Timeline& timeline, int keyIndex) const;

    const Animation* animation_{nullptr};
    bool looping_{true};
    float time_{0.0f};
    std::vector<SpatialInfo> bones_;
    std::vector<ObjectState> objects_;
};

} // namespace Kelo::Spriter
