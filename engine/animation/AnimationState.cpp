/*
 * Plays one animation by keeping a time and a weight, and blending sampled key frames into node
 * transforms. BindTracks first resolves tracks to bone indices or nodes, and the applying methods
 * walk only that bound list. Setters just store a value and, in model mode, tell the model that
 * its pose or state order is out of date. Transforms change later, through Apply or ApplyToPose,
 * which share BlendTrack. A new state has weight 0, so it has no effect until a weight is set.
 */
#include "animation/AnimationState.h"

#include "animation/AnimatedModel.h"
#include "animation/Skeleton.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

AnimationState::AnimationState(AnimatedModel* model, Animation* animation) : model_(model), animation_(animation)
{
    // The model's node is kept in model mode too, because AddTime sends its trigger events from
    // it.
    if (model)
        node_ = model->GetNode();
    BindTracks();
}

AnimationState::AnimationState(Node* node, Animation* animation) : node_(node), animation_(animation)
{
    BindTracks();
}

AnimationState::~AnimationState() = default;

AnimatedModel* AnimationState::GetModel() const
{
    return model_.Get();
}

Node* AnimationState::GetNode() const
{
    return node_.Get();
}

void AnimationState::BindTracks()
{
    // Rebinding starts from fresh tracks, so weights given through SetBoneWeight return to 1 and
    // the key search hints to 0.
    stateTracks_.clear();
    if (!animation_)
        return;
    // The raw pointer tells the mode even after the model is gone. Testing Get() alone would send
    // such a state into the node branch, since node_ is set in both modes.
    if (model_.RawPtr())
    {
        AnimatedModel* model = model_.Get();
        if (!model)
            return;
        Skeleton& skeleton = model->GetSkeleton();
        const std::vector<AnimationTrack>& tracks = animation_->GetTracks();
        for (unsigned i = 0; i < tracks.size(); ++i)
        {
            unsigned index = skeleton.GetBoneIndex(tracks[i].nameHash_);
            if (index == NO_BONE)
                continue;
            if (startBoneIndex_ != NO_BONE && !skeleton.IsInSubtree(index, startBoneIndex_))
                continue;
            AnimationStateTrack stateTrack;
            stateTrack.trackIndex_ = i;
            stateTrack.boneIndex_ = index;
            stateTracks_.push_back(stateTrack);
        }
    }
    else if (Node* root = node_.Get())
    {
        const std::vector<AnimationTrack>& tracks = animation_->GetTracks();
        for (unsigned i = 0; i < tracks.size(); ++i)
        {
            StringHash name = tracks[i].nameHash_;
            // The root itself may be a track's target, so it is compared before the recursive
            // search below it. A track without a match is left out until the next BindTracks.
            Node* target = root->GetNameHash() == name ? root : root->GetChild(name, true);
            if (!target)
                continue;
            AnimationStateTrack stateTrack;
            stateTrack.trackIndex_ = i;
            stateTrack.node_ = target;
            stateTracks_.push_back(stateTrack);
        }
    }
}

void AnimationState::MarkDirty()
{
    // In node mode there is no model to notify, so this does nothing.
    if (AnimatedModel* model = model_.Get())
        model->MarkAnimationDirty();
}

void AnimationState::SetStartBone(Bone* startBone)
{
    AnimatedModel* model = model_.Get();
    if (!model)
        return;
    Skeleton& skeleton = model->GetSkeleton();
    unsigned index = NO_BONE;
    if (startBone)
    {
        // The bone is looked up by name hash in this model's own skeleton. If it isn't found
        // there, the previous start bone stays in force.
        index = skeleton.GetBoneIndex(startBone->nameHash_);
        if (index == NO_BONE)
            return;
    }
    // The root means "everything", so other root bones of a multi-root skeleton are included too.
    if (index == skeleton.GetRootBoneIndex())
        index = NO_BONE;
    startBoneIndex_ = index;
    startBoneName_ = index != NO_BONE ? skeleton.GetBone(index)->name_ : std::string();
    BindTracks();
    MarkDirty();
}

Bone* AnimationState::GetStartBone() const
{
    AnimatedModel* model = model_.Get();
    if (!model)
        return nullptr;
    Skeleton& skeleton = model->GetSkeleton();
    return startBoneIndex_ != NO_BONE ? skeleton.GetBone(startBoneIndex_) : skeleton.GetRootBone();
}

void AnimationState::SetLooped(bool looped)
{
    looped_ = looped;
}

void AnimationState::SetLayer(unsigned char layer)
{
    if (layer == layer_)
        return;
    layer_ = layer;
    if (AnimatedModel* model = model_.Get())
        model->MarkAnimationOrderDirty();
}

