#include "animation/AnimatedModel.h"

#include "animation/Animation.h"
#include "animation/AnimationController.h"
#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "math/Sphere.h"
#include "render/DebugRenderer.h"
#include "render/Model.h"
#include "render/Renderer.h"
#include "resource/ResourceCache.h"
#include "scene/LoadContext.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
/// Values per state in the "Animation States" attribute.
constexpr unsigned STATE_ATTR_STRIDE = 6;
} // namespace

AnimatedModel::AnimatedModel(Context* context) : StaticModel(context)
{
}

AnimatedModel::~AnimatedModel()
{
    RemoveBoneListeners();
}

void AnimatedModel::RegisterObject(Context* context)
{
    // The static model's attributes come first in saves; make sure they are registered to copy.
    StaticModel::RegisterObject(context);
    context->RegisterFactory<AnimatedModel>("Geometry");
    KELO_COPY_BASE_ATTRIBUTES(StaticModel);
    KELO_ACCESSOR_ATTRIBUTE("Update When Invisible", VAR_BOOL, GetUpdateInvisible, SetUpdateInvisible, false,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bone Animation Enabled", VAR_VARIANTVECTOR, GetBonesEnabledAttr, SetBonesEnabledAttr,
                            Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
    KELO_ACCESSOR_ATTRIBUTE("Animation States", VAR_VARIANTVECTOR, GetAnimationStatesAttr, SetAnimationStatesAttr,
                            Variant::emptyVariantVector, AM_DEFAULT | AM_LATESTDATA);
}

void AnimatedModel::ApplyAttributes()
{
    if (bonesPending_)
        AssignBoneNodes(true);
}

void AnimatedModel::OnNodeSet(Node* node)
{
    StaticModel::OnNodeSet(node);
    // A model given before the component was attached makes its bone nodes now.
    if (node && bonesPending_ && !LoadContext::Current())
        AssignBoneNodes(true);
}

void AnimatedModel::OnSceneSet(Scene* scene)
{
    StaticModel::OnSceneSet(scene);
    UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
    if (scene)
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, &AnimatedModel::HandleScenePostUpdate);
}

void AnimatedModel::OnMarkedDirty(Node* node)
{
    // The model's node or one of its bone nodes moved: bounds and octree place follow.
    StaticModel::OnMarkedDirty(node);
    skinningDirty_ = true;
    boneBoundingBoxDirty_ = true;
    boneWorldDirty_ = true;
}

void AnimatedModel::SetModel(Model* model)
{
    if (model == model_)
        return;
    StaticModel::SetModel(model);
    Skeleton skeleton;
    if (model && !model->GetBones().empty() && !skeleton.Define(model->GetBones()))
        KELO_LOGERROR("AnimatedModel: model " + model->GetName() + " has an unusable skeleton");
    geometrySkinMatrices_.clear();
    if (model)
    {
        const auto& mappings = model->GetGeometryBoneMappings();
        geometrySkinMatrices_.resize(model->GetNumGeometries());
        for (unsigned i = 0; i < geometrySkinMatrices_.size() && i < mappings.size(); ++i)
        {
            if (mappings[i].size() > MAX_SKIN_MATRICES)
            {
                KELO_LOGERROR(ToString(
                    "AnimatedModel: geometry %u of %s maps %u bones, more than the %u one draw takes; drawn unskinned",
                    i, model->GetName().c_str(), (unsigned)mappings[i].size(), MAX_SKIN_MATRICES));
                continue;
            }
            geometrySkinMatrices_[i].resize(mappings[i].size(), Matrix3x4::IDENTITY);
        }
    }
    SetSkeleton(skeleton);
}

void AnimatedModel::UpdateBatches(const FrameInfo& frame)
{
    // Came into view with a pose that was left for later.
    if (animationDirty_ && IsEnabledEffective())
        ApplyAnimation();
    StaticModel::UpdateBatches(frame);
    if (skinningDirty_)
        UpdateSkinning();
    for (unsigned i = 0; i < batches_.size() && i < geometrySkinMatrices_.size(); ++i)
    {
        const std::vector<Matrix3x4>& matrices = geometrySkinMatrices_[i];
        if (matrices.empty())
            continue;
        SourceBatch& batch = batches_[i];
        batch.geometryType_ = GEOM_SKINNED;
        batch.worldTransform_ = matrices.data();
        batch.numWorldTransforms_ = static_cast<unsigned>(matrices.size());
    }
}

void AnimatedModel::OnWorldBoundingBoxUpdate()
{
    const BoundingBox& bones = GetBoneWorldBoundingBox();
    if (bones.Defined())
        worldBoundingBox_ = bones;
    else
        StaticModel::OnWorldBoundingBoxUpdate();
}

