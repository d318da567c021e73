#pragma once

#include "models/Rig.h"
#include "resource/AnimationFormat.h"

#include <vector>

namespace Kelo::AssetGen
{

/// Walk cycle of the character: one loop in WALK_CYCLE seconds, in place, made so that a planted foot
/// moves backwards at WALK_SPEED relative to the model; at that forward speed the feet do not slide.
constexpr float WALK_CYCLE = 1.0f;
constexpr float WALK_SPEED = 2.0f;
/// Keys per second of the written animation.
constexpr unsigned WALK_KEY_RATE = 30;

/// Parent-relative transforms of every bone of `rig` at time t (seconds, wrapped into the cycle).
struct Pose
{
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
};
Pose SampleWalk(const Rig& rig, float t);

/// The walk as animation data: a position and rotation track for every bone, keys at WALK_KEY_RATE,
/// the last key equal to the first so the loop closes, and "LeftFoot"/"RightFoot" triggers at the
/// moments each heel strikes.
AnimationData BuildWalkAnimation(const Rig& rig);

} // namespace Kelo::AssetGen