void AnimationState::SetWeight(float weight)
{
    // NaN would pass through the clamp and then differ from every stored weight, so it has to be
    // rejected first.
    if (!std::isfinite(weight))
        return;
    weight = std::clamp(weight, 0.0f, 1.0f);
    if (weight != weight_)
    {
        weight_ = weight;
        MarkDirty();
    }
}

void AnimationState::AddWeight(float delta)
{
    if (delta != 0.0f)
        SetWeight(weight_ + delta);
}

float AnimationState::GetLength() const
{
    return animation_ ? animation_->GetLength() : 0.0f;
}

void AnimationState::SetTime(float time)
{
    if (!animation_ || !std::isfinite(time))
        return;
    // Jumping to a time sends no trigger events; only AddTime does.
    time = std::clamp(time, 0.0f, animation_->GetLength());
    if (time != time_)
    {
        time_ = time;
        MarkDirty();
    }
}

void AnimationState::AddTime(float delta)
{
    if (!animation_ || delta == 0.0f || !std::isfinite(delta))
        return;
    const float length = animation_->GetLength();
    if (length <= 0.0f)
        return;

    const float oldTime = time_;
    float time = oldTime + delta;
    if (looped_)
    {
        // fmod keeps the sign of its dividend, so backward play needs the extra length. With
        // length 2, going from 0.25 by -0.5 gives -0.25, which becomes 1.75.
        time = std::fmod(time, length);
        if (time < 0.0f)
            time += length;
        // fmod can round a value just below zero up to exactly the length.
        if (time >= length)
            time = 0.0f;
    }
    else
        time = std::clamp(time, 0.0f, length);
    // A non-looped state resting at its end stops here, so a trigger placed there isn't sent again
    // on later updates.
    if (time == oldTime)
        return;
    time_ = time;
    MarkDirty();

    const std::vector<AnimationTriggerPoint>& triggers = animation_->GetTriggers();
    Node* node = node_.Get();
    if (triggers.empty() || !node)
        return;
    // Keep the objects alive: a trigger handler may remove the node or this state.
    SharedPtr<Node> nodeHold(node->Refs() > 0 ? node : nullptr);
    // A hold is taken only on an object that already has owners. With a count of zero, releasing
    // the hold would drop the last reference and destroy the object.
    SharedPtr<AnimationState> selfHold(Refs() > 0 ? this : nullptr);
    SharedPtr<Animation> animationHold(animation_);
    const bool forward = delta > 0.0f;
    // Trigger passed on the way from oldTime to the new time (unwrapped when a loop crossed the end).
    float travelled = std::min(std::fabs(delta), looped_ ? length : std::fabs(time - oldTime));
    for (const AnimationTriggerPoint& trigger : triggers)
    {
        // Distance is measured in the direction of play, and a loop adds one length to anything
        // not ahead. With length 2, moving from 1.75 by 0.5, a trigger at 0.25 has distance -1.5,
        // then 0.5, and is sent. One at 1.75 gets distance 2 and is skipped, as it was the
        // starting point.
        float distance = forward ? trigger.time_ - oldTime : oldTime - trigger.time_;
        if (looped_ && distance <= 0.0f)
            distance += length;
        if (distance <= 0.0f || distance > travelled)
            continue;
        VariantMap& data = node->GetEventDataMap();
        data[AnimationTrigger::P_NODE] = node;
        data[AnimationTrigger::P_ANIMATION] = animation_.Get();
        data[AnimationTrigger::P_NAME] = animation_->GetAnimationName();
        data[AnimationTrigger::P_TIME] = trigger.time_;
        data[AnimationTrigger::P_DATA] = trigger.data_;
        node->SendEvent(E_ANIMATIONTRIGGER, data);
    }
}

void AnimationState::SetBoneWeight(unsigned index, float weight, bool recursive)
{
    AnimatedModel* model = model_.Get();
    if (!model || !std::isfinite(weight))
        return;
    weight = std::clamp(weight, 0.0f, 1.0f);
    const Skeleton& skeleton = model->GetSkeleton();
    for (AnimationStateTrack& track : stateTracks_)
    {
        // Only bound tracks carry a weight, so bones that the animation doesn't drive, or that lie
        // outside the start bone's subtree, are unaffected.
        if (track.boneIndex_ == index || (recursive && skeleton.IsInSubtree(track.boneIndex_, index)))
            track.weight_ = weight;
    }
    MarkDirty();
}

void AnimationState::SetBoneWeight(const std::string& name, float weight, bool recursive)
{
    if (AnimatedModel* model = model_.Get())
    {
        unsigned index = model->GetSkeleton().GetBoneIndex(name);
        if (index != NO_BONE)
            SetBoneWeight(index, weight, recursive);
    }
}