void AnimatedModel::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug || !IsEnabledEffective())
        return;
    debug->AddBoundingBox(GetWorldBoundingBox(), Color::GREEN, depthTest);
    const std::vector<Bone>& bones = skeleton_.GetBones();
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        const Bone& bone = bones[i];
        Node* boneNode = bone.node_.Get();
        if (!boneNode || bone.IsRoot(i))
            continue;
        if (Node* parentNode = bones[bone.parentIndex_].node_.Get())
            debug->AddLine(parentNode->GetWorldPosition(), boneNode->GetWorldPosition(), Color::YELLOW, depthTest);
    }
}

void AnimatedModel::SetSkeleton(const Skeleton& skeleton, bool createBones)
{
    RemoveAllAnimationStates();
    RemoveBoneListeners();
    skeleton_.Define(skeleton);
    skinMatrices_.assign(skeleton_.GetNumBones(), Matrix3x4::IDENTITY);
    skinningDirty_ = true;
    boneBoundingBoxDirty_ = true;
    boneWorldDirty_ = true;
    // While a scene loads, the saved bone nodes are not there yet: match them once everything exists.
    if (!node_ || LoadContext::Current())
        bonesPending_ = true;
    else
        AssignBoneNodes(createBones);
}

void AnimatedModel::AssignBoneNodes(bool createMissing)
{
    Node* root = node_;
    if (!root)
        return;
    bonesPending_ = false;
    RemoveBoneListeners();
    std::vector<Bone>& bones = skeleton_.GetModifiableBones();
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        Bone& bone = bones[i];
        Node* parent = bone.IsRoot(i) ? root : bones[bone.parentIndex_].node_.Get();
        if (!parent)
            parent = root;
        // The parent's subtree first: another model on the same node may use the same names.
        Node* boneNode = parent->GetChild(bone.nameHash_, true);
        if (!boneNode)
            boneNode = root->GetChild(bone.nameHash_, true);
        if (!boneNode && createMissing)
        {
            boneNode = parent->CreateChild(bone.name_, LOCAL);
            boneNode->SetTransform(bone.initialPosition_, bone.initialRotation_, bone.initialScale_);
        }
        bone.node_ = boneNode;
        if (boneNode)
            boneNode->AddListener(this);
    }
    skinningDirty_ = true;
    boneBoundingBoxDirty_ = true;
    boneWorldDirty_ = true;

    if (!pendingBonesEnabled_.empty())
    {
        VariantVector flags;
        flags.swap(pendingBonesEnabled_);
        SetBonesEnabledAttr(flags);
    }
    if (!pendingAnimationStates_.empty())
    {
        VariantVector states;
        states.swap(pendingAnimationStates_);
        SetAnimationStatesAttr(states);
    }
    for (const SharedPtr<AnimationState>& state : animationStates_)
        state->BindTracks();
    MarkAnimationDirty();
}

void AnimatedModel::RemoveBoneListeners()
{
    for (Bone& bone : skeleton_.GetModifiableBones())
        if (Node* boneNode = bone.node_.Get())
            boneNode->RemoveListener(this);
}

AnimationState* AnimatedModel::AddAnimationState(Animation* animation)
{
    if (!animation || !skeleton_.GetNumBones())
        return nullptr;
    if (AnimationState* existing = GetAnimationState(animation))
        return existing;
    SharedPtr<AnimationState> state(new AnimationState(this, animation));
    animationStates_.push_back(state);
    MarkAnimationOrderDirty();
    return state.Get();
}

void AnimatedModel::RemoveAnimationState(Animation* animation)
{
    for (unsigned i = 0; i < animationStates_.size(); ++i)
        if (animationStates_[i]->GetAnimation() == animation)
        {
            RemoveAnimationState(i);
            return;
        }
}

void AnimatedModel::RemoveAnimationState(const std::string& animationName)
{
    RemoveAnimationState(StringHash(animationName));
}

void AnimatedModel::RemoveAnimationState(StringHash animationNameHash)
{
    for (unsigned i = 0; i < animationStates_.size(); ++i)
    {
        Animation* animation = animationStates_[i]->GetAnimation();
        if (animation->GetNameHash() == animationNameHash || animation->GetAnimationNameHash() == animationNameHash)
        {
            RemoveAnimationState(i);
            return;
        }
    }
}

void AnimatedModel::RemoveAnimationState(AnimationState* state)
{
    for (unsigned i = 0; i < animationStates_.size(); ++i)
        if (animationStates_[i] == state)
        {
            RemoveAnimationState(i);
            return;
        }
}

void AnimatedModel::RemoveAnimationState(unsigned index)
{
    if (index >= animationStates_.size())
        return;
    animationStates_.erase(animationStates_.begin() + index);
    MarkAnimationDirty();
}

void AnimatedModel::RemoveAllAnimationStates()
{
    if (animationStates_.empty())
        return;
    animationStates_.clear();
    MarkAnimationDirty();
}

