/*
 * Plays animations by name on a node, with fades, speeds and automatic removal. Each played name
 * has an AnimationControl holding what was asked for, while an AnimationState holds the current
 * time and weight; the two are joined by name hash. New states belong to the node's AnimatedModel
 * when it has one, otherwise to this component. Calls such as Play, Stop and Fade set targets, and
 * Update, driven by the scene's update event, moves the weights towards them and advances time.
 * States without a model are applied to the node here.
 */
#include "animation/AnimationController.h"

#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "core/Context.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
// Values per entry in the two attribute lists. The getters must write, and the setters read,
// exactly this many in the same order, so a new field means changing all three places.
constexpr unsigned CONTROL_ATTR_STRIDE = 6;
constexpr unsigned NODE_STATE_ATTR_STRIDE = 5;
// GetStartBoneName returns a reference, so its answer for an unknown animation needs a string that
// outlives the call.
const std::string EMPTY_STRING;

// Turns NaN, infinity and negative times into 0, which the fade code reads as "at once" and the
// auto-fade code as "off".
float SanitizeTime(float value)
{
    return std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
}
} // namespace

AnimationController::AnimationController(Context* context) : Component(context)
{
}

AnimationController::~AnimationController() = default;

void AnimationController::RegisterObject(Context* context)
{
    context->RegisterFactory<AnimationController>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    // Replicated, with the model's states, so clients play what the server plays.
    KELO_ACCESSOR_ATTRIBUTE("Animations", VAR_VARIANTVECTOR, GetAnimationsAttr, SetAnimationsAttr,
                            Variant::emptyVariantVector, AM_DEFAULT | AM_NOEDIT);
    KELO_ACCESSOR_ATTRIBUTE("Node Animation States", VAR_VARIANTVECTOR, GetNodeAnimationStatesAttr,
                            SetNodeAnimationStatesAttr, Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
}

void AnimationController::ApplyAttributes()
{
    // A load sets the states before the node's children exist.
    for (const SharedPtr<AnimationState>& state : nodeAnimationStates_)
        state->BindTracks();
}

void AnimationController::OnSceneSet(Scene* scene)
{
    // Dropped first so that a move between scenes doesn't leave the old scene driving Update; with
    // a null scene nothing drives it.
    UnsubscribeFromEvent(E_SCENEUPDATE);
    if (scene)
        SubscribeToEvent(scene, E_SCENEUPDATE, &AnimationController::HandleSceneUpdate);
}

void AnimationController::HandleSceneUpdate(StringHash eventType, VariantMap& eventData)
{
    (void)eventType;
    // While disabled, both playback and fades stand still, and they resume from the same point.
    if (IsEnabledEffective())
        Update(eventData[SceneUpdate::P_TIMESTEP].GetFloat());
}

AnimatedModel* AnimationController::GetModel() const
{
    // Looked up on each call rather than stored, so a model added to or removed from the node
    // later is taken into account.
    return node_ ? node_->GetComponent<AnimatedModel>() : nullptr;
}

void AnimationController::Update(float timeStep)
{
    // A NaN or infinite step would spread into the times and weights, so the whole update is
    // skipped.
    if (!std::isfinite(timeStep))
        return;
    // Hold ourselves: a trigger handler reached through AddTime may remove this component.
    SharedPtr<AnimationController> hold(Refs() > 0 ? this : nullptr);
    bool nodeStatesChanged = false;
    for (size_t i = 0; i < animations_.size();)
    {
        // The hash is copied and the state held by a SharedPtr because a trigger handler run by
        // AddTime may change the list or remove the state.
        const StringHash hash = animations_[i].hash_;
        SharedPtr<AnimationState> state(GetAnimationState(hash));
        if (!state)
        {
            // The state was removed behind our back (model changed, code removed it).
            animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Kept to tell after the step whether a state without a model has moved and the node needs
        // a new pose.
        const float oldTime = state->GetTime();
        const float oldWeight = state->GetWeight();
        const float speed = animations_[i].speed_;
        // A negative speed plays backwards. Speed 0 pauses the time only; the fade below still
        // runs.
        if (speed != 0.0f && timeStep != 0.0f)
            state->AddTime(speed * timeStep);
        if (i >= animations_.size() || animations_[i].hash_ != hash)
            break; // a trigger handler changed the list; carry on next update
        // Taken only after AddTime and the check above, since a handler that grows the list would
        // leave an earlier reference dangling.
        AnimationControl& control = animations_[i];

        float targetWeight = control.targetWeight_;
        float fadeTime = control.fadeTime_;
        // Auto-fade starts when a non-looped animation reaches the end it is playing towards: its
        // length going forward, 0 going backward. Only the local copies change, so if the time is
        // moved off that end, the weight heads for the stored target again.
        if (control.autoFadeTime_ > 0.0f && !state->IsLooped() &&
            ((control.speed_ > 0.0f && state->GetTime() >= state->GetLength()) ||
             (control.speed_ < 0.0f && state->GetTime() <= 0.0f)))
        {
            targetWeight = 0.0f;
            fadeTime = control.autoFadeTime_;
        }
        float weight = state->GetWeight();
        if (weight != targetWeight)
        {
            // The fade time is that of a full 0 to 1 change, so shorter changes finish sooner.
            // With a step of 0.1 and a fade time of 0.5, delta is about 0.2: a fade from 0 to 1
            // takes five updates, one from 0.4 to 0 takes two.
            if (fadeTime > 0.0f)
            {
                // Snap the last hair: summed float steps may fall just short of the target.
                float delta = timeStep / fadeTime + 1e-5f;
                weight = weight < targetWeight ? std::min(weight + delta, targetWeight)
                                               : std::max(weight - delta, targetWeight);
            }
            else
                weight = targetWeight;
            state->SetWeight(weight);
        }
        // A model rebuilds its pose from its own states, so only states without one are tracked
        // here.
        if (!state->GetModel() && (state->GetTime() != oldTime || state->GetWeight() != oldWeight))
            nodeStatesChanged = true;

        // Uses the local target, so a finished auto-fade counts as well as a Stop. An animation
        // just starting to fade in also has a low weight, but its target above 0 keeps it.
        if (control.removeOnCompletion_ && targetWeight == 0.0f && state->GetWeight() == 0.0f)
        {
            RemoveAnimationState(state);
            // The next control slides into position i, hence no increment.
            animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }

    if (nodeStatesChanged)
    {
        // Sorting a copy leaves the stored order, which is also the saved order, alone. Lower
        // layers are applied first and equal layers in the order they were added: layers 1, 0, 1
        // run as the second, first, third. One changed state causes all of them to be applied
        // again.
        std::vector<SharedPtr<AnimationState>> states = nodeAnimationStates_;
        std::stable_sort(states.begin(), states.end(),
                         [](const SharedPtr<AnimationState>& a, const SharedPtr<AnimationState>& b)
                         { return a->GetLayer() < b->GetLayer(); });
        for (const SharedPtr<AnimationState>& state : states)
            state->Apply();
    }
}

// Hands the animation to the model if there is one, otherwise keeps one state per animation in
// this component's own list. Returns null without an animation or a node. The list or the model
// owns the result, so the pointer must not be deleted by the caller.
AnimationState* AnimationController::AddAnimationState(Animation* animation)
{
    if (!animation)
        return nullptr;
    if (AnimatedModel* model = GetModel())
        return model->AddAnimationState(animation);
    if (!node_)
        return nullptr;
    for (const SharedPtr<AnimationState>& state : nodeAnimationStates_)
        if (state->GetAnimation() == animation)
            return state.Get();
    SharedPtr<AnimationState> state(new AnimationState(node_, animation));
    nodeAnimationStates_.push_back(state);
    return state.Get();
}

void AnimationController::RemoveAnimationState(AnimationState* state)
{
    if (!state)
        return;
    // The state's own model decides where it is removed from, not the node's current one, which
    // may have changed since the state was made.
    if (AnimatedModel* model = state->GetModel())
    {
        model->RemoveAnimationState(state);
        return;
    }
    for (size_t i = 0; i < nodeAnimationStates_.size(); ++i)
        if (nodeAnimationStates_[i] == state)
        {
            nodeAnimationStates_.erase(nodeAnimationStates_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

AnimationState* AnimationController::GetAnimationState(const std::string& name) const
{
    return GetAnimationState(StringHash(name));
}

// Asks the model first and then this component's list, so states made before a model was added to
// the node are still found. A state in the list answers to either the animation's resource name or
// its animation name.
AnimationState* AnimationController::GetAnimationState(StringHash nameHash) const
{
    if (AnimatedModel* model = GetModel())
        if (AnimationState* state = model->GetAnimationState(nameHash))
            return state;
    for (const SharedPtr<AnimationState>& state : nodeAnimationStates_)
    {
        Animation* animation = state->GetAnimation();
        if (animation->GetNameHash() == nameHash || animation->GetAnimationNameHash() == nameHash)
            return state.Get();
    }
    return nullptr;
}

// Controls are keyed only by the string given to Play, while states also answer to the animation's
// other name. Calls that need a control must therefore use the same string as Play did.
int AnimationController::FindControl(StringHash nameHash) const
{
    for (size_t i = 0; i < animations_.size(); ++i)
        if (animations_[i].hash_ == nameHash)
            return static_cast<int>(i);
    return -1;
}

AnimationControl* AnimationController::GetControl(const std::string& name)
{
    int index = FindControl(StringHash(name));
    return index >= 0 ? &animations_[static_cast<size_t>(index)] : nullptr;
}

const AnimationControl* AnimationController::GetControl(const std::string& name) const
{
    int index = FindControl(StringHash(name));
    return index >= 0 ? &animations_[static_cast<size_t>(index)] : nullptr;
}

// Succeeds only when both the control and its state exist. On failure one of the two outputs may
// still be set, so callers must go by the return value.
bool AnimationController::FindAnimation(const std::string& name, AnimationControl*& control, AnimationState*& state)
{
    control = GetControl(name);
    state = GetAnimationState(name);
    return control && state;
}

// Starts an animation or retargets one already there. The time isn't rewound and an existing
// control keeps its speed, auto-fade and removal settings, so replaying a finished animation needs
// a SetTime call too.
bool AnimationController::Play(const std::string& name, unsigned char layer, bool looped, float fadeInTime)
{
    AnimationState* state = GetAnimationState(name);
    if (!state)
    {
        // The cache is asked only when no state answers to the name, so a first Play needs the
        // resource name. A failed load gives a null animation, which AddAnimationState turns into
        // a null state, and no control is left behind.
        auto* cache = GetSubsystem<ResourceCache>();
        Animation* animation = cache ? cache->GetResource<Animation>(name) : nullptr;
        state = AddAnimationState(animation);
        if (!state)
            return false;
    }
    AnimationControl* control = GetControl(name);
    if (!control)
    {
        AnimationControl& added = animations_.emplace_back();
        added.name_ = name;
        added.hash_ = StringHash(name);
        control = &added;
    }
    state->SetLayer(layer);
    state->SetLooped(looped);
    control->targetWeight_ = 1.0f;
    control->fadeTime_ = SanitizeTime(fadeInTime);
    // Without a fade the weight is set now, so callers can read it before the next Update.
    if (control->fadeTime_ == 0.0f)
        state->SetWeight(1.0f);
    return true;
}

bool AnimationController::PlayExclusive(const std::string& name, unsigned char layer, bool looped, float fadeTime)
{
    // Play must come first: FadeOthers needs the control to exist and reads the layer that Play
    // has just set on the state.
    bool success = Play(name, layer, looped, fadeTime);
    if (success)
        FadeOthers(name, 0.0f, fadeTime);
    return success;
}

// Only sets the target to 0; nothing is removed here. Update drops the state and control once the
// weight is 0, if removal on completion is set, and otherwise both stay at weight 0.
bool AnimationController::Stop(const std::string& name, float fadeOutTime)
{
    AnimationControl* control;
    AnimationState* state;
    if (!FindAnimation(name, control, state))
        return false;
    control->targetWeight_ = 0.0f;
    control->fadeTime_ = SanitizeTime(fadeOutTime);
    if (control->fadeTime_ == 0.0f)
        state->SetWeight(0.0f);
    return true;
}

void AnimationController::StopLayer(unsigned char layer, float fadeOutTime)
{
    for (AnimationControl& control : animations_)
    {
        // Layers live in the states, so a control whose state has gone is skipped and left for
        // Update to erase.
        AnimationState* state = GetAnimationState(control.hash_);
        if (state && state->GetLayer() == layer)
        {
            control.targetWeight_ = 0.0f;
            control.fadeTime_ = SanitizeTime(fadeOutTime);
            if (control.fadeTime_ == 0.0f)
                state->SetWeight(0.0f);
        }
    }
}

void AnimationController::StopAll(float fadeOutTime)
{
    for (AnimationControl& control : animations_)
    {
        // The target is set even if the state is gone; only the immediate weight change needs a
        // state.
        control.targetWeight_ = 0.0f;
        control.fadeTime_ = SanitizeTime(fadeOutTime);
        if (control.fadeTime_ == 0.0f)
            if (AnimationState* state = GetAnimationState(control.hash_))
                state->SetWeight(0.0f);
    }
}

// Unlike Play and Stop, a fade time of 0 doesn't touch the weight here: the next Update makes the
// jump. The target is clamped to 0 to 1.
bool AnimationController::Fade(const std::string& name, float targetWeight, float fadeTime)
{
    AnimationControl* control;
    AnimationState* state;
    if (!FindAnimation(name, control, state) || !std::isfinite(targetWeight))
        return false;
    control->targetWeight_ = std::clamp(targetWeight, 0.0f, 1.0f);
    control->fadeTime_ = SanitizeTime(fadeTime);
    return true;
}

// Retargets the controls on the same layer as the named animation, which itself is left alone.
// Other layers keep playing, so an upper-body layer isn't disturbed by a change on the base layer.
bool AnimationController::FadeOthers(const std::string& name, float targetWeight, float fadeTime)
{
    AnimationControl* control;
    AnimationState* state;
    if (!FindAnimation(name, control, state) || !std::isfinite(targetWeight))
        return false;
    const unsigned char layer = state->GetLayer();
    const StringHash self = control->hash_;
    for (AnimationControl& other : animations_)
    {
        if (other.hash_ == self)
            continue;
        AnimationState* otherState = GetAnimationState(other.hash_);
        if (otherState && otherState->GetLayer() == layer)
        {
            other.targetWeight_ = std::clamp(targetWeight, 0.0f, 1.0f);
            other.fadeTime_ = SanitizeTime(fadeTime);
        }
    }
    return true;
}

// Needs only a state, so it also works on one that was added directly and never played through
// Play.
bool AnimationController::SetLayer(const std::string& name, unsigned char layer)
{
    AnimationState* state = GetAnimationState(name);
    if (!state)
        return false;
    state->SetLayer(layer);
    return true;
}

// Works only for states that belong to a model, since the bone comes from its skeleton.
bool AnimationController::SetStartBone(const std::string& name, const std::string& startBoneName)
{
    AnimationState* state = GetAnimationState(name);
    AnimatedModel* model = state ? state->GetModel() : nullptr;
    if (!model)
        return false;
    Bone* bone = model->GetSkeleton().GetBone(startBoneName);
    // An empty name that matches no bone is passed on as a null bone, while an unknown non-empty
    // name fails and changes nothing.
    if (!bone && !startBoneName.empty())
        return false;
    state->SetStartBone(bone);
    return true;
}

bool AnimationController::SetTime(const std::string& name, float time)
{
    AnimationState* state = GetAnimationState(name);
    if (!state || !std::isfinite(time))
        return false;
    state->SetTime(time);
    // Update applies node states only when one of them moves during its own pass, so without this
    // a paused animation would not show the new time. A model's state needs no such call.
    if (!state->GetModel())
        state->Apply();
    return true;
}

bool AnimationController::SetWeight(const std::string& name, float weight)
{
    AnimationControl* control;
    AnimationState* state;
    if (!FindAnimation(name, control, state) || !std::isfinite(weight))
        return false;
    // Set first, then read back below, so the target equals the weight the state really holds and
    // Update finds nothing to fade.
    state->SetWeight(weight);
    // Hold the weight rather than fading back to the previous target.
    control->targetWeight_ = state->GetWeight();
    return true;
}

bool AnimationController::SetLooped(const std::string& name, bool enable)
{
    AnimationState* state = GetAnimationState(name);
    if (!state)
        return false;
    state->SetLooped(enable);
    return true;
}

// The speed is kept in the control, so this fails until the animation has been played. Negative
// values play backwards and 0 pauses.
bool AnimationController::SetSpeed(const std::string& name, float speed)
{
    AnimationControl* control = GetControl(name);
    if (!control || !std::isfinite(speed))
        return false;
    control->speed_ = speed;
    return true;
}

bool AnimationController::SetAutoFade(const std::string& name, float fadeOutTime)
{
    AnimationControl* control = GetControl(name);
    if (!control)
        return false;
    // A result of 0 turns auto-fade off, as Update requires a value above 0.
    control->autoFadeTime_ = SanitizeTime(fadeOutTime);
    return true;
}

bool AnimationController::SetRemoveOnCompletion(const std::string& name, bool removeOnCompletion)
{
    AnimationControl* control = GetControl(name);
    if (!control)
        return false;
    // Takes effect in Update once target and weight are both 0; reaching the end of the animation
    // alone doesn't remove it.
    control->removeOnCompletion_ = removeOnCompletion;
    return true;
}

// True as long as both the control and the state exist, even when paused, at weight 0 or at the
// end.
bool AnimationController::IsPlaying(const std::string& name) const
{
    return GetControl(name) && GetAnimationState(name);
}

bool AnimationController::IsPlaying(unsigned char layer) const
{
    for (const AnimationControl& control : animations_)
        if (AnimationState* state = GetAnimationState(control.hash_))
            if (state->GetLayer() == layer)
                return true;
    return false;
}

bool AnimationController::IsFadingIn(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    AnimationState* state = GetAnimationState(name);
    // A pending change with fade time 0 is a jump and doesn't count as fading.
    return control && state && control->fadeTime_ > 0.0f && control->targetWeight_ > state->GetWeight();
}

bool AnimationController::IsFadingOut(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    AnimationState* state = GetAnimationState(name);
    if (!control || !state)
        return false;
    bool autoFading = control->autoFadeTime_ > 0.0f && !state->IsLooped() && state->GetTime() >= state->GetLength();
    return (control->fadeTime_ > 0.0f && control->targetWeight_ < state->GetWeight()) || autoFading;
}

// The end depends on direction: with length 2, speed 1 is at the end at time 2 and speed -1 at
// time 0. Speed 0 is judged as forward, and a looped animation has no end.
bool AnimationController::IsAtEnd(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    AnimationState* state = GetAnimationState(name);
    if (!control || !state || state->IsLooped())
        return false;
    return control->speed_ >= 0.0f ? state->GetTime() >= state->GetLength() : state->GetTime() <= 0.0f;
}

unsigned char AnimationController::GetLayer(const std::string& name) const
{
    AnimationState* state = GetAnimationState(name);
    // 0 is also a valid layer, so this answer alone doesn't show that the animation exists.
    return state ? state->GetLayer() : 0;
}

const std::string& AnimationController::GetStartBoneName(const std::string& name) const
{
    AnimationState* state = GetAnimationState(name);
    return state ? state->GetStartBoneName() : EMPTY_STRING;
}

float AnimationController::GetTime(const std::string& name) const
{
    AnimationState* state = GetAnimationState(name);
    return state ? state->GetTime() : 0.0f;
}

float AnimationController::GetWeight(const std::string& name) const
{
    AnimationState* state = GetAnimationState(name);
    return state ? state->GetWeight() : 0.0f;
}

bool AnimationController::IsLooped(const std::string& name) const
{
    AnimationState* state = GetAnimationState(name);
    return state && state->IsLooped();
}

float AnimationController::GetLength(const std::string& name) const
{
    AnimationState* state = GetAnimationState(name);
    return state ? state->GetLength() : 0.0f;
}

float AnimationController::GetSpeed(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    // An unknown name gives 0, the same as a paused animation.
    return control ? control->speed_ : 0.0f;
}

float AnimationController::GetFadeTarget(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    // This is the stored target: during an auto-fade it keeps its value, although Update is taking
    // the weight to 0.
    return control ? control->targetWeight_ : 0.0f;
}

float AnimationController::GetFadeTime(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    return control ? control->fadeTime_ : 0.0f;
}

float AnimationController::GetAutoFade(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    return control ? control->autoFadeTime_ : 0.0f;
}

bool AnimationController::GetRemoveOnCompletion(const std::string& name) const
{
    const AnimationControl* control = GetControl(name);
    return control && control->removeOnCompletion_;
}

// Writes each control as name, speed, target weight, fade time, auto-fade time and removal flag.
// Current time and weight belong to the states and aren't included, and the hash is rebuilt from
// the name on reading.
VariantVector AnimationController::GetAnimationsAttr() const
{
    VariantVector ret;
    ret.reserve(animations_.size() * CONTROL_ATTR_STRIDE);
    for (const AnimationControl& control : animations_)
    {
        ret.emplace_back(control.name_);
        ret.emplace_back(control.speed_);
        ret.emplace_back(control.targetWeight_);
        ret.emplace_back(control.fadeTime_);
        ret.emplace_back(control.autoFadeTime_);
        ret.emplace_back(control.removeOnCompletion_);
    }
    return ret;
}

// Replaces the controls only and creates no states. A control that still has no matching state at
// the next Update is erased there.
void AnimationController::SetAnimationsAttr(const VariantVector& value)
{
    animations_.clear();
    // Reads whole groups and ignores a cut-off tail: 13 values give two controls and the last
    // value is dropped.
    for (size_t i = 0; i + CONTROL_ATTR_STRIDE <= value.size(); i += CONTROL_ATTR_STRIDE)
    {
        AnimationControl control;
        control.name_ = value[i].GetString();
        if (control.name_.empty())
            continue;
        control.hash_ = StringHash(control.name_);
        float speed = value[i + 1].GetFloat();
        // A bad speed falls back to normal playback, a bad target weight to 0.
        control.speed_ = std::isfinite(speed) ? speed : 1.0f;
        float target = value[i + 2].GetFloat();
        control.targetWeight_ = std::isfinite(target) ? std::clamp(target, 0.0f, 1.0f) : 0.0f;
        control.fadeTime_ = SanitizeTime(value[i + 3].GetFloat());
        control.autoFadeTime_ = SanitizeTime(value[i + 4].GetFloat());
        control.removeOnCompletion_ = value[i + 5].GetBool();
        animations_.push_back(control);
    }
}

VariantVector AnimationController::GetNodeAnimationStatesAttr() const
{
    VariantVector ret;
    ret.reserve(nodeAnimationStates_.size() * NODE_STATE_ATTR_STRIDE);
    for (const SharedPtr<AnimationState>& state : nodeAnimationStates_)
    {
        // Stored by resource name, so the animation can be loaded again from the cache.
        ret.emplace_back(ResourceRef(Animation::GetTypeStatic(), state->GetAnimation()->GetName()));
        ret.emplace_back(state->IsLooped());
        ret.emplace_back(state->GetWeight());
        ret.emplace_back(state->GetTime());
        ret.emplace_back(static_cast<int>(state->GetLayer()));
    }
    return ret;
}

// Rebuilds this component's own states from the list. The old ones are dropped even when there is
// no node, and ApplyAttributes binds the new ones again once loading is done.
void AnimationController::SetNodeAnimationStatesAttr(const VariantVector& value)
{
    nodeAnimationStates_.clear();
    if (!node_)
        return;
    auto* cache = GetSubsystem<ResourceCache>();
    for (size_t i = 0; i + NODE_STATE_ATTR_STRIDE <= value.size(); i += NODE_STATE_ATTR_STRIDE)
    {
        const ResourceRef& ref = value[i].GetResourceRef();
        // An entry whose animation can't be found is skipped, and the rest are still read.
        Animation* animation = cache && !ref.name_.empty() ? cache->GetResource<Animation>(ref.name_) : nullptr;
        if (!animation)
            continue;
        SharedPtr<AnimationState> state(new AnimationState(node_, animation));
        state->SetLooped(value[i + 1].GetBool());
        state->SetWeight(value[i + 2].GetFloat());
        state->SetTime(value[i + 3].GetFloat());
        // Clamped before the cast, which would otherwise wrap: 300 becomes 255 rather than 44, and
        // -1 becomes 0 rather than 255.
        state->SetLayer(static_cast<unsigned char>(std::clamp(value[i + 4].GetInt(), 0, 255)));
        nodeAnimationStates_.push_back(state);
    }
}

} // namespace Kelo
