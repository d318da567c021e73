#pragma once

#include "animation/Animation.h"
#include "core/Object.h"
#include "core/Ptr.h"

#include <string>
#include <vector>

namespace Kelo
{

class AnimatedModel;
class Node;
struct Bone;

/// Playback passed an animation trigger point (sent by the animated node).
KELO_EVENT(E_ANIMATIONTRIGGER, AnimationTrigger)
{
    KELO_PARAM(P_NODE, Node);           // Node pointer
    KELO_PARAM(P_ANIMATION, Animation); // Animation pointer
    KELO_PARAM(P_NAME, Name);           // std::string animation name
    KELO_PARAM(P_TIME, Time);           // float trigger time
    KELO_PARAM(P_DATA, Data);           // the trigger's value
}

/// Pose rebuild flags of a bone: not written yet, written while its node was dirty already (so
/// its subtree and listeners know), or written while its node was clean (it must be marked).
constexpr unsigned char POSE_UNWRITTEN = 0;
constexpr unsigned char POSE_WRITTEN_DIRTY = 1;
constexpr unsigned char POSE_WRITTEN_CLEAN = 2;

/// One track of a state, bound to the bone or node it drives.
struct AnimationStateTrack
{
    /// Index into the animation's tracks.
    unsigned trackIndex_{};
    /// Skeleton bone index in model mode (its node is looked up when applied, so bone nodes that
    /// appear later, as after a scene load, are found); NO_BONE in node mode.
    unsigned boneIndex_{0xffffffffu};
    /// The driven node in node mode.
    WeakPtr<Node> node_;
    float weight_{1.0f};
    /// Last key used: the search hint for the next sample.
    unsigned keyFrame_{};
};

/// Playback of one animation on an animated model's skeleton (model mode) or on a node hierarchy
/// whose child nodes are named after the tracks (node mode). The owner applies its states in layer
/// order each time the pose is rebuilt: a state interpolates from the pose the states before it left
/// towards its own by its weight. A state changes no node except through Apply.
class AnimationState : public RefCounted
{
public:
    AnimationState(AnimatedModel* model, Animation* animation);
    AnimationState(Node* node, Animation* animation);
    ~AnimationState() override;

    /// Limit the state to a bone and its descendants; null means the whole skeleton. Model mode only.
    void SetStartBone(Bone* startBone);
    void SetLooped(bool looped);
    /// Clamped to [0, 1].
    void SetWeight(float weight);
    /// Clamped to [0, length].
    void SetTime(float time);
    /// Per-track weight of a bone, optionally for its whole subtree.
    void SetBoneWeight(unsigned index, float weight, bool recursive = false);
    void SetBoneWeight(const std::string& name, float weight, bool recursive = false);
    void AddWeight(float delta);
    /// Advance: a looped state wraps around its length (either way), a non-looped one stops at the ends.
    /// Sends E_ANIMATIONTRIGGER for every trigger point passed.
    void AddTime(float delta);
    /// Lower layers are applied first, so higher ones override them.
    void SetLayer(unsigned char layer);

    Animation* GetAnimation() const { return animation_; }
    AnimatedModel* GetModel() const;
    Node* GetNode() const;
    Bone* GetStartBone() const;
    /// Name of the start bone ("" for the whole skeleton).
    const std::string& GetStartBoneName() const { return startBoneName_; }
    float GetBoneWeight(unsigned index) const;
    /// Non-zero weight.
    bool IsEnabled() const { return weight_ > 0.0f; }
    bool IsLooped() const { return looped_; }
    float GetWeight() const { return weight_; }
    float GetTime() const { return time_; }
    float GetLength() const;
    unsigned char GetLayer() const { return layer_; }
    const std::vector<AnimationStateTrack>& GetTracks() const { return stateTracks_; }

    /// Write this state's pose into its bones' nodes (skipping bones whose animation is off).
    void Apply();
    /// Model mode, for the model's pose rebuild: write the bones silently (the model marks them
    /// dirty once afterwards) and flag each bone written in `posed` (POSE_WRITTEN_DIRTY when its
    /// node was dirty already, POSE_WRITTEN_CLEAN when it still has to be marked). From the bind
    /// pose, a bone blends from its initial transform instead of its node's current one, as if it
    /// had been reset first.
    void ApplyToPose(bool fromBindPose, std::vector<unsigned char>& posed);
    /// Find the bones or nodes the tracks drive again (after the skeleton or the hierarchy changed).
    void BindTracks();

private:
    void MarkDirty();
    void ApplyTrack(AnimationStateTrack& track, Node* node, float weight);
    /// The track's sample blended into the given transform by weight.
    void BlendTrack(AnimationStateTrack& track, float weight, Vector3& position, Quaternion& rotation, Vector3& scale);

    WeakPtr<AnimatedModel> model_;
    WeakPtr<Node> node_;
    SharedPtr<Animation> animation_;
    std::string startBoneName_;
    unsigned startBoneIndex_{0xffffffffu};
    std::vector<AnimationStateTrack> stateTracks_;
    bool looped_{};
    float weight_{};
    float time_{};
    unsigned char layer_{};
};

} // namespace Kelo