AnimationState* AnimatedModel::GetAnimationState(Animation* animation) const
{
    for (const SharedPtr<AnimationState>& state : animationStates_)
        if (state->GetAnimation() == animation)
            return state.Get();
    return nullptr;
}

AnimationState* AnimatedModel::GetAnimationState(const std::string& animationName) const
{
    return GetAnimationState(StringHash(animationName));
}

AnimationState* AnimatedModel::GetAnimationState(StringHash animationNameHash) const
{
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        Animation* animation = state->GetAnimation();
        if (animation->GetNameHash() == animationNameHash || animation->GetAnimationNameHash() == animationNameHash)
            return state.Get();
    }
    return nullptr;
}

AnimationState* AnimatedModel::GetAnimationState(unsigned index) const
{
    return index < animationStates_.size() ? animationStates_[index].Get() : nullptr;
}

void AnimatedModel::ApplyAnimation()
{
    if (animationOrderDirty_)
    {
        std::stable_sort(animationStates_.begin(), animationStates_.end(),
                         [](const SharedPtr<AnimationState>& a, const SharedPtr<AnimationState>& b)
                         { return a->GetLayer() < b->GetLayer(); });
        animationOrderDirty_ = false;
    }
    std::vector<Bone>& bones = skeleton_.GetModifiableBones();
    // Each animated bone is written once: the lowest state blends from the bind pose itself, so
    // only the bones it leaves alone go back to the bind pose before the higher states apply.
    // The writes are silent and every written node is marked dirty at the end, once.
    bonePosed_.assign(bones.size(), 0);
    if (!animationStates_.empty())
        animationStates_[0]->ApplyToPose(true, bonePosed_);
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        Bone& bone = bones[i];
        if (bonePosed_[i] || !bone.animated_)
            continue;
        if (Node* node = bone.node_.Get())
        {
            node->SetTransformSilent(bone.initialPosition_, bone.initialRotation_, bone.initialScale_);
            bonePosed_[i] = 1;
        }
    }
    for (size_t i = 1; i < animationStates_.size(); ++i)
        animationStates_[i]->ApplyToPose(false, bonePosed_);
    animationDirty_ = false;
    // Listeners may run code that changes the states or the skeleton: nothing above is used now.
    for (unsigned i = 0; i < bones.size() && i < bonePosed_.size(); ++i)
        if (bonePosed_[i])
            if (Node* node = bones[i].node_.Get())
                node->MarkDirty();
}

void AnimatedModel::UpdateAnimation()
{
    if (animationDirty_)
        ApplyAnimation();
}

bool AnimatedModel::ShouldUpdateAnimation() const
{
    // Seen in the renderer's last frame: the next one will most likely show it again. A model out
    // of sight waits until a view asks for its batches.
    if (viewFrameNumber_ == 0xffffffffu)
        return false;
    auto* renderer = GetSubsystem<Renderer>();
    return renderer && viewFrameNumber_ == renderer->GetFrameInfo().frameNumber_;
}

void AnimatedModel::HandleScenePostUpdate(StringHash eventType, VariantMap& eventData)
{
    (void)eventType, (void)eventData;
    if (animationDirty_ && IsEnabledEffective() && (updateInvisible_ || ShouldUpdateAnimation()))
        ApplyAnimation();
}

const std::vector<Matrix3x4>& AnimatedModel::GetSkinMatrices()
{
    if (skinningDirty_)
        UpdateSkinning();
    return skinMatrices_;
}

void AnimatedModel::UpdateBoneWorldTransforms()
{
    // Parents come before their children in a skeleton, so each node's world transform is built
    // once on its parent's, and the skin matrices and the bounds both read this one array.
    const std::vector<Bone>& bones = skeleton_.GetBones();
    boneWorldTransforms_.resize(bones.size());
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        if (Node* boneNode = bones[i].node_.Get())
            boneWorldTransforms_[i] = boneNode->GetWorldTransform();
        else
            boneWorldTransforms_[i] = node_ ? node_->GetWorldTransform() : Matrix3x4::IDENTITY;
    }
    boneWorldDirty_ = false;
}

void AnimatedModel::UpdateSkinning()
{
    if (boneWorldDirty_)
        UpdateBoneWorldTransforms();
    const std::vector<Bone>& bones = skeleton_.GetBones();
    skinMatrices_.resize(bones.size());
    for (unsigned i = 0; i < bones.size(); ++i)
        skinMatrices_[i] = bones[i].node_ ? boneWorldTransforms_[i] * bones[i].offsetMatrix_ : boneWorldTransforms_[i];
    if (model_)
    {
        const auto& mappings = model_->GetGeometryBoneMappings();
        for (unsigned i = 0; i < geometrySkinMatrices_.size() && i < mappings.size(); ++i)
        {
            std::vector<Matrix3x4>& dest = geometrySkinMatrices_[i];
            for (unsigned j = 0; j < dest.size(); ++j)
            {
                unsigned bone = mappings[i][j];
                dest[j] = bone < skinMatrices_.size() ? skinMatrices_[bone] : Matrix3x4::IDENTITY;
            }
        }
    }
    skinningDirty_ = false;
}