float AnimationState::GetBoneWeight(unsigned index) const
{
    for (const AnimationStateTrack& track : stateTracks_)
        if (track.boneIndex_ == index)
            return track.weight_;
    return 0.0f;
}

void AnimationState::Apply()
{
    if (!animation_ || !IsEnabled())
        return;
    AnimatedModel* model = model_.Get();
    // A state made for a model that no longer exists must not fall through to the node mode path
    // below.
    if (model_.RawPtr() && !model)
        return;
    Skeleton* skeleton = model ? &model->GetSkeleton() : nullptr;
    for (AnimationStateTrack& track : stateTracks_)
    {
        // Both weights multiply: a state at 0.5 with a track at 0.5 moves the node a quarter of
        // the way to the key.
        float weight = weight_ * track.weight_;
        if (weight <= 0.0f)
            continue;
        Node* node;
        if (skeleton)
        {
            const Bone* bone = skeleton->GetBone(track.boneIndex_);
            // Code or physics owns a bone whose animation is off.
            if (!bone || !bone->animated_)
                continue;
            node = bone->node_.Get();
        }
        else
            node = track.node_.Get();
        if (node)
            ApplyTrack(track, node, weight);
    }
}

void AnimationState::ApplyToPose(bool fromBindPose, std::vector<unsigned char>& posed)
{
    AnimatedModel* model = model_.Get();
    if (!animation_ || !IsEnabled() || !model)
        return;
    const std::vector<Bone>& bones = model->GetSkeleton().GetBones();
    for (AnimationStateTrack& track : stateTracks_)
    {
        const float weight = weight_ * track.weight_;
        if (weight <= 0.0f || track.boneIndex_ >= bones.size())
            continue;
        const Bone& bone = bones[track.boneIndex_];
        if (!bone.animated_)
            continue;
        Node* node = bone.node_.Get();
        if (!node)
            continue;
        // Only the first state to write a bone starts from the bind pose. Later ones must blend
        // from the node's current transform, or they would discard what earlier states wrote. A
        // bone beyond the end of the flags counts as unwritten.
        const bool fromBind = fromBindPose && (track.boneIndex_ >= posed.size() || !posed[track.boneIndex_]);
        Vector3 position = fromBind ? bone.initialPosition_ : node->GetPosition();
        Quaternion rotation = fromBind ? bone.initialRotation_ : node->GetRotation();
        Vector3 scale = fromBind ? bone.initialScale_ : node->GetScale();
        BlendTrack(track, weight, position, rotation, scale);
        node->SetTransformSilent(position, rotation, scale);
        // Taking the maximum means that a bone once flagged as needing to be marked keeps that
        // flag, whatever later states find.
        if (track.boneIndex_ < posed.size())
            posed[track.boneIndex_] =
                std::max(posed[track.boneIndex_], node->IsDirty() ? POSE_WRITTEN_DIRTY : POSE_WRITTEN_CLEAN);
    }
}

void AnimationState::ApplyTrack(AnimationStateTrack& track, Node* node, float weight)
{
    Vector3 position = node->GetPosition();
    Quaternion rotation = node->GetRotation();
    Vector3 scale = node->GetScale();
    BlendTrack(track, weight, position, rotation, scale);
    node->SetTransform(position, rotation, scale);
}

void AnimationState::BlendTrack(AnimationStateTrack& track, float weight, Vector3& position, Quaternion& rotation,
                                Vector3& scale)
{
    const AnimationTrack* animTrack = animation_->GetTrack(track.trackIndex_);
    // Without keys the transform passes through as it came in, and the callers still write it to
    // the node.
    if (!animTrack || animTrack->keyFrames_.empty())
        return;
    AnimationKeyFrame key;
    const uint8_t mask = animTrack->channelMask_;
    // The track's keyFrame_ goes along as the search hint, so steady playback can find its key
    // near the last one.
    animTrack->Sample(time_, animation_->GetLength(), looped_, track.keyFrame_, key, mask);
    // At full weight the key replaces the transform, with no interpolation needed. Channels
    // outside the mask keep the incoming value in both branches.
    if (weight >= 1.0f)
    {
        if (mask & CHANNEL_POSITION)
            position = key.position_;
        if (mask & CHANNEL_ROTATION)
            rotation = key.rotation_;
        if (mask & CHANNEL_SCALE)
            scale = key.scale_;
    }
    else
    {
        if (mask & CHANNEL_POSITION)
            position = position.Lerp(key.position_, weight);
        if (mask & CHANNEL_ROTATION)
            rotation = rotation.Slerp(key.rotation_, weight);
        if (mask & CHANNEL_SCALE)
            scale = scale.Lerp(key.scale_, weight);
    }
}

} // namespace Kelo