const BoundingBox& AnimatedModel::GetBoneWorldBoundingBox()
{
    if (boneBoundingBoxDirty_)
        UpdateBoneBoundingBox();
    return boneBoundingBox_;
}

void AnimatedModel::UpdateBoneBoundingBox()
{
    if (boneWorldDirty_)
        UpdateBoneWorldTransforms();
    boneBoundingBox_.Clear();
    const std::vector<Bone>& bones = skeleton_.GetBones();
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        const Bone& bone = bones[i];
        if (!bone.node_)
            continue;
        const Matrix3x4& world = boneWorldTransforms_[i];
        if (bone.collisionMask_ & BONECOLLISION_BOX)
            boneBoundingBox_.Merge(bone.boundingBox_.Transformed(world));
        else if (bone.collisionMask_ & BONECOLLISION_SPHERE)
        {
            // The largest axis scale, from the longest column of the rotation-scale block.
            const float scaleSquared =
                std::max({world.m00_ * world.m00_ + world.m10_ * world.m10_ + world.m20_ * world.m20_,
                          world.m01_ * world.m01_ + world.m11_ * world.m11_ + world.m21_ * world.m21_,
                          world.m02_ * world.m02_ + world.m12_ * world.m12_ + world.m22_ * world.m22_});
            boneBoundingBox_.Merge(Sphere(world.Translation(), bone.radius_ * std::sqrt(scaleSquared)));
        }
    }
    boneBoundingBoxDirty_ = false;
}

VariantVector AnimatedModel::GetBonesEnabledAttr() const
{
    if (bonesPending_ && !pendingBonesEnabled_.empty())
        return pendingBonesEnabled_;
    VariantVector ret;
    ret.reserve(skeleton_.GetNumBones());
    for (const Bone& bone : skeleton_.GetBones())
        ret.emplace_back(bone.animated_);
    return ret;
}

void AnimatedModel::SetBonesEnabledAttr(const VariantVector& value)
{
    if (bonesPending_)
    {
        pendingBonesEnabled_ = value;
        return;
    }
    std::vector<Bone>& bones = skeleton_.GetModifiableBones();
    for (unsigned i = 0; i < bones.size() && i < value.size(); ++i)
        bones[i].animated_ = value[i].GetBool();
    MarkAnimationDirty();
}

VariantVector AnimatedModel::GetAnimationStatesAttr() const
{
    if (bonesPending_ && !pendingAnimationStates_.empty())
        return pendingAnimationStates_;
    VariantVector ret;
    ret.reserve(animationStates_.size() * STATE_ATTR_STRIDE);
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        ret.emplace_back(ResourceRef(Animation::GetTypeStatic(), state->GetAnimation()->GetName()));
        ret.emplace_back(state->GetStartBoneName());
        ret.emplace_back(state->IsLooped());
        ret.emplace_back(state->GetWeight());
        ret.emplace_back(state->GetTime());
        ret.emplace_back(static_cast<int>(state->GetLayer()));
    }
    return ret;
}

void AnimatedModel::SetAnimationStatesAttr(const VariantVector& value)
{
    if (bonesPending_)
    {
        pendingAnimationStates_ = value;
        return;
    }
    RemoveAllAnimationStates();
    auto* cache = GetSubsystem<ResourceCache>();
    for (size_t i = 0; i + STATE_ATTR_STRIDE <= value.size(); i += STATE_ATTR_STRIDE)
    {
        const ResourceRef& ref = value[i].GetResourceRef();
        Animation* animation = cache && !ref.name_.empty() ? cache->GetResource<Animation>(ref.name_) : nullptr;
        AnimationState* state = AddAnimationState(animation);
        if (!state)
            continue;
        const std::string& startBone = value[i + 1].GetString();
        if (!startBone.empty())
            state->SetStartBone(skeleton_.GetBone(startBone));
        state->SetLooped(value[i + 2].GetBool());
        state->SetWeight(value[i + 3].GetFloat());
        state->SetTime(value[i + 4].GetFloat());
        state->SetLayer(static_cast<unsigned char>(std::clamp(value[i + 5].GetInt(), 0, 255)));
    }
}

void RegisterAnimationLibrary(Context* context)
{
    Animation::RegisterObject(context);
    AnimatedModel::RegisterObject(context);
    AnimationController::RegisterObject(context);
}

} // namespace Kelo
